/*
 * Feeds terminal output and size changes into a ring of replay segments and checks which bytes and
 * sizes survive. Appends fill the newest segment and push the oldest bytes out past kRingBudget,
 * while a resize decides whether a new segment starts. The later tests cover what is built around
 * such a ring: the preamble with its wrapped banner, and the cut that trims a segment list to
 * kScrollbackSnapshot.
 */
#include "lorv_core/server/replay_ring.hpp"

#include <gtest/gtest.h>

using namespace lorv_core::server::pane;

namespace {

const WinSize k80{80, 24, 9, 18};
const WinSize k100{100, 30, 9, 18};

std::string filled(std::size_t n, char c = 'x') { return std::string(n, c); }

}  // namespace

TEST(ReplayRing, TrimsTheOldestBytesToTheBudget) {
    ReplayRing ring(k80);
    // This is kRingBudget - 8 bytes, so the ten that follow overshoot by two, exactly the length
    // of "ab".
    ring.append(std::string("ab") + filled(kRingBudget - 10));
    ring.append(filled(10, 'z'));
    EXPECT_EQ(ring.total(), kRingBudget);
    auto snap = ring.snapshot();
    ASSERT_EQ(snap.size(), 1u);
    EXPECT_EQ(snap[0].bytes.size(), kRingBudget);
    EXPECT_EQ(snap[0].bytes.front(), 'x');  // "ab" was the oldest, now gone
    // The count keeps growing past the trim: 2 + (kRingBudget - 10) + 10, with the two dropped
    // bytes included.
    EXPECT_EQ(ring.appended(), kRingBudget + 2);
}

TEST(ReplayRing, AppendOfTheWholeBudgetReplacesEverySegment) {
    ReplayRing ring(k80);
    ring.append("old");
    ring.resize(k100);
    ring.append("new");
    // A full budget leaves no room for "old" or "new". The one segment left carries the size in
    // force now, k100, not the size of the first segment.
    ring.append(filled(kRingBudget, 'q'));
    ASSERT_EQ(ring.segments().size(), 1u);
    EXPECT_EQ(ring.segments().front().size, k100);
    EXPECT_EQ(ring.total(), kRingBudget);
}

TEST(ReplayRing, ResizesOnlyAddSegmentsAfterOutput) {
    ReplayRing ring(k80);
    ring.resize(k80);
    ring.resize(k100);  // empty newest segment: relabelled
    ring.resize(k80);
    EXPECT_EQ(ring.segments().size(), 1u);
    ring.append("a");
    // The segment now holds a byte written at k80, so it must keep that size and the new size
    // needs a segment of its own.
    ring.resize(k100);
    EXPECT_EQ(ring.segments().size(), 2u);
}

TEST(ReplayRing, SixtyFifthSizeChangeMergesTheOldestTwo) {
    ReplayRing ring(WinSize{1, 1, 0, 0});
    ring.append("a");
    // Size 1 and sizes 2 to 65 would make 65 segments of one byte each, so a single merge brings
    // the ring back to its limit.
    for (std::uint16_t i = 2; i <= 65; ++i) {
        ring.resize(WinSize{i, 1, 0, 0});
        ring.append(std::string(1, char('a' + i % 26)));
    }
    ASSERT_EQ(ring.segments().size(), kRingMaxSegments);
    const auto& oldest = ring.segments().front();
    EXPECT_EQ(oldest.size.cols, 2);  // the second-oldest's size
    // Merging loses no output: the "a" written at size 1 and the "c" written at size 2 ('a' + 2)
    // now share a segment.
    EXPECT_EQ(oldest.to_vec().size(), 2u);
}

