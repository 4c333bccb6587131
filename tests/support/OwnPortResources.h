#pragma once
// A resources folder whose "baseUrl" names a loopback port free now, so the
// sample server a program starts listens there and no other run's. Only for
// sources given GUIDEAPP_RESOURCES_DIR.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

inline std::string resourcesWithOwnPort(const std::string& dir, int* portOut = nullptr) {
    namespace fs = std::filesystem;
    const fs::path res = fs::path(dir) / "resources";
    fs::create_directories(res);
    for (const auto& entry : fs::directory_iterator(GUIDEAPP_RESOURCES_DIR))
        if (entry.path().filename() != "config.json") fs::create_symlink(entry.path(), res / entry.path().filename());
    int port = 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0) ::close(fd);
    std::ifstream in(fs::path(GUIDEAPP_RESOURCES_DIR) / "config.json");
    std::stringstream config;
    config << in.rdbuf();
    std::string text = config.str();
    const std::string from = "127.0.0.1:8095";
    if (auto at = text.find(from); at != std::string::npos && port > 0)
        text.replace(at, from.size(), "127.0.0.1:" + std::to_string(port));
    std::ofstream(res / "config.json") << text;
    if (portOut) *portOut = port;
    return res.string();
}

}  // namespace testsupport
