// The agent-hook command, run as the real executables with a pseudo-terminal
// as their controlling terminal.

#include "lorv_core/agents/agent_hooks.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "testing/support.hpp"

namespace fs = std::filesystem;
namespace hooks = lorv_core::agents::agent_hooks;
using lorv_testing::TempDir;

namespace {

// Each notification starts with ESC ] (an OSC sequence) and this fixed text. note() closes it with
// BEL, so the tests compare the whole byte stream, introducer and terminator included.
const std::string kPrefix = "\x1b]777;notify;lorv://cli-agent;";

// Controlling makes the pseudo-terminal the controlling terminal of the child's new session. None
// leaves that session without one, so the hook has to find a terminal by way of its ancestors.
enum class Terminal { Controlling,
                      None };

struct HookRun {
    std::string tty;     // what arrived on the pseudo-terminal
    std::string output;  // the program's stdout and stderr
    // Stays -1 when the program was ended by a signal. 126 means the child could not take the
    // terminal and 127 that exec failed, so neither can pass for the hook's own 0.
    int status = -1;
};

// Owns both descriptors and closes them on destruction, so hand it on by reference or pointer as
// run_hook does, since a copy would close them a second time.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string name;
    Pty() {
        char buf[128];
        struct termios raw;
        ::cfmakeraw(&raw);
        if (::openpty(&master, &slave, buf, &raw, nullptr) != 0) throw std::runtime_error("openpty");
        name = buf;
        ::fcntl(master, F_SETFL, O_NONBLOCK);
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    // Returns what has arrived so far without waiting: the master is non-blocking, so an empty
    // buffer makes read fail and ends the loop. Call it after the writer has exited, or late bytes
    // are missed.
    std::string drain() const {
        std::string out;
        char buf[4096];
        while (true) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
};

// Runs `program agent-hook args...` with exactly `env` (HOME and PATH added),
// standard input from `input` or, when none, the terminal itself.
HookRun run_hook(const TempDir& dir, const std::string& program, std::vector<std::string> args,
                 std::vector<std::string> env, std::optional<std::string> input,
                 Terminal terminal = Terminal::Controlling, const Pty* shared = nullptr,
                 std::vector<std::string> wrapper = {}) {
    Pty own;
    // A caller passes its own Pty when it must know the terminal's name before the run. Otherwise
    // a fresh one is used, so no bytes carry over between runs.
    const Pty& pty = shared ? *shared : own;
    fs::path in_file = dir / "stdin";
    fs::path out_file = dir / "output";
    // Written even without input, so a run with Terminal::None and no input reads an empty file.
    // Both files are overwritten by each run, so runs sharing a directory must follow one another.
    lorv_testing::write_file(in_file, input.value_or(""));
    std::string exe = lorv_testing::program(program).string();
    args.insert(args.begin(), {exe, "agent-hook"});
    // Inserted second so that it lands in front: {"/usr/bin/setsid", "-w"} gives setsid -w <exe>
    // agent-hook claude stop. argv[0] goes to execve, which does no PATH search, so a wrapper
    // needs its full path.
    args.insert(args.begin(), wrapper.begin(), wrapper.end());
    env.push_back("HOME=" + dir.path().string());
    bool has_path = false;
    // A PATH from the caller is kept as it is; the tests that replace or hide ps depend on that.
    for (const auto& e : env) has_path |= e.starts_with("PATH=");
    if (!has_path) env.push_back(std::string("PATH=") + std::getenv("PATH"));
    // These arrays point into the strings of args and env, so neither vector may change from here
    // until the exec.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int in_fd = ::open(in_file.c_str(), O_RDONLY | O_CLOEXEC);
    int out_fd = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // All strings and arrays are ready before the fork, which leaves the child with nothing but
    // system calls to make.
    std::string slave_name = pty.name;

    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        int stdin_fd = in_fd;
        if (terminal == Terminal::Controlling) {
            // Needs the setsid above: only a session leader that has no terminal yet can acquire
            // one.
            int s = ::open(slave_name.c_str(), O_RDWR);
            if (s < 0 || ::ioctl(s, TIOCSCTTY, 0) != 0) ::_exit(126);
            if (!input) stdin_fd = s;
        }
        ::dup2(stdin_fd, 0);
        ::dup2(out_fd, 1);
        ::dup2(out_fd, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in_fd);
    ::close(out_fd);
    HookRun r;
    int st = 0;
    ::waitpid(pid, &st, 0);
    // The terminal is not read until the program has exited, so everything it writes there has to
    // fit in the kernel's buffer; a larger output could block it and this wait with it.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.tty = pty.drain();
    r.output = lorv_testing::read_file(out_file);
    return r;
}

// The complete bytes expected on the terminal for one notification.
std::string note(const std::string& json) { return kPrefix + json + "\x07"; }

}  // namespace

// The parameter is the executable's name, which run_hook resolves through lorv_testing::program.
class AgentHookProgram : public ::testing::TestWithParam<std::string> {};

TEST_P(AgentHookProgram, WritesTheNotificationToItsTerminalOnlyWithLorv) {
    TempDir dir;
    auto r = run_hook(dir, GetParam(), {"claude", "stop"}, {"LORV=1"}, R"({"session_id":"s1"})");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.tty, note(R"({"v":1,"agent":"claude","event":"stop","session_id":"s1"})"));

