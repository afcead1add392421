// lorv: the command-line client that drives the session server.

#include <cstdio>
#include <cstring>
#include <string>

#include "lorv_core/core/version.hpp"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("lorv %s\n", std::string(lorv_core::core::version()).c_str());
        return 0;
    }
    std::fprintf(stderr, "usage: lorv --version\n");
    return 2;
}
