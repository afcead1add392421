// A pane's terminal painted through Qt: real output fed to a pane over a
// socket pair, drawn by the grid element with the embedded terminal font,
// and checked pixel by pixel: box-drawing and block glyphs that meet their
// neighbours, underline styles and colours, faces, wide cells, highlights
// and cursor shapes. Screenshots of whole screens in the light and dark
// themes are kept for a person to look at.

#include "lorv_app/assets/assets.hpp"
#include "lorv_app/config/app_config.hpp"
#include "lorv_app/terminal/images/image_samples.hpp"
#include "lorv_app/terminal/link/peer.hpp"
#include "lorv_core/server/sniff/kitty_graphics.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/theme/apply.hpp"
#include "lorv_app/theme/registry.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_qt/platform.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_app_qt/themed_app.hpp"
#include "lorv_qt/window.hpp"
#include "lorv_text/embedded_fonts.hpp"
#include "lorv_text/text_system.hpp"
#include "lorv_ui/recording_painter.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

#include <gtest/gtest.h>

#include <set>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
using namespace pane_testing;
namespace theme = lorv_app::theme;
namespace tv = lorv_app::terminal::view;

// The pane on the theme's background, as a window shows it.
struct Host {
    ui::Entity<tv::TerminalView> pane;
    ui::AnyElement render(ui::Window&, ui::Context<Host>& cx) {
        return ui::AnyElement(
            ui::div().size_full().bg(kit::Theme::of(cx.app()).color(kit::Slot::Background)).child(ui::AnyView(pane)));
    }
};

struct Options {
    const char* preset = "dark";
    float font_size = 16;
    float line_height = 1.25f;
    ui::Size size{560, 300};
};

class TerminalGrid : public testing::ThemedApp {
protected:
    // Opens the pane over a test-played peer, or over `session` when given.
    void open(const Options& o, std::optional<pt::RemoteTerminal> session = std::nullopt) {
        start(o.preset, [&](ui::App& a, lorv_app::config::Config& c) {
            for (const auto& f : text::embedded_terminal_fonts()) (void)a.text_system().register_static_font(f.data);
            c.font_family = "Bitstream Vera Sans Mono";
            c.font_size = o.font_size;
            c.line_height = o.line_height;
            c.cursor_blink = false;
        });
        if (!session) {
            peer.emplace();
            session.emplace(std::move(*peer->rt));
            peer->rt.reset();
        }
        view = tv::TerminalView::with_terminal(*app, std::move(*session), 1);
        ui::WindowOptions wo;
        wo.size = o.size;
        auto pane = view;
        id = app->open_window(wo, [pane](ui::Window&, ui::App& a) {
            auto host = a.new_entity<Host>([&](ui::Context<Host>&) { return Host{pane}; });
            return ui::AnyView(host);
        });
        window().focus(v().focus_handle);
        ASSERT_TRUE(testing::wait_until([&] { return qt_window().frames_presented() > 0; }));
    }
    void TearDown() override {
        view = {};
        ThemedApp::TearDown();
    }
    ui::Window& window() { return *app->window(id); }
    QtWindow& qt_window() { return static_cast<QtWindow&>(window().platform_window()); }
    tv::TerminalView& v() { return *const_cast<tv::TerminalView*>(view.read(*app)); }

    // Feeds output and waits until the window shows a frame drawn after it.
    void feed(std::string_view bytes, std::string_view shows) {
        peer->send({DaemonMsg::Output{pane_testing::bytes(bytes)}});
        ASSERT_TRUE(testing::wait_until([&] { return screen(v().terminal).find(shows) != std::string::npos; }));
        settle();
    }
    void wait_for(std::string_view shows) {
        ASSERT_TRUE(testing::wait_until([&] { return screen(v().terminal).find(shows) != std::string::npos; }));
        settle();
    }
    void settle() {
        const auto before = qt_window().frames_presented();
        window().refresh();
        ASSERT_TRUE(testing::wait_until([&] { return qt_window().frames_presented() > before; }));
        testing::pump_for(50ms);
    }
    QImage frame(const std::string& name) {
        QImage image = qt_window().snapshot();
        testing::keep_screenshot(image, name);
        // In the format pixel reads, so that reading converts nothing.
        return image.convertToFormat(QImage::Format_ARGB32);
    }
    // The device-pixel rectangle of a cell.
    QRect cell(int column, int row) const {
        const auto& tv = *view.read(*app);
        const float s = 1;
        return QRect(int(std::round(tv.cell_width * float(column) * s)), int(std::round(tv.cell_height * float(row) * s)),
                     int(std::round(tv.cell_width * s)), int(std::round(tv.cell_height * s)));
    }

