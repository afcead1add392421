// Draws a sample of mixed text into a PNG the way the interface paints it
// (atlas tiles, decorations from the font's metrics), for a person to look
// at, and checks the few things a machine can see in it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "lorv_text/graphemes.hpp"
#include "png_canvas.hpp"
#include "testing/support.hpp"
#include "text_fixture.hpp"

namespace {

using namespace lorv::text;
using lorv_text_testing::Canvas;
using lorv_text_testing::font;
using lorv_text_testing::Rgba;
using lorv_text_testing::terminal_font;
using lorv_text_testing::text_system;

constexpr float kRenderSize = 15;
constexpr float kPitch = 30;  // logical pixels between baselines
constexpr Rgba kInk{30, 30, 36};
// Red and green stay under 120, so muted labels count as ink in the check at the end of the test.
constexpr Rgba kMuted{110, 110, 120};
constexpr Rgba kBlue{30, 90, 200};
constexpr Rgba kRed{210, 40, 40};
constexpr Rgba kGrid{215, 218, 225};

enum class Deco { Single,
                  Double,
                  Wavy,
                  Dotted,
                  Dashed,
                  Strike };

// Pen and canvas for the whole picture. Positions are logical pixels, with baseline as the current
// line; glyphs takes them together with the scale, while fill and wave want device pixels, so
// decorate multiplies before it calls them.
struct Sample {
    explicit Sample(float scale)
        : kScale(scale),
          canvas(static_cast<int>(760 * scale), static_cast<int>(13 * kPitch * scale), Rgba{250, 250, 247}) {}
    const float kScale;  // device pixels per logical pixel
    Canvas canvas;
    TextSystem& ts = text_system();
    float baseline = kPitch - 8;
    std::vector<std::pair<float, float>> bands;  // device rows of each line

    // Ends the current line: records its rows for the ink check, then moves down. Call it after
    // drawing a line and once per line, because the test picks the emoji line as bands[4].
    void next() {
        bands.emplace_back((baseline - kRenderSize) * kScale, (baseline + 5) * kScale);
        baseline += kPitch;
    }

    // Returns the logical x just past the text, so calls can be chained and a decoration can take
    // its width from the difference.
    float text(float x, std::string_view s, const Font& f, Rgba c) {
        const auto line = ts.shape(s, f, kRenderSize);
        canvas.glyphs(ts, *line, x, baseline, kScale, {c});
        return x + line->width;
    }

