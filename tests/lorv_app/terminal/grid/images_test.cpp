// Inline images in the grid: the cells a picture covers, its row counted on
// the lines ever pushed into the scrollback (scrolled back, and with a full
// scrollback), and, in a real pane, placement at the cursor, scrolling with
// the text, the fading veil, and the release of retired pictures.

#include "lorv_app/terminal/grid/images.hpp"

#include "lorv_app/terminal/images/image_anchor.hpp"
#include "lorv_app/terminal/images/image_samples.hpp"
#include "lorv_core/server/sniff/kitty_graphics.hpp"

#include "grid_fixture.hpp"
#include "pane_fixture.hpp"

namespace {

namespace pt = lorv_app::terminal::link;
namespace kg = lorv_core::server::sniff::kitty_graphics;
using namespace element_testing;

lorv_app::terminal::images::PlacedImage placed(std::uint32_t width, std::uint32_t height, std::uint32_t columns = 0, std::uint32_t rows = 0) {
    lorv_app::terminal::images::PlacedImage p;
    p.width = width;
    p.height = height;
    p.columns = columns;
    p.rows = rows;
    return p;
}

TEST(ImageCells, FromThePixelSizeInDevicePixelsUnlessTheProgramAskedForCells) {
    struct Case {
        lorv_app::terminal::images::PlacedImage image;
        float cell_width, line_height, scale;
        el::ImageCells want;
    };
    const Case cases[] = {
        {placed(200, 100), 10, 20, 2, {10, 3}},  // 200 / 20 and 100 / 40, halves rounded up
        {placed(200, 100), 10, 20, 1, {20, 5}},
        {placed(3, 2), 10, 20, 1, {1, 1}},  // never less than one cell
        {placed(200, 100, 4, 0), 10, 20, 1, {4, 5}},
        {placed(200, 100, 0, 7), 10, 20, 1, {20, 7}},
        {placed(200, 100), 10, 20, -1, {20, 5}},        // a broken scale counts as 1
        {placed(200, 100), 0.2f, 0.2f, 1, {200, 100}},  // cells under a device pixel count as one
    };
    for (const auto& c : cases)
        EXPECT_EQ(el::image_cells(c.image, c.cell_width, c.line_height, c.scale), c.want)
            << c.image.width << "x" << c.image.height << " scale " << c.scale;
}

TEST(ImageRow, FollowsItsTextWhenScrolledBackAndWhenTheScrollbackIsFull) {
    lorv_vt::Config cfg;
    cfg.scrollback = 5;
    lorv_vt::Fair<lorv_vt::Terminal> term(4, 10, cfg, std::make_shared<grid_testing::NoEvents>());
    lorv_vt::Processor proc;
    el::SnapshotCache cache;
    el::ColourTable table = grid_testing::grey_table();
    el::RgbF target;
    const el::ColourContext cx = el::colour_context(grid_testing::dark_theme(), 1, target);
    const el::SnapshotInputs in{10, 4, &table, &cx, 1, target, 0};
    auto feed = [&](std::string_view s) { proc.advance(*term.lock(), s); };
    auto row = [&](const lorv_app::terminal::images::PlacedImage& p) { return el::image_row(p, el::take_snapshot(term, in, cache)); };

    feed("a\r\nb\r\n");
    lorv_app::terminal::images::PlacedImage p;
    p.anchor_line = lorv_app::terminal::images::image_anchor(*term.lock()).line;
    EXPECT_EQ(row(p), 2);
    feed("c\r\nd\r\ne\r\n");  // two lines leave the screen
    EXPECT_EQ(row(p), 0);
    term.lock()->scroll_display(2);  // looking back two lines
    EXPECT_EQ(row(p), 2);
    term.lock()->scroll_display(-2);
    std::string many;
    for (int i = 0; i < 9; ++i) many += "x\r\n";
    feed(many);  // the scrollback is full and keeps turning
    ASSERT_EQ(term.lock()->history_size(), 5);
    EXPECT_EQ(row(p), -9);
    term.lock()->scroll_display(5);
    EXPECT_EQ(row(p), -4);
}

class GridImages : public GridElement {
protected:
    // Sends a PNG of w × h pixels as the program's graphics command would,
    // and waits until the decode worker placed it.
    void show_png(std::uint32_t w, std::uint32_t h, std::uint32_t id) {
        kg::Image img;
        const auto png = encode_png(w, h);
        img.data.assign(png.begin(), png.end());
        img.format = kg::Format::Png;
        img.image_id = id;
        const auto before = placements().size();
        peer.send({DaemonMsg::Image{bytes(img.encode_frame())}});
        ASSERT_TRUE(eventually([&] {
            settle();
            return placements().size() > before;
        }));
        redraw();
    }
    std::vector<lorv_app::terminal::images::PlacedImage> placements() {
        return v().terminal.state->images->with([](lorv_app::terminal::images::StoreInner& s) { return s.placements; });
    }
    std::uint64_t image_id(std::size_t i) { return placements().at(i).image->id; }
    // The recorded image line of a picture, or "" when it was not drawn.
    std::string drawn(std::uint64_t id) {
        for (const auto& l : lines())
            if (l.starts_with("image ") && l.find(fmt::format("pixels#{} ", id)) != std::string::npos) return l;
        return "";
    }
    std::string at(float x, float y, float w, float h) {
        return fmt::format("image {},{} {}x{} ", n(x), n(y), n(w), n(h));
    }
};

TEST_F(GridImages, APictureSitsAtTheCursorAndScrollsWithItsText) {
    output("one\r\ntwo\r\nthree ", "three");
    show_png(40, 50, 1);  // 50 px at line height 20: 3 rows
    const float cw = v().cell_width;
    const std::uint32_t columns = std::max<std::uint32_t>(std::uint32_t(std::round(40 / std::round(cw))), 1);
    const auto id = image_id(0);
    EXPECT_TRUE(drawn(id).starts_with(at(6 * cw, 40, columns * cw, 60))) << drawn(id);
    EXPECT_TRUE(placements()[0].painted->load());

    // Twelve lines later (below the picture's three rows, where the cursor
    // went) the picture's text has left the screen, and so has the picture;
    // scrolling back brings both.
    std::string more;
    for (int i = 0; i < 12; ++i) more += "\r\nmore" + std::to_string(i);
    output(more, "more11");
    redraw();
    EXPECT_EQ(drawn(id), "");
    v().terminal.term->lock()->scroll_display(8);
    redraw();
    EXPECT_TRUE(drawn(id).starts_with(at(6 * cw, 40, columns * cw, 60))) << drawn(id);
    // Its top row above the screen, its bottom row on it: drawn and clipped.
    v().terminal.term->lock()->scroll_display(-3);
    redraw();
    EXPECT_TRUE(drawn(id).starts_with(at(6 * cw, -20, columns * cw, 60))) << drawn(id);
}

TEST_F(GridImages, AFadedPaneVeilsItsPictures) {
    output("$ ", "$");
    show_png(8, 8, 1);
    v().paint_state.dim = 0.25f;
    redraw();
    const auto l = lines();
    auto image = std::find_if(l.begin(), l.end(), [](const std::string& s) { return s.starts_with("image "); });
    ASSERT_NE(image, l.end());
    ASSERT_NE(std::next(image), l.end());
    // The same rectangle, filled with the fade's target at alpha 1 - 0.25.
    const std::string rect = image->substr(6, image->find(' ', image->find(' ', 6) + 1) - 6);
    const std::string& veil = *std::next(image);
    EXPECT_TRUE(veil.starts_with("quad " + rect + " bg=#")) << veil;
    EXPECT_EQ(veil.substr(veil.find("bg=#") + 10, 2), "bf") << veil;
}

TEST_F(GridImages, ClearingReleasesOnlyThePicturesAlreadyDrawn) {
    output("$ ", "$");
    show_png(8, 8, 1);
    const auto shown = image_id(0);
    // The second picture is placed while the view looks far back, so it is
    // never drawn.
    std::string more;
    for (int i = 0; i < 30; ++i) more += "\r\nline" + std::to_string(i);
    output(more, "line29");
    v().terminal.term->lock()->scroll_display(25);
    redraw();
    show_png(8, 8, 2);
    const auto hidden = image_id(1);
    EXPECT_FALSE(placements()[1].painted->load());

    v().terminal.state->images->clear();
    EXPECT_TRUE(test_window().released_images().empty()) << "released before the next paint";
    redraw();
    EXPECT_EQ(test_window().released_images(), std::vector<std::uint64_t>{shown});
    EXPECT_EQ(drawn(shown), "");
    EXPECT_EQ(drawn(hidden), "");
}

}  // namespace
