// The Source Control tab's frame with 300 rows in each of its four groups
// (conflicted, staged, changed, untracked, all open): element tree, layout
// and scene of the panel's body, 320 px wide and 700 px high, drawn on the
// framework's test platform. Only the rows in the body's view are built,
// spacers standing for the rest; a frame scrolled half-way is timed too.

#include <benchmark/benchmark.h>

#include "lorv_app/scm/tab/panel.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_ui/test_platform.hpp"

namespace {

using namespace lorv::ui;
namespace tab = lorv_app::scm::tab;
namespace gs = lorv_core::git::status;

struct FnView {
    std::function<AnyElement(Window&, Context<FnView>&)> fn;
    AnyElement render(Window& w, Context<FnView>& cx) { return fn(w, cx); }
};

std::shared_ptr<const gs::WorkingTreeStatus> four_groups_of_300() {
    auto st = std::make_shared<gs::WorkingTreeStatus>();
    st->head.value = gs::HeadBranch{"main", "0123456789abcdef0123456789abcdef01234567"};
    for (int i = 0; i < 1200; ++i) {
        gs::StatusEntry e;
        e.path = {"src/module-" + std::to_string(i % 40) + "/file-" + std::to_string(i) + ".cpp", false};
        switch (i / 300) {
            case 0: e.kind = gs::EntryKind::Unmerged, e.conflict = gs::ConflictKind::BothModified; break;
            case 1: e.x = gs::ChangeCode::Modified; break;
            case 2: e.y = i % 7 == 0 ? gs::ChangeCode::Deleted : gs::ChangeCode::Modified; break;
            default: e.kind = gs::EntryKind::Untracked; break;
        }
        st->entries.push_back(std::move(e));
    }
    st->total = st->entries.size();
    return st;
}

void BM_PanelFrame300RowsPerGroup(benchmark::State& state) {
    TestPlatform platform;
    App app{platform};
    lorv::kit::init(app);
    tab::ScmPanelState panel;
    // The Untracked group opened by the user (it starts folded over 20).
    tab::toggle_group(tab::ScmGroup::Untracked, 300, panel.group_overrides, panel.collapsed_groups);
    const tab::Shown shown{lorv_app::scm::repo_key(lorv_app::scm::HostId{0}, "/src/site"), four_groups_of_300(), tab::look_of(app), {}, std::nullopt};
    auto view = app.new_entity<FnView>([&](Context<FnView>&) {
        return FnView{[&](Window& w, Context<FnView>& cx) {
            return AnyElement(div().w(px(320)).h(px(700)).overflow_y_scroll().track_scroll(panel.body_scroll).child(tab::scm_groups(panel, shown, w, cx.app())));
        }};
    });
    WindowOptions o;
    o.size = {320, 700};
    const WindowId id = app.open_window(o, [&](Window&, App&) { return AnyView(view); });
    platform.run_until_parked();
    Window& w = *app.window(id);
    if (state.range(0)) {
        panel.body_scroll.set_offset({0, -15000});
        w.draw();
    }
    for (auto _ : state) {
        w.draw();
        benchmark::DoNotOptimize(w.last_scene().size());
    }
    state.counters["primitives"] = double(w.last_scene().size());
}
BENCHMARK(BM_PanelFrame300RowsPerGroup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
