// Password triggers: cutting output into events, the matcher's line text
// and rules, and firing into a real program on a pseudo-terminal.

#include "lorv_app/terminal/text/password_trigger.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <latch>
#include <thread>

#include "lorv_app/terminal/text/pane_testing.hpp"
#include "lorv_app/terminal/text/password_firing.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/platform/pty.hpp"

namespace {

using namespace lorv_app::terminal::text;
using Kind = OutputEvent::Kind;
using namespace std::chrono_literals;

struct EventCase {
    const char* name;
    std::string bytes;
    OutputEvent event;
};

class EventTable : public ::testing::TestWithParam<EventCase> {};

TEST_P(EventTable, Front) { EXPECT_EQ(next_event(GetParam().bytes), GetParam().event); }

INSTANTIATE_TEST_SUITE_P(
    Cases, EventTable,
    ::testing::Values(
        EventCase{"empty", "", {Kind::Incomplete, 0, 0}},
        EventCase{"nul_is_a_space", std::string(1, '\0'), {Kind::Visible, 1, U' '}},
        EventCase{"tab", "\t", {Kind::Visible, 1, U'\t'}},
        EventCase{"line_feed", "\nx", {Kind::LineBreak, 1, 0}},
        EventCase{"carriage_return", "\r", {Kind::LineBreak, 1, 0}},
        EventCase{"bell", "\a", {Kind::Skip, 1, 0}},
        EventCase{"lone_escape", "\x1b", {Kind::Incomplete, 0, 0}},
        EventCase{"charset", "\x1b(B", {Kind::Skip, 3, 0}},
        EventCase{"charset_cut", "\x1b(", {Kind::Incomplete, 0, 0}},
        EventCase{"index", "\x1b"
                           "D",
                  {Kind::LineBreak, 2, 0}},
        EventCase{"osc_bel", "\x1b]0;title\ax", {Kind::Skip, 10, 0}},
        EventCase{"osc_st", "\x1b]0;t\x1b\\x", {Kind::Skip, 7, 0}},
        EventCase{"osc_inner_escape", "\x1b]0;a\x1bxb\a", {Kind::Skip, 9, 0}},
        EventCase{"osc_cut", "\x1b]0;tit", {Kind::Incomplete, 0, 0}},
        EventCase{"osc_cut_at_escape", "\x1b]0;t\x1b", {Kind::Incomplete, 0, 0}},
        EventCase{"sgr", "\x1b[1;31mx", {Kind::Skip, 7, 0}},
        EventCase{"cursor_forward", "\x1b[3C", {Kind::LineBreak, 4, 0}},
        EventCase{"cursor_position", "\x1b[1;1H", {Kind::LineBreak, 6, 0}},
        EventCase{"csi_cut", "\x1b[12", {Kind::Incomplete, 0, 0}},
        EventCase{"csi_bad_byte", "\x1b[1\x01", {Kind::Skip, 4, 0}},
        EventCase{"other_escape", "\x1b=", {Kind::Skip, 2, 0}},
        EventCase{"ascii", "ab", {Kind::Visible, 1, U'a'}},
        EventCase{"delete_is_visible", "\x7f", {Kind::Visible, 1, 0x7f}},
        EventCase{"two_bytes", "\xc3\xa9", {Kind::Visible, 2, 0xe9}},
        EventCase{"c1_in_utf8", "\xc2\x9b", {Kind::Visible, 2, 0x9b}},
        EventCase{"four_bytes", "\xf0\x9f\x98\x80", {Kind::Visible, 4, 0x1f600}},
        EventCase{"cut_character", "\xe4\xb8", {Kind::Incomplete, 0, 0}},
        EventCase{"bare_c1_byte", "\x9b", {Kind::Visible, 1, 0xfffd}},
        EventCase{"bad_continuation", "\xe4x", {Kind::Visible, 1, 0xfffd}},
        EventCase{"overlong", "\xe0\x80\x80", {Kind::Visible, 1, 0xfffd}},
        EventCase{"surrogate", "\xed\xa0\x80", {Kind::Visible, 1, 0xfffd}}),
    [](const auto& info) { return std::string(info.param.name); });

PasswordTrigger rule(std::string pattern, std::string credential = "cred", bool regex = false) {
    PasswordTrigger r;
    r.pattern = std::move(pattern);
    r.credential = std::move(credential);
    r.regex = regex;
    return r;
}

const auto t0 = TriggerClock::time_point{} + 1h;

// A matcher whose terminal reads a hidden line, as at a real prompt.
struct Feed {
    Feed() { m.note_echo(true); }
    PasswordTriggerMatcher m;
    std::vector<PasswordTrigger> rules{rule("Password:")};
    std::optional<FiredTrigger> operator()(std::string_view chunk, TriggerClock::time_point now = t0) {
        return m.scan(chunk, rules, now);
    }
};

TEST(PasswordMatcher, PromptSplitAcrossChunks) {
    Feed f;
    EXPECT_FALSE(f("Pass"));
    EXPECT_EQ(f("word: "), (FiredTrigger{"cred", true}));
    EXPECT_EQ(f.m.tail(), "");
}

TEST(PasswordMatcher, ColoursAreSkippedCursorMovesBreakTheLine) {
    Feed f;
    EXPECT_TRUE(f("Pass\x1b[1mword:"));
    Feed g;
    EXPECT_FALSE(g("Pass\x1b[3Cword:"));
    EXPECT_EQ(g.m.tail(), "word:");
    Feed h;
    EXPECT_FALSE(h("Pass\r\nword:"));
}

TEST(PasswordMatcher, NulBecomesASpaceAndTitlesNeverReachTheLine) {
    Feed f;
    f(std::string("Pass\0word", 9));
    EXPECT_EQ(f.m.tail(), "Pass word");
    Feed g;
    EXPECT_FALSE(g("ab\x1b]0;Password:"));
    EXPECT_FALSE(g(" still title\acd"));
    EXPECT_EQ(g.m.tail(), "abcd");
    Feed h;
    h("\x9b");
    EXPECT_EQ(h.m.tail(), "\xef\xbf\xbd");
}

TEST(PasswordMatcher, PrintedTextNeverFires) {
    Feed f;
    EXPECT_FALSE(f("grep Password: config.txt\r\n"));
    EXPECT_FALSE(f("Password: is the field to fill in"));
    EXPECT_FALSE(f("Password:\r\n"));
    EXPECT_FALSE(f("docs: Password: x\x1b[0m more"));
    // Only the line's end counts: the later prompt of a chunk does.
    EXPECT_TRUE(f("\r\nPassword: no\r\nPassword:  \x1b[0m"));
}

// The prompt's words at the line's end fire only while the server says a
// hidden line is read: not while typed text is shown, nor when it says
// nothing (a server that does not report it).
TEST(PasswordMatcher, OnlyAHiddenLineFires) {
    const std::vector<std::pair<std::optional<bool>, bool>> cases{{true, true}, {false, false}, {std::nullopt, false}};
    for (const auto& [hidden, fires] : cases) {
        Feed f;
        f.m.note_echo(hidden);
        EXPECT_EQ(f("Password:").has_value(), fires) << hidden.value_or(false);
    }
    Feed f;
    f.m.note_echo(false);
    EXPECT_FALSE(f("Password:"));
    f.m.note_echo(true);
    EXPECT_TRUE(f("\r\nPassword:"));
}

TEST(PasswordMatcher, OnlyNewVisibleTextIsTested) {
    Feed f;
    f.rules[0].cooldown_ms = 0;
    EXPECT_TRUE(f("Password:", t0));
    EXPECT_FALSE(f("Password:", t0 + 100ms));  // within the least cooldown of 250 ms
    // Escapes alone print nothing: the waiting prompt does not fire again.
    EXPECT_FALSE(f("\x1b[?25h", t0 + 400ms));
    EXPECT_TRUE(f("\r\nPassword:", t0 + 400ms));
}

TEST(PasswordMatcher, RulesInOrderAndSharedCooldowns) {
    Feed f;
    f.rules = {rule("word:", "first"), rule("Password:", "second"), rule("Pass", "first")};
    EXPECT_EQ(f("Password:"), (FiredTrigger{"first", true}));
    EXPECT_EQ(f("\nPassword:", t0 + 1s), (FiredTrigger{"second", true}));
    EXPECT_FALSE(f("\nPass", t0 + 1s));  // "first" is cooling down
    EXPECT_EQ(f("\nPass", t0 + 1500ms), (FiredTrigger{"first", true}));
}

TEST(PasswordMatcher, UnusableRulesNeverFire) {
    Feed f;
    f.rules = {rule("Password:", ""), rule("", "c"), rule("(Password", "c", true)};
    PasswordTrigger disabled = rule("Password:");
    disabled.enabled = false;
    f.rules.push_back(disabled);
    EXPECT_FALSE(f("Password:"));
}

TEST(PasswordMatcher, RegexRules) {
    Feed f;
    f.rules = {rule("[Pp]ass(word|phrase) for \\w+:", "c", true)};
    EXPECT_FALSE(f("passphrase for key: now"));
    f.m = PasswordTriggerMatcher();
    f.m.note_echo(true);
    EXPECT_EQ(f("\nEnter passphrase for key: "), (FiredTrigger{"c", true}));
    // A pattern mended only by the wrapping still never matches.
    f.rules = {rule("a)(b", "c", true)};
    EXPECT_FALSE(f("\na)(b"));
    // An alternative that ends the line counts, wherever the first match is.
    f.rules = {rule("a|ab", "other", true)};
    EXPECT_TRUE(f("\nab"));
}

TEST(PasswordMatcher, LongLinesKeepTheirLast3072Bytes) {
    Feed f;
    f.rules = {rule(std::string(3073, 'x'))};
    EXPECT_FALSE(f(std::string(5000, 'x')));
    EXPECT_EQ(f.m.tail().size(), PasswordTriggerMatcher::kMaxTail);
    f.m = PasswordTriggerMatcher();
    f.m.push_visible(U'a');
    for (int i = 0; i < 1024; ++i) f.m.push_visible(U'\u4e2d');  // 3 bytes each
    EXPECT_EQ(f.m.tail().size(), 3072u);
    EXPECT_EQ(f.m.tail().substr(0, 3), "\xe4\xb8\xad");
}

TEST(PasswordMatcher, AnEndlessStringIsSkippedWithoutKeepingIt) {
    Feed f;
    f("ab\x1b]52;c;");
    f(std::string(70000, 'A'));
    EXPECT_EQ(f.m.pending_bytes(), 0u);
    EXPECT_FALSE(f(std::string(1000, 'A')));
    EXPECT_EQ(f.m.tail(), "ab");
    EXPECT_TRUE(f("AAA\aPassword:"));
}

// The echo of a command line the user types holds the prompt's words just
// as the prompt would: it is input, and nothing fires on it.
TEST(PasswordMatcher, TheEchoOfTypedKeysNeverFires) {
    Feed f;
    for (char c : std::string_view("echo Password:")) {
        f.m.note_input(std::string(1, c));
        EXPECT_FALSE(f(std::string(1, c)));
    }
    EXPECT_FALSE(f("$ echo Password:"));
    // A line editor redraws the line from its start; still the same input.
    EXPECT_FALSE(f("\r$ echo Password:", t0 + 1s));
    EXPECT_TRUE(f.m.line_holds_input());
    // Enter ends the typing once its echo's new line comes back; the
    // program's prompt that follows fires.
    f.m.note_input("\r");
    EXPECT_FALSE(f(" \x1b[K", t0 + 2s));
    EXPECT_EQ(f("\r\nPassword: ", t0 + 2s), (FiredTrigger{"cred", true}));
}

// Keys sent in a burst with their Enter: their echo may still be on its way
// after the Enter went out, and is input until the new line.
TEST(PasswordMatcher, EchoStillComingAfterEnterIsInput) {
    Feed f;
    f.m.note_input("echo Password:\r");
    EXPECT_FALSE(f("$ echo Pass"));
    EXPECT_FALSE(f("word:"));
    EXPECT_FALSE(f("\r"));  // a carriage return alone is no new line
    EXPECT_FALSE(f("$ echo Password:"));
    EXPECT_FALSE(f("\r\nPassword:\r\n$ "));
    EXPECT_FALSE(f.m.line_holds_input());
    EXPECT_TRUE(f("\nPassword:"));
}

struct EnterCase {
    const char* name;
    std::string input;
    bool ends_typing;
};

class EnterKeys : public ::testing::TestWithParam<EnterCase> {};

// Which input ends the typing (the prompt after its new line fires).
TEST_P(EnterKeys, EndTheTyping) {
    Feed f;
    f.m.note_input("sudo ls");
    f.m.note_input(GetParam().input);
    EXPECT_EQ(f("sudo ls\r\n[sudo] password for me: Password:").has_value(), GetParam().ends_typing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnterKeys,
    ::testing::Values(EnterCase{"carriage_return", "\r", true}, EnterCase{"line_feed", "\n", true},
                      EnterCase{"keypad_enter", "\x1bOM", true}, EnterCase{"csi_u_enter", "\x1b[13u", true},
                      EnterCase{"csi_u_enter_modified", "\x1b[13;2u", true},
                      EnterCase{"paste_with_newline", "\x1b[200~x\r\x1b[201~", false},
                      EnterCase{"csi_u_other_key", "\x1b[131u", false}, EnterCase{"arrow", "\x1b[A", false},
                      EnterCase{"letter", "y", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Between a shell's prompt end and its command's start the line is the
// user's, whoever typed it (another client of the pane, a history key).
TEST(PasswordMatcher, AShellsCommandLineNeverFires) {
    Feed f;
    EXPECT_FALSE(f("\x1b]133;A\a$ \x1b]133;B\aecho Password:"));
    EXPECT_FALSE(f("\x1b]133;V;1\a\r$ echo Password:", t0 + 1s));  // a vi-mode mark is no command start
    EXPECT_FALSE(f("\r\n\x1b]133;C;echo%20Password:\aPassword:\r\n\x1b]133;D;0\a", t0 + 2s));
    // A program run from the line prints its prompt: it fires, marks split
    // across reads or not.
    EXPECT_FALSE(f("\x1b]133;A\a$ \x1b]133;B\asudo ls\r\n\x1b]13", t0 + 3s));
    EXPECT_EQ(f("3;C;sudo%20ls\a[sudo] password for me: Password:", t0 + 3s), (FiredTrigger{"cred", true}));
    // A shell whose integration marks no command start: the typed line's
    // Enter ends it.
    EXPECT_FALSE(f("\x1b]133;A\a$ \x1b]133;B\a", t0 + 1h));
    f.m.note_input("su\r");
    EXPECT_EQ(f("su\r\nPassword:", t0 + 1h), (FiredTrigger{"cred", true}));
}

// ---- firing ---------------------------------------------------------------

struct Recorded {
    std::mutex mu;
    std::vector<std::string> sent;
    std::vector<std::string> accounts;
};

// Triggers of a pane that reads a hidden line.
std::shared_ptr<PasswordTriggers> at_hidden_line(TriggerIo io) {
    auto t = PasswordTriggers::create(std::move(io));
    t->note_terminal(EchoSeen{true, 100}, std::nullopt);
    return t;
}

TriggerIo io_for(std::shared_ptr<Recorded> rec, std::shared_ptr<lorv_app_testing::Tasks> tasks,
                 std::optional<std::string> secret, std::shared_ptr<std::latch> gate = nullptr) {
    TriggerIo io;
    io.read_secret = [rec, secret, gate](std::string_view service, std::string_view account)
        -> lorv_core::base::Result<std::optional<std::string>> {
        if (gate) gate->wait();
        std::lock_guard l(rec->mu);
        rec->accounts.push_back(std::string(service) + "/" + std::string(account));
        return secret;
    };
    io.send = [rec](std::string bytes) {
        std::lock_guard l(rec->mu);
        rec->sent.push_back(std::move(bytes));
    };
    io.post = [tasks](std::function<void()> f) { tasks->post()(std::move(f)); };
    return io;
}

// Runs the landing of every secret the triggers asked for so far (the
// tasks run nothing else).
void land_every_secret(const PasswordTriggers& triggers, lorv_app_testing::Tasks& tasks) {
    while (tasks.ran() < triggers.secrets_asked()) ASSERT_TRUE(tasks.run_one());
}

TEST(PasswordFiring, TypesTheSecretAndEnter) {
    auto rec = std::make_shared<Recorded>();
    auto tasks = std::make_shared<lorv_app_testing::Tasks>();
    auto triggers = at_hidden_line(io_for(rec, tasks, "hunter2"));
    triggers->on_output("sudo: Password: ", {rule("Password:", "box")}, t0);
    ASSERT_TRUE(tasks->run_one());
    EXPECT_EQ(rec->accounts, (std::vector<std::string>{"lorv-password-trigger/box"}));
    EXPECT_EQ(rec->sent, (std::vector<std::string>{"hunter2\r"}));
}

TEST(PasswordFiring, EmptySecretsAndMissingEntries) {
    auto rec = std::make_shared<Recorded>();
    auto tasks = std::make_shared<lorv_app_testing::Tasks>();
    auto empty = at_hidden_line(io_for(rec, tasks, ""));
    empty->on_output("Password:", {rule("Password:")}, t0);
    ASSERT_TRUE(tasks->run_one());
    PasswordTrigger quiet = rule("Password:");
    quiet.send_enter = false;
    empty->on_output("\nPassword:", {quiet}, t0 + 1h);
    ASSERT_TRUE(tasks->run_one());
    EXPECT_EQ(rec->sent, (std::vector<std::string>{"\r"}));

    std::vector<std::string> logged;
    lorv_core::base::log::install([&](auto, std::string_view, std::string_view m) { logged.emplace_back(m); },
                                  lorv_core::base::log::Level::Warn);
    auto none = at_hidden_line(io_for(rec, tasks, std::nullopt));
    none->on_output("Password:", {rule("Password:", "gone")}, t0);
    ASSERT_TRUE(tasks->run_one());
    lorv_core::base::log::install(nullptr, lorv_core::base::log::Level::Warn);
    EXPECT_EQ(logged, (std::vector<std::string>{"password trigger 'gone' matched but has no keychain entry"}));
    EXPECT_EQ(rec->sent.size(), 1u);
}

TEST(PasswordFiring, NotTypedWhenThePaneMovedOn) {
    auto rec = std::make_shared<Recorded>();
    auto tasks = std::make_shared<lorv_app_testing::Tasks>();
    auto gate = std::make_shared<std::latch>(1);
    auto triggers = at_hidden_line(io_for(rec, tasks, "s3cret", gate));
    triggers->on_output("Password:", {rule("Password:")}, t0);
    triggers->on_output("\r\nSorry, try again.\r\n", {rule("Password:")}, t0);
    gate->count_down();
    ASSERT_TRUE(tasks->run_one());
    EXPECT_TRUE(rec->sent.empty());
}

// A program on a pseudo-terminal, read and written by the test.
class PtyProgram {
public:
    explicit PtyProgram(const std::string& script, const char* shell = "/bin/sh") {
        namespace pty = lorv_core::platform::pty;
        auto pair = pty::open_pair({24, 80, 0, 0});
        EXPECT_TRUE(pair);
        pty::Command cmd{shell, {shell, "-c", script}, pty::environment(), std::nullopt};
        auto pid = pty::spawn(cmd, pair->slave.get());
        EXPECT_TRUE(pid);
        pid_ = *pid;
        master_ = std::move(pair->master);
    }
    ~PtyProgram() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // Output that arrived within `wait`, empty at its end.
    std::string read_some(std::chrono::milliseconds wait) {
        pollfd p{master_.get(), POLLIN, 0};
        if (::poll(&p, 1, int(wait.count())) <= 0) return {};
        char buf[4096];
        ssize_t n = ::read(master_.get(), buf, sizeof buf);
        return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
    }
    void write(const std::string& s) { ASSERT_EQ(::write(master_.get(), s.data(), s.size()), ssize_t(s.size())); }
    // What the pane's server would report of this terminal.
    std::optional<EchoSeen> echo_seen() const {
        auto seen = lorv_core::platform::pty::hidden_read(master_.get());
        if (!seen) return std::nullopt;
        return EchoSeen{seen->reading, seen->foreground};
    }

private:
    lorv_core::platform::UniqueFd master_;
    int pid_ = -1;
};

// Runs the program, handing its output to the triggers, until `want` shows
// or the program has been quiet for a while after `quiet_after` showed.
std::string drive(PtyProgram& prog, PasswordTriggers& triggers, lorv_app_testing::Tasks& tasks,
                  const std::vector<PasswordTrigger>& rules, const std::string& want) {
    std::string all;
    const auto deadline = std::chrono::steady_clock::now() + lorv_app_testing::kPatience;
    while (std::chrono::steady_clock::now() < deadline && all.find(want) == std::string::npos) {
        std::string chunk = prog.read_some(50ms);
        all += chunk;
        triggers.note_terminal(prog.echo_seen(), std::nullopt);
        triggers.on_output(chunk, rules, TriggerClock::now());
        while (tasks.waiting() > 0) tasks.run_one();
    }
    return all;
}

// Runs the program for `span`, handing its output to the triggers.
std::string drive_for(PtyProgram& prog, PasswordTriggers& triggers, lorv_app_testing::Tasks& tasks,
                      const std::vector<PasswordTrigger>& rules, std::chrono::milliseconds span) {
    std::string all;
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        std::string chunk = prog.read_some(50ms);
        all += chunk;
        triggers.note_terminal(prog.echo_seen(), std::nullopt);
        triggers.on_output(chunk, rules, TriggerClock::now());
        while (tasks.waiting() > 0) tasks.run_one();
    }
    return all;
}

// Triggers whose secret, "hunter2", is typed into the program.
std::shared_ptr<PasswordTriggers> typing_into(PtyProgram& prog, std::shared_ptr<Recorded> rec,
                                              std::shared_ptr<lorv_app_testing::Tasks> tasks) {
    auto io = io_for(std::move(rec), std::move(tasks), "hunter2");
    io.send = [&prog](std::string bytes) { prog.write(bytes); };
    return PasswordTriggers::create(io);
}

TEST(PasswordFiring, ARealPromptGetsTheSecret) {
    PtyProgram prog("stty -echo; printf 'Password: '; read -r pw; stty echo; echo \"got:$pw\"; sleep 30");
    auto rec = std::make_shared<Recorded>();
    auto tasks = std::make_shared<lorv_app_testing::Tasks>();
    auto triggers = typing_into(prog, rec, tasks);
    const std::string out = drive(prog, *triggers, *tasks, {rule("Password:")}, "got:hunter2");
    EXPECT_NE(out.find("got:hunter2"), std::string::npos) << out;
    EXPECT_EQ(out.find("hunter2"), out.find("got:hunter2") + 4);  // never echoed on its own
}

// A command line typed into a real terminal's line discipline, which
// echoes it: the echo ends with the rule's prompt, yet nothing is typed
// into the line; the program's own prompt after Enter gets the secret.
TEST(PasswordFiring, ATypedCommandLineGetsNothingThePromptAfterItDoes) {
    PtyProgram prog("printf '$ '; read -r cmd; printf 'cmd:[%s]\\n' \"$cmd\"; "
                    "stty -echo; printf 'Password: '; read -r pw; stty echo; echo \"pw:[$pw]\"; sleep 30");
    auto rec = std::make_shared<Recorded>();
    auto tasks = std::make_shared<lorv_app_testing::Tasks>();
    auto triggers = typing_into(prog, rec, tasks);
    const std::vector<PasswordTrigger> rules{rule("Password:")};
    std::string out = drive(prog, *triggers, *tasks, rules, "$ ");
    for (char c : std::string_view("echo Password:")) {
        triggers->note_input(std::string(1, c));
        prog.write(std::string(1, c));
    }
    out += drive(prog, *triggers, *tasks, rules, "echo Password:");
    // Time for a secret to be read and typed, had the echo fired.
    out += drive_for(prog, *triggers, *tasks, rules, 600ms);
    {
        std::lock_guard l(rec->mu);
        EXPECT_TRUE(rec->accounts.empty()) << out;
    }
    triggers->note_input("\r");
    prog.write("\r");
    out += drive(prog, *triggers, *tasks, rules, "pw:[hunter2]");
    EXPECT_NE(out.find("cmd:[echo Password:]"), std::string::npos) << out;
    EXPECT_NE(out.find("pw:[hunter2]"), std::string::npos) << out;
}

TEST(PasswordFiring, PrintedTextGetsNothing) {
    PtyProgram prog("printf 'Password: see the manual\\n'; printf 'sample Password: line\\n'; "
                    "printf 'Password:\\n'; printf 'Password: x'; printf '\\033[0m'; read -r pw; echo \"got:$pw\"");
    auto rec = std::make_shared<Recorded>();
    auto tasks = std::make_shared<lorv_app_testing::Tasks>();
    auto triggers = PasswordTriggers::create(io_for(rec, tasks, "hunter2"));
    const std::string out = drive_for(prog, *triggers, *tasks, {rule("Password:")}, 1500ms);
    EXPECT_NE(out.find("Password: x"), std::string::npos) << out;
    std::lock_guard l(rec->mu);
    EXPECT_TRUE(rec->accounts.empty());
    EXPECT_TRUE(rec->sent.empty());
}

// A prompt's words printed alone at the end of the line, with the terminal
// echoing as usual: a program that shows them, not one that asks.
TEST(PasswordFiring, APromptPrintedWhileEchoIsOnGetsNothing) {
    for (const char* script : {"printf 'Password:'; read -r line; echo \"got:$line\"",
                               "f=$(mktemp); printf 'Password:' > \"$f\"; cat \"$f\"; rm \"$f\"; read -r line; echo \"got:$line\""}) {
        PtyProgram prog(script);
        auto rec = std::make_shared<Recorded>();
        auto tasks = std::make_shared<lorv_app_testing::Tasks>();
        auto triggers = PasswordTriggers::create(io_for(rec, tasks, "hunter2"));
        const std::string out = drive_for(prog, *triggers, *tasks, {rule("Password:")}, 1000ms);
        EXPECT_NE(out.find("Password:"), std::string::npos) << out;
        std::lock_guard l(rec->mu);
        EXPECT_TRUE(rec->accounts.empty()) << script;
    }
}

// Echo off is no question by itself: only a program waiting in a read of
// the terminal gets the secret; one asleep or busy gets nothing (typed
// then, the shell would run it as a command). A program that prints its
// prompt and reads only a little later still gets it.
TEST(PasswordFiring, OnlyAProgramReadingTheTerminalGetsTheSecret) {
    struct Case {
        const char* script;
        bool typed;
    };
    const Case cases[] = {
        {"stty -echo; printf 'Password:'; sleep 2; stty echo; echo done", false},
        {"stty -echo; printf 'Password:'; i=0; while [ $i -lt 200000 ]; do i=$((i+1)); done; stty echo; echo done",
         false},
        {"stty -echo; printf 'Password: '; sleep 0.3; read -r pw; stty echo; echo \"got:$pw\"; sleep 30", true},
        {"stty -echo; printf 'Password: '; read -r pw < /dev/tty; stty echo; echo \"got:$pw\"; sleep 30", true},
    };
    for (const auto& c : cases) {
        PtyProgram prog(c.script, "/bin/bash");
        auto rec = std::make_shared<Recorded>();
        auto tasks = std::make_shared<lorv_app_testing::Tasks>();
        auto triggers = typing_into(prog, rec, tasks);
        const std::vector<PasswordTrigger> rules{rule("Password:")};
        const std::string out = c.typed ? drive(prog, *triggers, *tasks, rules, "got:hunter2")
                                        : drive_for(prog, *triggers, *tasks, rules, 2500ms);
        EXPECT_EQ(out.find("got:hunter2") != std::string::npos, c.typed) << c.script << "\n"
                                                                         << out;
        // The secret goes straight into the program: what was asked of the
        // keychain counts the prompts answered.
        std::lock_guard l(rec->mu);
        EXPECT_EQ(rec->accounts.size(), c.typed ? 1u : 0u) << c.script;
    }
}

// What the secret finds when it arrives from the keychain: typed only into
// the program that asked, still reading, once per prompt.
TEST(PasswordFiring, TypedOnlyIntoTheProgramThatAsked) {
    struct Case {
        const char* name;
        std::optional<EchoSeen> at_prompt;  // as the prompt is printed
        std::optional<EchoSeen> later;      // before the secret arrives
        std::size_t typed;
    };
    const Case cases[] = {
        {"still reading", EchoSeen{true, 100}, EchoSeen{true, 100}, 1},
        {"another program reads now", EchoSeen{true, 100}, EchoSeen{true, 200}, 0},
        {"stopped reading", EchoSeen{true, 100}, EchoSeen{false, 100}, 0},
        {"echo back on", EchoSeen{true, 100}, EchoSeen{false, 0}, 0},
        {"prompt, then reading", EchoSeen{false, 100}, EchoSeen{true, 100}, 1},
        // A shell's builtin prompt seen while the command before it is in
        // front: the first reader after it is who asked.
        {"prompt, then the next reads", EchoSeen{false, 100}, EchoSeen{true, 200}, 1},
        {"a server that only knows the echo flags", std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        auto rec = std::make_shared<Recorded>();
        auto tasks = std::make_shared<lorv_app_testing::Tasks>();
        auto gate = std::make_shared<std::latch>(1);
        auto triggers = PasswordTriggers::create(io_for(rec, tasks, "s3cret", gate));
        const std::vector<PasswordTrigger> rules{rule("Password:")};
        triggers->note_terminal(c.at_prompt, std::nullopt);
        triggers->on_output("Password:", rules, t0);
        triggers->note_terminal(c.later, std::nullopt);
        triggers->on_output("", rules, t0 + 10ms);
        // Reading again and again is still one prompt.
        triggers->note_terminal(EchoSeen{false, 100}, std::nullopt);
        triggers->on_output("", rules, t0 + 1h);
        triggers->note_terminal(c.later, std::nullopt);
        triggers->on_output("", rules, t0 + 2h);
        gate->count_down();
        land_every_secret(*triggers, *tasks);
        EXPECT_EQ(rec->sent.size(), c.typed) << c.name;
    }
}

// In an ssh hop the local terminal is in ssh's raw mode and tells nothing:
// a prompt there opens an offer, and only Enter on it types the secret.
TEST(PasswordFiring, InAnSshHopOnlyTheOfferTypes) {
    struct Case {
        const char* name;
        std::function<void(PasswordTriggers&)> then;
        std::size_t typed;
    };
    const std::vector<PasswordTrigger> rules{rule("Password:")};
    const Case cases[] = {
        {"left alone", [](PasswordTriggers&) {}, 0},
        {"Enter", [](PasswordTriggers& t) { t.accept_offer(); }, 1},
        {"Esc", [](PasswordTriggers& t) { t.dismiss_offer(); t.accept_offer(); }, 0},
        {"a key typed", [](PasswordTriggers& t) { t.note_input("x"); t.accept_offer(); }, 0},
        {"more output",
         [&](PasswordTriggers& t) {
             t.on_output("\r\n-bash: s: command not found\r\n", rules, t0 + 1s);
             t.accept_offer();
         },
         0},
        {"the hop ended",
         [](PasswordTriggers& t) {
             t.note_terminal(EchoSeen{false, 0}, std::nullopt);
             t.accept_offer();
         },
         0},
    };
    for (const auto& c : cases) {
        auto rec = std::make_shared<Recorded>();
        auto tasks = std::make_shared<lorv_app_testing::Tasks>();
        auto triggers = PasswordTriggers::create(io_for(rec, tasks, "s3cret"));
        triggers->note_terminal(EchoSeen{false, 0}, "me@box");
        triggers->on_output("Password:", rules, t0);
        land_every_secret(*triggers, *tasks);
        ASSERT_EQ(triggers->offer(), std::optional<std::string>("me@box")) << c.name;
        EXPECT_TRUE(rec->accounts.empty()) << c.name;
        c.then(*triggers);
        land_every_secret(*triggers, *tasks);
        EXPECT_EQ(rec->sent, std::vector<std::string>(c.typed, "s3cret\r")) << c.name;
        // Only an offer nobody answered stays open.
        EXPECT_EQ(triggers->offer().has_value(), std::string_view(c.name) == "left alone") << c.name;
    }
    // ssh asking for its own password reads a hidden line here: typed.
    auto rec = std::make_shared<Recorded>();
    auto tasks = std::make_shared<lorv_app_testing::Tasks>();
    auto triggers = PasswordTriggers::create(io_for(rec, tasks, "s3cret"));
    triggers->note_terminal(EchoSeen{true, 300}, "me@box");
    triggers->on_output("me@box's password: ", {rule("password:")}, t0);
    land_every_secret(*triggers, *tasks);
    EXPECT_FALSE(triggers->offer());
    EXPECT_EQ(rec->sent, std::vector<std::string>{"s3cret\r"});
}

}  // namespace