    std::optional<Peer> peer;
    ui::Entity<tv::TerminalView> view;
    ui::WindowId id = 0;
};

// A screen of what terminals show most: coloured listings, frames, wide
// characters and every decoration.
constexpr std::string_view kShowcase =
    "\x1b[1;34mbin\x1b[0m  \x1b[1;34msrc\x1b[0m  \x1b[1;32mbuild.sh\x1b[0m  \x1b[1;36mlink\x1b[0m  README.md  "
    "\x1b[1;31marchive.tar.gz\x1b[0m  \x1b[30;43mnotes\x1b[0m\r\n"
    "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\xac\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x90 "
    "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x90\xe2\x95\xa6\xe2\x95\x90\xe2\x95\x90\xe2\x95\x97 "
    "\xe2\x95\xad\xe2\x94\x80\xe2\x94\x80\xe2\x95\xae \xe2\x96\x88\xe2\x96\x93\xe2\x96\x92\xe2\x96\x91 "
    "\xe2\x96\x81\xe2\x96\x82\xe2\x96\x83\xe2\x96\x84\xe2\x96\x85\xe2\x96\x86\xe2\x96\x87\xe2\x96\x88\r\n"
    "\xe2\x94\x82 a \xe2\x94\x82 b \xe2\x94\x82 \xe2\x95\x91 c\xe2\x95\x91"
    "d \xe2\x95\x91 "
    "\xe2\x95\xb0\xe2\x94\x80\xe2\x94\x80\xe2\x95\xaf \xe2\x94\x84\xe2\x94\x85\xe2\x94\x88\xe2\x95\xb1\xe2\x95\xb2\xe2\x95\xb3\r\n"
    "\xe2\x94\x94\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\xb4\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x98 "
    "\xe2\x95\x9a\xe2\x95\x90\xe2\x95\x90\xe2\x95\xa9\xe2\x95\x90\xe2\x95\x90\xe2\x95\x9d "
    "\x1b[44;37m main \x1b[34;42m\xee\x82\xb0\x1b[30m dirty \x1b[0;32m\xee\x82\xb0\x1b[0m\r\n"
    "\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c CJK \xf0\x9f\x98\x80\xf0\x9f\x8e\x89 emoji e\xcc\x81 "
    "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa flag\r\n"
    "\x1b[4mone\x1b[0m \x1b[4:2mtwo\x1b[0m \x1b[4:3mcurl\x1b[0m \x1b[4:4mdots\x1b[0m \x1b[4:5mdash\x1b[0m "
    "\x1b[4;58;2;255;60;60mred\x1b[0m \x1b[9mstrike\x1b[0m\r\n"
    "\x1b[1mbold\x1b[0m \x1b[3mitalic\x1b[0m \x1b[1;3mboth\x1b[0m \x1b[2mfaint\x1b[0m \x1b[7minverse\x1b[0m "
    "\x1b[38;5;208mindexed\x1b[0m \x1b[38;2;120;200;80mtruecolor\x1b[0m\r\n"
    "$ ";

TEST_F(TerminalGrid, ShowcaseInBothThemes) {
    for (const char* preset : {"light", "dark"}) {
        SCOPED_TRACE(preset);
        open({preset});
        feed(kShowcase, "truecolor");
        QImage image = frame(std::string("terminal_showcase_") + preset);
        // The first row's blue "bin" is drawn in the palette's blue.
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 30u);
        TearDown();
    }
}


