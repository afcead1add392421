// The strip's width formulas, the fitting of a chip's text parts, the
// sidebar's width and a group header's room.

#include <gtest/gtest.h>

#include "lorv_app/tab_strip/widths.hpp"

namespace lorv_app::tab_strip {
namespace {

// The expected numbers are pixel arithmetic on plain inputs, so no window or font is needed. A
// strip is narrowed from window to band to row to an equal share for each tab, while the chip,
// sidebar and header rules divide a given width among their parts. The cases sit on or beside the
// thresholds and lower bounds, so a changed constant shows up as a failed row.
TEST(StripWidths, AtSeveralWindowWidthsAndTabCounts) {
    struct Case {
        float window, panel, doc;
        std::size_t tabs;
        float band, row, share;
    };
    // The band is the window less panel, document and 80, but at least 160: 1000 - 216 - 280 - 80
    // = 424. The row is never under 80, and 6 px between neighbours come off before it is shared,
    // so 6 tabs lose 30.
    const Case cases[] = {
        {400, 0, 0, 3, 320, 119, (119.f - 12) / 3},
        {1000, 216, 0, 2, 704, 574, (574.f - 6) / 2},
        {1000, 216, 280, 1, 424, 294, 294},
        {1280, 0, 0, 6, 1200, 999, (999.f - 30) / 6},
        {1280, 0, 0, 30, 1200, 999, (999.f - 174) / 30},
        {100, 0, 0, 1, 160, 80, 80},
        // Many tabs in a narrow row: the share stops at 0.
        {400, 0, 0, 40, 320, 119, 0},
    };
    for (const auto& c : cases) {
        const auto s = strip_widths(c.window, c.panel, c.doc, c.tabs, 16);
        EXPECT_FLOAT_EQ(s.band, c.band) << c.window << " " << c.tabs;
        EXPECT_FLOAT_EQ(s.row, c.row) << c.window << " " << c.tabs;
        EXPECT_FLOAT_EQ(s.share, c.share) << c.window << " " << c.tabs;
        EXPECT_GE(s.content, 0.f);
    }
    // A tab's content is its share less 20 px, here 161.5 - 20 = 141.5.
    EXPECT_FLOAT_EQ(strip_widths(1280, 0, 0, 6, 16).content, (999.f - 30) / 6 - 2 - 18);
}

// Each part costs its width plus a 6 px gap: identity 66, whole directory 126, its last part 46,
// git 56.
TEST(ChipFit, DropsGitThenLongerDirectoryFormsThenIdentity) {
    // identity 60, directory 120 with last part 40, git 50, ellipsis 8.
    const auto fit = [](float content, bool hint = false, float marks = 0) {
        return fit_chip({content, hint, marks, 50, 8, 60, 120, 40});
    };
    struct Case {
        float content;
        bool git;
        DirForm dir;
        IdentityForm identity;
    };
    // Neighbouring rows bracket a switch. 66 + 126 = 192 still holds the whole directory and 191
    // does not; 66 + 46 = 112 is the least for the last part. At 65 the identity misses its 66 and
    // is cut in the middle.
    const Case cases[] = {
        {300, true, DirForm::Whole, IdentityForm::Whole},
        {240, false, DirForm::Whole, IdentityForm::Whole},  // git needs 56 + 66 + 126
        {192, false, DirForm::Whole, IdentityForm::Whole},
        {191, false, DirForm::ShortEnd, IdentityForm::Whole},
        {160, false, DirForm::ShortEnd, IdentityForm::Whole},
        {159, false, DirForm::Last, IdentityForm::Whole},
        {112, false, DirForm::Last, IdentityForm::Whole},
        {111, false, DirForm::None, IdentityForm::Whole},
        {65, false, DirForm::None, IdentityForm::Middle},
        {13, false, DirForm::None, IdentityForm::None},
    };
    for (const auto& c : cases) {
        const auto f = fit(c.content);
        EXPECT_EQ(f.git, c.git) << c.content;
        EXPECT_EQ(f.dir, c.dir) << c.content;
        EXPECT_EQ(f.identity, c.identity) << c.content;
    }
    // The shortcut number takes 26 and the marks their width.
    EXPECT_EQ(fit(218, true).dir, DirForm::Whole);
    // 217 - 26 = 191, one pixel short of the whole directory.
    EXPECT_EQ(fit(217, true).dir, DirForm::ShortEnd);
    // The room is what the marks and the git part leave to identity and directory, here 204.
    EXPECT_FLOAT_EQ(fit(300, false, 40).room, 300 - 40 - 56);
}

TEST(ChipFit, MarksWidth) {
    EXPECT_FLOAT_EQ(marks_width(false, false, false, false), 0);
    EXPECT_FLOAT_EQ(marks_width(false, true, false, false), 18);
    EXPECT_FLOAT_EQ(marks_width(true, true, true, true), 6 + 18 + 16 + 16 + 18);
}

// The wanted width is limited by half the window and by what remains after the other panels and
// 360 px: 1200 - 496 - 360 = 344. The minimum of 180 is applied last, so it wins in a small
// window.
TEST(SidebarWidth, ClampedBetween180AndHalfTheWindow) {
    EXPECT_FLOAT_EQ(sidebar_px(220, 500, 0), 180);  // max(180, min(140, 250))
    EXPECT_FLOAT_EQ(sidebar_px(900, 1600, 0), 800);
    EXPECT_FLOAT_EQ(sidebar_px(900, 1200, 216), 600);
    EXPECT_FLOAT_EQ(sidebar_px(900, 1200, 496), 344);
    EXPECT_FLOAT_EQ(sidebar_px(100, 1600, 0), 180);
    EXPECT_FLOAT_EQ(sidebar_px(700, 1000, 216 + 280), 180);
}

TEST(GroupHeader, LabelKeepsFortyPixels) {
    auto h = header_widths(220, false, std::nullopt, std::nullopt);
    EXPECT_FLOAT_EQ(h.header, 179);
    EXPECT_FLOAT_EQ(h.label, 179);
    h = header_widths(220, true, 10.f, std::nullopt);
    EXPECT_FLOAT_EQ(h.header, 220 - 41 - 18 - 16);
    // The git part gets at most half.
    h = header_widths(220, false, std::nullopt, 300.f);
    // Git asks for 300 but is held to half of 179, and the label keeps the other 89.5.
    EXPECT_FLOAT_EQ(h.label, 179 - 89.5f);
    h = header_widths(60, true, 20.f, 50.f);
    // The deductions exceed the 60 px available, so the lower bound of 40 decides both widths.
    EXPECT_FLOAT_EQ(h.header, 40);
    EXPECT_FLOAT_EQ(h.label, 40);
    EXPECT_FLOAT_EQ(row_title_budget(100, true, true), 48);
    EXPECT_FLOAT_EQ(row_title_budget(220, false, false), 165);
}

}  // namespace
}  // namespace lorv_app::tab_strip
