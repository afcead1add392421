// Tab labels and their elision to a width.

#include "lorv_app/tab_strip/labels.hpp"

#include <gtest/gtest.h>

#include "measure.hpp"

namespace lorv_app::tab_strip {
namespace {

using lorv_core::config::cli_agent::CLIAgent;
using tab_strip_testing::cluster_width;

// Tables of tab states and texts are run through the label and elision functions, and each result
// is compared with an exact string. The label tests fill a view, then ask for its text from the
// view, a zero-based tab index, a home directory and the options. Labels of remote tabs may take a
// second pass over the whole list, since a clash shows only once all of them are made. The elision
// tests share one checker and a made-up measure of 10 or 20 px per cluster, so an expected cut can
// be worked out by hand.
struct LabelCase {
    const char* what;
    std::optional<std::string> name, title, cwd;
    std::optional<CLIAgent> agent;
    LabelOptions options;
    std::size_t index;
    std::string fallback;
    std::string expected;
};

// The sources are tried in order: the tab's own name, a running agent, the terminal's title, the
// directory, then the fallback text. A number is the last resort and counts from one, so index 2
// gives "Shell 3".
TEST(TabLabel, FollowsNameAgentTitleDirectoryAndFallback) {
    // The flags are positional: the first shows the user@host identity, the second the directory,
    // the third the agent's name. Swapping two of them still compiles, so check the order against
    // the cases below.
    const LabelOptions plain{false, true, true};
    const LabelOptions user_host{true, true, true};
    const LabelOptions neither{false, false, true};
    const std::string forty(40, 'x');
    const std::vector<LabelCase> cases = {
        {"a name wins over a running agent", " api ", "vim", std::nullopt, CLIAgent::Claude, plain, 0, "lorv", "api"},
        {"the agent's name", {}, "zsh", std::nullopt, CLIAgent::Qwen, plain, 0, "lorv", "Qwen Code"},
        {"agent option off: the title", {}, "vim notes.txt", std::nullopt, CLIAgent::Claude, {false, true, false}, 0, "lorv", "vim notes.txt"},
        {"identity shown", {}, "user@host:~/src/app", std::nullopt, {}, user_host, 2, "lorv", "user@host"},
        {"basename after the identity", {}, "user@host:~/src/app", std::nullopt, {}, plain, 2, "lorv", "app"},
        {"neither option: numbered", {}, "user@host:~/src/app", std::nullopt, {}, neither, 2, "lorv", "Shell 3"},
        {"a port is not a path: the directory", {}, "user@host:2222", "/home/u/proj", {}, plain, 0, "lorv", "proj"},
        {"plain title kept", {}, "vim notes.txt", std::nullopt, {}, plain, 0, "lorv", "vim notes.txt"},
        {"trailing separators dropped", {}, "~/a/b/", std::nullopt, {}, plain, 0, "lorv", "b"},
        {"the root stays", {}, "/", std::nullopt, {}, plain, 0, "lorv", "/"},
        {"41 clusters cut to 40", {}, forty + "y", std::nullopt, {}, plain, 0, "lorv", forty + "\u2026"},
        {"40 clusters kept", {}, forty, std::nullopt, {}, plain, 0, "lorv", forty},
        {"a fresh terminal tab", {}, std::nullopt, std::nullopt, {}, plain, 0, "lorv", "lorv"},
        {"no terminal, nothing known", {}, std::nullopt, std::nullopt, {}, plain, 4, "", "Shell 5"},
        {"the directory's last part", {}, std::nullopt, "/srv/www/site/", {}, plain, 0, "lorv", "site"},
        {"a title of separators only", {}, "///", std::nullopt, {}, plain, 1, "lorv", "///"},
    };
    // Only these five fields are set. The remote destination stays at its default, which keeps the
    // host rules of the next test out of these results.
    for (const auto& c : cases) {
        lorv_app::window::model::TabLabelView v;
        v.name = c.name;
        v.title = c.title;
        v.cwd = c.cwd;
        v.agent = c.agent;
        v.fallback = c.fallback;
        EXPECT_EQ(label_of_with(v, c.index, std::string_view("/home/u"), c.options), c.expected) << c.what;
    }
}

// A shell on another machine is labelled by the machine, not by the
// number or the "~" its home directory shortens to.
TEST(TabLabel, ARemoteShellIsKnownByItsHost) {
    const LabelOptions plain{false, true, true};
    const LabelOptions user_host{true, true, true};
    const std::vector<LabelCase> cases = {
        {"nothing said yet", {}, std::nullopt, std::nullopt, {}, plain, 1, "lorv", "web.example"},
        {"its home directory", {}, std::nullopt, "/home/alice", {}, plain, 1, "lorv", "web.example"},
        {"a title of its shell", {}, "alice@web:~", "/home/alice", {}, plain, 1, "lorv", "web.example"},
        {"with the identity shown", {}, std::nullopt, "/home/alice", {}, user_host, 1, "lorv", "alice@web.example"},
        {"a name still wins", "prod", std::nullopt, std::nullopt, {}, plain, 1, "lorv", "prod"},
        {"so does an agent", {}, std::nullopt, std::nullopt, CLIAgent::Claude, plain, 1, "lorv", "Claude Code"},
    };
    // Each case's own texts over a view of a shell reached as alice@web.example.
    for (const auto& c : cases) {
        // The view is filled by position, so a member added or moved in the middle of TabLabelView
        // shifts the values after it. Either update this line with the struct or expect a wrong
        // label or a compile error here.
        const lorv_app::window::model::TabLabelView v{c.fallback, c.name, c.title, c.cwd, "/home/alice", "alice@web.example", {}, 1, true, std::nullopt, c.agent};
        EXPECT_EQ(label_of_with(v, c.index, std::string_view("/home/alice"), c.options), c.expected) << c.what;
        // Both functions must agree for a remote shell. The first case has index 1 and the bare
        // "lorv" fallback, which would become "Shell 2" in a local strip tab, yet the host wins.
        EXPECT_EQ(tab_label(v, c.index, std::string_view("/home/alice"), c.options), c.expected) << c.what;
    }
}

// Two shells on one host as different users read apart, the host first;
// the same destination twice, other hosts and labels not made of the
// destination stay as they were.
TEST(TabLabel, TwoShellsOnOneHostAreToldApartByTheirUsers) {
    // The identity flag is off, so both users of one host first get the same label, "web". That
    // clash is what the second pass resolves.
    const LabelOptions plain{false, true, true};
    struct Tab {
        std::optional<std::string> name, remote;
    };
    // The expected labels stand in the order of the tabs, one for each, because the pass rewrites
    // texts and never reorders them.
    struct Case {
        const char* what;
        std::vector<Tab> tabs;
        std::vector<std::string> expected;
    };
    // A clash needs the same host, different destinations and labels built from those
    // destinations. In the case of the tab named "web" the text matches the other tab's host, but
    // it came from a name, so both stay "web".
    const std::vector<Case> cases = {
        {"two users, one host", {{{}, "alice@web"}, {{}, "bob@web"}}, {"alice@web", "bob@web"}},
        {"one of them without a user", {{{}, "web"}, {{}, "bob@web"}}, {"web", "bob@web"}},
        {"the same destination twice", {{{}, "alice@web"}, {{}, "alice@web"}}, {"web", "web"}},
        {"two hosts", {{{}, "alice@web"}, {{}, "bob@db"}}, {"web", "db"}},
        {"a tab named like the host", {{"web", "alice@db"}, {{}, "bob@web"}}, {"web", "web"}},
        {"a local tab beside them", {{{}, std::nullopt}, {{}, "alice@web"}, {{}, "bob@web"}}, {"Shell 1", "alice@web", "bob@web"}},
    };
    for (const auto& c : cases) {
        std::vector<lorv_app::window::model::TabLabelView> views;
        std::vector<std::string> labels;
        for (const auto& t : c.tabs) {
            lorv_app::window::model::TabLabelView v;
            v.name = t.name;
            v.remote = t.remote;
            // The number of labels made so far is this tab's index, so the first tab gets 0 and
            // reads "Shell 1" when local. The label must be made before the view is moved from on
            // the next line.
            labels.push_back(label_of_with(v, labels.size(), std::nullopt, plain));
            views.push_back(std::move(v));
        }
        // Labels are changed in place, and labels[i] has to belong to views[i]. For alice@web and
        // bob@web the list goes in as "web", "web" and comes out as "alice@web", "bob@web".
        tell_remote_tabs_apart(labels, views);
        EXPECT_EQ(labels, c.expected) << c.what;
    }
}

// The strip's label differs from the sidebar's only where a fresh terminal
// would be called by the product name.
TEST(TabLabel, StripCallsAFreshTerminalByNumber) {
    // Index and fallback matter more here than in the first table: a number replaces the fallback
    // only if that is the product name once trimmed. "  lorv " at index 2 gives "Shell 3", while
    // "build" is kept.
    const LabelOptions plain{false, true, true};
    struct Case {
        const char* what;
        std::optional<std::string> title, cwd;
        std::size_t index;
        std::string fallback;
        std::string expected;
    };
    // A title equal to the product name counts as no title, so a known directory is used before
    // the number: "lorv" with /srv/www/site gives "site". A title of blanks is passed over in the
    // same way.
    const std::vector<Case> cases = {
        {"a fresh terminal tab", std::nullopt, std::nullopt, 0, "lorv", "Shell 1"},
        {"its fallback padded", std::nullopt, std::nullopt, 2, "  lorv ", "Shell 3"},
        {"the title a terminal starts with", "lorv", std::nullopt, 0, "lorv", "Shell 1"},
        {"that title with a directory known", "lorv", "/srv/www/site", 0, "lorv", "site"},
        {"a title that shortens to nothing", "  ", std::nullopt, 1, "lorv", "Shell 2"},
        {"a plain title", "vim notes.txt", std::nullopt, 0, "lorv", "vim notes.txt"},
        {"a directory", std::nullopt, "/srv/www/site", 0, "lorv", "site"},
        {"another fallback text stays", std::nullopt, std::nullopt, 0, "build", "build"},
    };
    for (const auto& c : cases) {
        lorv_app::window::model::TabLabelView v;
        v.title = c.title;
        v.cwd = c.cwd;
        v.fallback = c.fallback;
        EXPECT_EQ(tab_label(v, c.index, std::string_view("/home/u"), plain), c.expected) << c.what;
    }
}

// The input is trimmed first, then the home directory itself becomes "~" and other paths shrink to
// their last part. Both slash and backslash separate parts, whatever the platform. A text of
// separators only has no last part and comes back whole.
TEST(TabLabel, ShortTitleAndLastComponent) {
    EXPECT_EQ(short_title("  /home/u/src/lorv  ", std::string_view("/home/u")), "lorv");
    EXPECT_EQ(short_title("/home/u", std::string_view("/home/u")), "~");
    EXPECT_EQ(short_title("   ", std::nullopt), "");
    EXPECT_EQ(short_title("C:\\Users\\me\\proj\\", std::nullopt), "proj");
    // 41 wide clusters: cut after 40, never inside a cluster.
    std::string han;
    // Each of these characters takes three bytes in UTF-8, so a limit counted in bytes would cut
    // far earlier than one counted in clusters.
    for (int i = 0; i < 41; ++i) han += "\u6f22";
    // The count is still 41 because the ellipsis comes on top of the 40 clusters kept.
    EXPECT_EQ(clusters(short_title(han, std::nullopt)).size(), 41u);
    EXPECT_TRUE(short_title(han, std::nullopt).ends_with("\u2026"));
    EXPECT_EQ(last_path_component("/a/b/c//"), "c");
    EXPECT_EQ(last_path_component("C:\\x\\y"), "y");
    EXPECT_EQ(last_path_component("//"), "//");
}

struct ElideCase {
    const char* what;
    std::string text;
    float width;
    std::string expected;
};

// The elision functions share one signature, so a plain function pointer selects the one under
// test.
void check(const std::vector<ElideCase>& cases, std::string (*f)(std::string_view, float, const MeasureFn&)) {
    for (const auto& c : cases) {
        const std::string got = f(c.text, c.width, cluster_width);
        EXPECT_EQ(got, c.expected) << c.what;
        // The width bound is skipped for an empty result and for the lone ellipsis. The ellipsis
        // is the least that can be shown and may be too wide itself: 10 px in a width of 5.
        if (!got.empty() && got != kEllipsis) {
            EXPECT_LE(cluster_width(got), c.width) << c.what;
        }
    }
}

// The ellipsis is paid for first, then the head, and the tail gets what is left. At 150 px,
// "feature-" takes 80 and the ellipsis 10, which leaves 60 for the six clusters of "g-name".
TEST(Elision, MiddleKeepsBothEnds) {
    check({
              {"fits", "  short  ", 100, "short"},
              {"head ends at the separator", "feature-branch-with-a-long-name", 150, "feature-\u2026g-name"},
              {"no separator early: six clusters", "abcdefghijklmnopqrstuvwxyz", 120, "abcdef\u2026vwxyz"},
              {"CJK: short tail from head 3", "\u6f22\u5b57\u6f22\u5b57\u6f22\u5b57\u6f22\u5b57\u6f22\u5b57", 100,
               "\u6f22\u5b57\u6f22\u2026\u5b57"},
              {"narrower than the ellipsis", "abcdefgh", 5, "\u2026"},
              {"blank", "   ", 50, ""},
          },
          elide_keep_edges);
}

// A family measures 20 px however many code points it joins. In 35 px the ellipsis and one family
// take 30, and a second would need 50. Cutting by code point would leave half a family or a bare
// skin tone.
TEST(Elision, TailKeepsWholeEmojiClusters) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const std::string thumbs = "\U0001F44D\U0001F3FD";
    check({
              {"a ZWJ family is one cluster", "ab" + family + family, 35, "\u2026" + family},
              {"skin tone stays with its emoji", "x" + thumbs + thumbs + thumbs, 50, "\u2026" + thumbs + thumbs},
              {"room for nothing", "abc", 10, "\u2026"},
          },
          elide_tail_clusters);
}

// The root, "~" or drive prefix is kept while leading parts are dropped one at a time until the
// rest fits. "/…/me/src/app" is 13 clusters, exactly 130 px. When even the last part is too wide
// with its prefix, as "/…/appliance" at 120 px is for 60, only its tail remains.
TEST(Elision, PathsDropLeadingComponents) {
    check({
              {"absolute, first step", "/Users/me/src/app", 130, "/\u2026/me/src/app"},
              {"absolute, down to the last", "/Users/me/src/app", 70, "/\u2026/app"},
              {"absolute, tail of the last", "/Users/me/src/appliance", 60, "\u2026iance"},
              {"relative", "a/b/c/d", 60, "\u2026/c/d"},
              {"home", "~/work/lorv/src", 120, "~/\u2026/lorv/src"},
              {"drive letters keep backslashes", "C:\\Users\\me\\proj", 130, "C:\\\u2026\\me\\proj"},
              {"drive, last only", "C:\\Users\\me\\proj", 110, "C:\\\u2026\\proj"},
              {"fits whole", "a/b", 100, "a/b"},
              {"not a path: middle elision", "plain-label-text-here", 120, "plain-\u2026-here"},
          },
          elide_label);
}

// The ellipsis is counted before the prefix. In 55 px two wide characters and the ellipsis take
// 50, and a third character would make 70.
TEST(Elision, EndKeepsThePrefix) {
    check({
              {"fits", "/srv/www", 100, "/srv/www"},
              {"prefix and ellipsis", "/srv/www/site", 60, "/srv/\u2026"},
              {"CJK prefix", "\u6f22\u5b57\u6f22\u5b57", 55, "\u6f22\u5b57\u2026"},
              {"only the ellipsis fits", "abc", 12, "\u2026"},
          },
          elide_end);
}

}  // namespace
}  // namespace lorv_app::tab_strip
