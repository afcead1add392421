#include "testing/support.hpp"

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
