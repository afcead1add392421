#pragma once
// Helpers for tests: private temporary directories and the built programs.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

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

// The build folder's test-output/<what>, made when missing: where a test
// keeps a picture or another file for a person to look at afterwards, so
// that a test run by hand from the checkout leaves nothing in the sources.
std::filesystem::path output_dir(const std::string& what);

// Waits (generously, for a loaded machine) until `pred` holds.
template <class F>
bool eventually(F pred, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

// Whether a process other than this one has `needle` in its command line.
bool any_process_naming(const std::string& needle);

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& content);

}  // namespace lorv_testing
