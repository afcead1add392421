/*
 * Feeds private mode sequences to a tracker and checks which modes remain set and in what order.
 * The tracker can also write the bytes that set those modes again, leaving out the ones a given
 * baseline already has.
 */
#include "lorv_core/server/sniff/term_modes.hpp"

#include <gtest/gtest.h>

using lorv_core::server::sniff::term_modes::TerminalModes;

namespace {
std::vector<std::uint16_t> modes_after(std::string_view bytes) {
    TerminalModes m;
    m.feed(bytes);
    return m.set();
}
}  // namespace

TEST(TerminalModes, Cases) {
    struct Case {
        std::string bytes;
        std::vector<std::uint16_t> want;
    };
    // Setting a mode again moves it to the end: 1, 2004, 1 gives {2004, 1}. Mode 25 is not
    // recorded, and 65536 is one past the 16-bit range.
    std::vector<Case> cases = {
        {"\x1b[?1049h\x1b[?1049l", {}},
        {"\x1b[?1h\x1b[?2004h\x1b[?1h", {2004, 1}},
        {"\x1b[?1000;1006h\x1b[?25h", {1000, 1006}},
        {"\x1b[?1000;1006h\x1b"
         "c",
         {}},
        {"\x1b[?+1h\x1b[?-1h\x1b[?65536h\x1b[?;1h", {1}},
        {"\x1b[?1" + std::string(64, '0') + "h", {}},   // 65 parameter bytes
        {"\x1b[?" + std::string(63, '0') + "1h", {1}},  // 64 are fine
        {"\x1b]0;\x1b[?1h\x07", {}},                    // inside an OSC string
        {"\x1b]0;x\x1b\\\x1b[?1h", {1}},
        {"\x1b[1h\x1b[?1x\x1b[2?1h", {}},
        {"\x1b[38;5;1m\x1b[?2004h\x1b[0m\x1b[?1h", {2004, 1}},  // among colours
        {"\x1b[1\x1b[?1h\x1b[??2004h", {1}},                    // ESC starts afresh; a second marker is no mode
    };
    for (const auto& c : cases) EXPECT_EQ(modes_after(c.bytes), c.want) << c.bytes.substr(1);
}

TEST(TerminalModes, RestoreBeyondBaseline) {
    TerminalModes m;
    EXPECT_EQ(m.restore_bytes_beyond({}), std::nullopt);
    // The number is split between two feeds, "20" and "04", and must still be read as 2004.
    m.feed("\x1b[?1h\x1b[?20");
    m.feed("04h");
    EXPECT_EQ(m.restore_bytes_beyond({}), "\x1b[?1h\x1b[?2004h");
    std::vector<std::uint16_t> base{1};
    EXPECT_EQ(m.restore_bytes_beyond(base), "\x1b[?2004h");
    // The baseline's order does not matter; with nothing left to set the result is nullopt, not an
    // empty string.
    std::vector<std::uint16_t> all{2004, 1};
    EXPECT_EQ(m.restore_bytes_beyond(all), std::nullopt);
}
