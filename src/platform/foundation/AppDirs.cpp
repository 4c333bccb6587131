#include "platform/foundation/AppDirs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"

namespace fs = std::filesystem;

namespace plat {

namespace {
std::string& dataDir() {
    static std::string d;
    return d;
}
}  // namespace

void AppDirs::setDataDirectory(const std::string& dir) {
    dataDir() = dir;
    makeDirectories(documents());
    makeDirectories(caches());
    makeDirectories(preferences());
    makeDirectories(privateDirectory(), 0700);
    ::chmod(privateDirectory().c_str(), 0700);
    UserDefaults::standard().load(defaultsFile());
    Keychain::shared().load(privateDirectory() + "/credentials.json");
}

const std::string& AppDirs::dataDirectory() {
    if (dataDir().empty()) setDataDirectory(defaultDataDirectory());
    return dataDir();
}

std::string AppDirs::documents() { return dataDirectory() + "/Documents"; }
std::string AppDirs::library() { return dataDirectory() + "/Library"; }
std::string AppDirs::caches() { return library() + "/Caches"; }
std::string AppDirs::preferences() { return library() + "/Preferences"; }
std::string AppDirs::defaultsFile() { return preferences() + "/defaults.json"; }
std::string AppDirs::privateDirectory() { return library() + "/Private"; }

std::string AppDirs::defaultDataDirectory() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/guideapp";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/guideapp";
    return "/tmp/guideapp";
}

bool makeDirectories(const std::string& path, unsigned mode) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return false;
    fs::permissions(path, fs::perms(mode), fs::perm_options::replace, ec);
    return fs::is_directory(path, ec);
}

bool writeFileAtomically(const std::string& path, const std::string& bytes, unsigned mode) {
    std::string tmp = path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    ::fchmod(fd, mode);
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        off += size_t(n);
    }
    ::fsync(fd);
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool readFile(const std::string& path, std::string& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return true;
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool removeFile(const std::string& path) {
    std::error_code ec;
    return fs::remove(path, ec);
}

long long directorySize(const std::string& path) {
    std::error_code ec;
    long long total = 0;
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec)) total += (long long)it->file_size(ec);
    }
    return total;
}

void clearDirectory(const std::string& path) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        fs::remove_all(it->path(), ec);
}

}  // namespace plat
