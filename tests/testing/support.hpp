#pragma once
// Helpers for tests: private temporary directories and the built programs.

#include <filesystem>
#include <string>

namespace lorv_testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Path of a built executable ("lorv", "lorv-server", ...): LORV_BIN_DIR,
// else the build's own bin directory.
std::filesystem::path program(const std::string& name);

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& content);

}  // namespace lorv_testing
