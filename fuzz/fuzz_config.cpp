// config.json as a user or an older build left it, read as the programs
// read it (repaired into range, unusable shells dropped): loading never
// crashes, and a loaded value saved and loaded again is the same value.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "lorv_core/config/config.hpp"

namespace fs = std::filesystem;
namespace config = lorv_core::config;

namespace {

// A private configuration directory for the whole run, removed at exit.
struct ConfigDir {
    fs::path path;
    ConfigDir() {
        std::string templ = (fs::temp_directory_path() / "fuzz-config-XXXXXX").string();
        if (!::mkdtemp(templ.data())) std::abort();
        path = templ;
        config::set_config_dir_override(path);
    }
    ~ConfigDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ConfigDir config_dir;
    const fs::path& dir = config_dir.path;
    std::error_code ec;
    // A file that does not parse is copied aside: start each input afresh.
    for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
    FILE* f = std::fopen((dir / "config.json").c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    auto [first, outcome] = config::Config::load_with_outcome();
    if (outcome != config::LoadOutcome::Loaded) return 0;
    (void)first.cursor_blink_interval();
    first.save();
    auto [second, again] = config::Config::load_with_outcome();
    if (again != config::LoadOutcome::Loaded || second != first) std::abort();
    return 0;
}
