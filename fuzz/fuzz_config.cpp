// config.json as a user or an older build left it, read as the programs
// read it (repaired into range, unusable shells dropped): loading never
// crashes, and a loaded value saved and loaded again is the same value.

#include <cstdint>
#include <cstdlib>

#include "fuzz_files.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/config/config_settle.hpp"

namespace config = lorv_core::config;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz_files::ConfigFolder dir("fuzz-config");
    // A file that does not parse is copied aside: start each input afresh.
    dir.empty();
    fuzz_files::write_input(dir.path / "config.json", data, size);
    // The loader without its pause: nothing here writes the file meanwhile.
    const auto no_pause = [] {};
    auto [first, outcome] = config::load_settled(no_pause);
    if (outcome != config::LoadOutcome::Loaded) return 0;
    (void)first.cursor_blink_interval();
    first.save();
    auto [second, again] = config::load_settled(no_pause);
    if (again != config::LoadOutcome::Loaded || second != first) std::abort();
    return 0;
}