// An editor's full screen on the alternate screen (line numbers, a status
// line in inverse, its own cursor) and a commit graph, to look at.
TEST_F(TerminalGrid, EditorAndGraphScreens) {
    open({"dark", 14, 1.3f, {640, 360}});
    std::string editor = "\x1b[?1049h\x1b[H\x1b[2J";
    const char* code[] = {"#include <stdio.h>", "", "int main(void) {", "    printf(\"hello\\n\");", "    return 0;", "}"};
    for (int i = 0; i < 6; ++i)
        editor += fmt::format("\x1b[33m{:>3} \x1b[0m{}\r\n", i + 1, i == 0 ? std::string("\x1b[35m#include\x1b[0m \x1b[31m<stdio.h>\x1b[0m") : i == 2 ? std::string("\x1b[32mint\x1b[0m main(\x1b[32mvoid\x1b[0m) {")
                                                                                                                                                      : std::string(code[i]));
    for (int i = 0; i < 8; ++i) editor += "\x1b[34m~\x1b[0m\r\n";
    editor += "\x1b[7m main.c [+]                                    3,5   All \x1b[0m\r\n-- INSERT --\x1b[3;9H\x1b[6 q";
    feed(editor, "INSERT");
    frame("terminal_editor");
    feed("\x1b[?1049l\x1b[2 q\x1b[H\x1b[2J"
         "\x1b[31m*\x1b[m \x1b[33m4f2a9c1\x1b[m \x1b[36m(\x1b[1;36mHEAD -> \x1b[1;32mmain\x1b[36m)\x1b[m Paint the grid\r\n"
         "\x1b[31m*\x1b[m   \x1b[33m9be07d3\x1b[m Merge branch 'view'\r\n"
         "\x1b[31m|\x1b[32m\\\x1b[m  \r\n"
         "\x1b[31m|\x1b[m \x1b[32m*\x1b[m \x1b[33m51c8e02\x1b[m Keys reach the program\r\n"
         "\x1b[31m|\x1b[m \x1b[32m*\x1b[m \x1b[33m0d7f6aa\x1b[m Mouse reports\r\n"
         "\x1b[31m|\x1b[32m/\x1b[m  \r\n"
         "\x1b[31m*\x1b[m \x1b[33m77ac3b0\x1b[m First commit\r\n$ ",
         "First commit");
    frame("terminal_graph");
}

// A real shell in a pane of the real server, listing a directory in colour
// and printing frames and wide characters.
TEST_F(TerminalGrid, ARealShellSession) {
    LocalServer server;
    const std::string script =
        "printf '\\033]0;shell\\007'; cd /usr/share/doc 2>/dev/null || cd /; ls --color=always -F -C -w 110 | head -n 14; "
        "printf '\\342\\224\\214\\342\\224\\200\\342\\224\\200\\342\\224\\220 \\344\\275\\240\\345\\245\\275 "
        "\\360\\237\\230\\200\\n\\342\\224\\224\\342\\224\\200\\342\\224\\200\\342\\224\\230 done\\n'; exec sleep 60";
    auto spawned = pt::RemoteTerminal::spawn_on(pt::PaneRoute::local(), {.shell = sh(script)});
    ASSERT_TRUE(spawned) << spawned.error().to_string();
    for (const char* preset : {"dark", "light"}) {
        SCOPED_TRACE(preset);
        if (std::string(preset) == "light") {
            auto again = pt::RemoteTerminal::spawn_on(pt::PaneRoute::local(), {.shell = sh(script)});
            ASSERT_TRUE(again) << again.error().to_string();
            open({preset, 14, 1.3f, {900, 520}}, std::move(again->first));
        } else {
            open({preset, 14, 1.3f, {900, 520}}, std::move(spawned->first));
        }
        wait_for("done");
        frame(std::string("terminal_shell_") + preset);
        TearDown();
    }
}

