// The palette's ranking: the subsequence score with its worked examples,
// the weight of a command's uses, the Recent section and the search with
// its quick-connect rows.

#include "lorv_app/palette/search.hpp"

#include "lorv_app/palette/root_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace pl = lorv_app::palette;
using pl::Command;
using pl::CommandGroup;
using pl::CommandKind;
constexpr std::uint64_t kNow = 1'800'000'000;
constexpr std::uint64_t kDay = 86400;

TEST(FuzzyScore, WorkedExamples) {
    struct Case {
        const char* query;
        const char* candidate;
        std::optional<std::int32_t> score;
    };
    const Case cases[] = {
        {"nt", "New Tab", 35},
        {"new tab", "New Tab", 69},
        {"git", "git", 160},
        {"git", "Git: Commit", 89},
        {"", "anything", 0},
        {"   ", "anything", 0},
        {"abc", "ab", std::nullopt},
        {"ba", "ab", std::nullopt},
        {"xyz", "New Tab", std::nullopt},
        // A run of ten: 23, then 7 8 9 10 11 12 13 14 14 (+1 each), exact 120, minus 10/6.
        {"abcdefghij", "abcdefghij", 23 + 9 + (7 + 8 + 9 + 10 + 11 + 12 + 13 + 14 + 14) + 120 - 1},
        // Case and a query's white space do not count.
        {"SPLIT", "split down", 23 + 8 + 9 + 10 + 11 + 50 - 1},
        {"SPLIT D", "split down", 23 + 8 + 9 + 10 + 11 + 13 - 1},
    };
    for (const auto& c : cases) EXPECT_EQ(pl::fuzzy_score(c.query, c.candidate), c.score) << c.query << " / " << c.candidate;
}

Command simple(const char* id, CommandGroup group, const char* label = nullptr) {
    Command c = Command::make(label ? label : id, *CommandKind::of(id));
    c.group = group;
    return c;
}

TEST(Frecency, WeightHalvesAfterAWeekAndTheBonusIsCapped) {
    const Command tab = simple("new-tab", CommandGroup::TabsPanes);
    EXPECT_EQ(pl::frecency_weight(tab, {}, kNow), std::nullopt);
    EXPECT_EQ(pl::frecency_weight(tab, {{"new-tab", {0, kNow}}}, kNow), std::nullopt);
    EXPECT_DOUBLE_EQ(*pl::frecency_weight(tab, {{"new-tab", {4, kNow}}}, kNow), 4.0);
    EXPECT_DOUBLE_EQ(*pl::frecency_weight(tab, {{"new-tab", {4, kNow - 7 * kDay}}}, kNow), 2.0);
    // A use stamped in the future counts as now.
    EXPECT_DOUBLE_EQ(*pl::frecency_weight(tab, {{"new-tab", {3, kNow + kDay}}}, kNow), 3.0);
    const Command to_tab = Command::make("Switch to Tab: x", CommandKind::numbered(CommandKind::Data::SwitchToTab, 1));
    EXPECT_EQ(pl::frecency_weight(to_tab, {{"new-tab", {4, kNow}}}, kNow), std::nullopt);
    EXPECT_EQ(pl::frecency_bonus(4.0), 13);
    EXPECT_EQ(pl::frecency_bonus(1000.0), 24);
    EXPECT_EQ(pl::frecency_bonus(std::nullopt), 0);
}

std::vector<Command> sample() {
    return {simple("new-tab", CommandGroup::TabsPanes, "New Tab"),
            simple("split-right", CommandGroup::TabsPanes, "Split Right"),
            simple("split-down", CommandGroup::TabsPanes, "Split Down"),
            simple("next-pane", CommandGroup::TabsPanes, "Next Pane"),
            simple("find", CommandGroup::Terminal, "Find in Terminal…"),
            simple("copy", CommandGroup::Terminal, "Copy"),
            simple("quit", CommandGroup::Application, "Quit lorv"),
            Command::make("Switch to Tab: one", CommandKind::numbered(CommandKind::Data::SwitchToTab, 0))};
}