    // The same call without LORV in the environment must stay silent and still succeed.
    auto quiet = run_hook(dir, GetParam(), {"claude", "stop"}, {}, R"({"session_id":"s1"})");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.tty, "");
    EXPECT_EQ(quiet.output, "");
}

TEST_P(AgentHookProgram, MissingOrBadArgumentsDoNothing) {
    TempDir dir;
    // No agent, no event, and an event holding a byte that is not valid UTF-8.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"claude"}, {"claude", "st\xffop"}}) {
        auto r = run_hook(dir, GetParam(), args, {"LORV=1"}, "{}");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.tty, "");
        EXPECT_EQ(r.output, "");
    }
    // Extra arguments are ignored.
    auto r = run_hook(dir, GetParam(), {"claude", "stop", "extra"}, {"LORV=1"}, "");
    // Empty standard input still sends the event, just without optional fields.
    EXPECT_EQ(r.tty, note(R"({"v":1,"agent":"claude","event":"stop"})"));
}

INSTANTIATE_TEST_SUITE_P(BothExecutables, AgentHookProgram, ::testing::Values("lorv-server", "lorv-app"));

TEST(AgentHookCommand, InputFieldsFiltersAndAgents) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string input;
        std::string want;  // the JSON object, or empty for nothing written
    };
    std::string long_line(300, 'x');
    // An empty LORV still counts as set, as the first case shows. In the second, session_id is
    // present but a number, so the field is dropped rather than taken from sessionId, and the
    // empty message is dropped too. The droid case matches plain text, while grok's similar input
    // sends nothing. GROK_HOOK_EVENT overrides the agent named in the arguments. Escaping control
    // characters matters because a raw BEL inside a message would end the sequence early.
    const Case cases[] = {
        {"copies the known keys in order", {"claude", "stop"}, {"LORV="}, R"({"cwd":"/w","message":"done","other":1,"session_id":"s1"})", R"({"v":1,"agent":"claude","event":"stop","session_id":"s1","message":"done","cwd":"/w"})"},
        {"the first key present decides", {"claude", "stop"}, {"LORV=1"}, R"({"session_id":5,"sessionId":"s2","working_dir":"/d","message":""})", R"({"v":1,"agent":"claude","event":"stop","cwd":"/d"})"},
        {"prompt: first non-blank line, trimmed, 200 characters", {"claude", "prompt-submit"}, {"LORV=1"}, "{\"prompt\":\"\\n\\r\\n   \\n  " + long_line + "  \\nsecond\"}", R"({"v":1,"agent":"claude","event":"prompt-submit","prompt":")" + std::string(200, 'x') + "\"}"},
        {"prompt of blanks only", {"claude", "prompt-submit"}, {"LORV=1"}, R"({"userPrompt":" \n\t "})", R"({"v":1,"agent":"claude","event":"prompt-submit"})"},
        {"gemini permission", {"gemini", "notification"}, {"LORV=1"}, R"({"type":"ToolPermission"})", R"({"v":1,"agent":"gemini","event":"permission-request"})"},
        {"gemini other notification", {"gemini", "notification"}, {"LORV=1"}, R"({"type":"x"})", ""},
        {"grok without elicitation", {"grok", "notification"}, {"LORV=1"}, R"({"permission_prompt":1})", ""},
        {"droid permission", {"droid", "notification"}, {"LORV=1"}, "permission_prompt, not even JSON", R"({"v":1,"agent":"droid","event":"permission-request"})"},
        {"claude notification passes", {"claude", "notification"}, {"LORV=1"}, R"({"message":"hi"})", R"({"v":1,"agent":"claude","event":"notification","message":"hi"})"},
        {"grok by environment", {"claude", "stop"}, {"LORV=1", "GROK_HOOK_EVENT=Stop"}, "", R"({"v":1,"agent":"grok","event":"stop"})"},
        {"qodercli compaction", {"qodercli", "session-start"}, {"LORV=1"}, R"({"source":"compact"})", ""},
        {"qodercli start", {"qodercli", "session-start"}, {"LORV=1"}, R"({"source":"startup"})", R"({"v":1,"agent":"qodercli","event":"session-start"})"},
        {"unknown event names pass", {"x", "bogus"}, {"LORV=1"}, "[1,2]", R"({"v":1,"agent":"x","event":"bogus"})"},
        {"control characters are escaped", {"claude", "stop"}, {"LORV=1"}, R"({"message":"a\u001b]b\u0007"})", R"({"v":1,"agent":"claude","event":"stop","message":"a\u001b]b\u0007"})"},
        {"input that is not UTF-8 counts as empty", {"claude", "stop"}, {"LORV=1"}, "{\"message\":\"\xff\"}", R"({"v":1,"agent":"claude","event":"stop"})"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        auto r = run_hook(dir, "lorv-server", c.args, c.env, c.input);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.tty, c.want.empty() ? "" : note(c.want)) << c.name;
    }
}

