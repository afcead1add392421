// The terminal grid painter per frame, on the test platform: a 200 × 50
// screen of coloured listings copied from the emulator and painted
// (backgrounds, glyphs, underlines), once with every row already shaped
// and once with every row new.

#include "lorv_app/terminal/grid/backgrounds.hpp"
#include "lorv_app/terminal/grid/colours.hpp"
#include "lorv_app/terminal/grid/glyphs.hpp"
#include "lorv_app/terminal/grid/snapshot.hpp"
#include "lorv_text/embedded_fonts.hpp"
#include "lorv_ui/lorv_ui.hpp"
#include "lorv_ui/test_platform.hpp"
#include "lorv_vt/processor.hpp"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

namespace el = lorv_app::terminal::grid;
using namespace lorv::ui;

namespace {

// Drops whatever the emulator reports, as only the screen contents matter here.
struct NoEvents final : lorv_vt::EventListener {
    void send_event(lorv_vt::Event) override {}
};

struct FnView {
    std::function<AnyElement(Window&, Context<FnView>&)> fn;
    AnyElement render(Window& w, Context<FnView>& cx) { return fn(w, cx); }
};

// At the 8 x 17 cell used in `paint`, the grid takes 1600 x 850 pixels and so fits the 1600 x 900
// window.
constexpr int kCols = 200, kRows = 50;

// Fills each row with bold coloured file names; `salt` shifts both numbers and colours. With salt
// 0, row 0 starts with `file0.txt` in colour 31, then `file7.txt` in colour 32.
std::string listing(int salt) {
    std::string out;
    for (int r = 0; r < kRows; ++r) {
        std::string line;
        // The 170 counts escape sequences as well as text, so the visible part is shorter and a
        // row does not wrap at 200 columns.
        for (int i = 0; line.size() < 170; ++i)
            line += "\x1b[1;3" + std::to_string(1 + (i + r + salt) % 6) + "mfile" + std::to_string(i * 7 + r + salt) +
                    ".txt\x1b[0m  ";
        out += line + "\r\n";
    }
    return out;
}

struct Painter {
    TestPlatform platform;
    App app{platform};
    Entity<FnView> view;
    WindowId id = 0;
    lorv_vt::Fair<lorv_vt::Terminal> term{kRows, kCols, lorv_vt::Config{}, std::make_shared<NoEvents>()};
    lorv_vt::Processor proc;
    el::ColourTable table{};
    el::RgbF target;
    el::ColourContext colours;
    // Kept between frames: `take_snapshot` fills its `cells`, and the three painters read them.
    el::SnapshotCache cache;
    el::PaneFonts fonts;

    Painter() {
        for (const auto& f : lorv::text::embedded_terminal_fonts()) (void)app.text_system().register_static_font(f.data);
        fonts.regular.family = "Hack";
        // Gives the entries distinct colours, such as 0x102030 for entry 16. Only entry 255
        // exceeds 24 bits, and the mask turns 0x010100FD into 0x0100FD.
        for (std::size_t i = 0; i < 256; ++i) table[i] = std::uint32_t(i * 0x010203u) & 0xFFFFFF;
        el::ThemeInputs in;
        in.foreground = el::painting(0xDDDDDD);
        in.background = el::painting(0x101010);
        in.cursor = el::painting(0x00FF00);
        colours = el::colour_context(in, 1, target);
        view = app.new_entity<FnView>([&](Context<FnView>&) {
            // The closures hold `this`, so the painter must stay at the same address while its
            // window exists.
            return FnView{[this](Window&, Context<FnView>&) {
                return AnyElement(canvas([this](Bounds, Window& w, App& a) { paint(w, a); }));
            }};
        });
        WindowOptions o;
        o.size = {1600, 900};
        id = app.open_window(o, [this](Window&, App&) { return AnyView(view); });
        platform.run_until_parked();
    }
    // The lock lasts only for this call, so the terminal is free again when `paint` takes its
    // snapshot.
    void feed(const std::string& s) {
        auto t = term.lock();
        proc.advance(*t, s);
    }
    // The snapshot comes first because the painters read the cells it leaves in the cache.
    // Backgrounds precede glyphs, which they would otherwise cover.
    void paint(Window& w, App& a) {
        const el::SnapshotInputs in{kCols, kRows, &table, &colours, 1, target, 0};
        auto snap = el::take_snapshot(term, in, cache);
        const el::GridGeometry g{0, 0, kCols, kRows, 8, 17};
        el::paint_backgrounds(w, g, cache.cells);
        el::paint_glyphs(w, a, g, cache.cells, fonts, 14, true);
        el::paint_special_underlines(w, g, cache.cells, 1);
        benchmark::DoNotOptimize(snap);
    }
    void frame() {
        // Asks for a redraw even when nothing changed; running until parked then carries it out
        // before returning.
        app.window(id)->refresh();
        platform.run_until_parked();
    }
};

void BM_GridFrameUnchangedRows(benchmark::State& state) {
    Painter p;
    p.feed(listing(0));
    // Draws the listing once before the clock starts, so the timed frames meet only rows that were
    // painted before.
    p.frame();
    for (auto _ : state) p.frame();
}
BENCHMARK(BM_GridFrameUnchangedRows)->Unit(benchmark::kMillisecond);

void BM_GridFrameEveryRowNew(benchmark::State& state) {
    Painter p;
    int salt = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Steps of 1000 exceed the spread of numbers within one listing, so no file name recurs in
        // the next one. Feeding happens while the clock is paused, which leaves the emulator's
        // parsing out of the frame time.
        p.feed(listing(++salt * 1000));
        state.ResumeTiming();
        p.frame();
    }
}
BENCHMARK(BM_GridFrameEveryRowNew)->Unit(benchmark::kMillisecond);

}  // namespace
