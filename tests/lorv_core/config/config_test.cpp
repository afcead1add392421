/*
 * Checks how the configuration is located, read, repaired, written and set aside when it cannot be
 * parsed. Many cases point LORV_CONFIG_DIR at a temporary directory, put text in config.json, load
 * it, and compare the value, the outcome and the captured log lines. Cases about the record alone
 * parse text directly, so the range repair and shell checks of a load do not touch them. The
 * environment, the umask and the directory override belong to the whole process, so the tests
 * scope them, put them back or use a child process.
 */
#include "lorv_core/config/config.hpp"
#include "lorv_core/config/config_settle.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "lorv_core/base/json.hpp"
#include "lorv_core/base/log_capture.hpp"
#include "lorv_core/platform/fd.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace config = lorv_core::config;
namespace json = lorv_core::base::json;
namespace fs = std::filesystem;
using config::Config;
using config::LoadOutcome;
using lorv_core::base::ErrorKind;
using lorv_testing::LogCapture;
using lorv_testing::read_file;
using lorv_testing::ScopedEnv;
using lorv_testing::TempDir;
using lorv_testing::write_file;

namespace {

// Counts lines, not occurrences: a line that holds the text twice adds one.
std::size_t count_containing(const std::vector<std::string>& lines, std::string_view needle) {
    std::size_t n = 0;
    for (const auto& l : lines)
        if (l.find(needle) != std::string::npos) ++n;
    return n;
}

// The umask can be read only by setting it, so it is zero for a moment before the old value goes
// back. It belongs to the whole process, so a file made by another thread in that moment would
// have no bits masked.
mode_t current_umask() {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

// The struct starts zeroed, so a path that cannot be examined gives 0, which equals none of the
// modes expected here. The mask drops the file type and keeps the permission bits.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// Directory iteration has no fixed order, so the names are sorted before they are compared. Hidden
// names are included, which is how a leftover temporary file would show up.
std::vector<std::string> dir_entries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// A configuration directory of its own for one test.
struct ConfigDirFixture : ::testing::Test {
    // Members are built in this order and destroyed in reverse. The directory path needs tmp, and
    // env and file need the path, so moving one of them up would read a member not yet built.
    TempDir tmp;
    fs::path dir = tmp.path() / "cfg";
    ScopedEnv env{"LORV_CONFIG_DIR", dir.c_str()};
    fs::path file = dir / "config.json";

    // Only the directory is made. Until a test calls put or saves, config.json does not exist.
    void SetUp() override { fs::create_directories(dir); }
    void put(const std::string& text) { write_file(file, text); }
};

namespace {

// Parses without the steps of a load: no range repair, no shell check and no copy set aside. On an
// error it records a failure and returns defaults, so the calling test goes on instead of reading
// a value that is not there.
Config read_ok(const std::string& text) {
    auto r = json::from_str<Config>(text);
    EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().to_string());
    return r ? *r : Config{};
}

}  // namespace

// --- directory ---------------------------------------------------------------

TEST(ConfigDir, ResolvesFromEnvironment) {
    // A null pointer means the variable is unset and "" means set but empty; both fall back in the
    // same way.
    struct Case {
        const char* lorv_dir;
        const char* home;
        std::optional<fs::path> want;
    };
    // LORV_CONFIG_DIR comes first and is used as given, even when relative. Next comes
    // .config/lorv under HOME, and with neither there is no directory.
    const Case cases[] = {
        {"/x/cfg", "/home/u", fs::path("/x/cfg")},
        {"rel/cfg", "/home/u", fs::path("rel/cfg")},
        {"", "/home/u", fs::path("/home/u/.config/lorv")},
        {nullptr, "/home/u", fs::path("/home/u/.config/lorv")},
        {nullptr, "", std::nullopt},
        {nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        ScopedEnv a("LORV_CONFIG_DIR", c.lorv_dir);
        ScopedEnv b("HOME", c.home);
        EXPECT_EQ(config::config_dir(), c.want) << (c.lorv_dir ? c.lorv_dir : "(unset)");
        auto file = config::config_path("views.json");
        // The file path follows the directory: the name is appended when there is one, and there
        // is no path when there is not.
        EXPECT_EQ(file, c.want ? std::optional(*c.want / "views.json") : std::nullopt);
    }
}

TEST(ConfigDir, OverrideFromCommandLine) {
    struct Case {
        std::vector<const char*> args;
        std::optional<fs::path> want;
    };
    // The first occurrence wins, so /b is taken and /c ignored. "--config-dir=" gives an empty
    // path, which differs from no value; a final "--config-dir" with nothing after it gives none.
    // A longer option with the same beginning does not match.
    const Case cases[] = {
        {{"lorv-app", "--config-dir=/a"}, fs::path("/a")},
        {{"lorv-app", "--config-dir", "/b", "--config-dir=/c"}, fs::path("/b")},
        {{"lorv-app", "--config-dir="}, fs::path("")},
        {{"lorv-app", "--config-dir"}, std::nullopt},
        {{"lorv-app", "--config-directory=/d"}, std::nullopt},
        {{"lorv-app"}, std::nullopt},
    };
    // The vector has no null pointer at its end as the argv of main has, so the function must stop
    // at the count it is given.
    for (const auto& c : cases)
        EXPECT_EQ(config::config_dir_from_args(static_cast<int>(c.args.size()), c.args.data()), c.want);
}

TEST(ConfigDir, OverrideIsSetOnceAndWins) {
    // The override is process-wide and permanent, so it is set in a child.
    auto child = [] {
        ScopedEnv env("LORV_CONFIG_DIR", "/from/env");
        config::set_config_dir_override("/from/args");
        // The second call has no effect; the first value stays.
        config::set_config_dir_override("/second/attempt");
        // The override wins over the environment variable, while default_config_dir does not
        // report it.
        bool ok = config::config_dir() == fs::path("/from/args") &&
                  config::default_config_dir() != std::optional(fs::path("/from/args"));
        // Leaves at once with the verdict as exit status, running no destructors and no exit
        // handlers that the child inherited from the test program.
        std::_Exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// --- atomic writes -------------------------------------------------------------

TEST(WriteAtomic, ReplacesTheFileWithModeAndLeavesNoTemporary) {
    TempDir tmp;
    // Fixed so that the expected modes do not depend on who runs the test: 0666 without 022 is
    // 0644, and 0600 is not affected.
    mode_t old = ::umask(022);
    for (bool private_file : {false, true}) {
        fs::path target = tmp / (private_file ? "machine.json" : "views.json");
        // The old text has 28 characters and the new one 7, so writing over the old bytes without
        // replacing the file would leave a tail.
        write_file(target, "old contents that are longer");
        ASSERT_TRUE(config::write_atomic_mode(target, "{\"a\":1}", private_file));
        EXPECT_EQ(read_file(target), "{\"a\":1}");
        // With the target gone, the mode checked below is that of a newly made file and cannot
        // come from the one it replaces.
        fs::remove(target);
        ASSERT_TRUE(config::write_atomic_mode(target, "new", private_file));
        EXPECT_EQ(mode_of(target), private_file ? 0600u : 0644u);
    }
    ::umask(old);
    EXPECT_EQ(dir_entries(tmp.path()), (std::vector<std::string>{"machine.json", "views.json"}));
}

TEST(WriteAtomic, TemporaryNameUsesTargetNameOrOut) {
    // A directory squatting on the expected temporary name makes the write
    // fail, which shows which name the writer uses.
    TempDir tmp;
    const std::string pid = std::to_string(::getpid());
    struct Case {
        std::string target;
        std::string temporary;
    };
    // The byte 0xff cannot occur in UTF-8, so that target name is not used in the temporary name
    // and "out" takes its place.
    const Case cases[] = {
        {"config.json", ".config.json.tmp." + pid},
        {"bad\xff.json", ".out.tmp." + pid},
    };
    for (const auto& c : cases) {
        fs::create_directory(tmp / c.temporary);
        auto r = config::write_atomic_mode(tmp / c.target, "x", false);
        ASSERT_FALSE(r) << c.target;
        EXPECT_EQ(r.error().kind(), ErrorKind::IsADirectory);
        EXPECT_FALSE(fs::exists(tmp / c.target));
        fs::remove(tmp / c.temporary);
        // The same write succeeds once the directory is gone, which ties the failure to that one
        // name.
        EXPECT_TRUE(config::write_atomic_mode(tmp / c.target, "x", false));
    }
}

TEST(WriteAtomic, FailedRenameRemovesTemporaryAndKeepsTarget) {
    TempDir tmp;
    fs::path target = tmp / "config.json";
    // A file cannot be renamed over a directory, so the write gets as far as its last step, with
    // the temporary file already on disk.
    fs::create_directories(target / "inside");
    auto r = config::write_atomic_mode(target, "x", false);
    ASSERT_FALSE(r);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    // Only the target is left, so the temporary file was removed after the failure.
    EXPECT_EQ(dir_entries(tmp.path()), std::vector<std::string>{"config.json"});
}

TEST(WriteAtomic, RefusesWhatItCannotWrite) {
    TempDir tmp;
    // Parent directories are not created at this level; Config::save does that before it writes.
    auto missing_parent = config::write_atomic_mode(tmp / "no" / "such" / "config.json", "x", false);
    ASSERT_FALSE(missing_parent);
    EXPECT_EQ(missing_parent.error().kind(), ErrorKind::NotFound);
    EXPECT_FALSE(fs::exists(tmp / "no"));

    // The length is passed explicitly, since a plain literal would end at the zero byte. System
    // calls would also stop there and write a file named "a", so such a path is refused before
    // anything is created.
    auto nul = config::write_atomic_mode(tmp / std::string("a\0b", 3), "x", false);
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().kind(), ErrorKind::InvalidInput);
    EXPECT_TRUE(dir_entries(tmp.path()).empty());
}

TEST(WriteAtomic, ThreadsWritingOneFileTakeTurns) {
    // The temporary name is per process: without turns, one thread's rename
    // would carry off the other's half-written file.
    TempDir tmp;
    fs::path target = tmp / "config.json";
    // The lengths are far apart, 100000 and 7, so a mixed or cut-off result would equal neither
    // text.
    const std::string a(100000, 'a');
    const std::string b(7, 'b');
    // Both threads add to it, so it has to be atomic. Gtest checks are left until after the joins.
    std::atomic<int> failures{0};
    auto writer = [&](const std::string& payload) {
        for (int i = 0; i < 200; ++i)
            if (!config::write_atomic_mode(target, payload, true)) ++failures;
    };
    // A thread copies its arguments unless they are wrapped in a reference. The strings outlive
    // both threads because the joins come before the end of the scope.
    std::thread t1(writer, std::cref(a));
    std::thread t2(writer, std::cref(b));
    t1.join();
    t2.join();
    EXPECT_EQ(failures.load(), 0);
    std::string final = read_file(target);
    // Which thread writes last is not fixed, so either text is right as long as it is whole.
    EXPECT_TRUE(final == a || final == b);
    EXPECT_EQ(dir_entries(tmp.path()), std::vector<std::string>{"config.json"});
}

// --- setting a bad file aside -----------------------------------------------

TEST(Quarantine, AsideNames) {
    EXPECT_EQ(config::quarantine_path("/d/config.json"), fs::path("/d/config.json.corrupt"));
    // A name without the .json extension gets it before .corrupt is added.
    EXPECT_EQ(config::quarantine_path("/d/views"), fs::path("/d/views.json.corrupt"));
}

TEST(Quarantine, KeepsOneCopyPerContent) {
    TempDir tmp;
    fs::path file = tmp / "config.json";
    write_file(file, "first");
    // Captured from here on, so the single line expected below comes from the quarantine call.
    LogCapture log;
    config::quarantine(file);
    EXPECT_EQ(read_file(tmp / "config.json.corrupt"), "first");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "lorv_core::config | the previous contents were kept at " +
                                  (tmp / "config.json.corrupt").string());

    // The same bytes again: nothing copied, nothing logged.
    config::quarantine(file);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_FALSE(fs::exists(tmp / "config.json.corrupt.1"));

    write_file(file, "second");
    config::quarantine(file);
    // Different contents take the next free name, and the first copy is not overwritten.
    EXPECT_EQ(read_file(tmp / "config.json.corrupt.1"), "second");
    // The file is copied, not moved, so the original remains where it was.
    EXPECT_EQ(read_file(file), "second");
}

TEST(Quarantine, GivesUpTheOldestCopyWhenAllEightAreTaken) {
    TempDir tmp;
    fs::path file = tmp / "config.json";
    // Number 0 stands for the name without a number, so the eight names are the plain one and .1
    // to .7.
    auto aside = [&](int n) { return tmp / (n == 0 ? std::string("config.json.corrupt") : "config.json.corrupt." + std::to_string(n)); };
    // The base name is the newest copy; ".3" the oldest.
    auto now = fs::file_time_type::clock::now();
    // The ages are 0 hours for the plain name, 100 for .3 and 10 + n for the others, such as 11
    // for .1 and 17 for .7. Age does not follow the number, so picking the highest or lowest
    // number would replace the wrong copy.
    for (int n = 0; n < 8; ++n) {
        write_file(aside(n), "old" + std::to_string(n));
        fs::last_write_time(aside(n), now - std::chrono::hours(n == 0 ? 0 : n == 3 ? 100
                                                                                   : 10 + n));
    }
    write_file(file, "new");
    config::quarantine(file);
    EXPECT_EQ(read_file(aside(3)), "new");
    for (int n = 0; n < 8; ++n) {
        if (n != 3) {
            EXPECT_EQ(read_file(aside(n)), "old" + std::to_string(n)) << n;
        }
    }

    // Next the copy that is now the oldest goes, never the one just made.
    write_file(file, "newer");
    config::quarantine(file);
    // Now that .3 is fresh, .7 is the oldest at 17 hours.
    EXPECT_EQ(read_file(aside(7)), "newer");
    EXPECT_EQ(read_file(aside(3)), "new");

    // An identical copy under a numbered name also counts as kept.
    write_file(file, "old5");
    // The capture starts after the earlier copies were logged, so an empty log shows that this
    // call found "old5" and did nothing.
    LogCapture log;
    config::quarantine(file);
    EXPECT_TRUE(log.lines().empty());
}

// Read while being written, a file can be empty: such a read keeps nothing
// aside, so it cannot push a copy that holds something out.
TEST(Quarantine, AnEmptyFileIsNeverCopiedAside) {
    TempDir tmp;
    fs::path file = tmp / "config.json";
    // With the eight names taken, a copy could be made only by replacing one of these.
    for (int n = 0; n < 8; ++n)
        write_file(tmp / (n == 0 ? std::string("config.json.corrupt") : "config.json.corrupt." + std::to_string(n)),
                   "kept" + std::to_string(n));
    write_file(file, "");
    LogCapture log;
    // No value comes back because no copy holds the contents.
    EXPECT_EQ(config::quarantine(file), std::nullopt);
    EXPECT_EQ(read_file(tmp / "config.json.corrupt"), "kept0");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "lorv_core::config | " + file.string() + " is empty; there is nothing to keep aside");
}

TEST(Quarantine, ReportsACopyThatFails) {
    TempDir tmp;
    LogCapture log;
    config::quarantine(tmp / "config.json");  // nothing there to copy
    ASSERT_EQ(log.lines().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the line is the reason for the failure, which is not compared.
    EXPECT_EQ(log.lines()[0].rfind("lorv_core::config | could not keep a copy at " +
                                       (tmp / "config.json.corrupt").string() + ": ",
                                   0),
              0u)
        << log.lines()[0];
}

TEST(ConfigUtil, StripBomAndClock) {
    EXPECT_EQ(config::strip_bom("\xEF\xBB\xBF{"), "{");
    // Two of the three bytes are not a mark and stay; in the next case the mark is whole but not
    // at the start, so it stays as well.
    EXPECT_EQ(config::strip_bom("\xEF\xBB"), "\xEF\xBB");
    EXPECT_EQ(config::strip_bom("{\xEF\xBB\xBF"), "{\xEF\xBB\xBF");
    EXPECT_EQ(config::strip_bom(""), "");
    // The bound rules out a clock that is unset or counts from the start of the process.
    EXPECT_GT(config::unix_now(), 1'600'000'000u);
}

// --- the record ------------------------------------------------------------------

TEST(ConfigRecord, EmptyObjectIsTheDefaultsWithoutLinkMode) {
    // Parsing leaves an absent key visible as an empty value, although a default Config holds
    // System. A load needs the difference: with only link_file_command given it chooses Command,
    // and otherwise System.
    Config c = read_ok("{}");
    EXPECT_FALSE(c.link_file_open.has_value());
    c.link_file_open = config::LinkFileOpen::System;
    EXPECT_EQ(c, Config::defaults());

    Config d;
    EXPECT_EQ(d.word_separators, ",\u2502`|:\"' ()[]{}<>\t");
    // The size is in bytes: 17 characters, of which U+2502 takes three bytes in UTF-8.
    EXPECT_EQ(d.word_separators.size(), 19u);
#if defined(__APPLE__)
    EXPECT_EQ(d.font_fallbacks.size(), 5u);
#else
    EXPECT_TRUE(d.font_fallbacks.empty());  // fontconfig chooses among the installed families
#endif
    EXPECT_EQ(d.prefix, "ctrl-b");
    EXPECT_EQ(d.keybinding_preset, "default");
    EXPECT_EQ(d.gui_language, "en");
    EXPECT_EQ(config::display_name(config::UpdateChannel::Nightly), "Nightly");
}

TEST(ConfigRecord, DefaultsAreWrittenWholeInKeyOrder) {
    json::Value v = json::to_value(Config::defaults());
    // A new key changes this number, and also the one checked after saving a partial file.
    ASSERT_EQ(v.size(), 86u);
    std::vector<std::string> keys;
    // The keys are taken in the order they are written, so the positions checked below fix the
    // layout of the saved file.
    for (const auto& [k, _] : v.items()) keys.push_back(k);
    EXPECT_EQ(keys.front(), "font_family");
    EXPECT_EQ(keys[26], "link_file_open");
    EXPECT_EQ(keys[76], "working_directory");
    EXPECT_EQ(keys.back(), "per_pane_history");
    // The mark of a failed load lives in memory only. Written out, it would be read back as a
    // setting.
    EXPECT_FALSE(v.contains("load_failed"));
    // Unset values are written as null, so the file shows each key that can be set.
    EXPECT_TRUE(v["shell"].is_null());
    EXPECT_TRUE(v["window_opacity"].is_null());
    EXPECT_TRUE(v["font_features"].is_null());
    EXPECT_EQ(v["link_file_open"], "system");
    EXPECT_EQ(v["working_directory"].dump(), R"({"strategy":"inherit","path":""})");
    // Widened to a double first, 1.4f would print as 1.399999976158142.
    EXPECT_EQ(v["line_height"].dump(), "1.4");  // the float's own shortest text
}

TEST(ConfigRecord, RoundTripsEveryKindOfValue) {
    Config c;
    c.font_family_bold = "Iosevka Bold";
    c.font_features = config::FontFeatures({{"liga", 0}, {"ss01", 2}});
    c.font_size = 13.5f;
    // Unlike 13.5, 0.85 has no exact binary form, so the number must be written with enough digits
    // to give the same float again.
    c.window_opacity = 0.85f;
    c.window_blur = false;
    // A binding may be one chord or a list of them, and each form must come back as it was.
    c.keybindings["lorv::NewTab"] = {std::string("cmd-t")};
    c.keybindings["lorv::Quit"] = {std::vector<std::string>{"cmd-q", "ctrl-q"}};
    c.shell = config::ShellConfig{"/bin/zsh", {"-l"}};
    c.custom_shells = {{"Py", "python3", {"-q"}}};
    c.password_triggers = {{"sudo", "[Pp]assword:", true, "acct", false, true, 250}};
    c.link_file_open = config::LinkFileOpen::Command;
    c.link_file_command = "code -g {path}:{line}";
    c.right_panel_tab = config::RightPanelTab::Changes;
    c.bell = config::BellMode::Both;
    c.sidebar_collapsed_groups = {"repo:/x"};
    c.working_directory = {config::WdStrategy::Custom, "/work"};
    c.env = {{"EDITOR", "vi"}};
    lorv_core::config::ssh_profile::SshProfile p;
    p.name = "web";
    p.host = "example.net";
    c.ssh_profiles = {p};
    // The usage is keyed by the id of the profile that was copied into the list above.
    c.ssh_profile_frecency[p.id] = {3, 1700000000};
    c.command_frecency["new-tab"] = {1, 5};
    c.agent_commands = {{"cc", "claude"}};
    c.http_proxy = "http://proxy:3128";

    std::string text = json::to_string(c, true);
    EXPECT_NE(text.find("\"right_panel_tab\": \"changes\""), std::string::npos);
    EXPECT_NE(text.find("\"lorv::Quit\": [\n"), std::string::npos);
    // This goes through parsing alone, so the shells named here need not exist on the machine
    // running the test.
    EXPECT_EQ(read_ok(text), c);
}

TEST(ConfigRecord, ValuesThatSpoilTheWholeFile) {
    struct Case {
        const char* text;
        // Searched for within the error text. An empty string is found in any text, so those rows
        // check only that parsing fails.
        const char* message;
    };
    // One bad value under these keys makes the whole parse fail, as do a repeated key and a top
    // level that is not an object. In the second row the shell object is present but lacks its
    // program, which has no default.
    const Case cases[] = {
        {R"({"bell": "none", "bell": "both"})", "duplicate field `bell`"},
        {R"({"shell": {"args": ["-l"]}})", "missing field `program`"},
        {R"({"scrollback_limit": 5.5})", "expected u64"},
        {R"({"scrollback_limit": -1})", "expected u64"},
        {R"({"font_size": "big"})", "expected f32"},
        {R"({"draw_bold_font": 1})", "expected a boolean"},
        {R"({"ssh_profile_frecency": {"nope": {"count": 1}}})", ""},
        {R"({"keybindings": {"lorv::Quit": 5}})", "untagged enum KeybindingOverride"},
        {R"({"keybindings": {"lorv::Quit": ["a", 1]}})", "untagged enum KeybindingOverride"},
        {R"({"font_features": {"liga": "on"}})", "untagged enum FeatureValue"},
        {R"({"font_features": [1]})", "expected a map of font features"},
        {R"({"working_directory": {"path": 3}})", "expected a string"},
        {R"({"ssh_profiles": [{"port": "22"}]})", ""},
        {R"("config")", "expected struct Config"},
    };
    for (const auto& c : cases) {
        auto r = json::from_str<Config>(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_NE(r.error().message().find(c.message), std::string::npos) << r.error().message();
    }
}

TEST(ConfigRecord, TolerantKeysFallBackWithOneLine) {
    struct Case {
        const char* text;
        std::function<bool(const Config&)> check;
        const char* logged;  // the value as compact JSON, then the reason
    };
    // How much falls back depends on the key. One bad element empties the whole list of custom
    // shells, triggers or collapsed groups, while a bad strategy or auth is replaced alone and the
    // path "/p" or host "h" beside it is kept. A bad link_file_open becomes unset, not System.
    const Case cases[] = {
        {R"({"cursor_style": "blinky"})", [](const Config& c) { return c.cursor_style == config::CursorStyle::Block; },
         "\"blinky\": unknown variant `blinky`, expected one of `block`, `bar`, `underline`"},
        {R"({"bell": 3})", [](const Config& c) { return c.bell == config::BellMode::Visual; },
         "3: invalid type: integer `3`, expected enum BellMode"},
        {R"({"right_panel_tab": "Git"})", [](const Config& c) { return c.right_panel_tab == config::RightPanelTab::Info; },
         "expected one of `info`, `changes`, `git`, `scm`, `files`"},
        {R"({"custom_shells": [{"label": "a", "program": "sh"}, 5]})",
         [](const Config& c) { return c.custom_shells.empty(); }, "[{\"label\":\"a\",\"program\":\"sh\"},5]: "},
        {R"({"password_triggers": [{"pattern": "x"}, {"cooldown_ms": -1}]})",
         [](const Config& c) { return c.password_triggers.empty(); }, "expected u64"},
        {R"({"sidebar_collapsed_groups": ["a", 1]})", [](const Config& c) { return c.sidebar_collapsed_groups.empty(); },
         "expected a string"},
        {R"({"working_directory": {"strategy": "elsewhere", "path": "/p"}})",
         [](const Config& c) { return c.working_directory.strategy == config::WdStrategy::Inherit && c.working_directory.path == "/p"; },
         "unknown variant `elsewhere`"},
        {R"({"link_file_open": "browser"})", [](const Config& c) { return !c.link_file_open; }, "unknown variant `browser`"},
        {R"({"ssh_profiles": [{"host": "h", "auth": "magic"}]})",
         [](const Config& c) { return c.ssh_profiles.size() == 1 && c.ssh_profiles[0].host == "h"; }, "`magic`"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so the count of one line cannot include lines from the case
        // before.
        LogCapture log;
        Config got = read_ok(c.text);
        EXPECT_TRUE(c.check(got)) << c.text;
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_EQ(lines[0].rfind("lorv_core::config | ignoring invalid config value ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("; using default"), std::string::npos) << lines[0];
    }
}

TEST(ConfigRecord, ValidReadsOfTolerantAndNestedKeys) {
    // Both "git" and "scm" are read as Changes and written back as "changes", so a save replaces
    // the other spelling.
    EXPECT_EQ(read_ok(R"({"right_panel_tab": "git"})").right_panel_tab, config::RightPanelTab::Changes);
    EXPECT_EQ(read_ok(R"({"right_panel_tab": "scm"})").right_panel_tab, config::RightPanelTab::Changes);
    EXPECT_EQ(json::to_value(read_ok(R"({"right_panel_tab": "scm"})"))["right_panel_tab"], "changes");
    // A JSON integer is accepted where a float is expected.
    EXPECT_EQ(read_ok(R"({"font_size": 13})").font_size, 13.0f);
    // An explicit null reads the same as a missing key.
    EXPECT_FALSE(read_ok(R"({"shell": null})").shell);
    EXPECT_FALSE(read_ok(R"({"window_opacity": null, "window_blur": null})").window_opacity);

    auto triggers = read_ok(R"({"password_triggers": [{"pattern": "Password:"}]})").password_triggers;
    ASSERT_EQ(triggers.size(), 1u);
    // Only the pattern was given, so the other fields are the defaults for a trigger, among them
    // the cooldown of 1500.
    EXPECT_EQ(triggers[0], (config::PasswordTrigger{"", "Password:", false, "", true, true, 1500}));

    auto binds = read_ok(R"({"keybindings": {"a": "cmd-a", "b": ["x", "y"]}})").keybindings;
    EXPECT_EQ(binds["a"].chords, (std::variant<std::string, std::vector<std::string>>("cmd-a")));
    EXPECT_EQ(json::to_value(binds["b"]).dump(), R"(["x","y"])");
}

TEST(ConfigRecord, FontFeatures) {
    struct Case {
        const char* features;
        config::FontFeatures::List want;
        const char* logged;  // at error level; "" for none
    };
    // A tag must have four letters or digits, so "ligatur" fails on length and "li-a" on its
    // hyphen. Such entries are dropped with a log line, while a null value is dropped silently.
    // Large integers keep their low 32 bits: 4294967301 is 4294967296 + 5 and becomes 5.
    const Case cases[] = {
        {R"({"liga": false, "calt": true, "ss01": 2})", {{"liga", 0}, {"calt", 1}, {"ss01", 2}}, ""},
        {R"({"ligatur": 1})", {}, "Incorrect font feature tag: ligatur"},
        {R"({"li-a": 1})", {}, "Incorrect font feature tag: li-a"},
        {R"({"liga": 1.5})", {}, "Incorrect font feature value 1.5 for feature tag liga"},
        {R"({"liga": -1})", {}, "Incorrect font feature value -1 for feature tag liga"},
        {R"({"liga": null, "kern": 4294967301})", {{"kern", 5}}, ""},
        {R"({})", {}, ""},
    };
    for (const auto& c : cases) {
        LogCapture log;
        Config got = read_ok(std::string(R"({"font_features": )") + c.features + "}");
        // The feature map is present even when each entry in it was dropped; only a null for the
        // whole key leaves it unset, as checked after the loop.
        ASSERT_TRUE(got.font_features) << c.features;
        EXPECT_EQ(got.font_features->list(), c.want) << c.features;
        if (*c.logged) {
            ASSERT_EQ(log.lines().size(), 1u) << c.features;
            EXPECT_EQ(log.lines()[0], std::string("lorv_core::config | ") + c.logged);
        } else {
            EXPECT_TRUE(log.lines().empty()) << c.features;
        }
    }
    EXPECT_FALSE(read_ok(R"({"font_features": null})").font_features);

    // Written back as numbers; a tag held twice is written once, so the file
    // stays readable.
    Config read = read_ok(R"({"font_features": {"liga": true, "calt": false}})");
    EXPECT_EQ(json::to_value(*read.font_features).dump(), R"({"liga":1,"calt":0})");
    // The list may hold a tag twice, but reading refuses repeated keys in other places. The later
    // value wins, so liga is written as 0.
    config::FontFeatures dup({{"liga", 1}, {"liga", 0}});
    EXPECT_EQ(json::to_value(dup).dump(), R"({"liga":0})");
}

TEST(ConfigRecord, ProfileUsageCountsAndSaturates) {
    config::ProfileUsage u;
    u.record_use();
    EXPECT_EQ(u.count, 1u);
    EXPECT_GT(u.last_used, 0u);
    // This is the largest 32-bit unsigned value; one more use must leave it there instead of
    // wrapping to 0.
    u.count = 4294967295u;
    u.record_use();
    EXPECT_EQ(u.count, 4294967295u);
}

// --- loading -------------------------------------------------------------------

using ConfigLoad = ConfigDirFixture;

TEST_F(ConfigLoad, MissingFileGivesDefaultsAndASaveCreatesIt) {
    LogCapture log;
    auto [c, outcome] = Config::load_with_outcome();
    EXPECT_EQ(outcome, LoadOutcome::Missing);
    EXPECT_EQ(c, Config::defaults());
    // A missing file is an ordinary first start, so nothing is logged and the save that follows is
    // allowed.
    EXPECT_TRUE(log.lines().empty());
    c.save();
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(Config::load_with_outcome().second, LoadOutcome::Loaded);
}

TEST_F(ConfigLoad, AFifoOrADeviceInItsPlaceIsSkippedWithoutBlocking) {
    // Opened as a plain file, a FIFO with no writer blocks its reader for
    // good; it is looked at before anything is read and skipped.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    LogCapture log;
    auto [c, outcome] = Config::load_with_outcome();
    EXPECT_EQ(outcome, LoadOutcome::ReadFailed);
    EXPECT_TRUE(c.load_failed);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines().front().find("not a regular file"), std::string::npos) << log.lines().front();
    fs::remove(file);
    // Reading /dev/zero would never come to an end. The check has to look at what the link leads
    // to, since the link itself sits where the file should be.
    fs::create_symlink("/dev/zero", file);
    EXPECT_EQ(Config::load_with_outcome().second, LoadOutcome::ReadFailed);
}

TEST(StateFile, OnlyRegularFilesOfASaneSizeAreRead) {
    lorv_testing::TempDir dir;
    lorv_testing::write_file(dir / "a.json", "{}");
    EXPECT_EQ(lorv_core::platform::read_regular_file((dir / "a.json").c_str()).value(), "{}");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A directory is refused with the same error as the FIFO and the device.
    for (const auto& p : {(dir / "fifo").string(), std::string("/dev/zero"), dir.path().string()}) {
        auto r = lorv_core::platform::read_regular_file(p.c_str());
        ASSERT_FALSE(r) << p;
        EXPECT_EQ(r.error().kind(), lorv_core::base::ErrorKind::InvalidInput) << p;
        EXPECT_EQ(r.error().to_string(), "not a regular file") << p;
    }
    // The file is one byte over the limit of 64 passed below, so the case sits right at the
    // boundary.
    fs::resize_file(dir / "a.json", 65);  // sparse: no disk taken
    auto big = lorv_core::platform::read_regular_file((dir / "a.json").c_str(), 64);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().kind(), lorv_core::base::ErrorKind::FileTooLarge);
    EXPECT_EQ(lorv_core::platform::read_regular_file((dir / "missing").c_str()).error().kind(),
              lorv_core::base::ErrorKind::NotFound);
}

TEST(ConfigLoadNoDir, NoDirectoryMeansMissing) {
    // With neither variable set there is no path to look at, which is reported as Missing and not
    // as a failed read.
    ScopedEnv a("LORV_CONFIG_DIR", nullptr);
    ScopedEnv b("HOME", nullptr);
    EXPECT_EQ(Config::load_with_outcome().second, LoadOutcome::Missing);
    Config().save();  // nowhere to write: silently nothing
}

TEST_F(ConfigLoad, PartialFileKeepsDefaultsAndSavesEveryKey) {
    // The unknown key does not stop the load, but it has no place in the record, so the save below
    // writes the file without it.
    put(R"({"mystery": {"deep": [1, {"x": null}]}, "theme": "dark"})");
    auto [c, outcome] = Config::load_with_outcome();
    EXPECT_EQ(outcome, LoadOutcome::Loaded);
    Config want;
    want.theme = "dark";
    EXPECT_EQ(c, want);
    c.save();
    auto saved = json::parse(read_file(file));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), 86u);
    EXPECT_FALSE(saved->contains("mystery"));
    EXPECT_EQ((*saved)["theme"], "dark");
}

TEST_F(ConfigLoad, UnparsableFileIsKeptAsideAndNeverOverwritten) {
    // The four texts share one directory, so copies pile up. The empty text leaves none, the lone
    // byte order mark takes the plain name, the bad font size .1 and "{} x" .2. That is why .2
    // exists after the loop and .3 does not.
    for (const std::string text : {"", "\xEF\xBB\xBF", "{\"font_size\": \"big\"}", "{} x"}) {
        put(text);
        LogCapture log;
        auto [c, outcome] = Config::load_with_outcome();
        EXPECT_EQ(outcome, LoadOutcome::ParseFailed);
        EXPECT_TRUE(c.load_failed);
        EXPECT_EQ(count_containing(log.lines(), "failed to parse config at " + file.string()), 1u);
        EXPECT_EQ(count_containing(log.lines(), "keeping it aside and using defaults"), 1u);
        // An empty file has nothing to keep.
        EXPECT_EQ(config::already_kept(file, text).has_value(), !text.empty()) << text;

        // Each refused save logs its own line, hence the count of 2 for two calls.
        c.save();
        c.save();
        EXPECT_EQ(read_file(file), text);
        EXPECT_EQ(count_containing(log.lines(),
                                   "not saving over a config file that failed to load; fix or remove it first"),
                  2u);
        // The mark of a failed load is copied with the value, so a copy cannot overwrite the file
        // either.
        Config copy = c;
        copy.save();
        EXPECT_EQ(read_file(file), text);
    }
    EXPECT_TRUE(fs::exists(dir / "config.json.corrupt.2"));
    EXPECT_FALSE(fs::exists(dir / "config.json.corrupt.3"));
}

// The writer of these tests changes the file during the loader's pause, as
// an editor writing in place would.
TEST_F(ConfigLoad, AFileCaughtHalfWrittenIsReadAgainOnceItHoldsStill) {
    const std::string whole = R"({"theme": "dark", "font_size": 15})";
    struct Case {
        const char* what;
        std::string first;
        std::vector<std::string> during_pauses;  // what each pause leaves in the file
        LoadOutcome outcome;
        // How many times the loader paused, which also shows when it stops trying.
        int pauses;
        bool kept_aside;
    };
    // A failed parse leads to a pause and a fresh look. If the file is unchanged, it is taken as
    // broken and kept aside, so the still file needs one pause. If it changed, it is read again:
    // three steps give three pauses. A file that changes each time is given up after five, and no
    // copy is made because the bytes seen may be only part of a write.
    const Case cases[] = {
        {"truncated, then written", "", {whole}, LoadOutcome::Loaded, 1, false},
        {"half written, then finished", whole.substr(0, 12), {whole}, LoadOutcome::Loaded, 1, false},
        {"written in three steps", "", {whole.substr(0, 5), whole.substr(0, 20), whole}, LoadOutcome::Loaded, 3, false},
        {"broken and still", "{\"theme\": ", {}, LoadOutcome::ParseFailed, 1, true},
        {"never holding still", "{", {"{ ", "{  ", "{   ", "{    ", "{     "}, LoadOutcome::ParseFailed, 5, false},
    };
    for (const auto& c : cases) {
        // A copy left by the case before would be found by the kept_aside check and give a false
        // answer.
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        put(c.first);
        int pauses = 0;
        LogCapture log;
        // The callable is run in place of the loader's waiting, so the test controls the file
        // between two reads and depends on no real time.
        auto [got, outcome] = config::load_settled([&] {
            // Once the list is used up the file is left alone, but the pause is still counted.
            if (pauses < int(c.during_pauses.size())) {
                // In place, as an editor writes: same file, new size and time.
                std::ofstream out(file, std::ios::binary | std::ios::trunc);
                out << c.during_pauses[std::size_t(pauses)];
            }
            ++pauses;
        });
        EXPECT_EQ(outcome, c.outcome) << c.what;
        EXPECT_EQ(pauses, c.pauses) << c.what;
        EXPECT_EQ(fs::exists(dir / "config.json.corrupt"), c.kept_aside) << c.what;
        if (c.outcome == LoadOutcome::Loaded) {
            EXPECT_EQ(got.theme, "dark") << c.what;
            EXPECT_EQ(got.font_size, 15.0f) << c.what;
            EXPECT_FALSE(got.load_failed) << c.what;
            EXPECT_EQ(count_containing(log.lines(), "failed to parse"), 0u) << c.what;
        } else {
            EXPECT_TRUE(got.load_failed) << c.what;
            // Several reads may fail, yet the failure is logged once, after the loader has given
            // up.
            EXPECT_EQ(count_containing(log.lines(), "failed to parse config at " + file.string()), 1u) << c.what;
            EXPECT_EQ(count_containing(log.lines(), "kept changing while it was read; not keeping a copy"),
                      c.kept_aside ? 0u : 1u)
                << c.what;
        }
    }
}

TEST_F(ConfigLoad, ValuesBroughtIntoRangeSayWhatIsKept) {
    struct Case {
        const char* members;
        const char* line;  // empty: nothing logged
    };
    // The line gives the value found and the value used. Too large a number comes down to the
    // limit, 1000 to 256, but a font size of 0 takes the default 18, while an opacity of 0 is
    // raised to 0.2. 1e39 is too large for a float and becomes infinity, which leaves the opacity
    // unset.
    const Case cases[] = {
        {R"("font_size": 1000)", "config value font_size = 1000 is out of range; using 256"},
        {R"("font_size": 0)", "config value font_size = 0 is out of range; using 18"},
        {R"("document_ratio": 0.9)", "config value document_ratio = 0.9 is out of range; using 0.8"},
        {R"("scrollback_limit": 5)", "config value scrollback_limit = 5 is out of range; using 100"},
        {R"("notify_threshold_secs": 86400)", "config value notify_threshold_secs = 86400 is out of range; using 3600"},
        {R"("window_opacity": 0)", "config value window_opacity = 0 is out of range; using 0.2"},
        {R"("window_opacity": 1e39)", "config value window_opacity = inf is out of range; using none"},
        {R"("font_size": 14, "window_opacity": 0.9, "scrollback_limit": 5000)", ""},
    };
    for (const auto& c : cases) {
        put(std::string("{") + c.members + "}");
        LogCapture log;
        EXPECT_EQ(Config::load_with_outcome().second, LoadOutcome::Loaded) << c.members;
        if (*c.line) {
            ASSERT_EQ(log.lines().size(), 1u) << c.members;
            EXPECT_EQ(log.lines()[0], std::string("lorv_core::config | ") + c.line);
        } else {
            EXPECT_TRUE(log.lines().empty()) << c.members;
        }
    }
}

TEST_F(ConfigLoad, UnreadableFileIsNotKeptAside) {
    // The byte 0xff is not valid UTF-8. That counts as a failure to read, not to parse, so no copy
    // is kept aside, but the file is still protected from being saved over.
    put("{\"theme\": \"\xff\"}");
    LogCapture log;
    auto [c, outcome] = Config::load_with_outcome();
    EXPECT_EQ(outcome, LoadOutcome::ReadFailed);
    EXPECT_TRUE(c.load_failed);
    EXPECT_EQ(count_containing(log.lines(), "failed to read config at " + file.string()), 1u);
    EXPECT_EQ(count_containing(log.lines(), "using defaults, writes suppressed"), 1u);
    EXPECT_FALSE(fs::exists(dir / "config.json.corrupt"));
    c.save();
    EXPECT_EQ(read_file(file), "{\"theme\": \"\xff\"}");

    fs::remove(file);
    // A directory in place of the file is also a failed read; only a path with nothing there
    // counts as Missing.
    fs::create_directory(file);
    EXPECT_EQ(Config::load_with_outcome().second, LoadOutcome::ReadFailed);
}

TEST_F(ConfigLoad, ByteOrderMarkIsSkipped) {
    // The mark stands before the object and is not JSON, so it must be removed before parsing.
    put("\xEF\xBB\xBF{\"theme\": \"dark\"}");
    auto [c, outcome] = Config::load_with_outcome();
    EXPECT_EQ(outcome, LoadOutcome::Loaded);
    EXPECT_EQ(c.theme, "dark");
}

TEST_F(ConfigLoad, RepairsValuesIntoRange) {
    struct Case {
        const char* members;
        std::function<bool(const Config&)> check;
    };
    // For sizes, widths and the blink interval, zero, negative or infinite values take the
    // default, while a usable value outside the range goes to the nearest limit: font_size 0 gives
    // 18 but 2 gives 4. The integer limits and a finite opacity only go to the nearest limit.
    // Blank text counts as unset; the proxy is trimmed, but a font name keeps its spaces. An
    // invalid link_file_open is treated as absent, so the command decides, while a valid one wins
    // over it.
    const Case cases[] = {
        {R"("font_size": 1000)", [](const Config& c) { return c.font_size == 256.0f; }},
        {R"("font_size": 0)", [](const Config& c) { return c.font_size == 18.0f; }},
        {R"("font_size": 2)", [](const Config& c) { return c.font_size == 4.0f; }},
        {R"("line_height": -3)", [](const Config& c) { return c.line_height == 1.4f; }},
        {R"("line_height": 9)", [](const Config& c) { return c.line_height == 4.0f; }},
        {R"("ui_font_size": 1e39)", [](const Config& c) { return c.ui_font_size == 16.0f; }},
        {R"("ui_font_size": 30)", [](const Config& c) { return c.ui_font_size == 24.0f; }},
        {R"("ui_font_family": "  ")", [](const Config& c) { return !c.ui_font_family; }},
        {R"("ui_font_family": " Inter ")", [](const Config& c) { return c.ui_font_family == " Inter "; }},
        {R"("scrollback_limit": 5)", [](const Config& c) { return c.scrollback_limit == 100; }},
        {R"("scrollback_limit": 10000000)", [](const Config& c) { return c.scrollback_limit == 100000; }},
        {R"("cursor_blink_interval_secs": 0)", [](const Config& c) { return c.cursor_blink_interval_secs == 0.53; }},
        {R"("cursor_blink_interval_secs": 0.01)", [](const Config& c) { return c.cursor_blink_interval_secs == 0.1; }},
        {R"("mouse_scroll_multiplier": 50)", [](const Config& c) { return c.mouse_scroll_multiplier == 10.0f; }},
        {R"("notify_threshold_secs": 0)", [](const Config& c) { return c.notify_threshold_secs == 1; }},
        {R"("notify_threshold_secs": 86400)", [](const Config& c) { return c.notify_threshold_secs == 3600; }},
        {R"("window_opacity": 0)", [](const Config& c) { return c.window_opacity == 0.2f; }},
        {R"("window_opacity": 3)", [](const Config& c) { return c.window_opacity == 1.0f; }},
        {R"("window_opacity": 1e39)", [](const Config& c) { return !c.window_opacity; }},
        {R"("sidebar_width": 50)", [](const Config& c) { return c.sidebar_width == 100.0f; }},
        {R"("right_panel_width": -1)", [](const Config& c) { return c.right_panel_width == 260.0f; }},
        {R"("document_ratio": 0.9)", [](const Config& c) { return c.document_ratio == 0.8f; }},
        {R"("link_file_command": "code {path}")",
         [](const Config& c) { return c.link_file_open == config::LinkFileOpen::Command; }},
        {R"("link_file_command": "   ")",
         [](const Config& c) { return !c.link_file_command && c.link_file_open == config::LinkFileOpen::System; }},
        {R"("link_file_command": "code {path}", "link_file_open": "internal")",
         [](const Config& c) { return c.link_file_open == config::LinkFileOpen::Internal; }},
        {R"("link_file_command": "code {path}", "link_file_open": "bogus")",
         [](const Config& c) { return c.link_file_open == config::LinkFileOpen::Command; }},
        {R"("link_file_open": null)", [](const Config& c) { return c.link_file_open == config::LinkFileOpen::System; }},
        {R"("http_proxy": " http://p:1 ")", [](const Config& c) { return c.http_proxy == "http://p:1"; }},
        {R"("http_proxy": " \t ")", [](const Config& c) { return !c.http_proxy; }},
        {R"("gui_language": "fr")", [](const Config& c) { return c.gui_language == "en"; }},
        {R"("gui_language": "EN")", [](const Config& c) { return c.gui_language == "en"; }},
        {R"("gui_language": "ja-JP")", [](const Config& c) { return c.gui_language == "ja-JP"; }},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("{") + c.members + "}";
        put(text);
        auto [got, outcome] = Config::load_with_outcome();
        EXPECT_EQ(outcome, LoadOutcome::Loaded) << text;
        EXPECT_TRUE(c.check(got)) << text;
        EXPECT_EQ(read_file(file), text) << "repair alone never rewrites the file";
    }
}

TEST_F(ConfigLoad, UnusableShellsAreDroppedFromTheValueOnly) {
    // Of the three programs only bash passes the check. The other two are valid JSON and valid
    // entries, so the load still succeeds.
    const std::string text = R"({"shell": {"program": "/no/such/shell", "args": ["-l"]},
        "custom_shells": [{"label": "ok", "program": "bash"}, {"label": "gone", "program": "cd"}]})";
    put(text);
    LogCapture log;
    auto [c, outcome] = Config::load_with_outcome();
    EXPECT_EQ(outcome, LoadOutcome::Loaded);
    // The whole shell entry goes, its arguments included, since they were meant for that program.
    EXPECT_FALSE(c.shell);
    ASSERT_EQ(c.custom_shells.size(), 1u);
    EXPECT_EQ(c.custom_shells[0].label, "ok");
    EXPECT_EQ(count_containing(log.lines(), "configured shell program \"/no/such/shell\" is not a spawnable binary; "
                                            "clearing it so new tabs use the login shell"),
              1u);
    EXPECT_EQ(count_containing(log.lines(), "dropping custom shell \"gone\": program \"cd\" is not spawnable"), 1u);
    // Another process may be able to start them: the file keeps them.
    EXPECT_EQ(read_file(file), text);
}

TEST(ConfigBlink, Interval) {
    struct Case {
        double secs;
        double want;
    };
    // The field is set directly, without a load, so the method must do its own limiting. Finite
    // positive values are held between 0.1 and 2.0, and the rest give 0.53. NaN needs a case of
    // its own, because comparisons with it are false and a plain clamp would let it through.
    const Case cases[] = {{0, 0.53}, {-1, 0.53}, {INFINITY, 0.53}, {NAN, 0.53}, {5, 2.0}, {0.05, 0.1}, {0.8, 0.8}};
    for (const auto& c : cases) {
        Config cfg;
        cfg.cursor_blink_interval_secs = c.secs;
        EXPECT_DOUBLE_EQ(cfg.cursor_blink_interval().count(), c.want) << c.secs;
    }
}

TEST_F(ConfigLoad, AgentCommandsAreLoadedOncePerProcess) {
    put(R"({"agent_commands": {"MyClaude": "claude", "cx": "codex"}})");
    // This has to be the first call in the process, since the aliases stay as first loaded and an
    // earlier call would have fixed other contents. The names come back in lower case, so
    // "MyClaude" is stored as "myclaude".
    const auto& first = config::agent_commands_cached();
    EXPECT_EQ(first, (lorv_core::config::cli_agent::AgentAliases{{"cx", "codex"}, {"myclaude", "claude"}}));
    put(R"({"agent_commands": {}})");
    // The addresses are compared, which shows that the same object is returned and that the
    // changed file was not loaded into a new one.
    EXPECT_EQ(&config::agent_commands_cached(), &first);
    EXPECT_EQ(config::agent_commands_cached().size(), 2u);
}

// --- saving -------------------------------------------------------------------

TEST(ConfigSave, CreatesDirectoriesAndWritesPrivately) {
    TempDir tmp;
    // Neither directory exists yet, so the save has to create both.
    fs::path dir = tmp / "a" / "b";
    ScopedEnv env("LORV_CONFIG_DIR", dir.c_str());
    Config c;
    c.theme = "dark";
    c.save();
    fs::path file = dir / "config.json";
    // The requested mode is 0600, but the umask of the process can still take bits away when the
    // file is created.
    EXPECT_EQ(mode_of(file), 0600u & ~current_umask());
    std::string text = read_file(file);
    EXPECT_EQ(text.rfind("{\n  \"font_family\": \"Bitstream Vera Sans Mono\",\n", 0), 0u);
    // The text ends at the closing brace, with no newline after it.
    EXPECT_EQ(text.back(), '}');
    EXPECT_NE(text.find("\n  \"font_family_bold\": null,\n"), std::string::npos);
    EXPECT_NE(text.find("\n  \"keybindings\": {},\n"), std::string::npos);
    EXPECT_NE(text.find("\n  \"custom_shells\": [],\n"), std::string::npos);
    // Quotes, backslashes and the tab are escaped, while U+2502 is written as its own UTF-8 bytes.
    EXPECT_NE(text.find("\n  \"word_separators\": \",\u2502`|:\\\"' ()[]{}<>\\t\",\n"), std::string::npos);

    auto [back, outcome] = Config::load_with_outcome();
    EXPECT_EQ(outcome, LoadOutcome::Loaded);
    EXPECT_EQ(back, c);
    back.save();
    // Saving what was just loaded gives the same bytes, so loading and saving again does not alter
    // the file.
    EXPECT_EQ(read_file(file), text);
}

TEST(ConfigSave, WriteFailureIsLogged) {
    TempDir tmp;
    write_file(tmp / "file", "not a directory");
    // The directory variable names an ordinary file, so neither a directory nor config.json can be
    // made below it.
    ScopedEnv env("LORV_CONFIG_DIR", (tmp / "file").c_str());
    LogCapture log;
    // A save returns nothing, so the log line is the only sign of the failure.
    Config().save();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("lorv_core::config | failed to write config at " +
                                       (tmp / "file" / "config.json").string() + ": ",
                                   0),
              0u);
}

TEST_F(ConfigLoad, RecordingAUseSaves) {
    Config c;
    auto id = lorv_core::base::Uuid::new_v4();
    // Each record call writes the file itself; the test never calls save, yet the counts below are
    // read back from disk.
    c.record_ssh_profile_use(id);
    c.record_command_use("new-tab");
    c.record_command_use("new-tab");
    auto back = Config::load_with_outcome().first;
    EXPECT_EQ(back.ssh_profile_frecency.at(id).count, 1u);
    EXPECT_EQ(back.command_frecency.at("new-tab").count, 2u);
}

// --- new-pane settings ------------------------------------------------------------

TEST_F(ConfigLoad, NewPaneSettings) {
    // Fixed so that the expected home directory does not depend on who runs the test.
    ScopedEnv home("HOME", "/home/u");
    struct Case {
        const char* working_directory;
        std::optional<fs::path> want;
    };
    // The path matters only for the custom strategy: inherit ignores it. It is trimmed, a blank
    // one falls back to the home directory, and "~/src" is returned as written, without expanding
    // the tilde.
    const Case cases[] = {
        {R"({"strategy": "inherit", "path": "/x"})", std::nullopt},
        {R"({"strategy": "home"})", fs::path("/home/u")},
        {R"({"strategy": "custom", "path": "  /srv/x  "})", fs::path("/srv/x")},
        {R"({"strategy": "custom", "path": " \t "})", fs::path("/home/u")},
        {R"({"strategy": "custom", "path": "~/src"})", fs::path("~/src")},
    };
    for (const auto& c : cases) {
        put(std::string(R"({"working_directory": )") + c.working_directory + "}");
        // The file is read again on each call, so each put takes effect at once, unlike the cached
        // agent commands.
        EXPECT_EQ(config::working_directory_base(), c.want) << c.working_directory;
    }
    {
        // HOME is unset only inside this block, and then there is no directory to offer.
        ScopedEnv no_home("HOME", nullptr);
        put(R"({"working_directory": {"strategy": "home"}})");
        EXPECT_EQ(config::working_directory_base(), std::nullopt);
    }

    // A variable with an empty value is kept, since that is not the same as an unset one.
    put(R"({"shell": {"program": "bash", "args": ["--norc"]}, "env": {"A": "1", "B": ""}})");
    EXPECT_EQ(config::shell_command(), (config::ShellConfig{"bash", {"--norc"}}));
    EXPECT_EQ(config::extra_env(), (std::map<std::string, std::string>{{"A", "1"}, {"B", ""}}));

    // With a file that cannot be parsed, each of these falls back to its default of nothing set,
    // so a new pane can still be opened.
    put("not json");
    EXPECT_EQ(config::shell_command(), std::nullopt);
    EXPECT_TRUE(config::extra_env().empty());
    EXPECT_EQ(config::working_directory_base(), std::nullopt);
}