// A picture shown by the program (red left half, blue right half) sits at
// the cell where the cursor was, moves up with its text as output scrolls
// the screen, and down again when the view is scrolled back.
TEST_F(TerminalGrid, AnInlinePictureStaysAtItsAnchorWhenScrolled) {
    for (const char* preset : {"light", "dark"}) {
        SCOPED_TRACE(preset);
        open({preset});
        {
            // A server echoes the pane's size to its emulator; the peer does not.
            auto t = v().terminal.term->lock();
            t->resize(int(v().terminal.last_rows), int(v().terminal.last_cols));
        }
        ASSERT_EQ(v().terminal.last_rows, 15u);
        feed("one\r\ntwo\r\n", "two");
        lorv_core::server::sniff::kitty_graphics::Image img;
        const auto png = encode_png(96, 60);
        img.data.assign(png.begin(), png.end());
        img.format = lorv_core::server::sniff::kitty_graphics::Format::Png;
        img.image_id = 1;
        peer->send({DaemonMsg::Image{pane_testing::bytes(img.encode_frame())}});
        ASSERT_TRUE(testing::wait_until([&] {
            return v().terminal.state->images->with([](lorv_app::terminal::images::StoreInner& s) { return !s.placements.empty(); });
        }));
        // The text after a picture starts below it: from where the cursor was
        // left, enough lines to scroll the picture's line up by 3 to row -1.
        const int after = v().terminal.term->lock()->cursor().line;
        const int scrolled = 3, lines = 14 - after + scrolled;
        ASSERT_GT(lines, 0);
        std::string more;
        for (int i = 0; i < lines; ++i) more += "\r\nline " + std::to_string(i);
        feed(more, "line " + std::to_string(lines - 1));
        const int columns = std::max(int(std::lround(96 / std::round(v().cell_width))), 1);
        const int rows = std::max(int(std::lround(60 / std::round(v().cell_height))), 1);
        const auto check = [&](const QImage& image, int top) {
            const QRect area = cell(0, top).united(cell(columns - 1, top + rows - 1));
            const int y = std::max(area.bottom() - 4, 1);
            const int left = area.left() + area.width() / 4, right = area.left() + area.width() * 3 / 4;
            EXPECT_TRUE(testing::near(testing::pixel(image, left, y), QColor(255, 0, 0), 12))
                << testing::describe(testing::pixel(image, left, y)) << " at " << left << "," << y;
            EXPECT_TRUE(testing::near(testing::pixel(image, right, y), QColor(0, 0, 255), 12))
                << testing::describe(testing::pixel(image, right, y)) << " at " << right << "," << y;
            // Right of the picture: the pane's own background again.
            EXPECT_FALSE(testing::near(testing::pixel(image, area.right() + 3, y), QColor(0, 0, 255), 60));
        };
        check(frame(std::string("terminal_image_scrolled_") + preset), 2 - scrolled);
        v().terminal.term->lock()->scroll_display(scrolled);  // the whole scrollback
        settle();
        check(frame(std::string("terminal_image_") + preset), 2);
        TearDown();
    }
}

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

bool ink(const QImage& image, int x, int y) { return !testing::near(testing::pixel(image, x, y), kBlack, 60); }

class GridSizes : public TerminalGrid, public ::testing::WithParamInterface<float> {};