std::vector<std::string> labels(const pl::Section& s) {
    std::vector<std::string> out;
    for (const auto& c : s.items) out.push_back(c.label);
    return out;
}

TEST(GroupedSections, RecentHoldsTheFiveHeaviestAndTheirGroupsLoseThem) {
    auto commands = sample();
    commands[7].group = CommandGroup::TabsPanes;
    const pl::Frecency uses{{"new-tab", {2, kNow}}, {"split-right", {5, kNow}}, {"split-down", {2, kNow}}, {"next-pane", {2, kNow}}, {"find", {2, kNow}}, {"copy", {2, kNow}}};
    auto sections = pl::grouped_sections(commands, uses, kNow);
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_EQ(sections[0].title, "Recent");
    // Equal weights keep list order: Copy, the sixth, stays in its group.
    EXPECT_EQ(labels(sections[0]), (std::vector<std::string>{"Split Right", "New Tab", "Split Down", "Next Pane", "Find in Terminal…"}));
    EXPECT_EQ(sections[1].title, "Tabs & Panes");
    EXPECT_EQ(labels(sections[1]), (std::vector<std::string>{"Switch to Tab: one"}));
    EXPECT_EQ(sections[2].title, "Terminal");
    EXPECT_EQ(labels(sections[2]), (std::vector<std::string>{"Copy"}));
    EXPECT_EQ(sections[3].title, "Application");
    // Nothing run: no Recent.
    EXPECT_EQ(pl::grouped_sections(commands, {}, kNow).front().title, "Tabs & Panes");
}

TEST(PaletteSearch, RanksMatchesAndSelectsTheFirst) {
    pl::PaletteModel m(sample());
    m.root = true;
    m.perform_search("split down");
    ASSERT_EQ(m.sections.size(), 1u);
    EXPECT_EQ(m.sections[0].items.front().label, "Split Down");
    EXPECT_EQ(m.selected, (pl::RowPosition{0, 0}));
    // A keyword matches, ten points down: the id of "Find in Terminal…".
    m.perform_search("find");
    EXPECT_EQ(labels(m.sections[0]).front(), "Find in Terminal…");
    // Blank again: the fixed sections.
    m.perform_search("   ");
    EXPECT_EQ(m.sections.front().title, "Tabs & Panes");
    m.perform_search("zzzz");
    ASSERT_EQ(m.sections.size(), 1u);
    EXPECT_TRUE(m.sections[0].items.empty());
    EXPECT_EQ(m.selected, std::nullopt);
}

TEST(PaletteSearch, UsesLiftARowAboveAnEqualMatch) {
    pl::PaletteModel m(sample());
    m.root = true;
    m.perform_search("split");
    EXPECT_EQ(labels(m.sections[0])[0], "Split Right");
    const pl::Frecency uses{{"split-down", {4, kNow}}};
    m.frecency = &uses;
    m.now = kNow;
    m.perform_search("split");
    EXPECT_EQ(labels(m.sections[0])[0], "Split Down");
}

TEST(PaletteSearch, AnSshTargetBringsTheQuickConnectRowsFirst) {
    pl::PaletteModel m(sample());
    m.root = true;
    m.perform_search(" me@box:2222 ");
    ASSERT_GE(m.sections[0].items.size(), 2u);
    EXPECT_EQ(m.sections[0].items[0].label, "Connect to \"me@box:2222\"");
    EXPECT_EQ(m.sections[0].items[0].kind, CommandKind::typed(CommandKind::Data::ConnectTarget, "me@box:2222"));
    EXPECT_EQ(m.sections[0].items[1].label, "Save \"me@box:2222\" as profile…");
    EXPECT_EQ(m.sections[0].items[1].kind, CommandKind::typed(CommandKind::Data::SaveTargetAsProfile, "me@box:2222"));
    EXPECT_TRUE(m.sections[0].items[0].keywords.empty());
    // Not a target, or not the root list: no such rows.
    for (bool root : {true, false}) {
        m.root = root;
        m.perform_search(root ? "a b.c" : "me@box");
        for (const auto& c : m.sections[0].items) EXPECT_EQ(c.kind.data, CommandKind::Data::None) << c.label;
    }
}