// A pane reader takes OSC bodies of at most 8192 bytes and drops longer ones
// whole; a long message must not cost the event.
TEST(AgentHookCommand, ALongMessageIsCutToFitThePaneReader) {
    constexpr std::size_t kMaxBody = 8192;
    // kPrefix has 30 bytes, so 28 of them count towards the body.
    const std::size_t prefix = kPrefix.size() - 2;  // the body starts after ESC ]
    TempDir dir;

    const std::string head = R"({"v":1,"agent":"claude","event":"permission-request","message":")";
    // The ellipsis marks the cut and takes three bytes in UTF-8. The cwd after it shows that later
    // fields survive and that their size is taken off the message's share.
    const std::string tail = "…\",\"cwd\":\"/w\"}";
    auto ascii = run_hook(dir, "lorv-server", {"claude", "permission-request"}, {"LORV=1"},
                          R"({"cwd":"/w","message":")" + std::string(9000, 'y') + "\"}");
    // 8192 - 28 - 64 - 16 leaves room for 8084 of the 9000 letters, so the body fills the limit
    // exactly.
    EXPECT_EQ(ascii.tty, note(head + std::string(kMaxBody - prefix - head.size() - tail.size(), 'y') + tail));

    // Two-byte characters and escaped control characters: cut whole, and
    // the body still fits.
    std::string wide;
    // Each round is eight bytes of output: two for the letter and six for the escape, which must
    // stay escaped.
    for (int i = 0; i < 3000; ++i) wide += "é\\u0001";
    auto r = run_hook(dir, "lorv-server", {"claude", "stop"}, {"LORV=1"}, R"({"message":")" + wide + "\"}");
    ASSERT_TRUE(r.tty.ends_with("…\"}\x07")) << r.tty.substr(0, 200);
    // The three bytes taken off are ESC, ] and BEL, which lie outside the body.
    EXPECT_LE(r.tty.size() - 3, kMaxBody);
    // Whole units may leave a few bytes unused, but fewer than 16, so cutting far too much also
    // fails.
    EXPECT_GT(r.tty.size() - 3, kMaxBody - 16);
    // Without the ending, the text must stop after a complete letter or a complete escape, never
    // inside one.
    std::string kept = r.tty.substr(0, r.tty.size() - std::string("…\"}\x07").size());
    EXPECT_TRUE(kept.ends_with("é") || kept.ends_with("\\u0001")) << kept.substr(kept.size() - 20);

    // A message that fits is left alone, whatever its length.
    const std::string exact_head = R"({"v":1,"agent":"claude","event":"stop","message":")";
    // The 2 is the closing quote and brace: 8192 - 28 - 50 - 2 gives 8112 letters, the longest
    // message that needs no cut.
    std::string fits(kMaxBody - prefix - exact_head.size() - 2, 'z');
    EXPECT_EQ(run_hook(dir, "lorv-server", {"claude", "stop"}, {"LORV=1"}, R"({"message":")" + fits + "\"}").tty,
              note(exact_head + fits + "\"}"));
}

