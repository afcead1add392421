// lorv-manpages: writes the manual pages at build time (not installed).
//   lorv-manpages client OUT
//   lorv-manpages usage PROGRAM SUMMARY HELP_FILE OUT
// The client's page comes from its grammar; another program's from the
// text its --help printed into HELP_FILE.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "lorv_cli/cli.hpp"
#include "lorv_cli/manpage.hpp"
#include "lorv_core/base/version.hpp"

namespace {

bool write(const char* path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "lorv-manpages: cannot write %s\n", path);
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lorv_cli;
    std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "client" && argc == 3)
        return write(argv[2], manpage::client_page(cli::Cli::command_spec())) ? 0 : 1;
    if (mode == "usage" && argc == 6) {
        std::ifstream in(argv[4], std::ios::binary);
        std::string help((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "lorv-manpages: cannot read %s\n", argv[4]);
            return 1;
        }
        auto page = manpage::usage_page(argv[2], lorv_core::base::version(), argv[3], help);
        return write(argv[5], page) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: lorv-manpages client OUT | usage PROGRAM SUMMARY HELP_FILE OUT\n");
    return 2;
}
