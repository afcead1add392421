// The text system under the interface's load: one full terminal frame of
// mixed text (240 columns by 65 rows) shaped and placed into glyph quads the
// way the glyph pass does it, with the atlas warm; and measuring tab-strip
// labels with a warm line cache, as elision does many times per frame.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "lorv_text/embedded_fonts.hpp"
#include "lorv_text/graphemes.hpp"
#include "lorv_text/text_system.hpp"

namespace {

using namespace lorv::text;

constexpr int kColumns = 240;
constexpr int kRows = 65;
constexpr float kFontSize = 13;
constexpr float kScale = 2;

TextSystem& text_system() {
    static TextSystem* ts = [] {
        auto* t = new TextSystem();
        for (const auto& f : embedded_terminal_fonts()) (void)t->register_static_font(f.data);
        return t;
    }();
    return *ts;
}

Font terminal_font(float weight = kWeightNormal) {
    Font f;
    f.family = "Hack";
    f.weight = weight;
    f.features = terminal_default_features();
    return f;
}

// A row as the grid holds it: cells of one cluster each, wide clusters
// taking two columns.
struct Cell {
    std::string text;
    bool wide = false;
    bool bold = false;
};
using Row = std::vector<Cell>;

std::vector<Row> mixed_frame() {
    static const char* const kAscii[] = {"src/lorv_text/shaper.cpp:42:", "return", "std::vector<int>", "->",
                                         "make", "test", "ok", "error:", "PASS", "git", "status", "[main]",
                                         "0x7f3a", "|", "==", "{}", "ls -la", "while(true)"};
    static const char* const kWide[] = {"\u4e2d", "\u6587", "\u65e5", "\u672c", "\ud55c", "\U0001F600",
                                        "\U0001F680", "\U0001F44D\U0001F3FD", "\u2705"};
    std::vector<Row> rows;
    unsigned seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int r = 0; r < kRows; ++r) {
        Row row;
        while (static_cast<int>(row.size()) < kColumns) {
            const unsigned pick = next() % 10;
            if (pick < 7) {
                const bool bold = next() % 5 == 0;
                for (const char* p = kAscii[next() % std::size(kAscii)]; *p; ++p) row.push_back({{*p}, false, bold});
                row.push_back({" "});
            } else {
                if (static_cast<int>(row.size()) + 2 > kColumns) break;
                row.push_back({kWide[next() % std::size(kWide)], true});
                row.push_back({""});  // the spacer
                row.push_back({" "});
            }
        }
        row.resize(kColumns, Cell{" "});
        rows.push_back(std::move(row));
    }
    return rows;
}

// Shapes and places one frame: same-style ASCII runs (spaces between words
// absorbed) with the cell width as the forced advance, each wide cluster by
// itself over two cells; every glyph's tile looked up in the atlas.
std::size_t paint_frame(TextSystem& ts, const std::vector<Row>& rows, const Font (&faces)[2], float cell,
                        float line_height, std::vector<GlyphQuad>& quads) {
    quads.clear();
    std::string run;
    for (int r = 0; r < kRows; ++r) {
        const Row& row = rows[static_cast<std::size_t>(r)];
        const float baseline = line_height * static_cast<float>(r) + kFontSize;
        for (int c = 0; c < kColumns;) {
            const Cell& cell0 = row[static_cast<std::size_t>(c)];
            if (cell0.text == " " || cell0.text.empty()) {
                ++c;
                continue;
            }
            if (cell0.wide) {
                const auto line = ts.shape(cell0.text, faces[0], kFontSize, 2 * cell);
                ts.place_glyphs(*line, cell * static_cast<float>(c), baseline, kScale, quads);
                c += 2;
                continue;
            }
            const int start = c;
            run.clear();
            while (c < kColumns) {
                const Cell& k = row[static_cast<std::size_t>(c)];
                if (k.wide || k.text.empty() || (k.text != " " && k.bold != cell0.bold)) break;
                run += k.text;
                ++c;
            }
            while (!run.empty() && run.back() == ' ') run.pop_back(), --c;
            const auto line = ts.shape(run, faces[cell0.bold ? 1 : 0], kFontSize, cell);
            ts.place_glyphs(*line, cell * static_cast<float>(start), baseline, kScale, quads);
            if (c == start) ++c;
        }
    }
    return quads.size();
}

void run_frame(benchmark::State& state, bool warm_lines) {
    auto& ts = text_system();
    const Font faces[2] = {terminal_font(), terminal_font(kWeightBold)};
    const float cell = ts.measure("M", faces[0], kFontSize);
    const float line_height = std::round(kFontSize * 1.3f);
    const auto rows = mixed_frame();
    std::vector<GlyphQuad> quads;
    quads.reserve(kColumns * kRows);
    paint_frame(ts, rows, faces, cell, line_height, quads);  // warms the atlas (and the lines)
    if (!warm_lines) ts.set_line_cache_capacity(0);
    std::size_t glyphs = 0;
    for (auto _ : state) {
        ts.begin_frame();
        glyphs = paint_frame(ts, rows, faces, cell, line_height, quads);
        benchmark::DoNotOptimize(quads.data());
    }
    ts.set_line_cache_capacity(16384);
    state.counters["glyphs"] = static_cast<double>(glyphs);
    state.counters["atlas_KiB"] = static_cast<double>(ts.atlas().memory_bytes()) / 1024.0;
    state.counters["atlas_textures"] = static_cast<double>(ts.atlas().texture_count());
    state.counters["atlas_glyphs"] = static_cast<double>(ts.atlas().glyph_count());
}

// Lines unchanged since the last frame: shaping is a cache hit per run.
void BM_TerminalFrameWarmLines(benchmark::State& state) { run_frame(state, true); }
BENCHMARK(BM_TerminalFrameWarmLines)->Unit(benchmark::kMillisecond);

// Every run shaped anew (a frame where every line changed).
void BM_TerminalFrameShapedAnew(benchmark::State& state) { run_frame(state, false); }
BENCHMARK(BM_TerminalFrameShapedAnew)->Unit(benchmark::kMillisecond);

// 10 000 measure calls of distinct 30-character labels, all in the cache.
void BM_Measure10kLabels(benchmark::State& state) {
    auto& ts = text_system();
    Font f;
    f.family = "DejaVu Sans";
    f.weight = kWeightMedium;
    std::vector<std::string> labels;
    for (int i = 0; i < 10000; ++i) {
        std::string s = "~/work/project-" + std::to_string(i) + "/src/module";
        s.resize(30, 'x');
        labels.push_back(std::move(s));
    }
    for (const auto& l : labels) ts.measure(l, f, 14);
    for (auto _ : state) {
        float total = 0;
        for (const auto& l : labels) total += ts.measure(l, f, 14);
        benchmark::DoNotOptimize(total);
    }
    state.counters["hit_rate"] =
        static_cast<double>(ts.line_cache_stats().hits) /
        static_cast<double>(ts.line_cache_stats().hits + ts.line_cache_stats().misses);
}
BENCHMARK(BM_Measure10kLabels)->Unit(benchmark::kMillisecond);

}  // namespace
