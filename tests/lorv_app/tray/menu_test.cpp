// The status menu made from a snapshot of the agents, its tooltip, the
// commands its entries send back, and the pictures it shows.

#include <gtest/gtest.h>

#include "lorv_app/tray/menu.hpp"

namespace {

using namespace lorv_app::tray;
using lorv::ui::StatusMenuItem;
using Kind = StatusMenuItem::Kind;

// Every logo draws as a full square.
const LogoMask kLogo = [](std::string_view, int size) {
    // One byte of coverage per pixel, so the mask must hold size times size entries.
    return std::optional(std::vector<std::uint8_t>(static_cast<std::size_t>(size * size), 255));
};

// Flattens the top level to text so that one comparison covers order and kind. Separators and
// submenus are shown by a mark or label, and everything else by the id that is sent back when it
// is chosen.
std::vector<std::string> ids_and_kinds(const std::vector<StatusMenuItem>& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu) {
        switch (item.kind) {
            case Kind::Separator: out.push_back("---"); break;
            case Kind::Submenu: out.push_back("[" + item.label + "]"); break;
            default: out.push_back(item.id); break;
        }
    }
    return out;
}

TEST(StatusMenu, AnEmptySnapshotHasTheCommandsAndOneSeparatorBeforeQuit) {
    // The second member is the notification mode, here 1 for unfocused. With no agents their
    // section disappears together with its separator, so two separators never meet.
    const auto menu = build_menu(TraySnapshot{{}, 1}, kLogo);
    EXPECT_EQ(ids_and_kinds(menu),
              (std::vector<std::string>{"show", "---", "[Notifications]", "settings", "updates", "---", "quit"}));
    EXPECT_EQ(menu[0].label, "Show lorv");
    EXPECT_EQ(menu[3].label, "Settings…");
    EXPECT_EQ(menu[4].label, "Check for Updates…");
    EXPECT_EQ(menu[6].label, "Quit lorv");
    const auto& notify = menu[2].items;
    ASSERT_EQ(notify.size(), 3u);
    EXPECT_EQ(notify[0].label, "Never");
    EXPECT_EQ(notify[1].label, "When unfocused");
    EXPECT_EQ(notify[2].label, "Always");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(notify[i].kind, Kind::Check);
        // The check mark follows the mode number, which is also the entry's place in the submenu,
        // so exactly one entry is checked.
        EXPECT_EQ(notify[i].checked, i == 1);
    }
}

TEST(StatusMenu, AgentRowsFollowTheFirstSeparatorInOrderWithTheirLabels) {
    // The states are deliberately not in sorted order: build_menu keeps the rows as they come, and
    // sorting is left to sort_rows.
    TraySnapshot snap{{{"proj @ main", 7, AgentStatus::Waiting, CLIAgent::Claude},
                       {"api", 9, AgentStatus::Idle, CLIAgent::Codex},
                       {"", 11, AgentStatus::Working, CLIAgent::Aider}},
                      2};
    const auto menu = build_menu(snap, kLogo);
    // Each agent's id carries its pane number, which action_for_id reads back when the entry is
    // chosen.
    EXPECT_EQ(ids_and_kinds(menu), (std::vector<std::string>{"show", "---", "agent:7", "agent:9", "agent:11", "---",
                                                             "[Notifications]", "settings", "updates", "---", "quit"}));
    EXPECT_EQ(menu[2].label, "Claude Code · proj @ main — needs input");
    EXPECT_EQ(menu[3].label, "Codex · api");
    // An idle agent has no state after its title, as the row above shows. An empty title is not
    // replaced, so the two spaces around it stay side by side.
    EXPECT_EQ(menu[4].label, "Aider ·  — working");
    EXPECT_TRUE(menu[6].items[2].checked);
    for (std::size_t i = 2; i <= 4; ++i) EXPECT_EQ(menu[i].icon.width, kAvatarSize);
}