    // A decoration under or through a stretch of text, as the interface
    // draws it from the font's metrics (snapped to device pixels).
    void decorate(float x, float width, const Font& f, Deco d, Rgba c) {
        const auto m = ts.metrics(ts.resolve_font(f), kRenderSize);
        // At least one device pixel, or a thickness of 0.4 would round to nothing at scale 1.
        const float t = std::max(1.0f, std::round(m.underline_thickness * kScale));
        const float y = std::round((baseline + m.underline_position) * kScale);
        const float x0 = x * kScale, x1 = (x + width) * kScale;
        switch (d) {
            case Deco::Single: canvas.fill(x0, y, x1 - x0, t, c); break;
            case Deco::Double:
                canvas.fill(x0, y, x1 - x0, t, c);
                canvas.fill(x0, y + 2 * t, x1 - x0, t, c);
                break;
            // The centre line swings 1.5 t either way around y + t, from y - 0.5 t to y + 2.5 t,
            // and repeats every 6 t.
            case Deco::Wavy: canvas.wave(x0, x1, y + t, t, 1.5f * t, 6 * t, c); break;
            case Deco::Dotted:
            case Deco::Dashed: {
                // Dots repeat every 2 t and dashes every 5 t. The last one is cut at x1: with t 1
                // and a width of 12, dashes start at 0, 5 and 10, and the third is 2 wide.
                const float dash = (d == Deco::Dotted ? 1 : 3) * t, gap = (d == Deco::Dotted ? 1 : 2) * t;
                for (float p = x0; p < x1; p += dash + gap) canvas.fill(p, y, std::min(dash, x1 - p), t, c);
                break;
            }
            case Deco::Strike: {
                const float st = std::max(1.0f, std::round(m.strikethrough_thickness * kScale));
                canvas.fill(x0, std::round((baseline + m.strikethrough_position) * kScale), x1 - x0, st, c);
                break;
            }
        }
    }
};

// A terminal row: printable ASCII shaped in runs with the cell width as the
// forced advance, every other cluster by itself over two cells.
float terminal_row(Sample& s, float x, std::string_view text, const Font& f) {
    const float cell = s.ts.measure("M", f, kRenderSize);
    const auto clusters = grapheme_clusters(text);
    int col = 0;
    std::size_t i = 0;
    std::vector<std::pair<int, int>> wide;
    while (i < clusters.size()) {
        // Takes one-byte clusters until a longer one comes and counts a column for each. In the
        // sample row the first 13 characters make one run, the ideographs take columns 13 and 15,
        // the space 17 and the emoji 18, and the row ends at 23.
        std::string run;
        const int start = col;
        while (i < clusters.size() && clusters[i].size() == 1) run += clusters[i++], ++col;
        if (!run.empty()) {
            const auto line = s.ts.shape(run, f, kRenderSize, cell);
            s.canvas.glyphs(s.ts, *line, x + cell * static_cast<float>(start), s.baseline, s.kScale, {kInk});
        }
        if (i < clusters.size()) {
            const auto line = s.ts.shape(clusters[i++], f, kRenderSize, 2 * cell);
            s.canvas.glyphs(s.ts, *line, x + cell * static_cast<float>(col), s.baseline, s.kScale, {kInk});
            wide.emplace_back(col, 2);
            col += 2;
        }
    }
    const float top = (s.baseline - kRenderSize) * s.kScale, h = (kPitch - 4) * s.kScale;
    // Drawn after the glyphs, so the lines lie over them. They mark each cell, also the middle of
    // wide characters, and stay one device pixel wide whatever the scale.
    for (int c = 0; c <= col; ++c) s.canvas.fill((x + cell * static_cast<float>(c)) * s.kScale, top, 1, h, kGrid);
    return x + cell * static_cast<float>(col);
}

// Counts matching pixels over the full width, from the first row up to but not including the
// second. The bounds are cut to whole rows and must stay inside the canvas, since at does no
// check.
int count_if(const Canvas& c, std::pair<float, float> band, const std::function<bool(Rgba)>& pred) {
    int n = 0;
    for (int y = static_cast<int>(band.first); y < static_cast<int>(band.second); ++y)
        for (int x = 0; x < c.width(); ++x) n += pred(c.at(x, y)) ? 1 : 0;
    return n;
}

class Render : public ::testing::TestWithParam<float> {};

// Draws from top to bottom, writes the picture and only then inspects it, so a failed ink check
// still leaves a file to look at.
TEST_P(Render, MixedTextSample) {
    const float kScale = GetParam();
    Sample s(kScale);
    const float left = 12;
    const auto label = font("DejaVu Sans", kWeightMedium);

    s.text(left, "Hack: The quick brown fox -> 0O 1lI {} [] ~ != <=", terminal_font(), kInk);
    s.next();
    float x = s.text(left, "Bold", font("Hack", kWeightBold), kInk);
    x = s.text(x + 12, "Italic", font("Hack", kWeightNormal, FontStyle::Italic), kInk);
    x = s.text(x + 12, "Bold Italic", font("Hack", kWeightBold, FontStyle::Italic), kBlue);
    s.text(x + 12, "Vera Mono Bold Oblique", font("Bitstream Vera Sans Mono", kWeightBold, FontStyle::Italic), kInk);
    s.next();
    s.text(left, "Proportional: office fluffy finish \u2014 \u201cquotes\u201d, caf\u00e9, na\u00efve", font("DejaVu Sans"), kInk);
    s.next();
    x = s.text(left, "CJK:", label, kMuted);
    s.text(x + 8, "\u4e2d\u6587 \u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 \ud55c\uad6d\uc5b4 mixed \u4e2d a\u6587b", terminal_font(), kInk);
    s.next();
    x = s.text(left, "Emoji:", label, kMuted);
    s.text(x + 8,
           "\U0001F600 \U0001F44D\U0001F3FD \U0001F1E9\U0001F1EA \U0001F468\u200D\U0001F469\u200D\U0001F467 "
           "\u2764\uFE0F \u263A text \U0001F680!",
           terminal_font(), kInk);
    s.next();
    x = left;
    const std::pair<const char*, Deco> decos[] = {{"single", Deco::Single}, {"double", Deco::Double}, {"wavy", Deco::Wavy}, {"dotted", Deco::Dotted}, {"dashed", Deco::Dashed}, {"strike", Deco::Strike}};
    for (const auto& [word, deco] : decos) {
        const float end = s.text(x, word, terminal_font(), kInk);
        s.decorate(x, end - x, terminal_font(), deco, deco == Deco::Wavy ? kRed : kInk);
        x = end + 18;
    }
    s.next();
    // Taken after next, so back() is the decoration line just finished. The check covers a full
    // pitch from here, since a wave can hang lower than the 5 pixels a band reaches below the
    // baseline; it stops where the next line's band starts.
    const float wavy_band_top = s.bands.back().first;
    x = s.text(left, "Grid:", label, kMuted);
    terminal_row(s, x + 8, "ls -la fi -> \u4e2d\u6587 \U0001F600 ok", terminal_font());
    s.next();
    // Several runs of one line, each its own colour.
    const std::string styled = "let x = f(\"str\"); // note";
    // Lengths are in bytes and add up to the 25 of the text: let, the part up to the opening
    // bracket, the quoted string, the closing part and the note. The colours below follow the same
    // order.
    const std::vector<TextRun> runs{{3, font("Hack", kWeightBold)}, {7, terminal_font()}, {5, terminal_font()}, {3, terminal_font()}, {7, font("Hack", kWeightNormal, FontStyle::Italic)}};
    s.canvas.glyphs(s.ts, *s.ts.shape_line(styled, kRenderSize, runs), left, s.baseline, kScale,
                    {kBlue, kInk, kRed, kInk, Rgba{40, 140, 60}});
    s.next();
    const float box = 230;
    const std::string path = "~/projects/lorv/src/lorv_text/font_resolver.cpp";
    const std::string host = "deploy@build-runner-eu-west-17.example.org";
    // Two thin red lines mark the box, 230 logical pixels apart and two lines tall. Nothing
    // asserts that the shortened texts stay between them; that is for the eye.
    s.canvas.fill(left * kScale, (s.baseline - kRenderSize) * kScale, 1, 2 * kPitch * kScale, kRed);
    s.canvas.fill((left + box) * kScale, (s.baseline - kRenderSize) * kScale, 1, 2 * kPitch * kScale, kRed);
    s.text(left, s.ts.truncate(path, font("DejaVu Sans"), kRenderSize, box), font("DejaVu Sans"), kInk);
    s.text(left + box + 12, "end", label, kMuted);
    s.next();
    s.text(left, s.ts.truncate(host, font("DejaVu Sans"), kRenderSize, box, Truncate::Middle), font("DejaVu Sans"), kInk);
    s.text(left + box + 12, "middle", label, kMuted);
    s.next();
    const auto wrapped = s.ts.wrap("Wrapped: the text system breaks lines at spaces and between CJK "
                                   "\u6587\u5b57\u6587\u5b57\u6587\u5b57 characters.",
                                   font("DejaVu Sans"), kRenderSize, 360);
    for (const auto& l : wrapped.lines) {
        s.canvas.glyphs(s.ts, *l.shaped, left, s.baseline, kScale, {kInk});
        // Steps by the wrapped text's own line height and without next, so no band is recorded and
        // the ink check leaves this paragraph out.
        s.baseline += wrapped.line_height;
    }

    // An empty variable counts as unset. A directory named here must exist, as opening the file
    // does not create it.
    const char* dir = std::getenv("LORV_TEXT_RENDER_DIR");
    const std::string out = (dir && *dir ? std::string(dir) : lorv_testing::output_dir("lorv_text").string()) +
                            "/lorv_text_render_" + std::to_string(static_cast<int>(kScale)) + "x.png";
    ASSERT_TRUE(s.canvas.write_png(out)) << out;
    std::printf("rendered sample: %s\n", out.c_str());

    // Every line has ink.
    for (const auto& band : s.bands)
        EXPECT_GT(count_if(s.canvas, band, [](Rgba p) { return p.r < 120 && p.g < 120; }), 100);
    // The emoji line holds yellow faces; the decoration line a red wave.
    EXPECT_GT(count_if(s.canvas, s.bands[4], [](Rgba p) { return p.r > 220 && p.g > 150 && p.b < 90; }), 200);
    EXPECT_GT(count_if(s.canvas, {wavy_band_top, wavy_band_top + kPitch * kScale},
                       [](Rgba p) { return p.r > 180 && p.g < 90; }),
              20);
}

// Scales must differ in their whole part: the test name and the file name both cut them to an int,
// so 1.5 would clash with 1.
INSTANTIATE_TEST_SUITE_P(Text, Render, ::testing::Values(1.0f, 2.0f),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)) + "x"; });

}  // namespace
