// A pane's output on its way to subscribers, over a terminal with no shell
// behind it: the test holds the terminal's other end and plays the program.

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lorv_core/platform/pty.hpp"
#include "lorv_core/server/pane_inbox.hpp"
#include "lorv_core/server/pane_session.hpp"
#include "lorv_core/server/unseen_pace.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

using namespace lorv_core::server;
using namespace lorv_core::server::pane;
using namespace std::chrono_literals;
namespace platform = lorv_core::platform;
using lorv_testing::Inbox;
using lorv_testing::subscriber;

namespace {

constexpr WinSize kSize{80, 24, 0, 0};

// A pane over a pseudo-terminal whose program end is the test's.
struct FakeProgram {
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv config{"LORV_CONFIG_DIR", dir.path().c_str()};
    platform::UniqueFd end;
    std::shared_ptr<DaemonPane> pane;

    FakeProgram() {
        auto pair = platform::pty::open_pair(to_term_size(kSize));
        EXPECT_TRUE(pair);
        if (!pair) return;
        // Raw: bytes pass as written, with no echo and no line editing.
        termios t{};
        ::tcgetattr(pair->slave.get(), &t);
        ::cfmakeraw(&t);
        ::tcsetattr(pair->slave.get(), TCSANOW, &t);
        end = std::move(pair->slave);
        PaneState initial;
        initial.ring = ReplayRing(kSize);
        auto made = DaemonPane::over_pty(7, std::string("tests"), PtyParts{AdoptedMaster(std::move(pair->master)), 0},
                                         std::nullopt, std::move(initial), {});
        EXPECT_TRUE(made) << (made ? "" : made.error().to_string());
        if (made) pane = *made;
    }
    ~FakeProgram() {
        end.reset();  // the program's end closes: the reader sees the hang-up
    }
    void print(std::string_view bytes) { ASSERT_TRUE(platform::write_all(end.get(), bytes)); }
};

// Everything queued for a subscriber so far, the replay of a new one
// included.
void drain(Inbox& in) {
    while (in.pump(200ms)) {
    }
}

std::string snapshots(const Inbox& in) {
    std::string out;
    for (const auto& m : in.got)
        if (auto s = m.get<DaemonMsg::Snapshot>()) out.append(s->bytes.begin(), s->bytes.end());
    return out;
}

Inbox observe(DaemonPane& pane) {
    auto [tx, in] = subscriber();
    pane.observe(std::move(tx), std::make_shared<OutputGate>());
    drain(in);
    return Inbox(std::move(in));  // a structured binding is not moved from by return on its own
}

// A controller attached to a fresh pane: its replay holds no bytes, so
// `text` holds exactly the output.
Inbox controller_of(DaemonPane& pane) {
    auto [tx, in] = subscriber();
    pane.attach_with_permissions(std::move(tx), false);
    in.took = [&gate = pane.gate()](std::int64_t n) { gate.sub(n); };
    return Inbox(std::move(in));
}

// The bytes of the first message when it is the modes restore (a Snapshot
// before the first Size), else none.
std::optional<std::string> restore_of(const Inbox& in) {
    if (in.got.empty()) return std::nullopt;
    auto s = in.got.front().get<DaemonMsg::Snapshot>();
    if (!s) return std::nullopt;
    return std::string(s->bytes.begin(), s->bytes.end());
}

}  // namespace

TEST(PaneDelivery, ProgramOutputReachesTheControllerAndTheReplayAndInputReachesTheProgram) {
    FakeProgram prog;
    ASSERT_TRUE(prog.pane);
    auto controller = controller_of(*prog.pane);
    prog.print("hello\r\n");
    ASSERT_TRUE(controller.until([&] { return controller.text.size() >= 7; }));

    prog.pane->write_input("typed");
    char buf[16] = {};
    std::size_t got = 0;
    while (got < 5) {
        ssize_t n = ::read(prog.end.get(), buf + got, sizeof buf - got);
        ASSERT_GT(n, 0);
        got += std::size_t(n);
    }
    EXPECT_EQ(std::string(buf, got), "typed");

    auto late = observe(*prog.pane);
    EXPECT_EQ(snapshots(late), "hello\r\n");
}

TEST(PaneDelivery, EndOfTheProgramsTerminalEndsThePaneWithAnUnknownCode) {
    FakeProgram prog;
    ASSERT_TRUE(prog.pane);
    auto controller = controller_of(*prog.pane);
    prog.end.reset();
    ASSERT_TRUE(controller.until([&] {
        return !controller.got.empty() && controller.got.back().get<DaemonMsg::Exited>() != nullptr;
    }));
    EXPECT_EQ(controller.got.back(), DaemonMsg(DaemonMsg::Exited{std::nullopt}));
    EXPECT_FALSE(prog.pane->alive());
}

