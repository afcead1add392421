#pragma once
// What the targets that read files share: a private folder for the whole
// run (or a configuration directory), removed at exit, and the input
// written as one file in it.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "lorv_core/config/config.hpp"

namespace fuzz_files {

struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const char* prefix) {
        std::string templ = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!::mkdtemp(templ.data())) std::abort();
        path = templ;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // Leaves the folder empty, for an input that starts afresh.
    void empty() const {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(path, ec)) std::filesystem::remove_all(e.path(), ec);
    }
};

// A private configuration directory: the programs' loaders read and write
// their files there.
struct ConfigFolder : TempFolder {
    explicit ConfigFolder(const char* prefix) : TempFolder(prefix) { lorv_core::config::set_config_dir_override(path); }
};

inline void write_input(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace fuzz_files
