// The Files tab's work on this computer, side by side with the shell's own
// tools on the same files: reading and flattening a folder of 20,000
// entries against `ls -f | wc -l`, copying a 1 GiB tree of mixed files
// against `cp -r`, and how many times a burst of 1,000 touches in a
// watched folder makes the tree read the folder again (a real inotify
// watch, its batches gathered in the tree's 200 ms rounds; counted).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lorv_app/right_panel/file_tree/file_copy.hpp"
#include "lorv_app/right_panel/file_tree/tree_state.hpp"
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
            if (i % 10 == 0) fs::create_directory(d / ("dir-" + std::to_string(i)));
            else std::ofstream(d / ("file-" + std::to_string(i) + ".txt"));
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
    const fs::path src = mixed_tree();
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

struct Cleanup {
    ~Cleanup() { fs::remove_all(base()); }
} cleanup;

}  // namespace