TEST(AgentHookCommand, StandardInputOnATerminalIsNotRead) {
    TempDir dir;
    // Without input, standard input is the pseudo-terminal, where nobody types; a hook that tried
    // to read it could wait forever.
    auto r = run_hook(dir, "lorv-server", {"codex", "session-start"}, {"LORV=1"}, std::nullopt);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.tty, note(R"({"v":1,"agent":"codex","event":"session-start"})"));
}

namespace {

// A `ps` that logs each run and answers with the given line.
std::string fake_ps(const TempDir& dir, const std::string& answer) {
    // The directory goes first in the returned PATH entry, so this script is found before the
    // system's ps. The answer sits in single quotes in the script and must not contain one.
    fs::path bin = dir / "bin";
    fs::create_directories(bin);
    lorv_testing::write_file(bin / "ps", "#!/bin/sh\necho run >> '" + (dir / "ps.log").string() + "'\necho '" +
                                             answer + "'\n");
    fs::permissions(bin / "ps", fs::perms::owner_all);
    return "PATH=" + bin.string() + ":/usr/bin:/bin";
}

// The script logs one line per run, so counting newlines counts the calls.
std::size_t ps_runs(const TempDir& dir) {
    std::string log = lorv_testing::read_file(dir / "ps.log");
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
}

}  // namespace

TEST(AgentHookCommand, WithoutATerminalItAsksAtMostEightAncestors) {
    TempDir dir;
    // The answer names no terminal and always gives another parent, so the search would never end
    // by itself; only the limit of eight stops it.
    std::string path = fake_ps(dir, "?? 4242");
    auto r = run_hook(dir, "lorv-server", {"claude", "stop"}, {"LORV=1", path}, "{}", Terminal::None);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.tty, "");
    EXPECT_EQ(ps_runs(dir), 8u);
}

TEST(AgentHookCommand, WithoutATerminalItWritesToAnAncestorsTerminal) {
    TempDir dir;
    Pty pty;
    ASSERT_TRUE(pty.name.starts_with("/dev/"));
    // ps names terminals without the /dev/ part, so /dev/pts/3 becomes "pts/3 1".
    std::string path = fake_ps(dir, pty.name.substr(5) + " 1");
    auto r = run_hook(dir, "lorv-server", {"claude", "stop"}, {"LORV=1", path}, "{}", Terminal::None, &pty);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.tty, note(R"({"v":1,"agent":"claude","event":"stop"})"));
    // The first ancestor with a terminal ends the search.
    EXPECT_EQ(ps_runs(dir), 1u);
}

TEST(AgentHookCommand, WithoutPsItReadsAncestorsFromProc) {
    TempDir dir;
    // With this as the whole PATH there is no ps to run.
    fs::create_directories(dir / "empty");
    // setsid -w leaves the hook in a session of its own, without a terminal,
    // while its waiting parent keeps the pseudo-terminal.
    auto r = run_hook(dir, "lorv-server", {"claude", "stop"}, {"LORV=1", "PATH=" + (dir / "empty").string()}, "{}",
                      Terminal::Controlling, nullptr, {"/usr/bin/setsid", "-w"});
    EXPECT_EQ(r.status, 0);
    // The failed attempt to use ps must not show up in the hook's output.
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.tty, note(R"({"v":1,"agent":"claude","event":"stop"})"));
}

TEST(AgentHookCommand, WriteDevWritesIntoAnExistingFileOnly) {
    TempDir dir;
    fs::path file = dir / "dev";
    lorv_testing::write_file(file, "0123456789");
    EXPECT_TRUE(hooks::write_dev(file.string(), "abc"));
    EXPECT_EQ(lorv_testing::read_file(file), "abc3456789");  // neither truncated nor appended
    EXPECT_FALSE(hooks::write_dev((dir / "missing").string(), "abc"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // A directory exists but cannot be written to, so this fails as well.
    EXPECT_FALSE(hooks::write_dev(dir.path().string(), "abc"));
}
