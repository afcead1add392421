// A pane's text features against one frame (8 ms): find over a 100 000-line
// scrollback, literal and regular expression, and finding every link on a
// full 240×65 screen.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "lorv_app/terminal/text/file_candidates.hpp"
#include "lorv_app/terminal/text/find.hpp"
#include "lorv_app/terminal/text/logical_line.hpp"
#include "lorv_app/terminal/text/url.hpp"
#include "lorv_vt/processor.hpp"
#include "lorv_vt/terminal.hpp"

namespace {

namespace tt = lorv_app::terminal::text;

// Measures text searches over generated terminal content. The two terminals are each built once by
// feeding text through a Processor into a Terminal, and a function-local static keeps them for the
// rest of the run. The benchmarks fetch them before their timing loops, so the building stays
// outside the measurement, and read them through const references. The counters report what a
// single pass found, which shows whether the scan did the work being timed.
struct Quiet : lorv_vt::EventListener {
    void send_event(lorv_vt::Event) override {}
};

std::unique_ptr<lorv_vt::Terminal> terminal(int lines, int cols, std::size_t scrollback) {
    lorv_vt::Config cfg;
    cfg.scrollback = scrollback;
    return std::make_unique<lorv_vt::Terminal>(lines, cols, cfg, std::make_shared<Quiet>());
}

// 100 000 lines of a build log, 60 to 110 columns, in a 120×65 pane: one in
// a hundred holds an error.
const lorv_vt::Terminal& scrollback() {
    static const auto term = [] {
        constexpr int kLines = 100000;
        auto t = terminal(65, 120, kLines);
        lorv_vt::Processor p;
        std::string chunk;
        // The 65 lines beyond kLines make up for the screen, so enough rows scroll off to fill the
        // history.
        for (int i = 0; i < kLines + 65; ++i) {
            chunk += "[" + std::to_string(1000 + i % 9000) + "] ";
            // Matches i = 42, 142, up to 100042, which is 1 001 of the 100 065 lines.
            if (i % 100 == 42) {
                chunk += "error: connection reset by peer while fetching crate " + std::to_string(i);
            } else {
                chunk += "Compiling dependency-" + std::to_string(i % 377) + " v0." + std::to_string(i % 13) +
                         ".3 (/home/user/src/project/vendor/crate-" + std::to_string(i % 97) + ")";
            }
            if (i % 3 == 0) chunk += " in 0." + std::to_string(i % 10) + "s";
            // A line feed alone would keep the column, so the carriage return starts the next line
            // at the left.
            chunk += "\r\n";
            // Passing about 1 MiB at a time bounds the buffer; the call after the loop sends the
            // rest.
            if (chunk.size() > (1 << 20)) {
                p.advance(*t, chunk);
                chunk.clear();
            }
        }
        p.advance(*t, chunk);
        return t;
    }();
    return *term;
}

void BM_FindLiteral100kScrollback(benchmark::State& state) {
    const auto& t = scrollback();
    std::size_t found = 0;
    for (auto _ : state) {
        auto r = tt::scan_matches(t, "connection reset", false, false);
        found = r.matches.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["matches"] = double(found);
    state.counters["lines"] = double(t.history_size() + t.screen_lines());
}
BENCHMARK(BM_FindLiteral100kScrollback)->Unit(benchmark::kMillisecond);

void BM_FindRegex100kScrollback(benchmark::State& state) {
    const auto& t = scrollback();
    std::size_t found = 0;
    for (auto _ : state) {
        // The pattern needs a space after "crate", so it hits "crate 42" in the error lines and
        // passes over "crate-42" in the others.
        auto r = tt::scan_matches(t, "crate [0-9]+\\b", false, true);
        found = r.matches.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["matches"] = double(found);
}
BENCHMARK(BM_FindRegex100kScrollback)->Unit(benchmark::kMillisecond);

void BM_FindNoMatch100kScrollback(benchmark::State& state) {
    const auto& t = scrollback();
    // "segfault" occurs in neither kind of line, so this times a scan that has no results to
    // collect.
    for (auto _ : state) benchmark::DoNotOptimize(tt::scan_matches(t, "segfault", false, false));
}
BENCHMARK(BM_FindNoMatch100kScrollback)->Unit(benchmark::kMillisecond);

// A full 240×65 screen of compiler output, paths, addresses and prose.
const lorv_vt::Terminal& full_screen() {
    static const auto term = [] {
        auto t = terminal(65, 240, 0);
        lorv_vt::Processor p;
        const char* kinds[] = {
            "src/lorv_app/terminal_text/find.cpp:120:17: warning: unused variable 'x' [-Wunused-variable] see "
            "https://gcc.gnu.org/onlinedocs/gcc/Warning-Options.html for the details of this warning ",
            "  File \"/usr/lib/python3/dist-packages/app/main.py\", line 42, in handler raise ValueError(msg) "
            "from err (docs at www.example.org/errors#value) ",
            "-rw-r--r-- 1 user user  4096 Dec 17 10:01 README.md  drwxr-xr-x 2 user user 4096 Dec 17 10:01 docs/ "
            "lrwxrwxrwx 1 user user 12 Dec 17 10:01 link -> ../shared/docs ",
            "+++ b/tests/lorv_app/terminal_text/url_test.cpp @@ -10,7 +10,9 @@ the quick brown fox jumps over the "
            "lazy dog; Foo.cs(12,5): error CS1002: ; expected ",
        };
        std::string text;
        for (int row = 0; row < 65; ++row) {
            std::string line;
            while (line.size() < 240) line += kinds[row % 4];
            // The text is ASCII, so 240 bytes are 240 columns; the cut may fall inside a word.
            line.resize(240);
            text += line;
            // A break after row 64 would scroll the first row away, and this terminal has no
            // scrollback to hold it.
            if (row + 1 < 65) text += "\r\n";
        }
        p.advance(*t, text);
        return t;
    }();
    return *term;
}

void BM_LinkDetectionFullScreen(benchmark::State& state) {
    const auto& t = full_screen();
    std::size_t links = 0;
    for (auto _ : state) {
        // Reset per iteration so that the counter gives the links of one screen, not a sum.
        links = 0;
        for (int row = 0; row < t.screen_lines(); ++row) {
            auto line = tt::logical_line_at(t, 0, row, true);
            if (!line) continue;
            const std::u32string& text = line->text;
            // Every word: the address there, else the files it may name.
            for (std::size_t i = 0; i < text.size(); ++i) {
                // Goes on only at a word's first character: for "  File" that is i = 2.
                if (tt::is_space(text[i]) || (i > 0 && !tt::is_space(text[i - 1]))) continue;
                if (auto url = tt::url_span_at(text, i)) {
                    ++links;
                    continue;
                }
                // Several candidates still count as one word.
                links += tt::file_candidates_at(text, i).empty() ? 0 : 1;
            }
        }
        benchmark::DoNotOptimize(links);
    }
    state.counters["words_with_links"] = double(links);
}
BENCHMARK(BM_LinkDetectionFullScreen)->Unit(benchmark::kMillisecond);

}  // namespace