TEST(StatusMenu, ARowWhoseLogoCannotBeDrawnShowsNoPicture) {
    // An empty optional means the logo could not be drawn at all, unlike a mask of zeros, which is
    // drawn but leaves nothing visible.
    const LogoMask none = [](std::string_view, int) { return std::optional<std::vector<std::uint8_t>>(); };
    TraySnapshot snap{{{"x", 1, AgentStatus::Done, CLIAgent::Gemini}}, 1};
    const auto menu = build_menu(snap, none);
    // The row stays in the menu with its full label, so the agent can still be reached without its
    // picture.
    EXPECT_EQ(menu[2].kind, Kind::Plain);
    EXPECT_FALSE(menu[2].icon.valid());
    EXPECT_EQ(menu[2].label, "Gemini · x — done");
}

TEST(StatusMenu, TooltipCountsWaitingWorkingAndDoneAgentsButNotIdleOnes) {
    // Every row has the same pane number, yet each one counts: the tooltip counts rows, not
    // distinct panes.
    auto row = [](AgentStatus s) { return AgentRow{"t", 1, s, CLIAgent::Claude}; };
    EXPECT_EQ(tooltip(TraySnapshot{}), "lorv");
    EXPECT_EQ(tooltip(TraySnapshot{{row(AgentStatus::Idle), row(AgentStatus::Idle)}, 1}), "lorv");
    EXPECT_EQ(tooltip(TraySnapshot{{row(AgentStatus::Waiting), row(AgentStatus::Done), row(AgentStatus::Waiting)}, 1}),
              "lorv — 2 waiting, 1 done");
    // The counts come in the fixed order waiting, working, done, whatever the order of the rows. A
    // state with no agents is left out, as working is in the case before.
    EXPECT_EQ(tooltip(TraySnapshot{{row(AgentStatus::Working), row(AgentStatus::Done), row(AgentStatus::Waiting)}, 1}),
              "lorv — 1 waiting, 1 working, 1 done");
}

TEST(StatusMenu, RowsAreSortedWaitingWorkingDoneIdleKeepingTheirOrderWithinEach) {
    std::vector<AgentRow> rows{{"a", 1, AgentStatus::Working, CLIAgent::Claude}, {"b", 2, AgentStatus::Idle, CLIAgent::Claude}, {"c", 3, AgentStatus::Waiting, CLIAgent::Claude}, {"d", 4, AgentStatus::Working, CLIAgent::Claude}, {"e", 5, AgentStatus::Done, CLIAgent::Claude}};
    sort_rows(rows);
    std::vector<std::uint64_t> order;
    for (const auto& r : rows) order.push_back(r.pane);
    // Pane 3 waits and comes first, 1 and 4 both work and keep their order, 5 is done and 2 is
    // idle. An unstable sort could swap 1 and 4, and rows would jump about in the menu.
    EXPECT_EQ(order, (std::vector<std::uint64_t>{3, 1, 4, 5, 2}));
}

// The pane number must fill the rest of the id: one leading plus is accepted, but a minus, a
// space, trailing letters or no digits at all give no command. The largest 64-bit value passes,
// and one more is refused instead of wrapping round to pane 0. Fixed ids are matched with their
// case, so Show is unknown.
TEST(StatusMenu, EntryIdsAndTheCommandsTheySend) {
    using K = TrayAction::Kind;
    struct Case {
        std::string_view id;
        std::optional<TrayAction> action;
    };
    const Case cases[] = {
        {"show", TrayAction{K::Show}},
        {"settings", TrayAction{K::OpenSettings}},
        {"updates", TrayAction{K::CheckForUpdates}},
        {"quit", TrayAction{K::QuitAndStop}},
        {"notify:never", TrayAction{K::SetNotifyMode, 0}},
        {"notify:unfocused", TrayAction{K::SetNotifyMode, 1}},
        {"notify:always", TrayAction{K::SetNotifyMode, 2}},
        {"agent:42", TrayAction{K::FocusPane, 0, 42}},
        {"agent:+7", TrayAction{K::FocusPane, 0, 7}},
        {"agent:18446744073709551615", TrayAction{K::FocusPane, 0, 18446744073709551615ull}},
        {"agent:18446744073709551616", std::nullopt},
        {"agent:-7", std::nullopt},
        {"agent:", std::nullopt},
        {"agent:+", std::nullopt},
        {"agent:7x", std::nullopt},
        {"agent: 7", std::nullopt},
        {"notify:sometimes", std::nullopt},
        {"Show", std::nullopt},
    };
    for (const auto& c : cases) {
        // Names the id in a failure, as the comparison alone would not show which case it was.
        SCOPED_TRACE(c.id);
        EXPECT_EQ(action_for_id(c.id), c.action);
    }
}

