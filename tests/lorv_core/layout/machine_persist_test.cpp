/*
 * Checks how the machine tree and its companion files live on disk: where they are placed, how
 * backups rotate, how a damaged file is recovered, how legacy files are moved and how the
 * appearance hint is kept. A typical test writes files into a temporary directory, backdates them
 * where age matters, runs a store method or free function, and compares the resulting contents or
 * log lines. LogCapture and Env change process-wide state, the log sink and the environment, and
 * undo it in their destructors, so a test that stops at a failed ASSERT does not disturb the next
 * one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <memory>

#include "lorv_core/base/log.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/layout/machine_store.hpp"
#include "lorv_core/layout/machine_recovery.hpp"
#include "lorv_core/layout/machine_test_support.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

using namespace machine_testing;
namespace fs = std::filesystem;
namespace corelog = lorv_core::base::log;
using lorv_core::base::ErrorKind;
using lorv_testing::read_file;
using lorv_testing::write_file;

namespace {

struct LogLine {
    corelog::Level level;
    std::string target;
    std::string message;
};

// Captures log lines for the life of the object.
class LogCapture {
public:
    // The installed sink keeps a pointer to this object, so a capture must stay where it was built
    // until its destructor runs. Target and message arrive as views and are copied into strings,
    // because the lines are examined after the logging call has returned.
    LogCapture() {
        corelog::install([this](corelog::Level l, std::string_view t, std::string_view m) {
            lines.push_back({l, std::string(t), std::string(m)});
        },
                         corelog::Level::Debug);
    }
    // The destructor body runs before the members are destroyed, so the sink is gone before the
    // vector it writes to.
    ~LogCapture() { corelog::install(nullptr, corelog::Level::Error); }
    // Compares the whole message, not a part of it. Tests whose message holds variable text, such
    // as a parser's detail, walk through lines themselves.
    bool has(std::string_view message) const {
        for (const auto& l : lines)
            if (l.message == message) return true;
        return false;
    }
    std::vector<LogLine> lines;
};

}  // namespace

// Sets environment variables for one test and puts them back afterwards,
// the latest change first, so a variable set twice ends as it began.
class Env {
public:
    // Each call adds its own guard, even for a name already set. The guards sit behind pointers,
    // so growth of the vector moves only the pointers and no guard is destroyed early.
    void set(const char* name, const std::optional<std::string>& value) {
        saved_.push_back(std::make_unique<lorv_testing::ScopedEnv>(name, value));
    }
    // The standard leaves the order in which a vector destroys its elements open, so the guards
    // are popped from the back by hand. With a variable set to "data", then "", then "data", the
    // guards restore "", then "data", then the value from before the test.
    ~Env() {
        while (!saved_.empty()) saved_.pop_back();
    }

private:
    std::vector<std::unique_ptr<lorv_testing::ScopedEnv>> saved_;
};

namespace {

// The id is the default one, so trees made with equal names give equal file text. Comparing a file
// with tree_text relies on that.
Machine named_tree(const std::string& name) {
    Machine m;
    Workspace ws;
    ws.id = WorkspaceId{};
    ws.name = name;
    m.workspaces.push_back(ws);
    return m;
}

std::string tree_text(const std::string& name) { return machine_file_text(named_tree(name)); }

// A negative age puts the file in the future. The ASSERT here leaves only this helper, so the
// calling test would carry on after a failure.
void set_age(const fs::path& p, long seconds_ago) {
    struct utimbuf t;
    t.actime = t.modtime = static_cast<time_t>(lorv_core::config::unix_now()) - seconds_ago;
    ASSERT_EQ(::utime(p.c_str(), &t), 0);
}

// An empty tree and a first workspace without a name both give nullopt.
std::optional<std::string> first_name(const Machine& m) {
    return m.workspaces.empty() ? std::nullopt : m.workspaces[0].name;
}

}  // namespace

using MachinePersist = StoreTest;

// Walks down the places data_dir looks at by taking them away one after another: LORV_DATA_DIR
// wins, then LORV_CONFIG_DIR, and without HOME nothing is left.
TEST_F(MachinePersist, DataDirComesFromTheEnvironment) {
    Env env;
    env.set("LORV_DATA_DIR", (dir / "data").string());
    EXPECT_EQ(*data_dir(), dir / "data");
    // An empty value counts as unset, so the lookup goes on to LORV_CONFIG_DIR and does not yield
    // an empty path.
    env.set("LORV_DATA_DIR", "");
    env.set("LORV_CONFIG_DIR", (dir / "cfg").string());
    EXPECT_EQ(*data_dir(), dir / "cfg");
    env.set("LORV_CONFIG_DIR", std::nullopt);
    env.set("HOME", std::nullopt);
    auto none = data_dir();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind(), ErrorKind::Other);
    EXPECT_EQ(none.error().message(), "no config directory to place machine.json in; set LORV_DATA_DIR");
    EXPECT_FALSE(MachineStore::shared());

    // The failed call to shared just before must not stick: once the variable is there, the next
    // call opens the store.
    env.set("LORV_DATA_DIR", (dir / "data").string());
    auto shared = MachineStore::shared();
    ASSERT_TRUE(shared);
    EXPECT_EQ((*shared)->file_path(), dir / "data" / "machine.json");
}

TEST_F(MachinePersist, BackupNames) {
    EXPECT_EQ(backup_path("/d/machine.json", 0), fs::path("/d/machine.json.bak"));
    EXPECT_EQ(backup_path("/d/machine.json", 2), fs::path("/d/machine.json.bak.2"));
    // The byte 0xff cannot occur in UTF-8. For such a file name the backup falls back to the plain
    // machine.json name in the same directory.
    EXPECT_EQ(backup_path("/d/\xff", 1), fs::path("/d/machine.json.bak.1"));
}

TEST_F(MachinePersist, PersistCreatesTheDirectoryPrivatelyAndKeepsGenerations) {
    auto nested = MachineStore::open(dir / "deep" / "er" / "machine.json");
    const fs::path f = nested->file_path();
    ASSERT_TRUE(nested->persist(named_tree("one")));
    EXPECT_FALSE(fs::exists(backup_path(f, 0)));  // nothing to keep yet
    struct stat st;
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    // The mask picks the permission bits of group and others, all of which must be off.
    EXPECT_EQ(st.st_mode & 0077, 0u);

    // Generation 0 does not exist yet, so this write keeps "one" in it whatever the time. The next
    // write comes within the window, so "two" is replaced without ever being kept.
    ASSERT_TRUE(nested->persist(named_tree("two")));
    EXPECT_EQ(read_file(backup_path(f, 0)), tree_text("one"));
    ASSERT_TRUE(nested->persist(named_tree("three")));
    EXPECT_EQ(read_file(backup_path(f, 0)), tree_text("one"));  // within the window
    EXPECT_FALSE(fs::exists(backup_path(f, 1)));

    // A window later every generation moves down one.
    write_file(backup_path(f, 1), "older");
    write_file(backup_path(f, 2), "oldest");
    // At 300 seconds the newest backup is old enough to rotate. "oldest" drops off the end,
    // "older" moves from .bak.1 to .bak.2, "one" from .bak to .bak.1, and the current file,
    // "three", becomes .bak.
    set_age(backup_path(f, 0), 300);
    ASSERT_TRUE(nested->persist(named_tree("four")));
    EXPECT_EQ(read_file(backup_path(f, 0)), tree_text("three"));
    EXPECT_EQ(read_file(backup_path(f, 1)), tree_text("one"));
    EXPECT_EQ(read_file(backup_path(f, 2)), "older");
    EXPECT_EQ(read_file(f), tree_text("four"));

    // A backup from the future waits; a missing .bak.1 does not stop a rotation.
    set_age(backup_path(f, 0), -1000);
    // The backup's age is negative here, which does not count as past the window, so "four" is
    // overwritten without being kept.
    ASSERT_TRUE(nested->persist(named_tree("five")));
    EXPECT_EQ(read_file(backup_path(f, 0)), tree_text("three"));
    fs::remove(backup_path(f, 1));
    // Rotation is due again: "three" moves into the gap at .bak.1 and the current "five" becomes
    // .bak.
    set_age(backup_path(f, 0), 301);
    ASSERT_TRUE(nested->persist(named_tree("six")));
    EXPECT_EQ(read_file(backup_path(f, 0)), tree_text("five"));
    EXPECT_EQ(read_file(backup_path(f, 1)), tree_text("three"));
}

// A missing file is the normal state before the first write, so it must not be reported as damage.
TEST_F(MachinePersist, LoadingAMissingFileGivesAnEmptyTreeQuietly) {
    LogCapture logs;
    EXPECT_EQ(load_machine(dir / "nothing.json"), Machine{});
    EXPECT_TRUE(logs.lines.empty());
}

TEST_F(MachinePersist, AnUnparsableFileIsCopiedAsideAndABackupUsed) {
    write_file(file, "{\"workspaces\": [");
    // The newest backup is broken as well, so recovery has to go on to the next generation and not
    // give up at the first.
    write_file(backup_path(file, 0), "also broken");
    write_file(backup_path(file, 1), tree_text("good"));
    LogCapture logs;
    Machine m = load_machine(file);
    EXPECT_EQ(first_name(m), "good");
    EXPECT_EQ(read_file(dir / "machine.json.corrupt"), "{\"workspaces\": [");
    EXPECT_TRUE(fs::exists(file));  // stays until the next write replaces it
    EXPECT_TRUE(logs.has("recovered the machine tree from " + backup_path(file, 1).string()));
    // The text in the parentheses comes from the parser, so only the start of the message is
    // compared.
    bool warned = false;
    for (const auto& l : logs.lines)
        warned |= l.target == "lorv_core::layout" && l.message.starts_with(file.string() + " does not parse (");
    EXPECT_TRUE(warned);
}

TEST_F(MachinePersist, AnUnreadableFileIsMovedAside) {
    // This would be well-formed JSON but for the byte 0xff, which is not UTF-8. Such a file is
    // moved aside, whereas one that is text but does not parse is copied and stays in place.
    write_file(file, std::string("{\"workspaces\":[{\"name\":\"\xff\"}]}"));
    // Only the last generation exists, so the search must pass over the two missing ones.
    write_file(backup_path(file, 2), tree_text("oldest"));
    LogCapture logs;
    Machine m = load_machine(file);
    EXPECT_EQ(first_name(m), "oldest");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(dir / "machine.json.corrupt"));
    EXPECT_TRUE(logs.has("the previous contents were moved to " + (dir / "machine.json.corrupt").string()));
    write_file(dir / "lone.json", "\xfe");
    EXPECT_EQ(load_machine(dir / "lone.json"), Machine{});  // no backups: empty
}

TEST_F(MachinePersist, ARecoveryIsNotedWhileItsSetAsideFileIsKept) {
    using lorv_core::layout::machine::last_recovery;
    EXPECT_FALSE(last_recovery(file));
    // Taken before any load, this is a lower bound for the time in each note.
    auto now = lorv_core::config::unix_now();
    struct Case {
        std::string contents;  // unparsable, or not UTF-8 (unreadable)
        bool backup;
    } cases[] = {{"{", true}, {"{", false}, {"\xfe", true}};
    for (const auto& c : cases) {
        // Removes the backup of the round before. Otherwise the second case, which expects an
        // empty restored_from, would find one.
        fs::remove(backup_path(file, 0));
        if (c.backup) write_file(backup_path(file, 0), tree_text("good"));
        write_file(file, c.contents);
        (void)load_machine(file);
        // Every round begins with nothing noted, as the round before ended by deleting the
        // set-aside file. A note found here therefore comes from this load.
        auto noted = last_recovery(file);
        ASSERT_TRUE(noted) << c.contents;
        EXPECT_EQ(noted->set_aside, (dir / "machine.json.corrupt").string());
        EXPECT_GE(noted->at, now);
        EXPECT_EQ(noted->restored_from,
                  c.backup ? std::optional(backup_path(file, 0).string()) : std::optional<std::string>());
        // Once the user removed the set-aside copy there is nothing to tell.
        fs::remove(dir / "machine.json.corrupt");
        EXPECT_FALSE(last_recovery(file));
    }
}

TEST_F(MachinePersist, LoadedPanesAreNeverLive) {
    Machine m;
    // The record is marked live before it is turned into file text, and it returns through a
    // backup, so the rule is checked on the recovery path too.
    m.panes.push_back(PaneRecord{.id = 1, .live = true});
    write_file(backup_path(file, 0), machine_file_text(m));
    write_file(file, "]");
    EXPECT_FALSE(load_machine(file).panes.at(0).live);
}

TEST_F(MachinePersist, AnUnparsableFileNeverPushesOutAGoodBackup) {
    write_file(file, "not json");
    write_file(backup_path(file, 0), tree_text("good"));
    // The backup is old enough to rotate, so only the state of the main file can hold the rotation
    // back.
    set_age(backup_path(file, 0), 1000);
    auto reopened = MachineStore::open(file);
    ASSERT_EQ(first_name(reopened->machine()), "good");

    // This write replaces "not json". Had it rotated, the broken text would have become .bak and
    // "good" would have been one step nearer to falling off.
    ASSERT_TRUE(reopened->workspace_rename(reopened->machine().workspaces[0].id, "newer", std::nullopt));
    EXPECT_EQ(read_file(backup_path(file, 0)), tree_text("good"));
    EXPECT_FALSE(fs::exists(backup_path(file, 1)));
    // Once the store wrote its own file, rotation resumes as usual.
    ASSERT_TRUE(reopened->workspace_rename(reopened->machine().workspaces[0].id, "newest", std::nullopt));
    // The main file held "newer", written by the store itself, so it becomes .bak and "good" moves
    // to .bak.1. The age set above still applies, because the skipped rotation left the backup
    // untouched.
    EXPECT_NE(read_file(backup_path(file, 0)), tree_text("good"));
    EXPECT_EQ(read_file(backup_path(file, 1)), tree_text("good"));
}

TEST_F(MachinePersist, FlushWritesOnlyWhenDirtyAndRetriesAfterAFailure) {
    WorkspaceId ws = new_workspace();
    // Edits write the file themselves, so nothing is left for flush after one.
    store->flush();  // nothing pending
    std::string before = read_file(file);
    new_tab(ws, 1);
    Machine m = store->machine();
    // An observation, unlike an edit, only changes the tree in memory and marks it dirty. The file
    // gets it with a later flush.
    store->note_pane_facts(1, ObservedFacts{.cwd = "/x"}, true);
    ASSERT_TRUE(store->dirty());

    block_writes();
    LogCapture logs;
    // A failed flush has no caller to tell, so it logs one line and keeps the dirty mark. That
    // mark is what makes the flush after unblocking write the directory.
    store->flush();
    EXPECT_TRUE(store->dirty());
    ASSERT_EQ(logs.lines.size(), 1u);
    EXPECT_TRUE(logs.lines[0].message.starts_with("could not write " + file.string() + ": "));

    unblock_writes();
    store->flush();
    EXPECT_FALSE(store->dirty());
    EXPECT_EQ(parse_machine(read_file(file))->panes.at(0).cwd, "/x");
    (void)before;
    (void)m;
}

TEST_F(MachinePersist, TheFlusherWritesObservationsWithoutBeingAsked) {
    WorkspaceId ws = new_workspace();
    new_tab(ws, 1);
    store->note_pane_facts(1, ObservedFacts{.osc_title = "htop"}, true);
    // The deadline is a safety net only; the flusher's period is 2 s.
    auto written = [&] {
        // The pane is already in the file, since new_tab wrote it, so only the title is being
        // waited for.
        auto m = parse_machine(read_file(file));
        return m && m->panes.at(0).osc_title == "htop";
    };
    // Polls for at most 200 times 50 ms, which is 10 seconds or five flusher periods, and stops as
    // soon as the title is there.
    for (int i = 0; i < 200 && !written(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(written());
}

// --- legacy data directory ----------------------------------------------------------------

class LegacyAdoption : public ::testing::Test {
protected:
    // Keep this member first: the paths below are built from it, and members are destroyed in
    // reverse, so the environment is restored before the directory goes.
    lorv_testing::TempDir home;
    Env env;
    fs::path legacy = home / "xdg" / "lorv";
    fs::path config = home.path() / ".config" / "lorv";

    void SetUp() override {
        env.set("HOME", home.path().string());
        env.set("XDG_DATA_HOME", (home / "xdg").string());
        // Both overrides are cleared so that a value in the developer's own environment cannot
        // redirect the target.
        env.set("LORV_DATA_DIR", std::nullopt);
        env.set("LORV_CONFIG_DIR", std::nullopt);
        fs::create_directories(legacy);
    }
};

TEST_F(LegacyAdoption, MovesWhatTheTargetLacks) {
    write_file(legacy / "machine.json", "tree");
    LogCapture logs;
    adopt_legacy_data_dir();
    // SetUp creates only the legacy directory, so the move also has to create the target
    // directory.
    EXPECT_EQ(read_file(config / "machine.json"), "tree");
    EXPECT_FALSE(fs::exists(legacy / "machine.json"));
    EXPECT_FALSE(fs::exists(config / "appearance.json"));
    EXPECT_TRUE(logs.has("moved " + (legacy / "machine.json").string() + " to " + (config / "machine.json").string() +
                         " (the machine tree now lives beside the rest of the config directory)"));
}

TEST_F(LegacyAdoption, NeverOverwritesAndStaysQuietWhenBothHaveFiles) {
    fs::create_directories(config);
    for (const char* name : {"machine.json", "appearance.json"}) {
        write_file(legacy / name, "old");
        write_file(config / name, "new");
    }
    LogCapture logs;
    adopt_legacy_data_dir();
    EXPECT_EQ(read_file(config / "machine.json"), "new");
    EXPECT_EQ(read_file(legacy / "machine.json"), "old");
    EXPECT_TRUE(logs.lines.empty());
}

TEST_F(LegacyAdoption, AnImposedConfigDirectoryLeavesTheLegacyTreeAlone) {
    write_file(legacy / "machine.json", "tree");
    env.set("LORV_DATA_DIR", (home / "own").string());
    LogCapture logs;
    adopt_legacy_data_dir();  // LORV_DATA_DIR names the legacy place too: nothing at all
    EXPECT_TRUE(logs.lines.empty());

    // The override is set once per process: impose it in a child.
    env.set("LORV_DATA_DIR", std::nullopt);
    // A fresh process, not a fork: threads other tests of this process left
    // running (a directory watch's) would not be in a forked child, and its
    // leak check would count what they hold as leaked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process runs this test again up to this statement. Failed expectations inside it
    // would not reach the parent, so the outcome travels as the exit status, 0 for success.
    EXPECT_EXIT(
        {
            lorv_core::config::set_config_dir_override(home / "imposed");
            LogCapture child_logs;
            adopt_legacy_data_dir();
            bool ok = fs::exists(legacy / "machine.json") && child_logs.lines.size() == 1 &&
                      child_logs.lines[0].level == corelog::Level::Info &&
                      child_logs.lines[0].message.starts_with("leaving " + (legacy / "machine.json").string() +
                                                              " where it is");
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// --- appearance hint -----------------------------------------------------------------------

class AppearanceHint : public ::testing::Test {
protected:
    lorv_testing::TempDir data;
    Env env;
    // Built from data, so it must be declared after it.
    fs::path file = data / "appearance.json";
    void SetUp() override { env.set("LORV_DATA_DIR", data.path().string()); }
};

TEST_F(AppearanceHint, WritesOnlyChangesInItsOwnForm) {
    EXPECT_FALSE(appearance());
    // The missing file already reads as light, yet noting light still writes it: an absent hint is
    // not the same as a stored false.
    note_appearance(false);
    EXPECT_EQ(read_file(file), "{\n  \"dark\": false\n}");
    note_appearance(true);
    EXPECT_EQ(read_file(file), "{\n  \"dark\": true\n}");
    EXPECT_TRUE(appearance());
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);

    // The stored value is compared, not the text, so the different spacing and the extra key
    // survive when the value is unchanged.
    write_file(file, "{\"dark\":true, \"x\":1}");
    note_appearance(true);  // already says so: untouched
    EXPECT_EQ(read_file(file), "{\"dark\":true, \"x\":1}");
}

TEST_F(AppearanceHint, AFileThatDoesNotParseCountsAsLight) {
    // Valid JSON, but a number where a boolean is needed, which counts as a file that does not
    // parse.
    write_file(file, "{\"dark\": 1}");
    LogCapture logs;
    EXPECT_FALSE(appearance());
    ASSERT_EQ(logs.lines.size(), 1u);
    EXPECT_TRUE(logs.lines[0].message.ends_with("; assuming the default preset"));
    // The broken file is taken as light, so noting light changes nothing and leaves it alone. Only
    // noting dark replaces it.
    note_appearance(false);
    EXPECT_EQ(read_file(file), "{\"dark\": 1}");
    note_appearance(true);
    EXPECT_TRUE(read_appearance(file));

    // A byte order mark and surrounding blanks are accepted, and a missing "dark" key means light
    // without a log line.
    write_file(file, "\xEF\xBB\xBF {\"other\": 1} ");
    logs.lines.clear();
    EXPECT_FALSE(read_appearance(file));
    EXPECT_TRUE(logs.lines.empty());
}

namespace {
// Linux cuts thread names to 15 characters, so callers pass the shortened name. The comm file ends
// in a newline, hence the prefix comparison.
int threads_named(std::string_view kernel_name) {
    int n = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string comm = read_file(task.path() / "comm");
        if (comm.starts_with(kernel_name)) ++n;
    }
    return n;
}
}  // namespace

TEST(MachineFlusher, OneNamedThreadPerStoreEndingWithIt) {
    lorv_testing::TempDir dir;
    auto store = MachineStore::open(dir / "machine.json");
    const int before = threads_named("lorv-machine-fl");  // 0 unless an earlier test's is still listed
    // The second call must find the running thread and not start another, so the count may rise by
    // one only.
    store->ensure_flusher();
    store->ensure_flusher();
    // The thread names itself as it starts; the deadline is only a safety net.
    for (int i = 0; i < 500 && threads_named("lorv-machine-fl") == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(threads_named("lorv-machine-fl"), before + 1);
    store.reset();  // joins it; the kernel may list the task a moment longer
    for (int i = 0; i < 500 && threads_named("lorv-machine-fl") > before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // At most, not exactly: a thread left from an earlier test may vanish from the list meanwhile
    // and push the count below the starting value.
    EXPECT_LE(threads_named("lorv-machine-fl"), before);
}
