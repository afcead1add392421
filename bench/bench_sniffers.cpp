// Cost of the side-channel scanners on one 64 KiB read of pane output:
// plain text (the common case, meant to stay on the fast paths) and text
// with a prompt cycle of OSC sequences in it.

#include <benchmark/benchmark.h>

#include <string>

#include "lorv_core/server/sniff/clipboard.hpp"
#include "lorv_core/server/sniff/kitty_graphics.hpp"
#include "lorv_core/server/sniff/pane_output.hpp"
#include "lorv_core/server/sniff/pane_sniff.hpp"
#include "lorv_core/server/sniff/term_modes.hpp"

namespace {

std::string chunk(bool with_marks) {
    std::string line = "drwxr-xr-x  5 user staff  160 Dec 16 22:00 \x1b[1;34msrc\x1b[0m\r\n";
    std::string out;
    while (out.size() < 65536 - 256) {
        out += line;
        if (with_marks && out.size() % 4096 < line.size()) {
            out += "\x1b]133;D;0\x07\x1b]0;user@box:~/src\x07\x1b]7;file://box/home/user/src\x07\x1b]133;A\x07";
        }
    }
    return out;
}

void run(benchmark::State& state, bool with_marks) {
    std::string data = chunk(with_marks);
    lorv_core::server::sniff::clipboard::ClipboardSniffer clipboard;
    clipboard.set_controller(std::string("c"), true);
    lorv_core::server::sniff::kitty_graphics::GraphicsSniffer graphics;
    lorv_core::server::sniff::OscSniffer osc;
    lorv_core::server::sniff::term_modes::TerminalModes modes;
    for (auto _ : state) {
        auto filtered = lorv_core::server::sniff::filter_chunk(clipboard, graphics, data, true, [](std::string_view) {});
        auto signals = osc.feed(filtered.output.empty() ? std::string_view(data) : filtered.output);
        modes.feed(data);
        benchmark::DoNotOptimize(signals);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_SniffPlainOutput(benchmark::State& state) { run(state, false); }
void BM_SniffOutputWithMarks(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_SniffPlainOutput);
BENCHMARK(BM_SniffOutputWithMarks);
