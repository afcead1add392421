// The small state files as an older build, a crash or a user left them,
// read by the programs' own loaders: update.json (the update's plan and
// what it holds back), window.json (the last window's frame) and
// appearance.json (the theme a server starts its panes in). The first
// byte picks the file. Loading never crashes; what loads, saved and loaded
// again, is the same.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_files.hpp"
#include "lorv_app/update/update_state.hpp"
#include "lorv_core/base/json.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/config/window_state.hpp"
#include "lorv_core/layout/machine_store.hpp"

namespace config = lorv_core::config;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz_files::ConfigFolder dir("fuzz-state");
    if (size == 0) return 0;
    dir.empty();
    switch (data[0] % 3) {
        case 0: {
            fuzz_files::write_input(dir.path / "update.json", data + 1, size - 1);
            const auto first = lorv_app::update::UpdateState::load();
            if (first.pending) (void)lorv_app::update::applicable(*first.pending);
            first.save();
            if (lorv_app::update::UpdateState::load() != first) std::abort();
            break;
        }
        case 1: {
            fuzz_files::write_input(dir.path / "window.json", data + 1, size - 1);
            const auto first = config::window_state::WindowState::load();
            if (!first) break;
            if (!std::isfinite(first->width) || first->width < 200 || first->height < 200) std::abort();
            first->save();
            if (config::window_state::WindowState::load() != first) std::abort();
            break;
        }
        default: {
            const auto file = dir.path / "appearance.json";
            fuzz_files::write_input(file, data + 1, size - 1);
            const bool dark = lorv_core::layout::machine::read_appearance(file);
            const std::string again = lorv_core::base::json::to_string(lorv_core::layout::machine::Appearance{dark}, true);
            fuzz_files::write_input(file, reinterpret_cast<const std::uint8_t*>(again.data()), again.size());
            if (lorv_core::layout::machine::read_appearance(file) != dark) std::abort();
            break;
        }
    }
    return 0;
}
