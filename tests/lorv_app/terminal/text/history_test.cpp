// Shell history: the zsh, bash and fish formats, store lines, store files,
// loading with normalisation, and frecency ranking.

#include "lorv_app/terminal/text/history.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <cmath>
#include <filesystem>

#include "lorv_app/terminal/text/frecency.hpp"
#include "lorv_core/base/hash.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

using namespace lorv_app::terminal::text;
using lorv_testing::ScopedEnv;
using lorv_testing::TempDir;
namespace fs = std::filesystem;

// Takes command history from raw text to a ranked list. parse_history_file chooses a format by
// file name and appends RawEntry values, parse_store_line reads the program's own tab-separated
// lines, normalize merges repeated commands into a History, and the frecency functions score its
// entries by index. Entries run from oldest to newest, and counts, directories and latest use are
// kept in maps keyed by command text. load_with_shell_files joins these steps, with environment
// variables deciding which files it reads.
std::vector<RawEntry> parse(std::string_view name, std::string_view text) {
    std::vector<RawEntry> out;
    parse_history_file(name, text, out);
    return out;
}

// Builds an entry with neither directory nor exit status, which is what the shell formats below
// yield.
RawEntry cmd(std::string c, std::optional<std::uint64_t> t = std::nullopt) { return RawEntry{t, std::move(c), {}, {}}; }

struct ParseCase {
    const char* name;
    std::string file;
    std::string text;
    std::vector<RawEntry> expected;
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, Entries) { EXPECT_EQ(parse(GetParam().file, GetParam().text), GetParam().expected); }

