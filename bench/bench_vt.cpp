// Throughput of the terminal core: bytes parsed into the grid per second for
// plain ASCII lines, SGR-coloured lines, CJK and emoji, and scrolling into a
// 10 000-line history; plus the memory of that history, alone and against
// tmux's on the same stream.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#if LORV_BENCH_LIBVTERM
extern "C" {
#include <vterm.h>
}
#endif

#include "lorv_vt/processor.hpp"
#include "lorv_vt/terminal.hpp"
#include "tmux_support.hpp"

namespace {

constexpr size_t kStreamBytes = 4 << 20;

std::string repeat_to_size(const std::string& unit) {
    std::string s;
    s.reserve(kStreamBytes + unit.size());
    while (s.size() < kStreamBytes) s += unit;
    return s;
}

std::string ascii_lines() {
    std::string unit;
    for (int i = 0; i < 100; ++i) {
        std::string line = "line " + std::to_string(i) + ": ";
        while (line.size() < 100) line += "the quick brown fox jumps over the lazy dog ";
        line.resize(100);
        unit += line + "\r\n";
    }
    return repeat_to_size(unit);
}

std::string sgr_lines() {
    std::string unit;
    for (int i = 0; i < 100; ++i) {
        for (int w = 0; w < 12; ++w) {
            unit += "\x1b[" + std::to_string(31 + (i + w) % 7) + (w % 3 == 0 ? ";1" : "") + "m";
            if (w % 4 == 0) unit += "\x1b[38;2;" + std::to_string(w * 20) + ";100;200m";
            unit += "word" + std::to_string(w) + "\x1b[0m ";
        }
        unit += "\r\n";
    }
    return repeat_to_size(unit);
}

std::string cjk_emoji_lines() {
    std::string unit;
    for (int i = 0; i < 100; ++i) {
        for (int k = 0; k < 20; ++k) unit += "\xe4\xb8\xad\xe6\x96\x87";  // 中文
        unit += " \xf0\x9f\x98\x80\xf0\x9f\x91\x8d e\xcc\x81 ";           // emoji, combining
        unit += "\r\n";
    }
    return repeat_to_size(unit);
}

// What `yes` writes through a PTY (its newlines made CR LF): a line scrolled
// into the history every three bytes, the worst case of a flood.
std::string yes_lines() { return repeat_to_size("y\r\n"); }

lorv_vt::Terminal make_terminal() {
    lorv_vt::Config cfg;
    cfg.scrollback = 10000;
    return lorv_vt::Terminal(50, 120, cfg, nullptr);
}

void run_stream(benchmark::State& state, const std::string& stream) {
    auto term = make_terminal();
    lorv_vt::Processor proc;
    for (auto _ : state) {
        // Fed in reader-sized slices, as a pane's reader thread does.
        for (size_t off = 0; off < stream.size(); off += 65536) {
            proc.advance(term, std::string_view(stream).substr(off, 65536));
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}

void BM_PlainAscii(benchmark::State& state) {
    static const std::string s = ascii_lines();
    run_stream(state, s);
}
BENCHMARK(BM_PlainAscii)->Unit(benchmark::kMillisecond);

void BM_SgrHeavy(benchmark::State& state) {
    static const std::string s = sgr_lines();
    run_stream(state, s);
}
BENCHMARK(BM_SgrHeavy)->Unit(benchmark::kMillisecond);

void BM_CjkEmoji(benchmark::State& state) {
    static const std::string s = cjk_emoji_lines();
    run_stream(state, s);
}
BENCHMARK(BM_CjkEmoji)->Unit(benchmark::kMillisecond);

void BM_YesLines(benchmark::State& state) {
    static const std::string s = yes_lines();
    run_stream(state, s);
}
BENCHMARK(BM_YesLines)->Unit(benchmark::kMillisecond);

// Bytes held by a history of 10 000 lines of 120 columns.
void BM_HistoryMemory(benchmark::State& state) {
    std::string line(119, 'x');
    line += "\r\n";
    size_t bytes = 0;
    for (auto _ : state) {
        auto term = make_terminal();
        lorv_vt::Processor proc;
        for (int i = 0; i < 10050; ++i) proc.advance(term, line);
        bytes = term.grid().memory_bytes();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["history_bytes"] = double(bytes);
}
BENCHMARK(BM_HistoryMemory)->Unit(benchmark::kMillisecond);

// Bytes the allocator has handed out and not had back, in all arenas.
size_t heap_in_use() {
    struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
}

// History memory against tmux on the same stream: 10 000 lines of 120
// columns (the lines of bench_vs_tmux's memory row), each keeping 10 000
// lines of history at 120 x 50. lorv: the heap the terminal holds once the
// stream is in (its own count of the grid's bytes beside it); tmux: the
// growth of its server's resident set while the pane prints the file.
void BM_HistoryMemoryVsTmux(benchmark::State& state) {
    namespace lb = lorv_bench;
    char tmpl[] = "/tmp/lorv-bench-vt-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const lb::fs::path dir = tmpl;
    const auto file = lb::make_lines(dir / "lines.txt", 10000 * 121, lb::wide_line);
    // As the pane shows it: the echoed Enter that starts `cat`, then each "\n" as "\r\n".
    std::string stream = "\r\n";
    {
        std::ifstream in(file, std::ios::binary);
        for (std::string line; std::getline(in, line);) stream += line + "\r\n";
    }
    double lorv_heap = 0, lorv_grid = 0, kept = 0;
    for (auto _ : state) {
        const size_t before = heap_in_use();
        auto term = std::make_unique<lorv_vt::Terminal>(50, 120, lorv_vt::Config{}, nullptr);
        lorv_vt::Processor proc;
        for (size_t off = 0; off < stream.size(); off += 65536) {
            proc.advance(*term, std::string_view(stream).substr(off, 65536));
        }
        lorv_heap = double(heap_in_use() - before) / (1 << 20);
        lorv_grid = double(term->grid().memory_bytes()) / (1 << 20);
        kept = term->history_size();
    }
    double tmux = 0;
    ::unsetenv("TMUX");
    if (lb::run({"tmux", "-V"}).empty()) {
        state.SkipWithError("tmux is not installed");
    } else {
        lb::Tmux server{dir / "tmux.sock"};
        lb::cleanup = [&] {
            server.kill();
            std::error_code ec;
            lb::fs::remove_all(dir, ec);
        };
        tmux = server.history_growth_mib(file, 120, 50, 10000);
        server.kill();
    }
    std::error_code ec;
    lb::fs::remove_all(dir, ec);
    lb::cleanup = nullptr;
    state.counters["lorv_heap_MiB"] = lorv_heap;
    state.counters["lorv_grid_MiB"] = lorv_grid;
    state.counters["tmux_rss_MiB"] = tmux;
    state.counters["lorv_per_tmux"] = tmux > 0 ? lorv_heap / tmux : 0;
    state.counters["history_lines"] = kept;
}
BENCHMARK(BM_HistoryMemoryVsTmux)->Unit(benchmark::kMillisecond)->Iterations(1);

#if LORV_BENCH_LIBVTERM

// libvterm with its screen layer and a 10 000-line history kept from its
// scroll-out callback, the way an emulator built on it must keep one.
struct Vterm {
    VTerm* vt;
    VTermScreen* screen;
    std::deque<std::vector<VTermScreenCell>> history;

    Vterm() {
        vt = vterm_new(50, 120);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        static VTermScreenCallbacks cb{};
        cb.sb_pushline = [](int cols, const VTermScreenCell* cells, void* user) {
            auto* self = static_cast<Vterm*>(user);
            if (self->history.size() >= 10000) self->history.pop_front();
            self->history.emplace_back(cells, cells + cols);
            return 1;
        };
        vterm_screen_set_callbacks(screen, &cb, this);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
    }
    ~Vterm() { vterm_free(vt); }
    void feed(const std::string& s) {
        for (size_t off = 0; off < s.size(); off += 65536) {
            size_t n = std::min<size_t>(65536, s.size() - off);
            vterm_input_write(vt, s.data() + off, n);
        }
    }
};

// Both cores on the same stream in one run; counters give MB/s and the ratio.
void compare(benchmark::State& state, const std::string& stream) {
    auto term = make_terminal();
    lorv_vt::Processor proc;
    Vterm other;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (size_t off = 0; off < stream.size(); off += 65536) {
            proc.advance(term, std::string_view(stream).substr(off, 65536));
        }
        auto t1 = std::chrono::steady_clock::now();
        other.feed(stream);
        auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    double mb = double(stream.size()) * double(state.iterations()) / 1e6;
    state.counters["lorv_MBps"] = mb / ours;
    state.counters["libvterm_MBps"] = mb / theirs;
    state.counters["ratio"] = theirs / ours;
}

void BM_Compare_PlainAscii(benchmark::State& state) {
    static const std::string s = ascii_lines();
    compare(state, s);
}
BENCHMARK(BM_Compare_PlainAscii)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Compare_SgrHeavy(benchmark::State& state) {
    static const std::string s = sgr_lines();
    compare(state, s);
}
BENCHMARK(BM_Compare_SgrHeavy)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Compare_CjkEmoji(benchmark::State& state) {
    static const std::string s = cjk_emoji_lines();
    compare(state, s);
}
BENCHMARK(BM_Compare_CjkEmoji)->Unit(benchmark::kMillisecond)->Iterations(5);

#endif

}  // namespace