// A subscriber is put back into the modes the program set, unless the
// replayed bytes set them by themselves: a mode whose sequence the ring has
// dropped is restored first, one the ring still holds is not sent twice.
TEST(PaneDelivery, ReplayRestoresOnlyTheModesTheRingNoLongerSets) {
    struct Case {
        std::string name;
        std::vector<std::string> prints;  // each printed, then waited for
        std::vector<bool> observe_after;  // observe (and check) after each print
        std::vector<std::optional<std::string>> restore;
    };
    const std::string filler(kRingBudget, 'x');
    const std::vector<Case> cases = {
        {"mode set within the ring", {"\x1b[?2004hprompt$ "}, {true}, {std::nullopt}},
        {"mode pushed out of the ring", {"\x1b[?2004h", filler}, {false, true}, {std::nullopt, "\x1b[?2004h"}},
        {"mode reset within the ring", {"\x1b[?2004h", filler, "\x1b[?2004l"}, {false, true, true}, {std::nullopt, "\x1b[?2004h", std::nullopt}},
        {"a later mode in the ring, an earlier one pushed out",
         {"\x1b[?1049h", filler, "\x1b[?2004h"},
         {false, true, true},
         {std::nullopt, "\x1b[?1049h", "\x1b[?1049h"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProgram prog;
        ASSERT_TRUE(prog.pane);
        auto controller = controller_of(*prog.pane);
        std::size_t printed = 0;
        for (std::size_t i = 0; i < c.prints.size(); ++i) {
            printed += c.prints[i].size();
            // Taken as it comes: the program waits for its controller.
            std::thread program([&] { prog.print(c.prints[i]); });
            const bool taken = controller.until([&] { return controller.text.size() >= printed; });
            program.join();
            ASSERT_TRUE(taken);
            if (!c.observe_after[i]) continue;
            auto in = observe(*prog.pane);
            EXPECT_EQ(restore_of(in), c.restore[i]) << "after print " << i;
        }
    }
}

// A new subscriber gets each segment of the ring as its size and one
// snapshot of all its bytes, however large, and an empty segment (a fresh
// pane's) as its size and an empty snapshot: a reader takes every snapshot
// for a segment of its own.
TEST(PaneDelivery, ReplayIsOneSizeAndOneSnapshotPerSegment) {
    FakeProgram prog;
    ASSERT_TRUE(prog.pane);
    auto controller = controller_of(*prog.pane);
    // Sizes and snapshots, in order: "S<cols>" and "<byte count>:<first byte>".
    auto replay = [&] {
        std::vector<std::string> seen;
        for (const auto& m : observe(*prog.pane).got) {
            if (auto z = m.get<DaemonMsg::Size>()) seen.push_back("S" + std::to_string(z->size.cols));
            if (auto s = m.get<DaemonMsg::Snapshot>())
                seen.push_back(std::to_string(s->bytes.size()) + ":" +
                               (s->bytes.empty() ? std::string() : std::string(1, char(s->bytes.front()))));
        }
        return seen;
    };
    EXPECT_EQ(replay(), (std::vector<std::string>{"S80", "0:"}));

    const std::string big(200'000, 'a');
    prog.print(big);
    ASSERT_TRUE(controller.until([&] { return controller.text.size() >= big.size(); }));
    prog.pane->resize({100, 30, 0, 0});
    prog.print("tail");
    ASSERT_TRUE(controller.until([&] { return controller.text.size() >= big.size() + 4; }));
    EXPECT_EQ(replay(), (std::vector<std::string>{"S80", "200000:a", "S100", "4:t"}));
}

// A burst's output is held while the terminal has more, and passed on
// whole before anything the burst's later bytes tell: a folder named in the
// middle of a burst reaches the controller after every byte before it, and
// nothing of the burst is left behind once the program is quiet.
TEST(PaneDelivery, AMessageInTheMiddleOfABurstFollowsTheBytesBeforeIt) {
    FakeProgram prog;
    ASSERT_TRUE(prog.pane);
    auto controller = controller_of(*prog.pane);
    const std::string before(300'000, 'a');
    const std::string folder = "\x1b]7;file:///tmp/middle\x07";
    const std::string after(300'000, 'b');
    std::thread program([&] { prog.print(before + folder + after + "end"); });
    const std::string all = before + folder + after + "end";
    const bool taken = controller.until([&] { return controller.text.size() >= all.size(); });
    program.join();
    ASSERT_TRUE(taken);
    EXPECT_EQ(controller.text, all);
    std::size_t got = 0;
    bool named = false;
    for (const auto& m : controller.got) {
        if (auto o = m.get<DaemonMsg::Output>()) got += o->bytes.size();
        if (auto c = m.get<DaemonMsg::Cwd>()) {
            EXPECT_EQ(c->path, "/tmp/middle");
            EXPECT_GE(got, before.size() + folder.size()) << "the folder came before the bytes that named it";
            named = true;
        }
    }
    EXPECT_TRUE(named);
}

// A program pouring output in small pieces into a pane its controller has
// off screen: every byte arrives, in order, and the pane is read at most
// once a rest, so the controller gets a message for a batch of writes, not
// one for each. Read as it came, this program's every write was a read and
// a message.
TEST(PaneDelivery, APaneNobodyLooksAtIsReadOnceARestAndLosesNothing) {
    FakeProgram prog;
    ASSERT_TRUE(prog.pane);
    auto [tx, controller] = subscriber();
    const auto token = prog.pane->attach_with_permissions(std::move(tx), false);
    controller.took = [&gate = prog.pane->gate()](std::int64_t n) { gate.sub(n); };
    prog.pane->set_off_screen(token, true);

    std::vector<std::string> lines;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        lines.push_back(std::to_string(i) + "\n");
        expected += lines.back();
    }
    const auto started = std::chrono::steady_clock::now();
    std::thread program([&] {
        for (const auto& line : lines) {
            prog.print(line);
            std::this_thread::sleep_for(20us);
        }
    });
    const bool all = controller.until([&] { return controller.text.size() >= expected.size(); });
    const auto took = std::chrono::steady_clock::now() - started;
    program.join();
    ASSERT_TRUE(all);
    EXPECT_EQ(controller.text, expected);
    const auto outputs = std::count_if(controller.got.begin(), controller.got.end(),
                                       [](const DaemonMsg& m) { return m.get<DaemonMsg::Output>() != nullptr; });
    EXPECT_LE(outputs, took / UnseenPace::kLongest + 1) << "in " << std::chrono::duration<double, std::milli>(took).count()
                                                        << " ms";
    EXPECT_LT(outputs, std::ptrdiff_t(lines.size()));
}
