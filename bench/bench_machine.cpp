// The hot path of a layout request: one structural edit of a full machine
// tree (1024 workspaces, 16384 pane records), with its copy, comparison,
// serialisation and atomic write of machine.json. Also the parts alone, to
// show where the time goes, and the cost of a reader's snapshot.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "lorv_core/layout/machine_store.hpp"

using namespace lorv_core::layout::machine;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPanesPerWorkspace = kMaxPaneRecords / kMaxWorkspaces;  // 16: four tabs of four panes

// A full tree less one record, so each edit can bring in one new pane.
Machine full_tree() {
    Machine m;
    // Ids run upward from 1 in steps of four per tab, so 1024 workspaces of 16 panes use 1 to
    // 16384, all below kNewPane.
    PaneId next = 1;
    for (std::size_t w = 0; w < kMaxWorkspaces; ++w) {
        Workspace ws;
        ws.name = "workspace " + std::to_string(w);
        ws.last_active = 1700000000 + w;
        for (std::size_t t = 0; t < kPanesPerWorkspace / 4; ++t) {
            Tab tab;
            tab.name = "tab " + std::to_string(t);
            // Each tab is a two-by-two arrangement: a horizontal root over two vertical splits,
            // whose leaves take the ids next to next + 3.
            tab.root = PaneNode::split(
                Axis::Horizontal, 0.5f,
                PaneNode::split(Axis::Vertical, 0.5f, PaneNode::leaf(next), PaneNode::leaf(next + 1)),
                PaneNode::split(Axis::Vertical, 0.5f, PaneNode::leaf(next + 2), PaneNode::leaf(next + 3)));
            for (PaneId p = next; p < next + 4; ++p) {
                // Stops at 16383 records, since 16383 + 1 reaches the limit of 16384. The break
                // leaves just this inner loop, so the last tab still has a leaf for pane 16384,
                // but no record goes with it.
                if (m.panes.size() + 1 >= kMaxPaneRecords) break;
                m.panes.push_back(PaneRecord{
                    .id = p,
                    .cwd = "/Users/someone/src/project-" + std::to_string(w),
                    .title = "zsh",
                    .osc_title = "someone@host: ~/src/project",
                    .shell = ShellSpec{"/bin/zsh", {"-l"}, true},
                    .live = true,
                });
            }
            next += 4;
            // Read before the move below gives the tab away. Each pass overwrites it, so the
            // workspace's last tab ends up active.
            ws.active_tab = tab.id;
            ws.tabs.push_back(std::move(tab));
        }
        m.workspaces.push_back(std::move(ws));
    }
    return m;
}

// A store over a full tree in a temporary directory of its own, built before the timed loop and
// deleted with the fixture.
struct Fixture {
    fs::path dir;
    std::shared_ptr<MachineStore> store;
    WorkspaceId last;
    PaneId shown;  // a pane in the last workspace's first tab

    Fixture() {
        // mkdtemp replaces the X characters in place, so it needs a writable string.
        std::string tmpl = (fs::temp_directory_path() / "lorv-bench-XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        Machine m = full_tree();
        // Both ids are taken from the tree in memory and later used on the reopened store, so they
        // must survive the trip through the file.
        last = m.workspaces.back().id;
        shown = m.workspaces.back().tabs.front().root.pane_ids().front();
        store = MachineStore::open(dir / "machine.json");
        (void)store->persist(m);
        // The first store only writes the file; the benchmarks run on one that has loaded the tree
        // from it.
        store = MachineStore::open(dir / "machine.json");
    }
    ~Fixture() {
        // Members are destroyed after this body, so without the reset the fixture would still hold
        // the store while its directory is removed.
        store.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

constexpr PaneId kNewPane = 1'000'000;

void BM_TabCreate(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        auto tab = f.store->tab_create(f.last, std::nullopt, PaneSeed{kNewPane, "/tmp", {}, {}}, std::nullopt,
                                       std::nullopt);
        if (!tab) state.SkipWithError(tab.error().to_string().c_str());
        // Closing the tab is untimed and frees the one spare record, so the next pass can use the
        // same pane id again.
        state.PauseTiming();
        (void)f.store->tab_close(f.last, tab->id, std::nullopt);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TabCreate)->Unit(benchmark::kMillisecond);

void BM_PaneSplit(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        auto r = f.store->pane_split(f.last, f.shown, Axis::Vertical, PaneSeed{kNewPane, "/tmp", {}, {}}, false, 0.5f,
                                     std::nullopt);
        if (!r) state.SkipWithError(r.error().to_string().c_str());
        state.PauseTiming();
        (void)f.store->pane_close(f.last, kNewPane, std::nullopt);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PaneSplit)->Unit(benchmark::kMillisecond);

void BM_MachineSnapshot(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) benchmark::DoNotOptimize(f.store->machine());
}
BENCHMARK(BM_MachineSnapshot)->Unit(benchmark::kMillisecond);

void BM_CopyAndCompare(benchmark::State& state) {
    Machine m = full_tree();
    for (auto _ : state) {
        Machine copy = m;  // NOLINT(performance-unnecessary-copy-initialization): the copy is what is timed
        // The copy is equal, so the comparison meets no difference that could end it early.
        benchmark::DoNotOptimize(copy == m);
    }
}
BENCHMARK(BM_CopyAndCompare)->Unit(benchmark::kMillisecond);

void BM_FileText(benchmark::State& state) {
    Machine m = full_tree();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = machine_file_text(m);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_FileText)->Unit(benchmark::kMillisecond);

}  // namespace
