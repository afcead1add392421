#include "testing/support.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lorv_testing {

TempDir::TempDir() {
    auto base = std::filesystem::temp_directory_path() / "lorv-test-XXXXXX";
    std::string tmpl = base.string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path program(const std::string& name) {
    if (const char* dir = std::getenv("LORV_BIN_DIR"); dir && *dir) return std::filesystem::path(dir) / name;
    return std::filesystem::path(LORV_BIN_DIR_DEFAULT) / name;
}

std::filesystem::path output_dir(const std::string& what) {
    auto dir = std::filesystem::path(LORV_BUILD_DIR) / "test-output" / what;
    std::filesystem::create_directories(dir);
    return dir;
}

bool any_process_naming(const std::string& needle) {
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == ::getpid()) continue;
        std::ifstream in(e.path() / "cmdline");
        std::string cmd;
        // A process that ends while it is read fails the read with ESRCH,
        // which the stream reports by throwing: it names nothing any more.
        try {
            cmd.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::ios_base::failure&) {
            continue;
        }
        std::replace(cmd.begin(), cmd.end(), '\0', ' ');
        if (cmd.find(needle) != std::string::npos) return true;
    }
    return false;
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::filesystem::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace lorv_testing
