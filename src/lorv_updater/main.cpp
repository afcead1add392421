// lorv-updater: the update installer.

#include <cstdio>
#include <cstring>
#include <string>

#include "lorv_core/base/version.hpp"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("lorv-updater %s\n", std::string(lorv_core::base::version()).c_str());
        return 0;
    }
    std::fprintf(stderr, "usage: lorv-updater --version\n");
    return 2;
}
