#include <cstdio>
#include <cstring>
#include <string>

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"

int main(int argc, char** argv) {
    std::string dataDir = plat::AppDirs::defaultDataDirectory();
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--data-dir") && i + 1 < argc) dataDir = argv[++i];
        else if (!std::strcmp(argv[i], "--base-url") && i + 1 < argc) plat::Bundle::main().set("baseUrl", argv[++i]);
    }
    plat::AppDirs::setDataDirectory(dataDir);
    std::printf("guideapp: data in %s, server %s\n", dataDir.c_str(),
                plat::Bundle::main().string("baseUrl").c_str());
    return 0;
}
