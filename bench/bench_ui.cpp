// The interface framework per frame: element tree, layout and scene of a
// 2 000-element tree and of a window-like tree (a strip of 20 tabs, a
// sidebar of 50 rows, two pane areas), on the test platform. And an idle
// window over five seconds, which should draw no frame at all. And the
// damage between two frames of a full terminal grid: a key's echo (one
// glyph more on a line) and a scroll (every line changed).

#include "lorv_ui/lorv_ui.hpp"
#include "lorv_ui/scene_damage.hpp"
#include "lorv_ui/test_platform.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>

using namespace lorv::ui;

namespace {

// Times whole frames, layout and damage calculation of the interface framework on a test platform.
// A frame benchmark hands a tree-building function to the fixture, which wraps it in a view, opens
// a window and lets the start-up work settle; the loop then calls draw on that window, so
// building, layout and scene are measured together. The layout benchmark goes straight to the
// solver, and the damage ones compare two prepared scenes. The idle benchmark calls no draw itself
// and counts the frames that advancing the fake clock causes.
struct FnView {
    std::function<AnyElement(Window&, Context<FnView>&)> fn;
    AnyElement render(Window& w, Context<FnView>& cx) { return fn(w, cx); }
};

// The order of the members matters: app is built from platform, and view is created by app, so
// platform has to come first and is destroyed last.
struct Fixture {
    TestPlatform platform;
    App app{platform};
    Entity<FnView> view;
    WindowId id = 0;

