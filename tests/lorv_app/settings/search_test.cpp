// The settings search over its index: the query as typed, the hit counts
// the sidebar shows, the page a query moves to, and how each row looks.

#include <gtest/gtest.h>

#include <map>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/rows.hpp"
#include "lorv_app/settings/search.hpp"

namespace {

namespace st = lorv_app::settings;
using S = st::SettingsSection;

std::map<S, std::size_t> hits(const std::string& typed) {
    std::map<S, std::size_t> out;
    const std::string q = st::normalize_query(typed);
    for (const auto& info : st::sections())
        if (auto n = st::section_match_count(info.section, q)) out[info.section] = n;
    return out;
}

TEST(SettingsSearch, TheIndexHoldsEveryPagesRowsOnce) {
    std::map<S, std::size_t> per_page;
    for (const auto& e : st::search_index()) ++per_page[e.section];
    // Linux has no Alt-or-Meta choice to search for.
    const std::size_t input = st::kAltMetaChoosable ? 4 : 3;
    const std::map<S, std::size_t> want{{S::Appearance, 26}, {S::Terminal, 13}, {S::Input, input}, {S::Ssh, 4}, {S::PasswordTriggers, 2}, {S::Agents, 15}, {S::WindowAndTabs, 9}, {S::Keybindings, 1}, {S::About, 5}};
    EXPECT_EQ(per_page, want);
    EXPECT_EQ(st::search_index().size(), st::kAltMetaChoosable ? 79u : 78u);
}

struct QueryCase {
    const char* typed;
    std::map<S, std::size_t> counts;
    S from;
    std::optional<S> moves_to;
};

TEST(SettingsSearch, CountsAndThePageAQueryMovesTo) {
    const QueryCase cases[] = {
        // Through the keywords of three Appearance rows, whatever the case and blanks.
        {" WallPaper ", {{S::Appearance, 3}}, S::Terminal, S::Appearance},
        {"wallpaper", {{S::Appearance, 3}}, S::Appearance, std::nullopt},
        // "Scrollback" by its keywords; the Input row that names history in
        // its label has no index entry, so Input counts nothing. The
        // Keybindings page counts its bindings too (one clears history).
        {"history", {{S::Terminal, 1}, {S::Keybindings, 1}}, S::Input, S::Terminal},
        // Nothing anywhere: the page stays.
        {"zzz", {}, S::About, std::nullopt},
        {"   ", {}, S::About, std::nullopt},
        // Two pages with two hits each, and the bindings of three window
        // actions (the other desktop's zoom is not listed): the page with
        // the most.
        {"window", {{S::Appearance, 2}, {S::WindowAndTabs, 2}, {S::Keybindings, 3}}, S::Terminal, S::Keybindings},

        // The shown page has a hit: it stays, though another has more.
        {"mouse", {{S::Terminal, 4}, {S::Input, 1}}, S::Input, std::nullopt},
        {"mouse", {{S::Terminal, 4}, {S::Input, 1}}, S::About, S::Terminal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.typed + "'");
        EXPECT_EQ(hits(c.typed), c.counts);
        EXPECT_EQ(st::page_for_query(c.from, st::normalize_query(c.typed)), c.moves_to);
    }
}

// The same query counts the texts of the language of the moment, before
// and after a change of language.
TEST(SettingsSearch, CountsFollowTheLanguage) {
    namespace i18n = lorv_app::i18n;
    const std::string theme_zh = "\u4e3b\u9898";  // the Chinese label of "Theme"
    EXPECT_EQ(hits(theme_zh), (std::map<S, std::size_t>{}));
    EXPECT_EQ(hits("theme").count(S::Appearance), 1u);
    i18n::set_active_language(i18n::language_for_code("zh-CN"));
    EXPECT_EQ(hits(theme_zh).count(S::Appearance), 1u);
    EXPECT_TRUE(st::row_matches_query(S::Appearance, theme_zh, theme_zh));
    i18n::set_active_language(0);
    EXPECT_EQ(hits(theme_zh), (std::map<S, std::size_t>{}));
}

TEST(SettingsSearch, ARowMatchesByItsLabelOrByTheKeywordsOfItsOwnPage) {
    // "Scrollback" is found through "history" on its own page only.
    EXPECT_TRUE(st::row_matches_query(S::Terminal, "Scrollback", "history"));
    EXPECT_FALSE(st::row_matches_query(S::Input, "Scrollback", "history"));
    // A label the index does not hold matches by its text alone.
    EXPECT_TRUE(st::row_matches_query(S::Input, "Give each pane its own shell history", "history"));
    EXPECT_FALSE(st::row_matches_query(S::Terminal, "Scrollback ", "history"));
    EXPECT_EQ(st::total_match_count("wallpaper"), 3u);
}

TEST(SettingsRows, LookUnderAQuery) {
    struct Case {
        S shown;
        const char* label;
        const char* query;
        st::RowLook look;
    };
    const Case cases[] = {
        {S::Terminal, "Scrollback", "", st::RowLook::Plain},
        {S::Terminal, "Scrollback", "history", st::RowLook::Tinted},
        {S::Terminal, "Terminal bell", "history", st::RowLook::Faded},
        // Hits only elsewhere: the shown page stays plain.
        {S::Input, "Copy on select", "history", st::RowLook::Plain},
        {S::Input, "Give each pane its own shell history", "history", st::RowLook::Plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " / " + c.query);
        EXPECT_EQ(st::row_look(c.shown, c.label, c.query), c.look);
    }
}

TEST(SettingsRows, SideBySideFromFiveHundredPixelsAtTheDefaultSize) {
    EXPECT_FALSE(st::row_is_wide(499, 16));
    EXPECT_TRUE(st::row_is_wide(500, 16));
    EXPECT_FALSE(st::row_is_wide(624, 20));
    EXPECT_TRUE(st::row_is_wide(625, 20));
}

}  // namespace
