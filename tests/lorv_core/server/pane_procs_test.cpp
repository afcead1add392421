/*
 * Feeds literal lsof text and hand-built process tables to the procinfo functions, so that parsing
 * and tree walking are checked apart from the processes of the machine. The last two tests touch
 * the system instead: one probes ports with executables that cannot be found, the other takes a
 * snapshot of a pid that does not exist.
 */
#include "lorv_core/server/pane_procs.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "lorv_core/base/log_capture.hpp"

using namespace lorv_core::server;
using lorv_core::wire::protocol::PortEntry;
using lorv_core::wire::protocol::ProcEntry;

TEST(Procinfo, ParseLsofKeepsLoopbackAddressesAndSorts) {
    std::vector<ProcEntry> procs{{42, "server", 0, false}, {9, "web", 1, false}};
    // Both addresses belong to pid 42 and port 8080, so they merge into one entry and the loopback
    // one wins. The second call swaps the lines to show that input order does not decide it.
    auto a = procinfo::parse_lsof("p42\nn192.168.1.5:8080\nn127.0.0.1:8080\n", procs);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0], (PortEntry{8080, 42, "server", "127.0.0.1"}));
    auto b = procinfo::parse_lsof("p42\nn127.0.0.1:8080\nn192.168.1.5:8080\n", procs);
    EXPECT_EQ(b, a);

    // Pid 7 is not in procs, so its name stays empty. The other lines are dropped: a port that is
    // no number, no port at all, 99999 above 65535, and an f line.
    auto c = procinfo::parse_lsof("p7\r\nn[::1]:3000\nn:abc\nnlocalhost\nn*:99999\nf12\n", procs);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0], (PortEntry{3000, 7, "", "[::1]"}));

    // Sorted by port, then pid: 3000/4, 3000/12, 8080/9.
    auto order = procinfo::parse_lsof("p9\nn*:8080\np12\nn*:3000\np4\nn*:3000\n", procs);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0].port, 3000);
    EXPECT_EQ(order[0].pid, 4u);
    EXPECT_EQ(order[1].port, 3000);
    EXPECT_EQ(order[1].pid, 12u);
    EXPECT_EQ(order[2].port, 8080);
    EXPECT_EQ(order[2].pid, 9u);
    EXPECT_EQ(order[2].name, "web");
}

TEST(Procinfo, WalkIsBoundedPreOrder) {
    procinfo::Table chain;
    for (std::uint32_t pid = 100; pid < 110; ++pid) chain[pid] = {"p" + std::to_string(pid), pid - 1, 100, 0};
    chain[105].pgid = 105;
    auto deep = procinfo::walk(chain, 100, 105);
    // Ten processes are chained, but the walk stops at depth 6, giving pids 100 to 106.
    ASSERT_EQ(deep.size(), 7u);
    for (std::size_t i = 0; i < deep.size(); ++i) EXPECT_EQ(deep[i].depth, i);
    // Index 5 is pid 105, whose group equals the foreground group passed in.
    EXPECT_TRUE(deep[5].foreground);
    EXPECT_FALSE(deep[0].foreground);

    procinfo::Table wide;
    wide[1] = {"sh", 0, 1, 0};
    for (std::uint32_t pid = 2; pid < 700; ++pid) wide[pid] = {"c", 1, pid, 0};
    auto many = procinfo::walk(wide, 1, std::nullopt);
    // The root and 698 children make 699 processes; the cap of 512 counts the root.
    ASSERT_EQ(many.size(), 512u);
    EXPECT_EQ(many[1].pid, 2u);
    EXPECT_EQ(many[2].pid, 3u);

    EXPECT_TRUE(procinfo::walk(wide, 5000, std::nullopt).empty());
}

TEST(Procinfo, MissingLsofIsUnavailableAndWarnedOnce) {
    lorv_testing::LogCapture logs;
    std::vector<ProcEntry> procs{{std::uint32_t(::getpid()), "me", 0, false}};
    auto out = procinfo::probe_ports(procs, {"lorv-no-such-lsof", "/nonexistent/lsof", "/nonexistent2/lsof"});
    ASSERT_EQ(out.probe.state, lorv_core::wire::protocol::PortProbe::State::Unavailable);
    EXPECT_TRUE(out.probe.detail.starts_with("lorv-no-such-lsof: ")) << out.probe.detail;
    EXPECT_TRUE(out.probe.detail.ends_with(" (also tried /nonexistent/lsof, /nonexistent2/lsof)")) << out.probe.detail;
    // The same key and detail return true once, then false, so a caller can warn on true.
    EXPECT_TRUE(procinfo::note_probe_failure(1, out.probe.detail));
    EXPECT_FALSE(procinfo::note_probe_failure(1, out.probe.detail));
}

TEST(Procinfo, ExitedShellGivesEmptySnapshotWithoutProbe) {
    auto snap = procinfo::snapshot(999999999, std::nullopt);
    EXPECT_TRUE(snap.procs.empty());
    EXPECT_TRUE(snap.ports.empty());
    EXPECT_EQ(snap.probe, lorv_core::wire::protocol::PortProbe::ok());
}