TEST(ReplayRing, SeededRingKeepsItsSeedUntilTheFirstAppend) {
    SegmentList seed{{k80, Bytes(kRingBudget, 'a')}, {k100, Bytes(100, 'b')}};
    auto ring = ReplayRing::seeded(seed, k100);
    // Seeding does not trim. The budget is applied by the first append, which here drops 101 bytes
    // from the front of the 'a' segment.
    EXPECT_EQ(ring.total(), kRingBudget + 100);
    EXPECT_EQ(ring.segments().size(), 2u);  // newest already has the size
    EXPECT_EQ(ring.appended(), 0u);
    ring.append("c");
    EXPECT_EQ(ring.total(), kRingBudget);

    auto other = ReplayRing::seeded(seed, k80);
    // The newest seeded segment holds output at k100, so k80 cannot relabel it and a third segment
    // is added.
    EXPECT_EQ(other.segments().size(), 3u);
    EXPECT_TRUE(ReplayRing::seeded({}, k80).snapshot().empty());
}

TEST(ReplayRing, RestorePreambleAndBanner) {
    // The part before the banner is 112 bytes long, which is why the checks below compare from
    // substr(112).
    EXPECT_EQ(restore_preamble(std::nullopt).size(), 112u);
    EXPECT_EQ(restore_preamble(std::string(" \t\n")), restore_preamble(std::nullopt));
    std::string with = restore_preamble(std::string("  old\nline  "));
    // Runs of blanks and newlines become one space and the ends are trimmed, so a banner cannot
    // bring its own line breaks.
    EXPECT_EQ(with.substr(112), "\r\n\x1b[2m\u2500\u2500 old line \u2500\u2500\x1b[0m\r\n");
    // 14 is the narrowest width that fits: 2 + 1 + 8 + 1 + 2 columns. The count is in columns, as
    // each rule character takes three bytes in UTF-8.
    EXPECT_EQ(restore_preamble(std::string("old line"), 14), with);  // it fits: one line
}

TEST(ReplayRing, ABannerWiderThanThePaneBreaksBetweenWords) {
    const std::string banner = "restored screen \u2014 this shell is new, nothing above it is still running";
    struct Case {
        std::size_t columns;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {40, {"\u2500\u2500 restored screen \u2014 this shell is new,", "nothing above it is still running \u2500\u2500"}},
        {24, {"\u2500\u2500 restored screen \u2014", "this shell is new,", "nothing above it is", "still running \u2500\u2500"}},
        // A word wider than the pane keeps a line of its own.
        {6, {"\u2500\u2500", "restored", "screen", "\u2014 this", "shell", "is", "new,", "nothing", "above", "it is", "still", "running", "\u2500\u2500"}},
    };
    for (const auto& c : cases) {
        // The dim attribute is set once before the first line and reset once after the last, so
        // the breaks between lines carry only CR LF.
        std::string want = "\r\n\x1b[2m";
        for (std::size_t i = 0; i < c.lines.size(); ++i) want += (i ? "\r\n" : "") + c.lines[i];
        want += "\x1b[0m\r\n";
        EXPECT_EQ(restore_preamble(banner, c.columns).substr(112), want) << c.columns;
    }
    // Wide characters take two columns each.
    EXPECT_EQ(restore_preamble(std::string("\u754c\u9762 \u754c\u9762"), 9).substr(112),
              "\r\n\x1b[2m\u2500\u2500 \u754c\u9762\r\n\u754c\u9762 \u2500\u2500\x1b[0m\r\n");
}

TEST(ReplayRing, ScrollbackSnapshotKeepsTheNewest256KiB) {
    SegmentList one{{k80, Bytes(1 << 20, 'a')}};
    // Marks the last byte, so that a cut at the wrong end would show.
    one[0].bytes.back() = 'z';
    trim_to_snapshot(one);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].bytes.size(), kScrollbackSnapshot);
    EXPECT_EQ(one[0].bytes.back(), 'z');

    // Of 400 KiB the newest 256 stay: all 100 of 'c' and the last 156 of 'b'. The 'a' segment goes
    // entirely, and the shortened 'b' segment keeps its size k100.
    SegmentList many{{k80, Bytes(100 << 10, 'a')}, {k100, Bytes(200 << 10, 'b')}, {k80, Bytes(100 << 10, 'c')}};
    trim_to_snapshot(many);
    ASSERT_EQ(many.size(), 2u);
    EXPECT_EQ(many[0].bytes.size() + many[1].bytes.size(), kScrollbackSnapshot);
    EXPECT_EQ(many[0].size, k100);
}