// A zsh header counts only if its time is plain digits; otherwise the line is itself the command.
// Digits too large for 64 bits still count as a header, so it is removed and the time is lost. In
// bash files "#100" dates the next line alone. A fish command with an escaped line break is
// dropped, and a line that is not part of an entry closes it, so the "when: 5" after "x" dates
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTable,
    ::testing::Values(
        ParseCase{"zsh_extended", ".zsh_history", ": 100:0;git status\n", {cmd("git status", 100)}},
        ParseCase{"zsh_header_with_sign", ".zsh_history", ": +7:0;ls\r\n", {cmd(": +7:0;ls")}},
        ParseCase{"zsh_header_not_digits", ".zsh_history", ": x:0;ls\n", {cmd(": x:0;ls")}},
        ParseCase{"zsh_overflowing_time", ".zsh_history", ": 99999999999999999999:0;ls\n", {cmd("ls")}},
        ParseCase{"bash_time_dates_next_line_only", ".bash_history", "#100\nmake\nmake test\n", {cmd("make", 100), cmd("make test")}},
        ParseCase{"bash_comment_is_a_command", ".bash_history", "#!x\n", {cmd("#!x")}},
        ParseCase{"blank_lines_give_nothing", ".bash_history", "\n   \nls  \n", {cmd("ls")}},
        ParseCase{"fish_entries", "fish_history", "- cmd: ls -la\n  when: 1700\n  paths:\n    - /x\n- cmd: pwd\n", {cmd("ls -la", 1700), cmd("pwd")}},
        ParseCase{"fish_quoted_time", "fish_history", "- cmd: ls\n  when: '+42'\n", {cmd("ls", 42)}},
        ParseCase{"fish_bad_time_ignored", "fish_history", "- cmd: ls\n  when: soon\n", {cmd("ls")}},
        ParseCase{"fish_escaped_line_break_dropped", "fish_history", "- cmd: echo a\\nb\n- cmd: ok\n", {cmd("ok")}},
        ParseCase{"fish_escapes", "fish_history", "- cmd: printf a\\\\b\\tc\n", {cmd("printf a\\b\\tc")}},
        ParseCase{"fish_other_line_ends_entry", "fish_history", "- cmd: a\nx\n  when: 5\n", {cmd("a")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreLines, Read) {
    // The fields are time, exit status, directory and command. The command is whatever follows the
    // third TAB, so it may contain TABs itself.
    EXPECT_EQ(parse_store_line("100\t0\t/w\tgit\tstatus"), (RawEntry{100, "git\tstatus", "/w", 0}));
    EXPECT_EQ(parse_store_line("100\t-2\t\tls"), (RawEntry{100, "ls", std::nullopt, -2}));
    // A bad exit status loses just that field; the time, directory and command are kept.
    EXPECT_EQ(parse_store_line("100\tx\t/w\tls"), (RawEntry{100, "ls", "/w", std::nullopt}));
    EXPECT_EQ(parse_store_line("100\t0\tC:\\w\tdir"), (RawEntry{100, "dir", "C:\\w", 0}));
    // A relative third field: split at the first TAB only after an absolute path.
    EXPECT_EQ(parse_store_line("100\t0\trel\tls"), (RawEntry{std::nullopt, "100\t0\trel\tls", std::nullopt, std::nullopt}));
    // A line with two fields is a directory and a command, provided the directory is absolute.
    EXPECT_EQ(parse_store_line("/w\tmake"), (RawEntry{std::nullopt, "make", "/w", std::nullopt}));
    EXPECT_EQ(parse_store_line("99999999999999999999\t\t\tls"), (RawEntry{std::nullopt, "ls", std::nullopt, std::nullopt}));
    EXPECT_EQ(parse_store_line("plain"), cmd("plain"));
}

TEST(StoreLines, Written) {
    EXPECT_EQ(format_store_line(5, -1, "/w", "a\tb"), "5\t-1\t/w\ta\tb\n");
    // A relative directory is left out, because the reader accepts absolute ones: written as it
    // is, the line would come back as one long command.
    EXPECT_EQ(format_store_line(5, std::nullopt, "rel", "ls"), "5\t\t\tls\n");
    // A TAB in the directory would move the rest of its name into the command when the line is
    // read.
    EXPECT_EQ(format_store_line(5, std::nullopt, "/w\tx", "ls"), "5\t\t\tls\n");
    // One line is one record, so a command with a line break cannot be stored.
    EXPECT_EQ(format_store_line(5, std::nullopt, std::nullopt, "a\nb"), std::nullopt);
}

TEST(StoreFiles, Names) {
    const std::string scope = "dev box/2";
    // Replacing characters can make scopes collide: "dev box/2" and "dev_box_2" both become
    // "dev_box_2". The hash of the unchanged scope keeps their files apart.
    EXPECT_EQ(store_file_name(scope), fmt::format("dev_box_2-{:x}", lorv_core::base::fnv1a64(scope)));
    const std::string long_scope(60, 'a');
    // The readable part stops at 48 characters, while the hash covers all 60.
    EXPECT_EQ(store_file_name(long_scope), std::string(48, 'a') + fmt::format("-{:x}", lorv_core::base::fnv1a64(long_scope)));
    EXPECT_EQ(store_file_name("\xc3\xa9t\xc3\xa9").substr(0, 4), "_t_-");  // one "_" per character
    TempDir dir;
    ScopedEnv config("LORV_CONFIG_DIR", dir.path().c_str());
    EXPECT_EQ(store_file(Scope::global()), dir / "history.d/global");
    EXPECT_EQ(store_file(Scope::named(scope)), dir.path() / "history.d" / store_file_name(scope));
}

TEST(StoreFiles, PrivateModes) {
    TempDir dir;
    const fs::path file = dir / "history.d/global";
    ASSERT_TRUE(append_store_line(file, "1\t\t\tls\n"));
    // The first call had to create the folder and the file; this one has to add to the file
    // without replacing it.
    ASSERT_TRUE(append_store_line(file, "2\t\t\tpwd\n"));
    EXPECT_EQ(lorv_testing::read_file(file), "1\t\t\tls\n2\t\t\tpwd\n");
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: owner only for the file, and
    // below for its folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Normalize, CountsDirectoriesAndLatestUse) {
    // "make\r" is trimmed and counts as a second "make", and the empty command vanishes. The
    // latest use goes by time, not by position: "make" keeps time 30 and status 2 although the
    // entry with time 20 comes after it. The undated "ls" adds to the count and the directories,
    // and the dated one supplies the time.
    std::vector<RawEntry> raw{
        {std::nullopt, "ls", "/a", std::nullopt},
        {30, "make", "/b", 2},
        {10, "ls", "/c", 0},
        {20, "make\r", std::nullopt, std::nullopt},
        {5, "", std::nullopt, std::nullopt},
    };
    History h = normalize(raw);
    EXPECT_EQ(h.entries, (std::vector<std::string>{"ls", "make"}));
    EXPECT_EQ(h.counts["ls"], 2u);
    EXPECT_EQ(h.counts["make"], 2u);
    EXPECT_EQ(h.dirs["ls"], (std::set<std::string>{"/a", "/c"}));
    EXPECT_EQ(h.meta["make"], (EntryMeta{30, 2}));
    EXPECT_EQ(h.meta["ls"], (EntryMeta{10, 0}));
}

TEST(Normalize, KeepsTheNewestFiveThousand) {
    std::vector<RawEntry> raw;
    // 5003 distinct commands exceed the limit by three, so c0, c1 and c2 go.
    for (int i = 0; i < 5003; ++i) raw.push_back({std::uint64_t(i), "c" + std::to_string(i), "/d", std::nullopt});
    History h = normalize(raw);
    ASSERT_EQ(h.entries.size(), kMaxHistoryEntries);
    EXPECT_EQ(h.entries.front(), "c3");
    EXPECT_EQ(h.entries.back(), "c5002");
    // A dropped command has to leave the three maps as well, or they would hold data for commands
    // no longer listed.
    EXPECT_FALSE(h.counts.contains("c2"));
    EXPECT_FALSE(h.dirs.contains("c2"));
    EXPECT_FALSE(h.meta.contains("c2"));
}

TEST(Frecency, Scores) {
    History one = normalize({{1, "ls", "/w", std::nullopt}});
    // One use scores 1.0 plus 0.6 times ln 2, about 1.416. Asking from a directory where the
    // command was used adds 1.2, giving about 2.616; any other directory adds nothing.
    EXPECT_NEAR(frecency_scores(one, std::nullopt)[0], 1.0 + 0.6 * std::log(2.0), 1e-12);
    EXPECT_NEAR(frecency_scores(one, "/w")[0], 2.2 + 0.6 * std::log(2.0), 1e-12);
    EXPECT_NEAR(frecency_scores(one, "/x")[0], 1.0 + 0.6 * std::log(2.0), 1e-12);
}

TEST(Frecency, RanksUseRecencyAndDirectory) {
    History h = normalize({{1, "old", "/w", std::nullopt},
                           {2, "often", std::nullopt, std::nullopt},
                           {3, "often", std::nullopt, std::nullopt},
                           {4, "often", std::nullopt, std::nullopt},
                           {5, "often", std::nullopt, std::nullopt},
                           {6, "new", std::nullopt, std::nullopt}});
    ASSERT_EQ(h.entries, (std::vector<std::string>{"old", "often", "new"}));
    // Four uses of "often" outweigh the later single use of "new". Asked from "/w", the directory
    // bonus lifts "old" from last place to first.
    EXPECT_EQ(rank_by_frecency(h, std::nullopt), (std::vector<std::size_t>{1, 2, 0}));
    EXPECT_EQ(rank_by_frecency(h, "/w"), (std::vector<std::size_t>{0, 1, 2}));
    // Equal scores: the more recent first.
    EXPECT_EQ(rank_scores({1.0, 1.0}), (std::vector<std::size_t>{1, 0}));
}

TEST(LoadHistory, GlobalReadsTheShellFilesAndTheStore) {
    TempDir home, config;
    ScopedEnv h("HOME", home.path().c_str());
    ScopedEnv c("LORV_CONFIG_DIR", config.path().c_str());
    ScopedEnv x("XDG_DATA_HOME", (home / "data").c_str());
    // HISTFILE names the file that is also found under HOME. Reading it twice would give "zsh-cmd"
    // a count of 2.
    ScopedEnv hf("HISTFILE", (home / ".zsh_history").c_str());  // the same file once
    lorv_testing::write_file(home / ".zsh_history", ": 50:0;zsh-cmd\nundated-zsh\n");
    lorv_testing::write_file(home / ".bash_history", "bash-cmd\n");
    fs::create_directories(home / "data/fish");
    lorv_testing::write_file(home / "data/fish/fish_history", "- cmd: fish-cmd\n  when: 60\n");
    fs::create_directories(config / "history.d");
    lorv_testing::write_file(config / "history.d/global", "70\t0\t/w\tstored\n/w\tundated-store\n");
    // The bash file is the newest: its undated command counts as most recent.
    const auto now = fs::file_time_type::clock::now();
    // Undated commands take their place from the modification time of their file, so the times are
    // set explicitly instead of depending on the order of the writes above.
    fs::last_write_time(home / ".zsh_history", now - std::chrono::hours(2));
    fs::last_write_time(home / ".bash_history", now);
    History hist = load_with_shell_files(Scope::global(), {});
    // Two commands from zsh, one from bash, one from fish and two from the store.
    EXPECT_EQ(hist.entries.size(), 6u);
    EXPECT_EQ(hist.counts.at("zsh-cmd"), 1u);
    // Time 50 is the smallest in any of the files, and the undated commands sort after it.
    EXPECT_EQ(hist.entries.front(), "zsh-cmd");
    EXPECT_EQ(hist.dirs.at("stored"), (std::set<std::string>{"/w"}));
    EXPECT_TRUE(hist.meta.at("bash-cmd").time > std::uint64_t(70));
}

TEST(LoadHistory, NamedScopeReadsTheGivenFilesOnly) {
    TempDir home, config;
    ScopedEnv h("HOME", home.path().c_str());
    ScopedEnv c("LORV_CONFIG_DIR", config.path().c_str());
    // This local file must not show up in the result: a named scope uses the texts passed in, each
    // parsed by the name that comes with it.
    lorv_testing::write_file(home / ".bash_history", "local-only\n");
    History hist = load_with_shell_files(Scope::named("me@box"), {{".bash_history", "remote\n"}, {"fish_history", "- cmd: f\n"}});
    EXPECT_EQ(hist.entries, (std::vector<std::string>{"remote", "f"}));
}

TEST(LoadHistory, UnreadableFilesContributeNothing) {
    TempDir home;
    ScopedEnv h("HOME", home.path().c_str());
    ScopedEnv c("LORV_CONFIG_DIR", nullptr);
    ScopedEnv hf("HISTFILE", (home / "missing").c_str());
    // A folder under the expected name exists but cannot be read as text, unlike the HISTFILE
    // path, where there is nothing. Both have to end in an empty history rather than an error.
    fs::create_directories(home / ".bash_history");  // a directory, not a file
    EXPECT_TRUE(load_with_shell_files(Scope::global(), {}).entries.empty());
}

}  // namespace
