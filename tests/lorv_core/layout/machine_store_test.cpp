/*
 * Checks how the store applies changes and tells its subscribers. An edit changes the tree, writes
 * the file if something differs, and then delivers its deltas; if a check or the write fails, the
 * old tree is back and nobody hears of it. Observations about panes deliver at once too, but leave
 * the file to a later flush. The tests share the fixture's store, its file and a listener read
 * through heard(), which does not show the deltas of the fixture's own setup helpers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <stdexcept>

#include "lorv_core/base/log.hpp"
#include "lorv_core/layout/machine_store.hpp"
#include "lorv_core/layout/machine_test_support.hpp"

using namespace machine_testing;
namespace corelog = lorv_core::base::log;
using lorv_core::base::ErrorKind;
using lorv_core::base::Uuid;

using MachineStoreCore = StoreTest;

TEST_F(MachineStoreCore, SubscriberIdsGrowAndAreNeverReused) {
    auto fresh = MachineStore::open(dir / "other.json");
    auto first = fresh->subscribe([](const std::string&, const LayoutDelta&) {});
    auto second = fresh->subscribe([](const std::string&, const LayoutDelta&) {});
    EXPECT_EQ(first.id(), 1u);
    EXPECT_EQ(second.id(), 2u);
    { auto gone = std::move(first); }
    // The first subscription ended with the block above, but its id 1 is not given out again. A
    // reused id could make an edit skip a newcomer in place of the subscriber it meant.
    EXPECT_EQ(fresh->subscribe([](const std::string&, const LayoutDelta&) {}).id(), 3u);
}

TEST_F(MachineStoreCore, ExceptSkipsOnlyThatSubscriber) {
    std::vector<std::string> other_heard;
    auto other = store->subscribe([&](const std::string&, const LayoutDelta& d) { other_heard.push_back(debug_string(d)); });

    // The last argument names the subscriber to leave out, here the fixture's listener. With
    // nullopt, as in the renames below, everyone is told.
    auto ws = store->workspace_create(std::nullopt, "a", listener.id());
    ASSERT_TRUE(ws);
    EXPECT_TRUE(heard().empty());
    EXPECT_EQ(other_heard.size(), 1u);

    ASSERT_TRUE(store->workspace_rename(ws->id, "b", std::nullopt));
    EXPECT_EQ(heard().size(), 1u);
    EXPECT_EQ(other_heard.size(), 2u);

    { auto dropped = std::move(other); }
    ASSERT_TRUE(store->workspace_rename(ws->id, "c", std::nullopt));
    // Destroying the subscription object is what unsubscribes, so the count stays at two.
    EXPECT_EQ(other_heard.size(), 2u);
}

TEST_F(MachineStoreCore, FailedChecksChangeNothingAndDeliverNothing) {
    WorkspaceId ws = new_workspace();
    new_tab(ws, 1);
    Machine before = store->machine();
    auto missing = WorkspaceId::new_v4();

    // The seed for pane 2 must not stay behind as a record without a tab, which is why the whole
    // tree is compared below and not just the workspaces.
    auto r = store->tab_create(missing, std::nullopt, PaneSeed{.pane = 2}, std::nullopt, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(r.error().message(), "no workspace " + missing.to_string() + " on this machine");
    EXPECT_EQ(store->machine(), before);  // the registered seed went with the rest
    EXPECT_TRUE(heard().empty());

    auto w = store->workspace(missing);
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().message(), "no workspace " + missing.to_string() + " on this machine");
}

// The tree is changed before the file is written, so a failed write has to put the former tree
// back. Otherwise memory and file would disagree and later edits would build on a change whose
// caller was told it failed.
TEST_F(MachineStoreCore, AFailedWriteRestoresTheTreeAndDeliversNothing) {
    WorkspaceId ws = new_workspace("before");
    Machine before = store->machine();
    block_writes();

    auto r = store->workspace_rename(ws, "after", std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::IsADirectory);
    EXPECT_EQ(store->machine(), before);
    EXPECT_TRUE(heard().empty());
    // A tab touches both the workspace and the pane records, so this checks that both are rolled
    // back.
    auto tab = store->tab_create(ws, std::nullopt, PaneSeed{.pane = 1}, std::nullopt, std::nullopt);
    EXPECT_FALSE(tab);
    EXPECT_EQ(store->machine(), before);

    unblock_writes();
    // The same edit now succeeds and delivers once, so the earlier failures left neither a lasting
    // error nor queued deltas.
    ASSERT_TRUE(store->workspace_rename(ws, "after", std::nullopt));
    EXPECT_EQ(store->workspace(ws)->name, "after");
    EXPECT_EQ(heard().size(), 1u);
}

TEST_F(MachineStoreCore, AnEditThatChangesNothingWritesNothingButStillDelivers) {
    WorkspaceId ws = new_workspace("same");
    // With the file gone, any write would bring it back, which makes a skipped write visible.
    std::filesystem::remove(file);
    ASSERT_TRUE(store->workspace_rename(ws, "same", std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(file));
    auto h = heard();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(as<delta::WorkspaceRenamed>(h[0]).name, "same");
    EXPECT_EQ(h[0].workspace, ws.to_string());
}

TEST_F(MachineStoreCore, EditsWriteWithoutAnySubscriber) {
    // The directory "alone" does not exist yet, so the first edit has to create it as well.
    auto alone = MachineStore::open(dir / "alone" / "machine.json");
    ASSERT_TRUE(alone->workspace_create(std::nullopt, "x", std::nullopt));
    auto back = parse_machine(lorv_testing::read_file(dir / "alone" / "machine.json"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->workspaces.at(0).name, "x");
}

TEST_F(MachineStoreCore, CallbacksSeeTheEditedTreeAndDeltasArriveInOrder) {
    WorkspaceId ws = new_workspace();
    std::vector<std::string> order;
    std::size_t tabs_seen = 0;
    auto a = store->subscribe([&](const std::string&, const LayoutDelta& d) {
        order.push_back("a:" + std::string(tag_name(d)));
        // Reads the store from inside a callback. That works only if the edit is already in the
        // tree and delivery leaves the store readable.
        tabs_seen = store->workspace(ws)->tabs.size();
    });
    auto b = store->subscribe([&](const std::string&, const LayoutDelta& d) {
        order.push_back("b:" + std::string(tag_name(d)));
    });
    ASSERT_TRUE(store->tab_create(ws, std::nullopt, PaneSeed{.pane = 1}, std::nullopt, std::nullopt));
    // One delta goes to all subscribers, in the order they subscribed, before the next delta
    // starts. Creating the first tab yields two: the creation, then the change of active tab.
    EXPECT_EQ(order, (std::vector<std::string>{"a:tab_created", "b:tab_created", "a:active_tab_changed",
                                               "b:active_tab_changed"}));
    EXPECT_EQ(tabs_seen, 1u);
}

TEST_F(MachineStoreCore, AThrowingSubscriberDoesNotSilenceTheOthers) {
    std::vector<std::string> lines;
    corelog::install([&](corelog::Level, std::string_view, std::string_view m) { lines.emplace_back(m); }, corelog::Level::Warn);
    auto fresh = MachineStore::open(dir / "other.json");
    // Subscribed first, so the throw comes before the other subscriber's turn. The edit itself
    // must still succeed.
    auto bad = fresh->subscribe([](const std::string&, const LayoutDelta&) { throw std::runtime_error("boom"); });
    int good = 0;
    auto later = fresh->subscribe([&](const std::string&, const LayoutDelta&) { ++good; });
    auto ws = fresh->workspace_create(std::nullopt, std::nullopt, std::nullopt);
    // The sink refers to a local vector, so it is removed before the ASSERT below, which could
    // leave the test early.
    corelog::install(nullptr, corelog::Level::Error);
    ASSERT_TRUE(ws);
    EXPECT_EQ(good, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("boom"), std::string::npos);
}

TEST_F(MachineStoreCore, AttachReplacesAndDetachNeedsTheHoldersToken) {
    WorkspaceId ws = new_workspace();
    // attach returns the attachment it displaced. An empty result therefore means either an
    // unknown workspace, as here, or one that was free, as in the next call.
    EXPECT_FALSE(store->attach(WorkspaceId::new_v4(), Attachment{.token = "x"}));
    EXPECT_FALSE(store->attach(ws, Attachment{.token = "first", .hostname = "mac", .since = 1}));
    auto replaced = store->attach(ws, Attachment{.token = "second", .hostname = "mac", .since = 2});
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->token, "first");
    // The first holder has been replaced, so its late detach must not remove the second one's
    // attachment.
    EXPECT_FALSE(store->detach(ws, "first"));
    EXPECT_EQ(store->workspace(ws)->attachment->token, "second");

    // Edits keep the attachment in memory but never write it.
    ASSERT_TRUE(store->workspace_rename(ws, "renamed", std::nullopt));
    EXPECT_EQ(store->workspace(ws)->attachment->token, "second");
    EXPECT_EQ(lorv_testing::read_file(file).find("attachment"), std::string::npos);
    // Only the rename was heard; attaching delivers no delta.
    EXPECT_TRUE(heard().size() == 1);

    EXPECT_TRUE(store->detach(ws, "second"));
    EXPECT_FALSE(store->workspace(ws)->attachment);
    EXPECT_FALSE(store->detach(ws, "second"));
}

TEST_F(MachineStoreCore, LivenessProbeFillsNewRecords) {
    WorkspaceId ws = new_workspace();
    // Without a probe a seeded pane counts as live.
    EXPECT_TRUE(store->seed_is_live(5));
    new_tab(ws, 5);
    std::vector<PaneId> asked;
    store->set_liveness_probe([&](PaneId p) {
        asked.push_back(p);
        return p % 2 == 0;
    });
    new_tab(ws, 7);
    new_tab(ws, 8);
    // The probe is asked once for each new record and not for those already there. Pane 5
    // therefore stays live below, although this probe would call an odd id dead.
    EXPECT_EQ(asked, (std::vector<PaneId>{7, 8}));
    auto panes = store->machine().panes;
    ASSERT_EQ(panes.size(), 3u);
    EXPECT_TRUE(panes[0].live);
    EXPECT_FALSE(panes[1].live);
    EXPECT_TRUE(panes[2].live);
}

TEST_F(MachineStoreCore, ObservationsUpdateFactsMarkDirtyAndReachEveryWorkspace) {
    WorkspaceId w1 = new_workspace();
    WorkspaceId w2 = new_workspace();
    new_tab(w1, 4);
    store->set_liveness_probe([](PaneId) { return false; });
    new_tab(w2, 5);
    std::string written = lorv_testing::read_file(file);

    // A pane can only be in one tree; put pane 4's record in two workspaces'
    // view by loading such a tree from a file.
    Machine m = store->machine();
    // The second workspace's tab becomes a split of panes 5 and 4, while the first still shows
    // pane 4, so one record is now visible in two workspaces.
    m.workspaces[1].tabs[0].root = PaneNode::split(Axis::Horizontal, 0.5f, PaneNode::leaf(5), PaneNode::leaf(4));
    ASSERT_TRUE(store->persist(m));
    auto shared = MachineStore::open(file);
    std::vector<Heard> got;
    auto sub = shared->subscribe([&](const std::string& ws, const LayoutDelta& d) { got.push_back({ws, d}); });

    ObservedFacts facts{.cwd = "/src", .osc_title = "vim", .shell = ShellSpec{"/bin/zsh", {}, false}};
    shared->note_pane_facts(4, facts, true);
    EXPECT_TRUE(shared->dirty());
    // One delta per workspace that shows the pane, in the order of the workspaces in the tree.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].workspace, w1.to_string());
    EXPECT_EQ(got[1].workspace, w2.to_string());
    // Refers into got, so it must not be used after the clear below.
    const PaneRecord& rec = as<delta::PaneFacts>(got[0]).pane;
    EXPECT_EQ(rec.cwd, "/src");
    EXPECT_EQ(rec.osc_title, "vim");
    EXPECT_TRUE(rec.live);

    // Without a directory the old one stays; without a title it is cleared.
    got.clear();
    shared->note_pane_facts(4, ObservedFacts{}, false);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(as<delta::PaneFacts>(got[0]).pane.cwd, "/src");
    EXPECT_FALSE(as<delta::PaneFacts>(got[0]).pane.osc_title);
    // The shell follows the directory's rule, not the title's: a missing value keeps the old one.
    EXPECT_EQ(as<delta::PaneFacts>(got[0]).pane.shell->program, "/bin/zsh");

    // The same facts again change nothing.
    got.clear();
    // Clears the dirty mark, so that the check after the repeated facts tells about those alone.
    shared->flush();
    EXPECT_FALSE(shared->dirty());
    // The last argument differs from the call before, yet no delta comes: it alone does not count
    // as a change.
    shared->note_pane_facts(4, ObservedFacts{}, true);
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(shared->dirty());

    shared->note_pane_exited(4);
    // An exit changes the record's live flag, so both workspaces hear of it again.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(as<delta::PaneFacts>(got[0]).pane.live);
    shared->note_pane_facts(999, facts, true);  // no record: nothing
    EXPECT_EQ(got.size(), 2u);
}

TEST_F(MachineStoreCore, ObservationsGoThroughThePublishedStore) {
    EXPECT_EQ(observed_store(), nullptr);
    publish_observations(store);
    EXPECT_EQ(observed_store(), store);
    // The published store is shared by the whole process, so it is withdrawn here; otherwise it
    // would stay alive after the test and be seen by later ones.
    publish_observations(nullptr);
    EXPECT_EQ(observed_store(), nullptr);
}

// A detached thread that keeps reading the published store while the
// process exits, as the server's snapshot keeper may, finds it still there.
TEST_F(MachineStoreCore, ThePublishedStoreOutlivesTheProcesssStatics) {
    // A fresh process, not a fork: threads other tests of this process left
    // running (a directory watch's) would not be in a forked child, and its
    // leak check would count what they hold as leaked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit status is the check: a reader that touched a destroyed store could crash the child,
    // which then would not end with 0. The wait for the flag ensures at least one read before exit
    // begins. The flag is a local, but std::exit does not unwind the stack, so the detached thread
    // can go on using it.
    EXPECT_EXIT(
        {
            // Held by the publication alone, as in a server.
            publish_observations(MachineStore::open(dir / "exiting.json"));
            std::atomic<bool> reading{false};
            std::thread([&reading] {
                for (;;) {
                    // The shared pointer held in s keeps the store alive for the length of the
                    // read.
                    if (auto s = observed_store()) (void)s->machine();
                    reading.store(true);
                }
            }).detach();
            while (!reading.load()) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(MachineStoreCore, ReadersAreNotHeldUpBySubscribers) {
    WorkspaceId ws = new_workspace();
    std::atomic<bool> read_inside{false};
    // The callback joins a thread that reads the tree. If delivery held a lock that readers need,
    // the join would never return, so a break of this rule shows as a hang and not as a failed
    // expectation.
    auto slow = store->subscribe([&](const std::string&, const LayoutDelta&) {
        // Another thread reads the tree while this edit still delivers.
        std::thread reader([&] { read_inside = store->machine().workspaces.size() == 1; });
        reader.join();
    });
    ASSERT_TRUE(store->workspace_rename(ws, "x", std::nullopt));
    EXPECT_TRUE(read_inside);
}
