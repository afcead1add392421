// The Files tab's work on this computer, side by side with the shell's own
// tools on the same files: reading and flattening a folder of 20,000
// entries against `ls -f | wc -l`, copying a 1 GiB tree of mixed files
// against `cp -r`, and how many times a burst of 1,000 touches in a
// watched folder makes the tree read the folder again (a real inotify
// watch, its batches gathered in the tree's 200 ms rounds; counted).
// A folder of 100,000 entries on tmpfs: the time from the click to the
// first frame of its rows (read within the bound, landed, spliced, drawn),
// one frame of the Files tab's list while scrolling through all of them
// (1280x800 window: the tab's 730 px of rows, 320 px wide), and the memory
// the open folder holds and gives back when it closes (counters, KiB).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lorv_app/right_panel/file_tree/file_copy.hpp"
#include "lorv_app/right_panel/file_tree/row_index.hpp"
#include "lorv_app/right_panel/file_tree/tree_rows.hpp"
#include "lorv_app/right_panel/file_tree/tree_state.hpp"
#include "lorv_core/platform/memory.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_kit/virtual_list.hpp"
#include "lorv_ui/test_platform.hpp"
#include "lorv_core/host/local_host.hpp"
#include "lorv_core/platform/process.hpp"

namespace fs = std::filesystem;
namespace ft = lorv_app::right_panel::file_tree;

namespace {

const lorv_core::host::Host& local_host() { return *lorv_core::host::local::LocalHost::shared(); }

fs::path base() { return fs::temp_directory_path() / ("lorv-bench-files-" + std::to_string(::getpid())); }

void sh(const std::string& line) {
    lorv_core::platform::process::Command cmd;
    cmd.program = "/bin/sh";
    cmd.args = {"-c", line};
    auto out = lorv_core::platform::process::run(cmd);
    if (!out || !out->success()) {
        std::fprintf(stderr, "failed: %s\n", line.c_str());
        std::exit(1);
    }
}

const fs::path& wide_folder() {
    static const fs::path dir = [] {
        fs::path d = base() / "wide";
        fs::create_directories(d);
        for (int i = 0; i < 20000; ++i) {
            if (i % 10 == 0)
                fs::create_directory(d / ("dir-" + std::to_string(i)));
            else
                std::ofstream(d / ("file-" + std::to_string(i) + ".txt"));
        }
        return d;
    }();
    return dir;
}

// 768 MiB in twelve large files and 256 MiB in 4,096 small ones over 64 folders.
const fs::path& mixed_tree() {
    static const fs::path dir = [] {
        fs::path d = base() / "mixed";
        fs::create_directories(d / "big");
        for (int i = 0; i < 12; ++i)
            sh("head -c 67108864 /dev/urandom > '" + (d / "big" / ("blob-" + std::to_string(i))).string() + "'");
        const std::string chunk(65536, 'x');
        for (int i = 0; i < 4096; ++i) {
            const fs::path sub = d / "small" / ("d" + std::to_string(i % 64));
            fs::create_directories(sub);
            std::ofstream(sub / ("f" + std::to_string(i) + ".txt"), std::ios::binary) << chunk;
        }
        return d;
    }();
    return dir;
}

void BM_TreeLoadAndFlatten20k(benchmark::State& state) {
    const std::string dir = wide_folder().string();
    const auto& host = local_host();
    for (auto _ : state) {
        ft::FileTreeState s;
        s.request_load(0, dir);
        auto entries = host.read_dir(dir, dir);
        if (!entries) state.SkipWithError("read_dir failed");
        std::vector<ft::TreeEntry> out;
        out.reserve(entries->size());
        for (auto& e : *entries) {
            std::string path = host.join(dir, e.name);
            out.push_back({std::move(e.name), std::move(path), e.is_dir, e.ignored});
        }
        s.land(0, dir, true, std::move(out));
        auto rows = s.visible_rows(0, {dir}, {});
        benchmark::DoNotOptimize(rows.data());
        if (rows.size() != 20001) state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_TreeLoadAndFlatten20k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LsCount20k(benchmark::State& state) {
    const std::string line = "ls -f '" + wide_folder().string() + "' | wc -l > /dev/null";
    for (auto _ : state) sh(line);
}
BENCHMARK(BM_LsCount20k)->Unit(benchmark::kMillisecond)->UseRealTime();

// Copies the mixed tree into a fresh empty folder each time, written out
// to the disk before the clock starts.
template <class Copy>
void time_copies(benchmark::State& state, Copy copy) {
    const fs::path& src = mixed_tree();
    const fs::path dest = base() / "copies";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dest);
        fs::create_directories(dest);
        sh("sync");
        state.ResumeTiming();
        if (!copy(src, dest)) state.SkipWithError("the copy failed");
    }
    fs::remove_all(dest);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1ll << 30));
}

