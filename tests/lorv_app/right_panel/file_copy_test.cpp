// Copying dropped paths into a folder, on real files: into this computer
// through LocalHost, and into another machine through a real lorv-server
// reached as a RemoteHost. Links inside a dropped folder are never walked,
// a replacement swaps in only a finished copy and puts the old item back
// when the swap fails, and what cannot go to another machine (too large, a
// name that is not UTF-8, a link to a folder) is reported as a failure.
// The tree's listing of the other machine is read, rolled back and watched
// through the same server.

#include "lorv_app/right_panel/file_tree/file_copy.hpp"
#include "lorv_app/right_panel/file_tree/tree_state.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <thread>

#include "lorv_core/host/local_host.hpp"
#include "lorv_core/host/remote_host.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/wire/transport.hpp"
#include "testing/scoped_env.hpp"
#include "testing/server_process.hpp"
#include "testing/support.hpp"

namespace {

namespace ft = lorv_app::right_panel::file_tree;
namespace fs = std::filesystem;
using lorv_core::base::Result;
using lorv_core::host::Host;
using namespace std::chrono_literals;

// The stream is a temporary, so the file is flushed and closed before write returns and the copy
// that follows sees all of the text.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so comparing with expected text also
// catches a missing file.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> reasons(const ft::DropReport& r) {
    std::vector<std::string> out;
    for (const auto& [name, e] : r.failures) out.push_back(name + ": " + e.message());
    return out;
}

// Finds the temporary names a replacement uses while it works; after a clean finish the folder
// should have none of its own.
std::vector<std::string> leftovers(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with(".lorv-")) out.push_back(e.path().filename().string());
    return out;
}

class LocalCopy : public ::testing::Test {
protected:
    lorv_testing::TempDir tmp;
    // Declared after tmp because the initialisers of src and dest read it.
    fs::path src = tmp.path() / "src";
    fs::path dest = tmp.path() / "dest";
    std::shared_ptr<lorv_core::host::local::LocalHost> host = lorv_core::host::local::LocalHost::make();
    void SetUp() override { fs::create_directories(dest); }
    // Copies into whatever dest is at the time of the call, so a test may point dest elsewhere
    // first. A null on means this computer's own host.
    ft::DropReport drop(std::vector<fs::path> sources, bool replace = false, const Host* on = nullptr) {
        std::vector<std::string> s;
        for (auto& p : sources) s.push_back(p.string());
        return ft::copy_into(s, dest.string(), replace, on ? *on : *host);
    }
};

