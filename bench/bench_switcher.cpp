// The workspace switcher's model against a frame's budget: every paint (and
// every key typed in its search) rebuilds the groups from the stored views,
// the mirrored trees and the machines' reports, then filters and orders
// the flat list. A window of 300 stored views (200 on this computer, 100 on
// five other machines) over 2 000 mirrored tabs, searched one keystroke at a
// time. Each rebuild is timed alone; median and 99th percentile in
// microseconds (the target is 2 000 µs).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_app/switcher/model.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_ui/test_platform.hpp"

namespace {

namespace sw = lorv_app::switcher;
namespace machine = lorv_core::layout::machine;
using lorv_core::config::session::RemoteRef;
using lorv_core::config::session::RemoteTarget;
using lorv_core::config::session::WindowView;
using lorv_core::config::session::WindowViews;

constexpr int kViews = 300;
constexpr int kRemoteViews = 100;
constexpr int kTabs = 2000;

struct Fixture {
    lorv::ui::TestPlatform platform;
    lorv::ui::App app{platform};
    sw::WindowFacts window;

    Fixture() {
        app.set_global(lorv_app::config::Config{});
        WindowViews views;
        std::vector<machine::Machine> trees(6);
        std::vector<RemoteTarget> machines;
        for (int m = 0; m < 5; ++m) machines.push_back(RemoteTarget{RemoteTarget::Direct{"dev", "build-" + std::to_string(m), 22}});
        std::uint64_t pane = 1;
        for (int i = 0; i < kViews; ++i) {
            const bool remote = i >= kViews - kRemoteViews;
            const int m = i % 5;
            WindowView v = remote ? WindowView::on_remote(RemoteRef{machines[m], lorv_core::config::session::WorkspaceId::new_v4(), std::nullopt})
                                  : WindowView{};
            v.open = i % 7 == 0;
            v.last_active = 1'800'000'000 - std::uint64_t(i) * 37;
            machine::Workspace ws;
            ws.id = remote ? v.host->workspace : v.id;
            ws.name = "workspace " + std::to_string(i);
            // 2 000 tabs over the 300 workspaces.
            const int tabs = kTabs / kViews + (i < kTabs % kViews ? 1 : 0);
            auto& tree = trees[remote ? 1 + m : 0];
            for (int t = 0; t < tabs; ++t) {
                machine::Tab tab;
                tab.root = machine::PaneNode::leaf(pane);
                ws.tabs.push_back(tab);
                tree.panes.push_back(machine::PaneRecord{.id = pane, .cwd = "/home/dev/src/project-" + std::to_string(i % 23), .title = "dev@box: ~/src/project-" + std::to_string(i % 23), .live = true});
                ++pane;
            }
            tree.workspaces.push_back(std::move(ws));
            views.views.push_back(std::move(v));
        }
        window.window = 1;
        window.workspace = views.views.front().id;
        lorv_app::workspaces::WorkspaceStore::install(app, views);
        lorv_app::layout_sync::MachineMirrors::store(app, {}, trees[0]);
        for (int m = 0; m < 5; ++m) {
            lorv_app::layout_sync::MachineMirrors::store(app, machines[m].host_id(), trees[1 + m]);
            // Each machine reported a few workspaces no view holds.
            auto& snap = lorv_app::servers::WindowRemote::of(app, 1).host_snapshots[machines[m].host_id()];
            snap.target = machines[m];
            for (int r = 0; r < 4; ++r) snap.rows.push_back({"reported " + std::to_string(r), lorv_core::config::session::WorkspaceId::new_v4(), 1, 0});
        }
    }
};

std::vector<std::string> keystrokes() {
    std::vector<std::string> out{""};
    for (const std::string word : {"workspace 12", "project-7", "build-3", "zzz"})
        for (std::size_t n = 1; n <= word.size(); ++n) out.push_back(word.substr(0, n));
    return out;
}

void BM_SwitcherLayoutPerPaint(benchmark::State& state) {
    Fixture f;
    const auto queries = keystrokes();
    std::vector<double> micros;
    std::size_t i = 0, rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto layout = sw::switcher_layout(f.app, f.window, queries[i++ % queries.size()]);
        benchmark::DoNotOptimize(layout.flat.data());
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        rows = 0;
        for (const auto& g : layout.groups) rows += g.rows.size();
    }
    std::sort(micros.begin(), micros.end());
    state.counters["rows"] = double(rows);
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
BENCHMARK(BM_SwitcherLayoutPerPaint)->Iterations(400)->Unit(benchmark::kMicrosecond);

}  // namespace