    explicit Fixture(std::function<AnyElement(Window&, Context<FnView>&)> fn, Size size = {1280, 800}) {
        view = app.new_entity<FnView>([&](Context<FnView>&) { return FnView{std::move(fn)}; });
        WindowOptions o;
        o.size = size;
        // The root builder reads view through this, so view is set before the window opens and the
        // fixture must stay where it was built.
        id = app.open_window(o, [this](Window&, App&) { return AnyView(view); });
        // Finishes the work that opening the window queued, so that it does not fall into a
        // benchmark's first iteration.
        platform.run_until_parked();
    }
    Window& window() { return *app.window(id); }
};

// 40 rows of 49 cells plus the rows and the root: 2 000 boxes.
AnyElement grid_tree() {
    auto root = div().flex_col().size_full().gap(px(1));
    for (int r = 0; r < 40; ++r) {
        auto row = div().flex().flex_1().gap(px(1));
        // The hue repeats every ten cells, so c = 3 and c = 13 both get 0.3.
        for (int c = 0; c < 49; ++c)
            row.child(div().flex_1().min_w(px(0)).bg(hsla(0.1f * static_cast<float>(c % 10), 0.5f, 0.5f, 1)).rounded(px(2)));
        root.child(std::move(row));
    }
    return root;
}

AnyElement window_like_tree(Window& window) {
    // One rem is 14 px here, so rems(0.375f) comes to 5.25 px and rems(0.75f) to 10.5 px.
    window.set_rem_size(14);
    auto strip = div().id("tab-strip").flex().items_center().gap(rems(0.375f)).h(px(38)).p_x(px(8));
    auto row = div().flex().items_center().gap(px(6)).flex_1().min_w(px(0)).overflow_hidden();
    for (int i = 0; i < 20; ++i) {
        auto chip = div()
                        .id(ElementId("tab-chip", static_cast<std::size_t>(i)))
                        .group("tab-chip-" + std::to_string(i))
                        .flex()
                        .items_center()
                        .gap(rems(0.375f))
                        .flex_1()
                        .min_w(px(0))
                        .h(px(30))
                        .pl(rems(0.75f))
                        .pr(rems(0.375f))
                        .rounded(rems(0.5f))
                        .border(1)
                        .border_color(rgb(0x3f3f46))
                        .cursor_pointer()
                        .text_sm()
                        .child(div().flex_1().min_w(px(0)).truncate().child(text("user@host ~/src/project-" + std::to_string(i))))
                        .child(div().position_absolute().top(px(3)).right(px(6)).opacity(0).child(svg().path("icons/close.svg").size(px(10))));
        chip.hover([](Style& s) { s.background = rgb(0x27272a); });
        row.child(std::move(chip));
    }
    strip.child(std::move(row)).child(div().flex_1().min_w(px(80)));

    auto sidebar = div().id("sidebar").flex_col().w(px(240)).h_full().overflow_y_scroll().border_r(1).border_color(rgb(0x3f3f46));
    // The rows need 50 × 44 = 2 200 px, more than the 800 px high window has; without
    // flex_shrink_0 they could be squeezed instead of overflowing into the scroll area.
    for (int i = 0; i < 50; ++i) {
        sidebar.child(div()
                          .id(ElementId("tab-row", static_cast<std::size_t>(i)))
                          .flex()
                          .items_center()
                          .gap(px(8))
                          .h(px(44))
                          .flex_shrink_0()
                          .p_x(px(8))
                          .child(div().size(px(22)).rounded_full().bg(rgb(0xd97757)))
                          .child(div().flex_col().flex_1().min_w(px(0)).child(div().truncate().text_sm().child(text("Session " + std::to_string(i)))).child(div().truncate().text_xs().text_color(rgb(0x9ca3af)).child(text("~/work/repo/" + std::to_string(i))))));
    }
    // n is captured by value because the canvas callback runs after this lambda has returned.
    auto pane = [](int n) {
        return div().flex_1().min_w(px(0)).h_full().bg(rgb(0x18181b)).p(px(8)).child(canvas([n](Bounds b, Window& w, App&) {
            // A terminal-like paint: one background run per line.
            for (int line = 0; line < 40; ++line) {
                Quad q;
                // Widths cycle through the full, a half and a third of the pane; n shifts the
                // cycle, so pane 1 begins with a half.
                q.bounds = {{b.origin.x, b.origin.y + 18.f * static_cast<float>(line)}, {b.size.width / static_cast<float>(1 + (line + n) % 3), 18}};
                q.background = rgb(0x1f2937);
                w.paint_quad(q);
            }
        }));
    };
    auto panes = div().flex().flex_1().min_w(px(0)).gap(px(5)).child(pane(0)).child(pane(1));
    return div()
        .id("lorv-root")
        .flex_col()
        .size_full()
        .bg(rgb(0x09090b))
        .text_color(rgb(0xfafafa))
        .child(std::move(strip))
        .child(div().flex().flex_1().min_h(px(0)).child(std::move(sidebar)).child(std::move(panes)));
}

void BM_Frame2000Boxes(benchmark::State& state) {
    Fixture f([](Window&, Context<FnView>&) { return grid_tree(); });
    for (auto _ : state) {
        f.window().draw();
        benchmark::DoNotOptimize(f.window().last_scene().size());
    }
    state.counters["primitives"] = static_cast<double>(f.window().last_scene().size());
}
BENCHMARK(BM_Frame2000Boxes)->Unit(benchmark::kMicrosecond);

void BM_FrameWindowLikeTree(benchmark::State& state) {
    Fixture f([](Window& w, Context<FnView>&) { return window_like_tree(w); });
    for (auto _ : state) {
        f.window().draw();
        benchmark::DoNotOptimize(f.window().last_scene().size());
    }
    state.counters["primitives"] = static_cast<double>(f.window().last_scene().size());
}
BENCHMARK(BM_FrameWindowLikeTree)->Unit(benchmark::kMicrosecond);

// 24 lines of 80 glyphs, each line one run clipped to its cells, the line
// `first` at the top; the last line `typed` glyphs long.
Scene grid_scene(int first, int typed) {
    Scene s;
    // 80 columns of 10 and 24 rows of 19, with a margin of 2 on each side: 804 by 460.
    s.viewport = {804, 460};
    s.scale_factor = 1;
    for (int row = 0; row < 24; ++row) {
        const int length = row == 23 ? typed : 80;
        // The clip ends with the text: 41 glyphs give a width of 410.
        s.push(ClipPush{{{2, 19.f * float(row)}, {10.f * float(length), 19}}, {}});
        GlyphRun g;
        g.origin = {2, 19.f * float(row) + 15};
        g.color = rgb(0xfafafa);
        for (int col = 0; col < length; ++col) {
            lorv::text::GlyphQuad q;
            q.x = 2 + 10 * col;
            q.y = 19 * row + 3;
            // A tile depends on first + row + col, so row 5 with first = 1 shows what row 6 shows
            // with first = 0: raising first by one scrolls the grid up a line.
            q.tile.x = 8 * ((first + row + col) % 90);
            q.tile.width = 8;
            q.tile.height = 14;
            g.glyphs.push_back(q);
        }
        s.push(std::move(g));
        // Pairs with the row's ClipPush, so the next row starts without this clip.
        s.push(ClipPop{});
    }
    return s;
}

// The damage of `after` against `before`, the frame drawn again each time.
void damage_between(benchmark::State& state, const Scene& before, const Scene& after) {
    // Lives across the iterations, so each one times two updates: the way back to the old scene,
    // then the change whose area is kept.
    SceneDamage damage;
    for (auto _ : state) {
        damage.update(before);
        benchmark::DoNotOptimize(damage.update(after).area);
    }
}

// One more glyph at x = 402 in the last row, while the other 23 rows stay equal.
void BM_DamageOfAnEcho(benchmark::State& state) { damage_between(state, grid_scene(0, 40), grid_scene(0, 41)); }
BENCHMARK(BM_DamageOfAnEcho)->Unit(benchmark::kMicrosecond);

void BM_DamageOfAScroll(benchmark::State& state) { damage_between(state, grid_scene(0, 80), grid_scene(1, 80)); }
BENCHMARK(BM_DamageOfAScroll)->Unit(benchmark::kMicrosecond);

void BM_Layout2000Boxes(benchmark::State& state) {
    // The solver alone, on the same tree shape.
    LayoutEngine engine;
    for (auto _ : state) {
        engine.clear();
        // Nodes are added from the leaves up, since a parent takes the ids of its children.
        std::vector<LayoutId> rows;
        LayoutStyle cell;
        cell.grow = 1;
        // With a zero basis and equal growth the cells share the width left by 48 gaps: (1280 −
        // 48) / 49, about 25.1 px.
        cell.basis = px(0);
        cell.min_size.x = px(0);
        LayoutStyle row;
        row.display = Display::Flex;
        row.grow = 1;
        row.gap = {px(1), px(1)};
        for (int r = 0; r < 40; ++r) {
            std::vector<LayoutId> cells;
            for (int c = 0; c < 49; ++c) cells.push_back(engine.add_node(cell, {}));
            rows.push_back(engine.add_node(row, cells));
        }
        LayoutStyle root;
        root.display = Display::Flex;
        root.direction = FlexDirection::Column;
        root.size = {full(), full()};
        LayoutId id = engine.add_node(root, rows);
        engine.compute(id, {1280, 800});
        benchmark::DoNotOptimize(engine.bounds(id));
    }
}
BENCHMARK(BM_Layout2000Boxes)->Unit(benchmark::kMicrosecond);

// Five seconds of an idle window on the fake clock, in 16 ms steps.
void BM_IdleWindowFiveSeconds(benchmark::State& state) {
    Fixture f([](Window& w, Context<FnView>&) { return window_like_tree(w); });
    std::uint64_t frames = 0;
    for (auto _ : state) {
        auto before = f.window().frames_drawn();
        // The division rounds down: 312 steps, or 4 992 ms.
        for (int i = 0; i < 5000 / 16; ++i) f.platform.advance_clock(std::chrono::milliseconds(16));
        frames = f.window().frames_drawn() - before;
    }
    state.counters["frames_drawn"] = static_cast<double>(frames);
}
BENCHMARK(BM_IdleWindowFiveSeconds)->Unit(benchmark::kMicrosecond);

}  // namespace
