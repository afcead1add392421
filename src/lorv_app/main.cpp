// lorv-app: the terminal workspace.

#include <cstdio>
#include <cstring>
#include <string>

#include "lorv_core/core/version.hpp"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("lorv-app %s\n", std::string(lorv_core::core::version()).c_str());
        return 0;
    }
    std::fprintf(stderr, "usage: lorv-app --version\n");
    return 2;
}