// A whole ssh command line reads as the target it names; one carrying
// what a target cannot hold (a key, a jump host) brings no such row.
TEST(PaletteSearch, AnSshCommandLineConnectsToItsTarget) {
    pl::PaletteModel m(sample());
    m.root = true;
    const std::pair<const char*, const char*> cases[] = {
        {"ssh root@127.0.0.1 -p 22131", "root@127.0.0.1:22131"},
        {"ssh -p 2222 -l me box.lan", "me@box.lan:2222"},
        {"ssh me@box", "me@box"},
        {"ssh -i ~/.ssh/id_ed25519 me@box", nullptr},
        {"ssh -J hop me@box", nullptr},
    };
    for (auto [query, target] : cases) {
        SCOPED_TRACE(query);
        m.perform_search(query);
        ASSERT_FALSE(m.sections.empty());
        const auto& items = m.sections[0].items;
        if (!target) {
            for (const auto& c : items) EXPECT_NE(c.kind.data, CommandKind::Data::ConnectTarget) << c.label;
            continue;
        }
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items[0].kind, CommandKind::typed(CommandKind::Data::ConnectTarget, target));
    }
}

// The root list of a window of two workspaces.
pl::PaletteModel window_rows() {
    pl::RootInputs in;
    in.workspace_count = 2;
    pl::PaletteModel m(pl::root_commands(in));
    m.root = true;
    return m;
}

// The window's own rows: a description matches only where the query's
// words begin its words, and a destructive command found by anything but
// its title never ranks above a title match.
TEST(PaletteSearch, RanksTheWindowsCommandsSafely) {
    pl::PaletteModel m = window_rows();
    struct Case {
        const char* query;
        const char* first;                   // "": no row at all; nullptr: any
        std::vector<std::string> absent;     // rows the query must not bring
        std::vector<std::string> after_all;  // rows after every title match
    };
    const std::string discard = "Git: Discard All Changes";
    const Case cases[] = {
        // A workspace's name: letters strewn through a description are no match.
        {"ochre", "", {discard}, {}},
        {"switch", "Switch Workspace…", {discard}, {}},
        {"workspace", nullptr, {discard}, {}},
        // Its own title still finds a destructive command first.
        {"discard", "Git: Discard All Changes", {}, {}},
        {"quit", "Quit lorv", {}, {}},
        // The words of a description, at their starts.
        {"throws away", "Git: Discard All Changes", {}, {}},
        {"pull then", nullptr, {}, {}},
        {"running shell", nullptr, {}, {"Quit lorv"}},
        {"hrows", nullptr, {discard}, {}},
    };
    for (const auto& c : cases) {
        m.perform_search(c.query);
        ASSERT_EQ(m.sections.size(), 1u) << c.query;
        const auto got = labels(m.sections[0]);
        if (c.first && !*c.first) {
            EXPECT_TRUE(got.empty()) << c.query << ": " << (got.empty() ? "" : got.front());
        } else if (c.first) {
            ASSERT_FALSE(got.empty()) << c.query;
            EXPECT_EQ(got.front(), c.first) << c.query;
        }
        for (const auto& a : c.absent) EXPECT_EQ(std::ranges::find(got, a), got.end()) << c.query << " brings " << a;
        for (const auto& late : c.after_all) {
            const auto at = std::ranges::find(got, late);
            ASSERT_NE(at, got.end()) << c.query << " lacks " << late;
            for (auto it = at; it != got.end(); ++it)
                EXPECT_FALSE(pl::fuzzy_score(c.query, *it)) << c.query << ": title match " << *it << " below " << late;
        }
    }
    m.perform_search("pull then");
    const auto synced = labels(m.sections[0]);
    EXPECT_NE(std::ranges::find(synced, "Git: Sync"), synced.end());
}

