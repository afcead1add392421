// The theme's colour arithmetic where it runs while painting (fading and
// checking one cell colour) and once per theme application (every derived
// colour and the kit's slots).

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "lorv_app/theme/apply.hpp"
#include "lorv_app/theme/colour.hpp"
#include "lorv_app/theme/derived.hpp"
#include "lorv_app/theme/theme.hpp"
#include "lorv_ui/test_platform.hpp"

namespace theme = lorv_app::theme;

static void BM_WashOneCell(benchmark::State& state) {
    theme::Rgb ink = 0x3a7bd5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(theme::wash(0x1d2022, ink, 3.0f));
        ink = (ink + 0x010203) & 0xffffff;
    }
}
BENCHMARK(BM_WashOneCell);

static void BM_BisectContrast(benchmark::State& state) {
    theme::Rgb from = 0x404040;
    for (auto _ : state) {
        benchmark::DoNotOptimize(theme::bisect_contrast(from, 0xffffff, 0x282a36, 4.5f));
        from = (from + 0x010101) & 0x7f7f7f;
    }
}
BENCHMARK(BM_BisectContrast);

static void BM_DeriveGlobals(benchmark::State& state) {
    const auto themes = theme::builtins();
    std::size_t i = 0;
    for (auto _ : state) {
        const theme::Theme& t = themes[i++ % themes.size()];
        benchmark::DoNotOptimize(theme::derive_surfaces(t));
        benchmark::DoNotOptimize(theme::derive_palette(t, true));
        benchmark::DoNotOptimize(theme::derive_lanes(t));
    }
}
BENCHMARK(BM_DeriveGlobals);

static void BM_ApplyTheme(benchmark::State& state) {
    // Theme application notes light or dark in the data directory: a
    // private one, not the user's.
    char dir[] = "/tmp/lorv-bench-theme-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    setenv("LORV_DATA_DIR", dir, 1);
    lorv::ui::TestPlatform platform;
    lorv::ui::App app(platform);
    for (auto _ : state) theme::apply_theme(nullptr, app);
}
BENCHMARK(BM_ApplyTheme);
