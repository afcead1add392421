// Throughput of the terminal core: bytes parsed into the grid per second for
// plain ASCII lines, SGR-coloured lines, CJK and emoji, and scrolling into a
// 10 000-line history; plus the memory of that history.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "lorv_vt/processor.hpp"
#include "lorv_vt/terminal.hpp"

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
        unit += " \xf0\x9f\x98\x80\xf0\x9f\x91\x8d e\xcc\x81 ";          // emoji, combining
        unit += "\r\n";
    }
    return repeat_to_size(unit);
}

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

}  // namespace