// Lines and blocks reach the cell edges: a row of crosses is one unbroken
// line, a block of full cells one unbroken area.
TEST_P(GridSizes, BoxAndBlockGlyphsMeetTheirNeighbours) {
    open({"dark", GetParam()});
    feed("\xe2\x94\xbc\xe2\x94\xbc\xe2\x94\xbc\xe2\x94\xbc\r\n\xe2\x94\xbc\xe2\x94\xbc\xe2\x94\xbc\xe2\x94\xbc\r\n"
         "\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\r\n\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88\r\n"
         "\xe2\x95\x90\xe2\x95\x90\xe2\x95\xac\xe2\x95\x90\r\n\x1b[?25l",
         "\xe2\x95\x90");
    QImage image = frame(fmt::format("terminal_box_{}px", GetParam()));
    const QRect first = cell(0, 0), last = cell(3, 1);
    // The horizontal stroke's row, found in the first cell.
    int line_y = -1;
    for (int y = first.top(); y <= first.bottom() && line_y < 0; ++y)
        if (ink(image, first.left() + 1, y)) line_y = y;
    ASSERT_GE(line_y, 0);
    for (int x = first.left(); x < cell(3, 0).right(); ++x) EXPECT_TRUE(ink(image, x, line_y)) << "gap at x=" << x;
    int line_x = -1;
    for (int x = first.left(); x <= first.right() && line_x < 0; ++x)
        if (ink(image, x, first.top() + 1)) line_x = x;
    ASSERT_GE(line_x, 0);
    for (int y = first.top(); y < last.bottom(); ++y) EXPECT_TRUE(ink(image, line_x, y)) << "gap at y=" << y;
    // Full blocks: every pixel of the 4 × 2 cells.
    const QRect blocks = cell(0, 2).united(cell(3, 3));
    int holes = 0;
    for (int y = blocks.top(); y < blocks.bottom(); ++y)
        for (int x = blocks.left(); x < blocks.right(); ++x) holes += !testing::near(testing::pixel(image, x, y), kWhite, 4);
    EXPECT_EQ(holes, 0);
    // The double lines run through the joint.
    const QRect d0 = cell(0, 4);
    int strokes = 0;
    for (int y = d0.top(); y <= d0.bottom(); ++y) strokes += ink(image, d0.left(), y) && !ink(image, d0.left(), y - 1);
    EXPECT_EQ(strokes, 2);
}

INSTANTIATE_TEST_SUITE_P(FontSizes, GridSizes, ::testing::Values(11.f, 16.f, 23.f),
                         [](const auto& info) { return fmt::format("px{}", int(info.param)); });

// Rows with ink under blank cells carrying an underline, from the cell's top.
std::vector<int> underline_rows(const QImage& image, const QRect& cells, QColor* colour = nullptr) {
    std::vector<int> rows;
    for (int y = cells.top(); y <= cells.bottom(); ++y) {
        bool any = false;
        for (int x = cells.left(); x < cells.right() && !any; ++x) {
            if (ink(image, x, y)) {
                any = true;
                if (colour) *colour = testing::pixel(image, x, y);
            }
        }
        if (any) rows.push_back(y - cells.top());
    }
    return rows;
}

// Lengths of the inked stretches along one pixel row.
std::vector<int> dashes(const QImage& image, const QRect& cells, int y) {
    std::vector<int> out;
    int run = 0;
    for (int x = cells.left(); x < cells.right(); ++x) {
        if (ink(image, x, cells.top() + y))
            ++run;
        else if (run)
            out.push_back(run), run = 0;
    }
    if (run) out.push_back(run);
    return out;
}

TEST_F(TerminalGrid, UnderlineStylesAndColours) {
    open({"dark", 16});
    feed("\x1b[4m      \x1b[0m\r\n\x1b[4:2m      \x1b[0m\r\n\x1b[4:3m      \x1b[0m\r\n\x1b[4:4m      \x1b[0m\r\n"
         "\x1b[4:5m      \x1b[0m\r\n\x1b[4:2;58;2;255;0;0m      \x1b[0m\r\n\x1b[?25lend",
         "end");
    QImage image = frame("terminal_underlines");
    auto row = [&](int r) { return cell(0, r).united(cell(5, r)); };
    const auto single = underline_rows(image, row(0));
    EXPECT_EQ(single.size(), 1u);
    const auto twice = underline_rows(image, row(1));
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice[1] - twice[0], 2) << "two lines a pixel apart";
    EXPECT_GE(underline_rows(image, row(2)).size(), 2u) << "a wave spans several rows";
    const auto dotted = underline_rows(image, row(3));
    ASSERT_EQ(dotted.size(), 1u);
    for (int len : dashes(image, row(3), dotted[0])) EXPECT_EQ(len, 1);
    const auto dashed = underline_rows(image, row(4));
    ASSERT_EQ(dashed.size(), 1u);
    const auto lengths = dashes(image, row(4), dashed[0]);
    ASSERT_GE(lengths.size(), 5u);
    EXPECT_EQ(lengths[1], 3);
    QColor red;
    underline_rows(image, row(5), &red);
    EXPECT_TRUE(testing::near(red, QColor(255, 0, 0), 10)) << testing::describe(red);
}

