/*
 * Checks that output after "\x1b[?2026h" stays off the screen, and replies stay unsent, until
 * "\x1b[?2026l" arrives, stop_sync() is called or the held bytes pass a cap.
 */
#include "lorv_vt/processor.hpp"

#include <gtest/gtest.h>

#include "lorv_vt/vt_fixture.hpp"

namespace {

using namespace lorv_vt;
using lorv_vt_testing::Vt;

TEST(SyncUpdate, HoldsOutputUntilTheUpdateEnds) {
    Vt vt(2, 20);
    vt.feed("a\x1b[?2026hb");
    EXPECT_EQ(vt.screen(), "a");
    ASSERT_TRUE(vt.proc.sync_deadline().has_value());
    EXPECT_LE(*vt.proc.sync_deadline(), Processor::Clock::now() + Processor::kSyncTimeout);
    // The end sequence is split across two feeds, so its first half must be held and still be
    // recognised when "26l" follows.
    vt.feed("c\x1b[?20");
    EXPECT_EQ(vt.screen(), "a");
    vt.feed("26ld");
    EXPECT_EQ(vt.screen(), "abcd");
    EXPECT_FALSE(vt.proc.sync_deadline().has_value());
    EXPECT_EQ(vt.term.mode() & SYNC_UPDATE, 0u);
}

TEST(SyncUpdate, EndedEarlyByTheReader) {
    Vt vt(2, 20);
    vt.feed("\x1b[?2026hxyz");
    EXPECT_EQ(vt.screen(), "");
    vt.proc.stop_sync(vt.term);
    EXPECT_EQ(vt.screen(), "xyz");
    EXPECT_FALSE(vt.proc.sync_deadline().has_value());
    vt.feed("!");
    EXPECT_EQ(vt.screen(), "xyz!");
}

TEST(SyncUpdate, OverlongUpdateIsAppliedAtTheCap) {
    Vt vt(2, 20);
    vt.feed("\x1b[?2026h");
    // The closing \r must reach the terminal too, or the cursor would not end at column 0.
    vt.feed(std::string(Processor::kSyncBufferMax + 1, 'x') + "\r");
    EXPECT_FALSE(vt.proc.sync_deadline().has_value());
    EXPECT_EQ(vt.proc.sync_bytes(), 0u);
    EXPECT_EQ(vt.term.cursor().col, 0);
}

TEST(SyncUpdate, RepliesWaitForTheUpdate) {
    Vt vt(2, 20);
    vt.feed("\x1b[?2026h\x1b[5n");
    EXPECT_EQ(vt.rec->writes(), "");
    vt.feed("\x1b[?2026l");
    EXPECT_EQ(vt.rec->writes(), "\x1b[0n");
}

}  // namespace

namespace {

TEST(SyncUpdate, ManyUpdatesInOneChunk) {
    Vt vt(2, 80);
    std::string chunk;
    for (int i = 0; i < 20000; ++i) chunk += "\x1b[?2026hx\x1b[?2026l\r";
    chunk += "\x1b[?2026hheld";
    vt.feed(chunk);
    EXPECT_EQ(vt.screen(), "x");
    // Only "held" counts; the sequence that opened the update is not among the held bytes.
    EXPECT_EQ(vt.proc.sync_bytes(), 4u);
}

}  // namespace