void BM_CopyMixedTree1GiB(benchmark::State& state) {
    time_copies(state, [](const fs::path& src, const fs::path& dest) {
        return ft::copy_into({src.string()}, dest.string(), false, local_host()).copied.size() == 1;
    });
}
BENCHMARK(BM_CopyMixedTree1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CpR1GiB(benchmark::State& state) {
    time_copies(state, [](const fs::path& src, const fs::path& dest) {
        sh("cp -r '" + src.string() + "' '" + dest.string() + "/'");
        return true;
    });
}
BENCHMARK(BM_CpR1GiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// 1,000 touches in a watched, listed folder: the batches the watch delivers
// are gathered in rounds of 200 ms after the first of each, as the window's
// change pump does; each round whose changes left a shown folder stale is
// one read of the folder. The counter "reloads" is the figure (target: 2).
void BM_TouchBurstReloads(benchmark::State& state) {
    const fs::path dir = base() / "burst";
    const auto& host = local_host();
    double reloads = 0;
    for (auto _ : state) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        ft::FileTreeState s;
        s.request_load(0, dir.string());
        s.land(0, dir.string(), true, {});
        auto sub = host.watch({dir.string()});
        if (!sub) return state.SkipWithError("no watch");
        for (int i = 0; i < 1000; ++i) std::ofstream(dir / ("t-" + std::to_string(i)));
        int rounds = 0;
        const auto quiet_until = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(1); };
        while (auto first = sub->batches.recv_until(quiet_until())) {
            std::vector<std::string> paths = *first;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            bool timed_out = false;
            while (auto more = sub->batches.recv_until(until, &timed_out)) paths.insert(paths.end(), more->begin(), more->end());
            if (s.apply_changes(0, paths, true, true).reload) {
                ++rounds;
                s.request_load(0, dir.string());
                s.land(0, dir.string(), true, {});
            }
        }
        reloads = rounds;
    }
    state.counters["reloads"] = reloads;
    fs::remove_all(dir);
}
BENCHMARK(BM_TouchBurstReloads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// tmpfs when the machine has one, as the targets are set for.
fs::path fast_base() {
    const fs::path shm = "/dev/shm";
    if (fs::is_directory(shm) && ::access(shm.c_str(), W_OK) == 0) return shm / ("lorv-bench-files-" + std::to_string(::getpid()));
    return base() / "fast";
}

const fs::path& huge_folder() {
    static const fs::path dir = [] {
        fs::path d = fast_base() / "huge";
        fs::create_directories(d);
        for (int i = 0; i < 100000; ++i) {
            if (i % 50 == 0)
                fs::create_directory(d / ("dir-" + std::to_string(i)));
            else
                std::ofstream(d / ("file-" + std::to_string(i) + ".txt"));
        }
        return d;
    }();
    return dir;
}

// What the load worker hands to the landing: the first `keep` entries.
std::pair<std::vector<ft::TreeEntry>, std::size_t> read_kept(const std::string& dir, std::size_t keep) {
    const auto& host = local_host();
    auto entries = host.read_dir(dir, dir);
    std::vector<ft::TreeEntry> out;
    if (!entries) return {out, 0};
    const std::size_t n = std::min(keep, entries->size());
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back({(*entries)[i].name, host.join(dir, (*entries)[i].name), (*entries)[i].is_dir, false});
    return {std::move(out), entries->size()};
}

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

struct FnView {
    std::function<lorv::ui::AnyElement(lorv::ui::Window&, lorv::ui::Context<FnView>&)> fn;
    lorv::ui::AnyElement render(lorv::ui::Window& w, lorv::ui::Context<FnView>& cx) { return fn(w, cx); }
};

// The Files tab's list over the shown rows, as the tab draws it.
struct TreeWindow {
    lorv::ui::TestPlatform platform;
    lorv::ui::App app{platform};
    ft::FileTreeState s;
    std::shared_ptr<ft::RowIndex> index = std::make_shared<ft::RowIndex>();
    std::vector<std::string> roots;
    std::set<std::string> open;
    lorv::ui::WindowId id{};

    explicit TreeWindow(std::string root) : roots{std::move(root)} {
        lorv::kit::init(app);
        auto look = std::make_shared<ft::RowLook>();
        auto view = app.new_entity<FnView>([&](lorv::ui::Context<FnView>&) {
            return FnView{[this, look](lorv::ui::Window&, lorv::ui::Context<FnView>& cx) {
                index->sync(s, 0, roots, open);
                auto rows = lorv::kit::VirtualList(index->list, [idx = index, look](std::size_t i, lorv::ui::Window&,
                                                                                    lorv::ui::App& a) {
                                return ft::tree_row_item(idx->row(i), i, *look, a);
                            }).size_full();
                (void)cx;
                return lorv::ui::AnyElement(lorv::ui::div().w(lorv::ui::px(320)).h(lorv::ui::px(730)).child(lorv::ui::AnyElement(std::move(rows))));
            }};
        });
        lorv::ui::WindowOptions o;
        o.size = {320, 730};
        id = app.open_window(o, [view](lorv::ui::Window&, lorv::ui::App&) { return lorv::ui::AnyView(view); });
        platform.run_until_parked();
    }
    lorv::ui::Window& window() { return *app.window(id); }
};

// From the click that opens the folder to the frame that shows its first
// rows: the read (kept within the bound), its landing, the splice, a frame.
void BM_TreeExpand100kFirstFrame(benchmark::State& state) {
    const std::string dir = huge_folder().string();
    TreeWindow tw(fs::path(dir).parent_path().string());
    tw.s.land(0, tw.roots[0], true, {{"huge", dir, true, false}});
    tw.window().draw();
    for (auto _ : state) {
        tw.open = {dir};
        tw.s.request_load(0, dir);
        auto [entries, total] = read_kept(dir, tw.s.keep_for(0, dir));
        tw.s.land(0, dir, true, std::move(entries), total);
        tw.window().draw();
        state.PauseTiming();
        tw.open.clear();
        tw.window().draw();
        tw.s.rollback(0, dir);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TreeExpand100kFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of the list while the wheel scrolls through 100,000 rows (the
// folder shown whole); Arg 1: within the bound, as it opens first.
void BM_TreeScrollFrame100k(benchmark::State& state) {
    const std::string dir = huge_folder().string();
    TreeWindow tw(dir);
    const std::size_t keep = state.range(0) ? ft::kFolderBound : SIZE_MAX;
    auto [entries, total] = read_kept(dir, keep);
    tw.s.land(0, dir, true, std::move(entries), total);
    tw.window().draw();
    float step = 3 * 20.f;  // a wheel notch of three lines
    for (auto _ : state) {
        tw.index->list.scroll_by(step);
        if (tw.index->list.scroll_offset() + 800 >= tw.index->list.total_height() || tw.index->list.scroll_offset() <= 0) step = -step;
        tw.window().draw();
        benchmark::DoNotOptimize(tw.window().last_scene().size());
    }
    state.counters["rows"] = double(tw.index->size());
    state.counters["primitives"] = double(tw.window().last_scene().size());
}
BENCHMARK(BM_TreeScrollFrame100k)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What opening the folder (shown whole, scrolled once) adds to the resident
// memory, and what stays once it is closed and its listing dropped.
void BM_TreeMemory100k(benchmark::State& state) {
    const std::string dir = huge_folder().string();
    double grown = 0, kept = 0;
    for (auto _ : state) {
        TreeWindow tw(fs::path(dir).parent_path().string());
        tw.s.tabs[lorv_core::base::Uuid::new_v4()].roots = tw.roots;
        tw.s.land(0, tw.roots[0], true, {{"huge", dir, true, false}});
        tw.window().draw();
        lorv_core::platform::release_free_memory();
        const long start = resident_kib();
        tw.open = {dir};
        tw.s.tabs.begin()->second.expanded = tw.open;
        auto [entries, total] = read_kept(dir, SIZE_MAX);
        tw.s.land(0, dir, true, std::move(entries), total);
        tw.window().draw();
        tw.index->list.scroll_by(1e6f);
        tw.window().draw();
        grown = double(resident_kib() - start);
        tw.open.clear();
        tw.s.tabs.begin()->second.expanded.clear();
        tw.window().draw();
        tw.s.drop_unshown(0);
        lorv_core::platform::release_free_memory();
        kept = double(resident_kib() - start);
    }
    state.counters["grown_kib"] = grown;
    state.counters["after_close_kib"] = kept;
}
BENCHMARK(BM_TreeMemory100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

struct Cleanup {
    ~Cleanup() {
        fs::remove_all(base());
        fs::remove_all(fast_base());
    }
} cleanup;

}  // namespace