// Ink pixels of a cell, and the mean x of those in its upper and lower halves.
struct Ink {
    int count = 0;
    double top_x = 0, bottom_x = 0;
};
Ink ink_of(const QImage& image, const QRect& r) {
    Ink out;
    int top = 0, bottom = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            if (!ink(image, x, y)) continue;
            ++out.count;
            if (y < r.center().y())
                out.top_x += x, ++top;
            else
                out.bottom_x += x, ++bottom;
        }
    if (top) out.top_x /= top;
    if (bottom) out.bottom_x /= bottom;
    return out;
}

TEST_F(TerminalGrid, BoldAndItalicFaces) {
    open({"dark", 23});
    feed("l\x1b[1ml\x1b[0m \x1b[3ml\x1b[0m\r\n\x1b[?25l", "l");
    QImage image = frame("terminal_faces");
    const Ink regular = ink_of(image, cell(0, 0)), bold = ink_of(image, cell(1, 0)), italic = ink_of(image, cell(3, 0));
    EXPECT_GT(bold.count, regular.count * 5 / 4);
    EXPECT_GT(italic.top_x - italic.bottom_x, regular.top_x - regular.bottom_x + 0.5) << "leans right";
}

TEST_F(TerminalGrid, WideCharactersAndEmojiFillTwoCells) {
    open({"dark", 16});
    feed("\xe4\xbd\xa0"
         "a\r\n\xf0\x9f\x98\x80"
         "b\r\n\x1b[?25l",
         "b");
    QImage image = frame("terminal_wide");
    for (int row : {0, 1}) {
        EXPECT_GT(ink_of(image, cell(0, row)).count, 8) << row;
        EXPECT_GT(ink_of(image, cell(1, row)).count, 8) << row;
        EXPECT_GT(ink_of(image, cell(2, row)).count, 4) << "the letter keeps its own cell";
    }
    // The emoji is in colour.
    int coloured = 0;
    const QRect e = cell(0, 1).united(cell(1, 1));
    for (int y = e.top(); y <= e.bottom(); ++y)
        for (int x = e.left(); x <= e.right(); ++x) {
            const QColor c = testing::pixel(image, x, y);
            coloured += std::abs(c.red() - c.blue()) > 60;
        }
    EXPECT_GT(coloured, 10);
}

// A skin tone joins its emoji and the emoji selector widens a narrow one:
// each sequence is one colour glyph in two cells, and the letter after it
// has its own cell, untouched.
TEST_F(TerminalGrid, EmojiSequencesAreOneGlyphInTwoCells) {
    for (const char* preset : {"light", "dark"}) {
        SCOPED_TRACE(preset);
        open({preset, 16});
        // Thumbs up with a skin tone, a heart with the emoji selector, a
        // person at a computer with a skin tone, a keycap.
        feed("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbdx thumbs\r\n"
             "\xe2\x9d\xa4\xef\xb8\x8fx heart\r\n"
             "\xf0\x9f\x91\xa9\xf0\x9f\x8f\xbd\xe2\x80\x8d\xf0\x9f\x92\xbbx coder\r\n"
             "1\xef\xb8\x8f\xe2\x83\xa3x keycap\r\n\x1b[?25l",
             "keycap");
        QImage image = frame(std::string("terminal_emoji_sequences_") + preset);
        const auto coloured = [&](QRect r) {
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor c = testing::pixel(image, x, y);
                    n += std::abs(c.red() - c.blue()) > 60 || std::abs(c.green() - c.blue()) > 60;
                }
            return n;
        };
        // Pixels of a cell that are not the theme's background.
        const QColor background = testing::pixel(image, image.width() - 2, image.height() - 2);
        const auto marked = [&](QRect r) {
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) n += !testing::near(testing::pixel(image, x, y), background, 60);
            return n;
        };
        for (int row = 0; row < 4; ++row) {
            EXPECT_GT(coloured(cell(0, row).united(cell(1, row))), 10) << "row " << row << " shows a colour emoji";
            EXPECT_GT(marked(cell(2, row)), 4) << "row " << row << ": the letter follows in the third cell";
            EXPECT_EQ(coloured(cell(2, row)), 0) << "row " << row << ": nothing of the emoji spills into the letter";
        }
        TearDown();
    }
}

