// The Info tab's wording and rows, from plain facts.

#include "lorv_app/right_panel/info_model.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace rp = lorv_app::right_panel;
namespace protocol = lorv_core::wire::protocol;
using namespace std::chrono_literals;

// The unit is chosen after rounding: 999400 µs rounds to 999 and stays in milliseconds, while
// 999600 µs would round to 1000 and so becomes "1.0 s". A half rounds up, 12.5 to 13, and anything
// that is measured but tiny reads "<1 ms", apart from the dash for no measurement.
TEST(InfoLatency, RoundsToMillisecondsThenTenthsOfSeconds) {
    struct Case {
        std::optional<std::chrono::microseconds> rtt;
        const char* shown;
    };
    const Case cases[] = {
        {std::nullopt, "—"},
        {400us, "<1 ms"},
        {1000us, "1 ms"},
        {12500us, "13 ms"},
        {999400us, "999 ms"},
        {999600us, "1.0 s"},
        {1234000us, "1.2 s"},
    };
    // A missing time is printed as -1 on failure, since an empty optional must not be
    // dereferenced.
    for (const auto& c : cases) EXPECT_EQ(rp::latency_text(c.rtt), c.shown) << (c.rtt ? c.rtt->count() : -1);
}

TEST(InfoPorts, AListenerIsShownAtTheAddressItIsBoundTo) {
    struct Case {
        const char* addr;
        std::uint16_t port;
        const char* shown;
    };
    const Case cases[] = {
        // The bound address, not a name that may lead to the other family.
        {"0.0.0.0", 3000, "127.0.0.1:3000"},
        {"127.0.0.1", 8000, "127.0.0.1:8000"},
        {"", 22, "127.0.0.1:22"},
        {"[::]", 80, "[::1]:80"},
        {"::1", 443, "[::1]:443"},
        {"*", 5000, "127.0.0.1:5000"},
        {"192.168.1.5", 8080, "192.168.1.5:8080"},
        {"fe80::1", 9000, "[fe80::1]:9000"},
        {"localhost", 81, "localhost:81"},
    };
    for (const auto& c : cases) EXPECT_EQ(rp::port_address({c.port, 1, "x", c.addr}), c.shown) << c.addr;
}

// The four answers differ in ports and probe alone; ok keeps the default probe, which counts as a
// check that succeeded and found nothing.
TEST(InfoPorts, SectionAndItsLineWithoutPorts) {
    protocol::PaneProcs ok;
    protocol::PaneProcs listening;
    listening.ports.push_back({3000, 7, "node", "0.0.0.0"});
    protocol::PaneProcs failed;
    failed.probe = protocol::PortProbe::unavailable("no server");
    protocol::PaneProcs restricted;
    restricted.probe = protocol::PortProbe::restricted();
    // A local pane with nothing listening shows no section; an SSH pane does.
    EXPECT_FALSE(rp::ports_section_shown(false, ok));
    EXPECT_TRUE(rp::ports_section_shown(true, ok));
    EXPECT_FALSE(rp::ports_section_shown(false, std::nullopt));
    EXPECT_TRUE(rp::ports_section_shown(false, listening));
    // A failed check shows the section even for a local pane, so it can't be mistaken for a pane
    // with no ports.
    EXPECT_TRUE(rp::ports_section_shown(false, failed));
    // No answer at all is read as an old server here, whereas an answer with a failed probe gives
    // Unavailable.
    EXPECT_EQ(rp::no_ports_reason(true, std::nullopt), rp::NoPorts::ServerTooOld);
    EXPECT_EQ(rp::no_ports_reason(false, ok), rp::NoPorts::None);
    EXPECT_EQ(rp::no_ports_reason(false, restricted), rp::NoPorts::Restricted);
    EXPECT_EQ(rp::no_ports_reason(false, failed), rp::NoPorts::Unavailable);
    EXPECT_EQ(rp::no_ports_text(rp::NoPorts::Unavailable), "Couldn't check what this pane is listening on.");
    EXPECT_EQ(rp::no_ports_text(rp::NoPorts::ServerTooOld), "That machine's lorv-server is too old to list ports.");
}

TEST(InfoRows, SessionRowsInOrderWithTheirCopyAndReveal) {
    rp::SessionFacts f;
    f.cwd = "/home/dev/src/app";
    f.cwd_reported = true;
    f.home = "/home/dev";
    f.paths_are_local = true;
    f.shell_program = "/usr/bin/zsh";
    f.ssh_target = "dev@box";
    f.on_other_machine = true;
    f.rtt = 12500us;
    f.branch = "main";
    f.added = 3;
    f.diff_preview = true;
    const auto rows = rp::session_rows(f);
    // Asserted, not expected, because the rows are indexed right after.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].label, "cwd");
    EXPECT_EQ(rows[0].value, rp::InfoValue(rp::PathValue{"~/src/app"}));
    // Only the shown value shortens the home folder to "~"; copy and reveal keep the full path.
    EXPECT_EQ(rows[0].copy, "/home/dev/src/app");
    EXPECT_EQ(rows[0].reveal, "/home/dev/src/app");
    EXPECT_EQ(rows[1].label, "shell");
    EXPECT_EQ(rows[1].value, rp::InfoValue(rp::TextValue{"zsh"}));
    EXPECT_FALSE(rows[1].copy);
    EXPECT_EQ(rows[2].label, "ssh");
    EXPECT_EQ(rows[2].copy, "dev@box");
    EXPECT_EQ(rows[3].value, rp::InfoValue(rp::TextValue{"13 ms"}));
    EXPECT_EQ(rows[4].label, "branch");
    EXPECT_EQ(std::get<rp::ChangesValue>(rows[5].value).repo_dir, "/home/dev/src/app");

    // Another machine's folder is not revealed here; no changes, no diff.
    f.paths_are_local = false;
    // With nothing added the changes row remains but loses its repo_dir, even though diff_preview
    // is still true.
    f.added = 0;
    f.ssh_target.reset();
    // The measured rtt is still set, yet its row goes along with the ssh row: six rows become
    // four, and changes moves from index 5 to 3.
    f.on_other_machine = false;
    const auto plain = rp::session_rows(f);
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_FALSE(plain[0].reveal);
    EXPECT_FALSE(std::get<rp::ChangesValue>(plain[3].value).repo_dir);

    // Without a folder or a repository: the shell alone.
    rp::SessionFacts bare;
    const auto only = rp::session_rows(bare);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].label, "shell");
}

// With 14 as the second argument the lower bound is 23/6 × 14 = 53.67, rounded up to 54, and the
// upper is 126, or 9 × 14. Between them the width is rounded up to a whole number, so 60.2 gives
// 61.
TEST(InfoRows, LabelColumnIsClampedToItsBounds) {
    EXPECT_EQ(rp::label_column_width(10, 14), std::ceil(23.f / 6.f * 14));
    EXPECT_EQ(rp::label_column_width(60.2f, 14), 61);
    EXPECT_EQ(rp::label_column_width(500, 14), 126);
}

}  // namespace