TEST(TrayPictures, UnpremultiplyingKeepsOpaqueAndTransparentPixelsAndRoundsTheRest) {
    // Colours are divided by alpha: 64 * 255 / 128 is 127.5 and rounds to 128, and 32 gives 63.75,
    // so 64. Alpha 0 cannot be divided by and clears the pixel, as 9, 9, 9 shows. At alpha 254 a
    // 255 would become 256 and must be held at 255, or it would wrap to 0 in a byte.
    const std::vector<std::uint8_t> in{64, 32, 0, 128, 0, 0, 0, 0, 10, 20, 30, 255, 9, 9, 9, 0, 255, 255, 255, 254};
    EXPECT_EQ(to_rgba(in), (std::vector<std::uint8_t>{128, 64, 0, 128, 0, 0, 0, 0, 10, 20, 30, 255, 0, 0, 0, 0, 255, 255, 255, 254}));
}

// The straight colour of a pixel of an image.
std::array<std::uint8_t, 4> at(const lorv::ui::RgbaImage& image, int x, int y) {
    // Rows are stored one after another without padding, four bytes to a pixel. The position is
    // not checked, so callers must stay inside the image.
    const std::size_t i = static_cast<std::size_t>((y * image.width + x) * 4);
    return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
}

TEST(TrayPictures, AvatarsShowTheDiscTheLogoColourAndAStateDotWithARing) {
    // An empty logo leaves the disc's colour at the logo's place.
    const LogoMask blank = [](std::string_view, int size) {
        return std::optional(std::vector<std::uint8_t>(static_cast<std::size_t>(size * size), 0));
    };
    auto trae = agent_avatar(CLIAgent::TraeCode, AgentStatus::Idle, kLogo);
    ASSERT_TRUE(trae);
    // The logo mask is only coverage; its colour comes from the agent. The full square covers the
    // centre, while the pixel at 3, 16 lies beside it and still on the disc.
    EXPECT_EQ(at(*trae, 12, 12), (std::array<std::uint8_t, 4>{0x32, 0xf0, 0x8c, 255}));  // the logo
    EXPECT_EQ(at(*trae, 3, 16), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));            // the disc
    EXPECT_EQ(at(*trae, 0, 0)[3], 0);                                                    // outside the disc
    auto qoder = agent_avatar(CLIAgent::QoderCLI, AgentStatus::Waiting, blank);
    ASSERT_TRUE(qoder);
    EXPECT_EQ(at(*qoder, 12, 12), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(at(*qoder, 25, 25), (std::array<std::uint8_t, 4>{0xf5, 0x9e, 0x0b, 255}));  // the waiting dot
    // The ring is cut out to full transparency, not painted, so the dot stands apart from the disc
    // on a panel of any colour.
    EXPECT_EQ(at(*qoder, 25, 18)[3], 0);                                                  // the ring between
    auto idle = agent_avatar(CLIAgent::QoderCLI, AgentStatus::Idle, blank);
    // The same pixel that held the waiting dot shows the plain disc: an idle agent gets neither
    // dot nor ring.
    EXPECT_EQ(at(*idle, 25, 25), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
}

TEST(TrayPictures, TheGlyphHasTheFrontPaneTheFaintBackPaneAndTheChevronCutOut) {
    const auto glyph = tray_glyph(0x102030);
    ASSERT_TRUE(glyph.valid());
    EXPECT_EQ(glyph.width, kGlyphSize);
    // Each channel of the colour differs, so swapped channels would be noticed.
    EXPECT_EQ(at(glyph, 6, 14), (std::array<std::uint8_t, 4>{0x10, 0x20, 0x30, 255}));  // front pane
    // 0.35 * 255 is 89.25; the tolerance of 2 leaves room for rounding while the picture is drawn.
    EXPECT_NEAR(at(glyph, 28, 9)[3], 89, 2);                                            // back pane at 0.35
    // The chevron is a hole in the front pane, so whatever lies behind the icon shows through it.
    EXPECT_EQ(at(glyph, 11, 18)[3], 0);                                                 // chevron's corner
    EXPECT_EQ(at(glyph, 1, 1)[3], 0);
}

}  // namespace
