// What a pane sends again on a new link, given the server's count of what it
// took of this writer's input.

#include "lorv_app/terminal/link/input_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lorv_app::terminal::link::InputLog;

void type_in(InputLog& log, const std::string& s) {
    log.note(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

TEST(InputLog, TheBytesPastTheServersCountGoOutAgainAndNothingElse) {
    struct Case {
        std::string name;
        std::optional<std::uint64_t> taken;
        std::string again;
        bool lost = false;
        bool unknown = false;
        std::uint64_t sent_after = 0;
    };
    // "echo DURING-3\r" after "ls\r": the link died after the first byte of
    // the second line was taken.
    const std::vector<Case> cases = {
        {"all arrived", 17, "", false, false, 17},
        {"the head of the line was in flight", 4, "cho DURING-3\r", false, false, 17},
        {"the whole line was in flight", 3, "echo DURING-3\r", false, false, 17},
        {"nothing arrived", 0, "ls\recho DURING-3\r", false, false, 17},
        // A server that lost its counts (a takeover): today's behaviour.
        {"the writer is new to the server", std::nullopt, "", false, true, 0},
        {"a count past what was sent", 20, "", false, true, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputLog log;
        type_in(log, "ls\r");
        type_in(log, "echo DURING-3\r");
        auto r = log.resume(c.taken);
        EXPECT_EQ(r.again, c.again);
        EXPECT_EQ(r.lost, c.lost);
        EXPECT_EQ(r.unknown, c.unknown);
        EXPECT_EQ(log.sent(), c.sent_after);
    }
}

TEST(InputLog, AGapOlderThanWhatIsKeptSendsNothingAgain) {
    InputLog log;
    const std::string big(InputLog::kKept, 'x');
    type_in(log, big);
    type_in(log, "tail\r");
    // 64 KiB plus the tail is not kept: sending what is would cut a head.
    auto cut = log.resume(0);
    EXPECT_TRUE(cut.lost);
    EXPECT_EQ(cut.again, "");
    // The log then agrees with the server: the next drop is measured anew.
    EXPECT_EQ(log.sent(), 0u);
    type_in(log, "ab");
    EXPECT_EQ(log.resume(1).again, "b");

    // A gap of exactly what is kept goes out whole, over many trims.
    InputLog full;
    for (int i = 0; i < 5; ++i) type_in(full, big);
    auto whole = full.resume(4 * InputLog::kKept);
    EXPECT_FALSE(whole.lost);
    EXPECT_EQ(whole.again, big);
}

TEST(InputLog, ANewWriterOrPaneOwesNothing) {
    InputLog log;
    auto r = log.resume(std::nullopt);
    // Nothing was sent, so nothing can be missing.
    EXPECT_FALSE(r.unknown);
    EXPECT_EQ(r.again, "");
    type_in(log, "x");
    log.restart();
    EXPECT_EQ(log.sent(), 0u);
    EXPECT_EQ(log.resume(0).again, "");
}

}  // namespace
