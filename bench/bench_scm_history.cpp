// The Source Control tab's History against git run directly: a page of
// 5 000 commits (read, parsed, lanes assigned, refs joined) against
// `git log --topo-order -5000` with the same format alone, and the lane
// painter's frame while the history scrolls (the quads of the rows a
// 260 px section shows, one frame a row further down each time). The
// repository has 5 200 commits with a side branch merged every 40.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lorv_app/scm/tab/lanes.hpp"
#include "lorv_core/git/commit_log.hpp"
#include "lorv_core/host/local_host.hpp"
#include "lorv_core/platform/process.hpp"

namespace fs = std::filesystem;
namespace gl = lorv_core::git::log;

namespace {

const lorv_core::host::Host& local_host() { return *lorv_core::host::local::LocalHost::shared(); }

fs::path base() { return fs::temp_directory_path() / ("lorv-bench-history-" + std::to_string(::getpid())); }

void sh_or_die(const std::string& dir, const std::string& line) {
    lorv_core::platform::process::Command cmd;
    cmd.program = "sh";
    cmd.args = {"-c", line};
    cmd.cwd = dir;
    auto out = lorv_core::platform::process::run(cmd);
    if (!out || !out->success()) {
        std::fprintf(stderr, "failed in %s: %s\n", dir.c_str(), line.c_str());
        std::exit(1);
    }
}

// 5 200 commits on main; every 40th a merge of two commits made on a side line.
const std::string& history_repo() {
    static const std::string dir = [] {
        const fs::path d = base() / "history";
        fs::create_directories(d);
        ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
        std::ofstream s(d / "stream");
        int mark = 0, main_tip = 0;
        auto commit = [&](const char* ref, int parent, int merge, int n) {
            ++mark;
            const std::string msg = "change number " + std::to_string(n);
            s << "commit " << ref << "\nmark :" << mark << "\ncommitter Bench <bench@example.com> " << 1600000000 + mark
              << " +0000\ndata " << msg.size() << "\n"
              << msg << "\n";
            if (parent) s << "from :" << parent << "\n";
            if (merge) s << "merge :" << merge << "\n";
            const std::string body = "revision " + std::to_string(mark) + "\n";
            s << "M 100644 inline f" << (mark % 50) << ".txt\ndata " << body.size() << "\n"
              << body << "\n";
            return mark;
        };
        for (int n = 1; n <= 5200; ++n) {
            if (n % 40 == 0) {
                const int a = commit("refs/heads/side", main_tip, 0, n);
                const int b = commit("refs/heads/side", a, 0, n);
                main_tip = commit("refs/heads/main", main_tip, b, n);
            } else {
                main_tip = commit("refs/heads/main", main_tip, 0, n);
            }
        }
        s.close();
        sh_or_die(d.string(), "git init -q -b main && git fast-import --quiet < stream && rm stream && git reset -q --hard main");
        static bool cleanup = [] { return std::atexit([] { fs::remove_all(base()); }) == 0; }();
        (void)cleanup;
        return d.string();
    }();
    return dir;
}

void BM_HistoryPage5000(benchmark::State& state) {
    (void)history_repo();
    std::size_t commits = 0;
    for (auto _ : state) {
        auto page = gl::load_page(local_host(), history_repo(), gl::GraphScope{}, 5000);
        if (!page) state.SkipWithError("load_page failed");
        commits = page ? page->commits.size() : 0;
        benchmark::DoNotOptimize(page);
    }
    state.counters["commits"] = double(commits);
}
BENCHMARK(BM_HistoryPage5000)->Unit(benchmark::kMillisecond);

void BM_GitLogTopo5000(benchmark::State& state) {
    (void)history_repo();
    for (auto _ : state)
        benchmark::DoNotOptimize(local_host().git(history_repo(), {"-c", "log.showSignature=false", "log", "--topo-order",
                                                                   "--decorate=full", "--no-color", std::string(gl::kLogFormat),
                                                                   "-n", "5000", "HEAD"}));
}
BENCHMARK(BM_GitLogTopo5000)->Unit(benchmark::kMillisecond);

void BM_LanePaintFrameScrolling(benchmark::State& state) {
    static const auto page = std::make_shared<const gl::CommitPage>(*gl::load_page(local_host(), history_repo(), gl::GraphScope{}, 5000));
    lorv_app::scm::tab::LaneCanvas c;
    c.page = page;
    c.columns = 6;
    c.lane_colours = {0x4c9aff, 0x36b37e, 0xffab00, 0xff5630, 0x6554c0, 0x00b8d9};
    c.overflow_colour = 0x8993a4;
    c.overflow = 6 < page->width;
    c.continues = true;
    std::size_t row = 0, quads = 0;
    for (auto _ : state) {
        // The canvas moves up a row per frame; the clip is the section's rows.
        const float top = -24.f * float(row++ % (page->rows.size() - 12));
        auto q = lorv_app::scm::tab::lane_quads(c, lorv::ui::Point{0, top}, 0, 236, 2);
        quads = q.size();
        benchmark::DoNotOptimize(q);
    }
    state.counters["quads"] = double(quads);
}
BENCHMARK(BM_LanePaintFrameScrolling)->Unit(benchmark::kMicrosecond);

}  // namespace
