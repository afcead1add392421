/*
 * Checks the life of a pane's own shell history file: env_for names it for the shell, retire
 * merges what the pane added into the user's history, carry moves it to another pane id, and sweep
 * deletes those of panes no longer kept. Each test works in a temp directory that LORV_CONFIG_DIR
 * points to. The file pane-N has two companions, .seed with the length it started from and .origin
 * with the path to merge into, and the three are moved and removed together.
 */
#include "lorv_core/server/pane_history.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

using namespace lorv_core::server;
namespace fs = std::filesystem;

namespace {

void put(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    lorv_testing::write_file(p, text);
}

struct HistoryDir {
    lorv_testing::TempDir dir;
    // Declared after dir because its initialiser reads dir's path; members are destroyed in
    // reverse, so the variable goes before the directory does.
    lorv_testing::ScopedEnv env{"LORV_CONFIG_DIR", dir.path().c_str()};
    fs::path hist() const { return dir.path() / "history"; }
    // Rewrites the whole config file. A test may switch it midway, since env_for picks up the new
    // value on its next call.
    void per_pane(bool on) {
        put(dir.path() / "config.json",
            std::string("{\"per_pane_history\": ") + (on ? "true" : "false") + "}");
    }
};

}  // namespace

TEST(History, EnvForNamesThePaneFileOfZshAndBash) {
    HistoryDir h;
    h.per_pane(false);
    EXPECT_FALSE(history::env_for(1, "/bin/bash"));
    h.per_pane(true);
    struct Case {
        const char* shell;
        // The shell is judged by file name, ignoring case and an .exe ending: "/usr/local/bin/ZSH"
        // counts as zsh, while plain sh does not count as bash.
        bool yields;
    } cases[] = {{"/bin/bash", true}, {"/usr/local/bin/ZSH", true}, {"bash.exe", true}, {"fish", false}, {"/bin/sh", false}};
    for (const auto& c : cases) {
        auto pair = history::env_for(5, c.shell);
        EXPECT_EQ(pair.has_value(), c.yields) << c.shell;
        if (pair) {
            EXPECT_EQ(pair->first, "LORV_HISTFILE");
            EXPECT_EQ(pair->second, (h.hist() / "pane-5").string());
        }
    }
    // The history directory must be open to its owner alone (0700).
    EXPECT_EQ(fs::status(h.hist()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(History, RetireAppendsOnlyWhatThePaneAdded) {
    HistoryDir h;
    auto pane = h.hist() / "pane-3";
    fs::path origin = h.dir.path() / "home" / ".bash_history";
    put(origin, "old\n");
    std::string seeded(4000, 's');
    // 4000 seeded bytes plus 100 new ones: retire has to skip exactly the first 4000 and append
    // the rest.
    put(pane, seeded + std::string(100, 'n'));
    // The blanks and newlines around the number, and the newline after the origin path, must be
    // trimmed, or neither would be understood.
    put(history::with_suffix(pane, ".seed"), " 4000\n ");
    put(history::with_suffix(pane, ".origin"), origin.string() + "\n");
    history::retire(3);
    EXPECT_EQ(lorv_testing::read_file(origin), "old\n" + std::string(100, 'n'));
    // Once merged, the pane file and both companions are gone, so a later pane with this id starts
    // without them.
    for (const char* s : {"", ".seed", ".origin"}) EXPECT_FALSE(fs::exists(history::with_suffix(pane, s)));
}

TEST(History, RetireMergeRules) {
    struct Case {
        const char* name;
        std::string seed;
        std::string origin_rel;  // relative to the temp dir; "" = the text as is
        bool absolute;
        bool expect_appended;
        std::string expect;
    };
    // Origins: a file to create in an existing directory, a directory, a
    // relative path, an empty text; a seed with text counts as 0.
    HistoryDir h;
    auto pane = h.hist() / "pane-4";
    auto write_pane = [&](const std::string& seed, const std::string& origin) {
        put(pane, "abcdef");
        put(history::with_suffix(pane, ".seed"), seed);
        put(history::with_suffix(pane, ".origin"), origin);
    };
    fs::path fresh = h.dir.path() / "new_history";
    write_pane("junk", fresh.string());
    {
        // What the user typed is private, whatever the umask lets through.
        mode_t old_mask = ::umask(0);
        history::retire(4);
        ::umask(old_mask);
    }
    EXPECT_EQ(lorv_testing::read_file(fresh), "abcdef");
    // With the umask at 0 nothing is masked off, so the 0600 mode has to come from retire itself.
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    fs::create_directories(h.dir.path() / "adir");
    // None of these origins can be merged into, yet retire still removes the pane file and leaves
    // the directory itself in place.
    for (std::string origin : {(h.dir.path() / "adir").string(), std::string("relative/file"), std::string("")}) {
        write_pane("0", origin);
        history::retire(4);
        EXPECT_FALSE(fs::exists(pane)) << origin;
    }
    EXPECT_TRUE(fs::is_directory(h.dir.path() / "adir"));

    // Shorter than the seed: nothing appended.
    fs::path shorter = h.dir.path() / "shorter";
    put(shorter, "");
    // The seed claims 100 bytes but the pane file holds 6, as when a shell has trimmed its
    // history, so no part can be told to be new.
    write_pane("100", shorter.string());
    history::retire(4);
    EXPECT_EQ(lorv_testing::read_file(shorter), "");
}

TEST(History, CarryAndSweep) {
    HistoryDir h;
    auto p3 = h.hist() / "pane-3";
    for (const char* s : {"", ".seed", ".origin"}) put(history::with_suffix(p3, s), "x");
    // Afterwards all three files exist under 9 and none under 3: a move, not a copy.
    history::carry(3, 9);
    auto p9 = h.hist() / "pane-9";
    for (const char* s : {"", ".seed", ".origin"}) {
        EXPECT_TRUE(fs::exists(history::with_suffix(p9, s)));
        EXPECT_FALSE(fs::exists(history::with_suffix(p3, s)));
    }
    for (const char* name : {"pane-1", "pane-1.seed", "pane-1.origin", "pane-x", "notes", "pane-"})
        put(h.hist() / name, "x");
    // Pane 9 is in the keep set and stays. Pane 1 goes with its companions, while names without a
    // number after "pane-" are left alone.
    history::sweep({9});
    EXPECT_FALSE(fs::exists(h.hist() / "pane-1"));
    EXPECT_FALSE(fs::exists(h.hist() / "pane-1.seed"));
    EXPECT_FALSE(fs::exists(h.hist() / "pane-1.origin"));
    EXPECT_TRUE(fs::exists(h.hist() / "pane-9"));
    EXPECT_TRUE(fs::exists(h.hist() / "pane-x"));
    EXPECT_TRUE(fs::exists(h.hist() / "notes"));
    EXPECT_TRUE(fs::exists(h.hist() / "pane-"));
}