TEST_F(LocalCopy, AFolderIsCopiedWholeWithItsModesAndItsLinksKeptAsLinks) {
    write(src / "proj" / "a.txt", "alpha");
    write(src / "proj" / "deep" / "b.sh", "#!/bin/sh\n");
    ::chmod((src / "proj" / "deep" / "b.sh").c_str(), 0755);
    // A link to itself's folder and to an ancestor: walking them would never end.
    fs::create_directory_symlink(".", src / "proj" / "self");
    // From inside deep, "../.." leads to src, which contains proj itself.
    fs::create_directory_symlink("../..", src / "proj" / "deep" / "up");
    fs::create_symlink("a.txt", src / "proj" / "alias");
    auto r = drop({src / "proj"});
    EXPECT_EQ(r.copied, std::vector<std::string>{"proj"});
    EXPECT_TRUE(r.failures.empty()) << ::testing::PrintToString(reasons(r));
    EXPECT_EQ(read(dest / "proj" / "a.txt"), "alpha");
    EXPECT_EQ(fs::status(dest / "proj" / "deep" / "b.sh").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    // Asserted rather than expected, because read_symlink throws when the path is not a link.
    ASSERT_TRUE(fs::is_symlink(dest / "proj" / "self"));
    EXPECT_EQ(fs::read_symlink(dest / "proj" / "self"), ".");
    // The target is compared as written: a relative link has to stay relative and not be resolved
    // to the source folder.
    EXPECT_EQ(fs::read_symlink(dest / "proj" / "deep" / "up"), "../..");
    EXPECT_EQ(fs::read_symlink(dest / "proj" / "alias"), "a.txt");
}

TEST_F(LocalCopy, PlanningSkipsOrRefusesWhatCannotBeCopied) {
    write(src / "one" / "x.txt", "first");
    write(src / "two" / "x.txt", "second");
    write(dest / "already.txt", "here");
    fs::create_directories(src / "outer" / "inner");
    // Puts the destination inside one of the dropped folders, so copying outer would have to copy
    // its own result.
    dest = src / "outer" / "inner";
    auto r = drop({src / "outer", src / "missing", src / "one" / "x.txt", src / "two" / "x.txt"});
    // A failure in planning does not stop the rest. Of two sources with one name, the first in
    // drop order is copied and the second is reported.
    EXPECT_EQ(r.copied, std::vector<std::string>{"x.txt"});
    EXPECT_EQ(read(dest / "x.txt"), "first");
    EXPECT_EQ(reasons(r), (std::vector<std::string>{"outer: A folder cannot be copied into itself.",
                                                    "missing: Not on this machine.",
                                                    "x.txt: Another item in the same drop already has that name."}));
    // Onto the folder it is in, or onto itself: nothing at all.
    auto same = drop({dest / "x.txt", dest});
    EXPECT_TRUE(same.copied.empty() && same.failures.empty() && same.conflicts.empty());
}

TEST_F(LocalCopy, AnExistingNameStopsEverythingUntilReplacingIsAllowed) {
    write(src / "a.txt", "new a");
    write(src / "b.txt", "new b");
    write(src / "c.txt", "new c");
    write(dest / "a.txt", "old a");
    write(dest / "b.txt", "old b");
    auto asked = drop({src / "a.txt", src / "b.txt", src / "c.txt", src / "gone"});
    EXPECT_EQ(asked.conflicts, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_TRUE(asked.copied.empty());
    // c.txt clashes with nothing, yet it is not copied either: the question comes before anything
    // is written, so refusing it leaves the folder as it was.
    EXPECT_FALSE(fs::exists(dest / "c.txt"));
    // The planning failure is reported with the question.
    EXPECT_EQ(reasons(asked), std::vector<std::string>{"gone: Not on this machine."});
    auto done = drop({src / "a.txt", src / "b.txt", src / "c.txt"}, true);
    EXPECT_EQ(done.copied, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(read(dest / "a.txt"), "new a");
    EXPECT_EQ(read(dest / "b.txt"), "new b");
    EXPECT_TRUE(leftovers(dest).empty());
}

TEST_F(LocalCopy, AReplacementGoesOntoTheFirstFreeTemporaryName) {
    write(src / "data" / "n.txt", "new");
    write(dest / "data" / "o.txt", "old");
    write(dest / ".lorv-partial-data", "someone else's");
    // The plain name is tried first and then numbered ones from 1. Here ".lorv-partial-data" is
    // taken, so the answer is the form with 1.
    auto name = ft::free_name_beside(*host, dest.string(), "partial", "data");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->second, ".lorv-partial-1-data");
    auto r = drop({src / "data"}, true);
    EXPECT_EQ(r.copied, std::vector<std::string>{"data"});
    EXPECT_TRUE(fs::exists(dest / "data" / "n.txt"));
    // Replacing a folder does not merge: o.txt existed only in the old one and is gone.
    EXPECT_FALSE(fs::exists(dest / "data" / "o.txt"));
    // The leftover that was there before survives, because the copy used the numbered name and was
    // then renamed away from it.
    EXPECT_EQ(leftovers(dest), std::vector<std::string>{".lorv-partial-data"});
    // Takes every numbered name that may be tried; the plain one is still taken from above, so the
    // search has to give up with an error instead of going on.
    for (int i = 1; i <= ft::kFreeNameTries; ++i) write(dest / fmt::format(".lorv-partial-{}-data", i), "");
    auto none = ft::free_name_beside(*host, dest.string(), "partial", "data");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "No free name beside it to copy onto first.");
}

// This computer, with the renames of the given turns refused.
class FailingRenames : public lorv_core::host::local::LocalHost {
public:
    // Turns are counted from 1 for each host object, so {2} refuses only the second rename made
    // through it.
    explicit FailingRenames(std::set<int> refused) : refused_(std::move(refused)) {}
    Result<void> rename(const std::string& from, const std::string& to) const override {
        // The counter goes up before the test, so refused calls count as turns too. A refused call
        // returns before LocalHost sees it, and the disk is left untouched.
        if (refused_.contains(++renames_))
            return std::unexpected(lorv_core::base::Error(lorv_core::base::ErrorKind::PermissionDenied, "refused"));
        return LocalHost::rename(from, to);
    }

private:
    std::set<int> refused_;
    // Mutable because rename is const in the host interface but has to count its calls.
    mutable int renames_ = 0;
};

TEST_F(LocalCopy, AFailedSwapPutsTheOldItemBackAndLeavesNothingBehind) {
    write(src / "doc.txt", "new");
    write(dest / "doc.txt", "old");
    // The old item goes aside (1); the copy cannot take its place (2).
    FailingRenames swap_fails({2});
    // Only turn 2 is refused, so turn 3, which moves the old item back to doc.txt, goes through.
    auto r = drop({src / "doc.txt"}, true, &swap_fails);
    EXPECT_TRUE(r.copied.empty());
    ASSERT_EQ(r.failures.size(), 1u);
    // The caller gets the error of the swap itself, since putting the old item back worked.
    EXPECT_EQ(r.failures[0].second.message(), "refused");
    EXPECT_EQ(read(dest / "doc.txt"), "old");
    // Covers both temporary items: the finished copy has been removed and the old item no longer
    // has its aside name.
    EXPECT_TRUE(leftovers(dest).empty());
    // When it cannot go back either (3), the message says where it is.
    FailingRenames back_fails({2, 3});
    auto r2 = drop({src / "doc.txt"}, true, &back_fails);
    ASSERT_EQ(r2.failures.size(), 1u);
    EXPECT_EQ(r2.failures[0].second.message(),
              "The copy could not be put in place; what was there is now named \".lorv-replaced-doc.txt\" in the same folder.");
    EXPECT_EQ(read(dest / ".lorv-replaced-doc.txt"), "old");
    // The unused copy is still removed; only the old item stays, since it is the sole copy of what
    // the user had.
    EXPECT_EQ(leftovers(dest), std::vector<std::string>{".lorv-replaced-doc.txt"});
}

TEST_F(LocalCopy, NestingDeeperThanTheLimitFailsAfterTheUpperLevels) {
    fs::path p = src / "top";
    // Builds one level more than allowed: with a limit of 64, top holds 65 nested folders and the
    // file lies in the last.
    for (unsigned i = 0; i < ft::kMaxCopyDepth + 1; ++i) p /= "d";
    write(p / "f.txt", "bottom");
    auto r = drop({src / "top"});
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].second.message(), "Nested more than 64 folders deep.");
    fs::path written = dest / "top";
    for (unsigned i = 0; i < ft::kMaxCopyDepth; ++i) written /= "d";
    // The 64 levels within the limit are kept. The failure is reported for the item but does not
    // undo what was already made.
    EXPECT_TRUE(fs::is_directory(written));
    EXPECT_FALSE(fs::exists(written / "d" / "f.txt"));
}