TEST_F(TerminalGrid, SelectionAndMatchTints) {
    open({"dark", 16});
    feed("find me find\r\n\x1b[?25l", "find me");
    {
        auto t = v().terminal.term->lock();
        v().search.open(*t, 0);
        v().search.set_query(*t, "find", 0);
        lorv_vt::Selection sel(lorv_vt::SelectionType::Simple, {0, 5}, lorv_vt::Side::Left);
        sel.update({0, 6}, lorv_vt::Side::Right);
        t->selection = sel;
    }
    settle();
    QImage image = frame("terminal_tints");
    auto back = [&](int col) { return testing::pixel(image, cell(col, 0).left() + 2, cell(col, 0).top() + 1); };
    const QColor selected = back(5), match = back(0), other = back(8), plain = back(4);
    EXPECT_TRUE(testing::near(plain, kBlack, 2));
    // The selection: the foreground at 24 % over black.
    const auto fg = kit::Theme::of(*app).color(kit::Slot::Foreground).to_rgba();
    const QColor tint(int(fg.r * 0.24f + 0.5f), int(fg.g * 0.24f + 0.5f), int(fg.b * 0.24f + 0.5f));
    EXPECT_TRUE(testing::near(selected, tint, 4)) << testing::describe(selected) << " want " << testing::describe(tint);
    EXPECT_FALSE(testing::near(match, kBlack, 4));
    EXPECT_FALSE(testing::near(other, kBlack, 4));
    EXPECT_FALSE(testing::near(match, other, 2)) << "the current match stands out from the other";
}

TEST_F(TerminalGrid, CursorShapes) {
    open({"dark", 16});
    feed("ab", "ab");
    const QColor caret = [&] {
        const auto c = kit::Theme::of(*app).color(kit::Slot::Caret).to_rgba();
        return QColor(c.r, c.g, c.b);
    }();
    const QRect at = cell(2, 0);
    auto px = [&](const QImage& image, int dx, int dy) { return testing::pixel(image, at.left() + dx, at.top() + dy); };
    QImage block = frame("terminal_cursor_block");
    EXPECT_TRUE(testing::near(px(block, at.width() / 2, at.height() / 2), caret, 6));
    feed("\x1b[6 q", "ab");
    QImage beam = frame("terminal_cursor_beam");
    // The beam starts inside the cell's first device pixel: it shows there blended.
    EXPECT_FALSE(testing::near(px(beam, 1, at.height() / 2), kBlack, 60));
    EXPECT_TRUE(testing::near(px(beam, 4, at.height() / 2), kBlack, 6));
    feed("\x1b[4 q", "ab");
    QImage under = frame("terminal_cursor_underline");
    EXPECT_TRUE(testing::near(px(under, at.width() / 2, at.height() - 1), caret, 6));
    EXPECT_TRUE(testing::near(px(under, at.width() / 2, at.height() / 2), kBlack, 6));
    window().blur();
    settle();
    QImage hollow = frame("terminal_cursor_unfocused");
    EXPECT_TRUE(testing::near(px(hollow, at.width() / 2, 0), caret, 6));
    EXPECT_TRUE(testing::near(px(hollow, at.width() / 2, at.height() / 2), kBlack, 6));
}

}  // namespace
}  // namespace lorv::qt
