// The widget kit's virtual list: a frame of a list scrolled by 50 rows
// costs the same whether the list holds 100 rows or 100 000, because only
// the rows in view are laid out.

#include "lorv_kit/kit.hpp"
#include "lorv_kit/virtual_list.hpp"
#include "lorv_ui/test_platform.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace lorv;

struct ListView {
    kit::ListState state;
    ui::AnyElement render(ui::Window&, ui::Context<ListView>&) {
        return ui::AnyElement(ui::div().size_full().child(
            kit::VirtualList(state, [](std::size_t i, ui::Window&, ui::App&) {
                // Labels repeat every 100 rows, so that both sizes shape the
                // same texts and the figures compare the list alone.
                return ui::AnyElement(ui::div().h(ui::px(i % 3 ? 22.f : 34.f)).p_x(ui::px(8)).child(ui::text("row " + std::to_string(i % 100))));
            }).size_full()));
    }
};

// Each iteration scrolls by 50 rows (wrapping back to the top near the end)
// and draws one frame.
void BM_VirtualListScroll(benchmark::State& st) {
    const auto rows = static_cast<std::size_t>(st.range(0));
    ui::TestPlatform platform;
    ui::App app(platform);
    kit::init(app);
    kit::ListState state(rows, 24);
    auto view = app.new_entity<ListView>([&](ui::Context<ListView>&) { return ListView{state}; });
    ui::WindowOptions o;
    o.size = {480, 720};
    auto id = app.open_window(o, [view](ui::Window&, ui::App&) { return ui::AnyView(view); });
    platform.run_until_parked();
    ui::Window& window = *app.window(id);
    std::size_t top = 0;
    for (auto _ : st) {
        top += 50;
        if (top + 60 >= rows) top = 0;
        state.scroll_to_offset(state.item_top(top));
        window.refresh();
        platform.run_until_parked();
    }
    st.counters["laid_out"] = static_cast<double>(state.laid_out());
}
BENCHMARK(BM_VirtualListScroll)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