// The order a new user expects of the window's rows: a title that starts
// with the query's words first, then one holding them at an earlier word,
// scattered letters last; a destructive command below every harmless one
// of the same kind of match.
TEST(PaletteSearch, TitlesMeetingTheQuerysWordsComeFirstAndHarmlessBeforeDestructive) {
    pl::PaletteModel m = window_rows();
    struct Case {
        const char* query;
        const char* above;
        const char* below;
    };
    const Case cases[] = {
        {"git", "Git: Commit", "Git: Discard All Changes"},
        {"panel", "Right Panel", "Focus Pane Left"},
        {"panel", "Right Panel: Info", "Focus Pane Left"},
        {"workspace", "Switch Workspace…", "Go to Workspace 1"},
    };
    for (const auto& c : cases) {
        m.perform_search(c.query);
        const auto got = labels(m.sections[0]);
        const auto above = std::ranges::find(got, c.above), below = std::ranges::find(got, c.below);
        ASSERT_NE(above, got.end()) << c.query << " lacks " << c.above;
        ASSERT_NE(below, got.end()) << c.query << " lacks " << c.below;
        EXPECT_LT(above, below) << c.query << ": " << c.below << " above " << c.above;
    }
    m.perform_search("git");
    EXPECT_NE(labels(m.sections[0]).front(), "Git: Discard All Changes");
}

// What a user types in a shell, typed here: the "ssh" word is no user name.
TEST(PaletteSearch, AnSshCommandLineOffersItsTarget) {
    pl::PaletteModel m(sample());
    m.root = true;
    for (const char* typed : {"ssh me@box.lan", "  ssh   me@box.lan ", "me@box.lan"}) {
        m.perform_search(typed);
        ASSERT_GE(m.sections[0].items.size(), 2u) << typed;
        EXPECT_EQ(m.sections[0].items[0].label, "Connect to \"me@box.lan\"") << typed;
        EXPECT_EQ(m.sections[0].items[0].kind, CommandKind::typed(CommandKind::Data::ConnectTarget, "me@box.lan")) << typed;
        EXPECT_EQ(m.sections[0].items[1].kind, CommandKind::typed(CommandKind::Data::SaveTargetAsProfile, "me@box.lan"));
    }
    // A host called "sshbox" keeps its name.
    m.perform_search("sshbox.lan");
    EXPECT_EQ(m.sections[0].items.at(0).kind.text, "sshbox.lan");
}

TEST(PaletteSearch, TheConnectListMakesOneRowOfWhatIsTyped) {
    pl::PaletteModel m({});
    m.ssh_mode = true;
    m.perform_search("");
    ASSERT_EQ(m.sections[0].items.size(), 1u);
    EXPECT_EQ(m.sections[0].items[0].label, "SSH: Add Connection…");
    m.perform_search("  me@box -p 2222 ");
    EXPECT_EQ(m.sections[0].items[0].label, "SSH: Connect me@box -p 2222");
    EXPECT_EQ(m.sections[0].items[0].kind.text, "  me@box -p 2222 ");
    m.perform_search("   ");
    EXPECT_EQ(m.sections[0].items[0].label, "SSH: Add Connection…");
}

TEST(PaletteCommands, LocalizedRowsAreFoundInEveryLanguage) {
    namespace i18n = lorv_app::i18n;
    const auto before = i18n::active_language();
    i18n::set_active_language(0);
    Command en = Command::localized(1148, *CommandKind::of("new-tab"));
    EXPECT_EQ(en.label, "New Tab");
    ASSERT_GE(en.keywords.size(), 2u);
    EXPECT_EQ(en.keywords[0], "new-tab");
    EXPECT_EQ(en.keywords[1], std::string(*i18n::translate_zh(1148)));
    i18n::set_active_language(1);
    Command zh = Command::localized(1148, *CommandKind::of("new-tab"));
    EXPECT_EQ(zh.keywords[1], "New Tab");
    i18n::set_active_language(before);
    // Kinds with data have no id and no keywords.
    EXPECT_TRUE(Command::make("x", CommandKind::typed(CommandKind::Data::ConnectTarget, "h")).keywords.empty());
}

}  // namespace