// Another machine: a second real lorv-server, reached as a RemoteHost.
class RemoteCopy : public LocalCopy {
protected:
    lorv_testing::TempDir far;
    // Members are constructed before SetUp runs, so both variables are in place by the time the
    // server is started.
    lorv_testing::ScopedEnv config{"LORV_CONFIG_DIR", far.path().string()};
    lorv_testing::ScopedEnv sock{"LORV_CONTROL_SOCK", std::nullopt};
    pid_t pid = -1;
    std::shared_ptr<lorv_core::host::remote::RemoteHost> remote;

    void SetUp() override {
        LocalCopy::SetUp();
        // Writing to a socket whose other end has closed raises SIGPIPE, which by default would
        // end the whole test program instead of giving an error.
        lorv_core::platform::process::ignore_sigpipe();
        pid = lorv_testing::spawn_server_daemon(far.path());
        ASSERT_GT(pid, 0);
        const fs::path socket = far.path() / "control.sock";
        // The server needs time to create its socket. Each failed connection waits 20 ms, so 1000
        // tries allow about 20 seconds, and the loop ends as soon as a handshake succeeds.
        for (int i = 0; i < 1000 && !remote; ++i) {
            if (auto stream = lorv_core::wire::transport::connect_path(socket)) {
                lorv_core::wire::control::ControlHello hello{lorv_core::wire::control::CONTROL_VERSION, std::nullopt, "tok",
                                                             "laptop", true};
                // The connection is a local socket, but the name given is that of an ssh machine,
                // so the host counts as another machine and the remote rules apply; the assertion
                // on is_local below confirms it.
                auto h = lorv_core::host::remote::RemoteHost::over_unix(std::move(*stream), "ssh:me@far:22", hello);
                if (h) remote = *h;
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
        ASSERT_TRUE(remote) << lorv_testing::read_file(far.path() / "server.err");
        ASSERT_FALSE(remote->id().is_local());
    }
    void TearDown() override {
        // Lets go of the connection while the server is still running, and only then stops the
        // server.
        remote.reset();
        lorv_testing::kill_server_daemon(pid);
    }
};

TEST_F(RemoteCopy, FilesAndFoldersArriveAndWhatCannotGoIsReported) {
    write(src / "proj" / "a.txt", "alpha");
    write(src / "proj" / "sub" / "b.txt", "beta");
    fs::create_symlink("a.txt", src / "proj" / "alias");
    auto r = drop({src / "proj"}, false, remote.get());
    EXPECT_EQ(r.copied, std::vector<std::string>{"proj"}) << ::testing::PrintToString(reasons(r));
    // The server runs on this computer, so what it wrote can be checked straight in dest.
    EXPECT_EQ(read(dest / "proj" / "sub" / "b.txt"), "beta");
    // A link to a file sends the file's bytes.
    EXPECT_EQ(read(dest / "proj" / "alias"), "alpha");

    const std::string limit = "Larger than 63 MB — send it over SFTP instead.";
    struct Case {
        const char* what;
        std::function<fs::path()> make;
        std::string reason;
    } cases[] = {
        {"a file over the limit",
         [&] {
             const fs::path big = src / "big.bin";
             write(big, "");
             // Extends the empty file to one byte over the limit without writing the contents; the
             // added part reads as zeros.
             fs::resize_file(big, ft::kRemoteCopyLimit + 1);
             return big;
         },
         limit},
        {"a name that is not UTF-8",
         [&] {
             // The byte ff never occurs in valid UTF-8, but a file name here is just bytes, so the
             // file can exist locally while its name cannot be sent.
             write(src / "odd" / "bad\xff.txt", "x");
             return src / "odd";
         },
         "A name inside it is not valid UTF-8, so it cannot be made on another machine."},
        {"a link to a folder",
         [&] {
             fs::create_directories(src / "linked" / "real");
             fs::create_directory_symlink("real", src / "linked" / "shortcut");
             return src / "linked";
         },
         "A link to a folder cannot be copied to another machine."},
    };
    for (const auto& c : cases) {
        // make() runs here, so a case's files appear only when its turn comes. One bad item inside
        // a folder fails the dropped folder as a whole, with one reason.
        auto got = drop({c.make()}, false, remote.get());
        ASSERT_EQ(got.failures.size(), 1u) << c.what;
        EXPECT_EQ(got.failures[0].second.message(), c.reason) << c.what;
        EXPECT_TRUE(got.copied.empty()) << c.what;
    }
    EXPECT_FALSE(fs::exists(dest / "big.bin"));
    // The same large file goes to a folder of this computer.
    auto local = drop({src / "big.bin"});
    EXPECT_EQ(local.copied, std::vector<std::string>{"big.bin"});
    // The limit belongs to the way files are sent to another machine, so a copy on this one
    // ignores it.
    EXPECT_EQ(fs::file_size(dest / "big.bin"), ft::kRemoteCopyLimit + 1);
}

// The tree's bookkeeping over the other machine: a listing read through it,
// a refused rename rolled back to what the machine holds, and a change
// reported by its watch making the folder stale.
TEST_F(RemoteCopy, ATreeOfTheOtherMachineIsListedRolledBackAndWatched) {
    write(dest / "a.txt", "a");
    write(dest / "b.txt", "b");
    const std::string dir = dest.string();
    const std::uint64_t id = remote->id().value;
    ft::FileTreeState s;
    // Does what the tree does after request_load says yes: reads the folder through the host,
    // turns the entries into tree entries with full paths, and hands them to the state.
    const auto load = [&] {
        auto entries = remote->read_dir(dir, dir);
        EXPECT_TRUE(entries) << entries.error().to_string();
        std::vector<ft::TreeEntry> out;
        for (auto& e : *entries) out.push_back({e.name, remote->join(dir, e.name), e.is_dir, e.ignored});
        return s.land(id, dir, true, std::move(out));
    };
    ASSERT_TRUE(s.request_load(id, dir));
    load();
    ASSERT_EQ(s.listing(id, dir)->size(), 2u);
    // A rename onto a taken name shows at once, is refused, and is forgotten.
    s.optimistic(id, dir, ft::TreeChange::Rename, {"a.txt", dir + "/a.txt", false, false}, dir + "/b.txt");
    EXPECT_EQ(s.listing(id, dir)->size(), 2u);
    ASSERT_FALSE(remote->rename(dir + "/b.txt", dir + "/a.txt"));
    s.rollback(id, dir);
    // After the rollback the state asks for a fresh read, so the names checked below come from the
    // machine and not from a remembered listing.
    ASSERT_TRUE(s.request_load(id, dir));
    load();
    std::vector<std::string> names;
    for (const auto& e : *s.listing(id, dir)) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
    // The refused rename must not have written b.txt over the file that held the name.
    EXPECT_EQ(read(dest / "a.txt"), "a");
    // The machine's watch reports a new file; its folder goes stale.
    auto sub = remote->watch({dir});
    ASSERT_TRUE(sub) << sub.error().to_string();
    // The file is created only after the watch is in place; a change made earlier could go
    // unreported.
    ASSERT_TRUE(remote->create_file_new(dir + "/c.txt"));
    std::vector<std::string> changed;
    const auto until = std::chrono::steady_clock::now() + 10s;
    // The report arrives in its own time, so the loop waits up to 10 seconds and passes over empty
    // batches. The assertion after it tells a timeout from a report.
    while (changed.empty() && std::chrono::steady_clock::now() < until)
        if (auto batch = sub->batches.recv_until(until)) changed = *batch;
    ASSERT_FALSE(changed.empty());
    EXPECT_TRUE(s.apply_changes(id, changed, true, true).reload);
    // The folder was already loaded, so a yes here shows that the reported change made its listing
    // stale.
    EXPECT_TRUE(s.request_load(id, dir));
}

}  // namespace
