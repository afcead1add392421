// lorv's session server against tmux, both on this machine in the same run.
// A plain program (not Google Benchmark): every row runs both systems, repeats,
// and prints the medians and the ratio lorv/tmux as a Markdown table.
//
// Sizes come from the environment so that a quick run is possible:
//   LORV_BENCH_CAT_MIB    size of each throughput file in MiB   (256)
//   LORV_BENCH_CAT_REPS   repetitions of each throughput row     (3)
//   LORV_BENCH_REPS       repetitions of the other rows          (5)
//   LORV_BENCH_KEYS       keystrokes of the echo row             (5000)
//   LORV_BENCH_IDLE_PANES panes of the idle-memory row           (100)
//   LORV_BENCH_LIST_PANES panes listed by the round-trip and ls rows (50)
//   LORV_BENCH_TAB_PANES  tabs (and windows) the tab-building row makes (1000)
//   LORV_BENCH_ONLY       rows to run: cat,echo,list,ls,tabs,attach,capture,memory,upgrade (all)
//   LORV_BENCH_LORV       the `lorv` program of the ls rows    (bin/lorv of this build)
// See bench/README.md for how each figure is measured.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lorv_core/client/pane_client.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_core/server/pidfile.hpp"
#include "tmux_support.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace protocol = lorv_core::wire::protocol;
namespace spawn = lorv_core::server::spawn;
using lorv_core::client::pane::PaneClient;
using lorv_core::client::pane::PaneSession;

namespace {

using namespace lorv_bench;

// Runs matching jobs on a lorv server and a tmux server and gathers times or memory sizes as
// samples. A row function prepares both sides, checks the results, reduces the samples to medians
// or quantiles and appends formatted text to the global rows, which main prints at the end. main
// sets the environment variables and the cleanup hook before it starts the servers, and rows that
// need a clean server restart it themselves. Failures that would spoil a figure go to die; a few
// softer ones are written into the row's note.
std::size_t env_size(const char* name, std::size_t fallback) {
    const char* v = std::getenv(name);
    std::size_t n = v && *v ? std::strtoull(v, nullptr, 10) : fallback;
    // Unset, empty, zero and non-numeric values all end at the fallback: "abc" parses as 0, so a
    // repetition count cannot become zero.
    return n ? n : fallback;
}


// Takes the nearest rank without interpolating, on a copy because it sorts. For 5 values and q =
// 0.5 the index is int(2.5) = 2, the middle one; for 5 000 values and q = 0.99 it is int(4949.51)
// = 4949. No samples give 0.
double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    auto i = static_cast<std::size_t>(q * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}
// With an even count this is the upper of the two middle values, not their mean: 1, 2, 3, 4 gives
// 3.
double median(const std::vector<double>& v) { return quantile(v, 0.5); }

// --- child processes -----------------------------------------------------------

struct Child {
    pid_t pid = -1;
    int in = -1;   // its stdin, ours to write
    int out = -1;  // its stdout, ours to read
};

// With pipes the caller owns both descriptors and has to close them and reap the process, as
// Control's destructor does. Without pipes they stay -1 and the child reads /dev/null.
Child start(const std::vector<std::string>& argv, bool pipes) {
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    // Close-on-exec keeps these ends out of programs started later, which could otherwise hold a
    // pipe open; dup2 clears the flag on the child's 0 and 1.
    if (pipes && (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)) die("pipe");
    pid_t pid = ::fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        if (pipes) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
        } else {
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
        }
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        // execvp takes a null-terminated array; the pointers borrow the strings of argv, which
        // outlives them.
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    Child c{pid};
    if (pipes) {
        ::close(in[0]);
        ::close(out[1]);
        c.in = in[1];
        c.out = out[0];
    }
    return c;
}

// One command line as a script runs it: posix_spawn, standard output read to
// its end, waitpid. Returns the wall time in milliseconds; the output and the
// exit status are kept for checking outside the clock.
struct Spawned {
    // Covers making the pipe, the spawn, reading all output and the wait for exit.
    double ms = 0;
    std::string out;
    int status = -1;
};

Spawned spawn_timed(const std::vector<std::string>& argv) {
    // The argument array is built before the clock starts, so its allocations are not measured.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Spawned s;
    auto t = Clock::now();
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) die("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn does no PATH search, so argv[0] has to be a path; callers get one from which()
    // or lorv_program(). Passing environ lets earlier setenv calls reach the child.
    int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // posix_spawn returns the error number itself, so rc goes to strerror rather than errno.
    if (rc != 0) die("posix_spawn " + argv[0] + ": " + std::strerror(rc));
    char buf[65536];
    // Reading comes before waitpid because a child with more output than the pipe holds would
    // block and not exit. End of file needs the parent's own write end closed first, which is done
    // above.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        s.out.append(buf, std::size_t(n));
    }
    ::close(out[0]);
    // Retries when a signal interrupts the wait, so that no child is left unreaped and status is
    // filled in.
    while (::waitpid(pid, &s.status, 0) < 0 && errno == EINTR) {
    }
    s.ms = seconds_since(t) * 1e3;
    return s;
}

// The absolute path of a program on PATH, so that no spawn pays for a search.
std::string which(const std::string& name) {
    const char* path = std::getenv("PATH");
    // Without PATH the two standard directories are searched; empty entries are skipped.
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && ::access((fs::path(d) / name).c_str(), X_OK) == 0) return (fs::path(d) / name).string();
    die(name + " is not on PATH");
}

// --- test files --------------------------------------------------------------------

std::string ascii_line(std::size_t i) {
    char head[32];
    // Eight digits and a space, then filler up to 79 characters and the newline: 80 bytes a line,
    // which fits an 80-column pane without wrapping.
    std::snprintf(head, sizeof head, "%08zu ", i);
    std::string l = head;
    static const char* words = "the quick brown fox jumps over the lazy dog while the server keeps the pane alive ";
    while (l.size() < 79) l += words[l.size() % 84];
    return l + "\n";
}

std::string sgr_line(std::size_t i) {
    std::string l;
    for (int w = 0; w < 8; ++w) {
        l += "\x1b[3" + std::to_string((i + w) % 8) + (w % 2 ? ";1m" : "m") + "word" + std::to_string(w) + "\x1b[0m ";
    }
    return l + "\n";
}

std::string cjk_line(std::size_t i) {
    static const char* parts[] = {"日本語", "中文字符", "한국어", "😀", "🎉", "漢字かな", "👍🏽", "🇯🇵"};
    std::string l;
    for (int w = 0; w < 10; ++w) l += std::string(parts[(i + w) % 8]) + " ";
    return l + "\n";
}

// --- the two systems ------------------------------------------------------------

void lorv_fresh() {
    // Stopping first means the next server starts without the panes and memory of earlier rows.
    spawn::stop();
    if (auto r = spawn::ensure_running(); !r) die("lorv-server: " + r.error().to_string());
}
// Gives 0 when the pid file yields no value.
long lorv_pid() { return long(lorv_core::server::pidfile::read().value_or(0)); }

PaneSession lorv_spawn(std::vector<std::string> argv, protocol::WinSize size = {80, 24, 0, 0}) {
    PaneClient client;
    // Copied before the erase below, which destroys the first element; argv must therefore not be
    // empty.
    std::string program = argv.front();
    argv.erase(argv.begin());
    auto s = client.spawn({.size = size, .shell = protocol::ShellSpec{program, argv, false}});
    if (!s) die("spawn: " + s.error().to_string());
    return std::move(*s);
}

// Reads output frames until `want` bytes came or the pane ended; returns the count.
std::size_t lorv_read_output(PaneSession& s, std::size_t want) {
    std::size_t got = 0;
    while (got < want) {
        auto msg = s.output().recv();
        if (!msg) break;
        // Other message kinds are read but not counted. Whole frames are added, so the result can
        // exceed the wanted count; a result below it means that the pane ended or the channel
        // failed.
        if (auto* o = msg->get<protocol::DaemonMsg::Output>()) got += o->bytes.size();
        if (msg->get<protocol::DaemonMsg::Exited>()) break;
    }
    return got;
}

// Returns once the message is written, without waiting for the pane to react.
void lorv_send(PaneSession& s, std::string_view bytes) {
    protocol::ClientMsg msg(protocol::ClientMsg::Input{protocol::Bytes(bytes.begin(), bytes.end())});
    if (auto r = msg.encode(s.writer()); !r) die("input: " + r.error().to_string());
}

// Discards whatever the pane sends within `quiet`.
void lorv_drain(PaneSession& s, std::chrono::milliseconds quiet) {
    (void)s.output().reader().set_read_timeout(quiet);
    // The timeout starts anew with every message, so this ends after a silent period and would go
    // on for a pane that keeps printing. The timeout is lifted afterwards so that later reads
    // block until data comes.
    while (s.output().recv()) {
    }
    (void)s.output().reader().set_read_timeout(std::nullopt);
}

// A tmux control-mode client: commands in, notification lines out.
struct Control {
    Child child;
    // Bytes read past the last line handed out, kept for the next call of line().
    std::string buffer;
    explicit Control(const Tmux& tmux, const std::string& session) {
        child = start(tmux.cmd({"-C", "attach", "-t", session}), true);
    }
    ~Control() {
        ::close(child.in);
        ::close(child.out);
        ::kill(child.pid, SIGTERM);
        ::waitpid(child.pid, nullptr, 0);
    }
    void send(const std::string& line) {
        std::string l = line + "\n";
        // A short write counts as a failure. main ignores SIGPIPE, so a client that has gone shows
        // up here as an error instead of ending the program.
        if (::write(child.in, l.data(), l.size()) != ssize_t(l.size())) die("control write");
    }
    // Gives the next line without its newline, or nullopt on a timeout, end of file or read error.
    // The timeout applies to each wait for data, not to the line as a whole.
    std::optional<std::string> line(int timeout_ms = 30000) {
        for (;;) {
            // The buffer is searched before polling, because one read can bring several lines and
            // poll would wait for data that is already here.
            if (auto nl = buffer.find('\n'); nl != std::string::npos) {
                auto l = buffer.substr(0, nl);
                buffer.erase(0, nl + 1);
                return l;
            }
            pollfd p{child.out, POLLIN, 0};
            if (::poll(&p, 1, timeout_ms) <= 0) return std::nullopt;
            char buf[65536];
            auto n = ::read(child.out, buf, sizeof buf);
            if (n <= 0) return std::nullopt;
            buffer.append(buf, std::size_t(n));
        }
    }
    // Waits for the end of the reply to the last command.
    void wait_reply() {
        // The first %end or %error read ends the wait, so a refused command counts as answered
        // too; lines before it, %output among them, are dropped.
        while (auto l = line())
            if (l->rfind("%end", 0) == 0 || l->rfind("%error", 0) == 0) return;
        die("control mode: no reply");
    }
};

// --- the table ------------------------------------------------------------------

struct Row {
    // The cells are text, so a row can hold words in place of a figure, as the upgrade row does.
    std::string name, unit, lorv, tmux, ratio, note;
};
// Filled in the order in which the rows run, which is the order of the printed table.
std::vector<Row> rows;

std::string fmt(double v, int digits = 2) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", digits, v);
    return b;
}

void add(std::string name, std::string unit, double lorv, double tmux, std::string note = {}) {
    // The ratio comes from the unrounded values; 1.5 against 3 gives 0.50, so below 1 lorv took
    // less. A zero for tmux gives "-" instead of a division.
    rows.push_back({std::move(name), std::move(unit), fmt(lorv), fmt(tmux), tmux > 0 ? fmt(lorv / tmux) : "-",
                    std::move(note)});
    // The parameters have been moved from by now, so the progress line reads the stored row.
    auto& r = rows.back();
    std::fprintf(stderr, "  %s: lorv %s %s, tmux %s %s (ratio %s)\n", r.name.c_str(), r.lorv.c_str(), r.unit.c_str(),
                 r.tmux.c_str(), r.unit.c_str(), r.ratio.c_str());
}

// --- rows --------------------------------------------------------------------------

void throughput(const Tmux& tmux, const fs::path& dir, const char* label,
                const std::function<std::string(std::size_t)>& line) {
    auto size = env_size("LORV_BENCH_CAT_MIB", 256) << 20;
    auto reps = env_size("LORV_BENCH_CAT_REPS", 3);
    auto file = make_lines(dir / "cat.txt", size, line);
    // The number of bytes to expect through the terminal, where it differs from the file size;
    // reading stops once this many have come.
    auto want = pty_bytes(file);
    std::vector<double> raw, lorv, tm;
    bool short_read = false;
    for (std::size_t i = 0; i < reps; ++i) {
        raw.push_back(raw_drain(file));

        // The clock starts before the pane is made, so the spawn is part of the figure, as
        // new-window is for tmux.
        auto t = Clock::now();
        auto s = lorv_spawn({"/bin/cat", file.string()});
        // Too few bytes do not stop the run; the note of the row reports them.
        if (lorv_read_output(s, want) < want) short_read = true;
        lorv.push_back(seconds_since(t));

        // A channel name per repetition, so that a signal from an earlier run cannot end this
        // wait.
        std::string channel = "cat" + std::to_string(i);
        t = Clock::now();
        // The window's shell signals the channel once cat has exited. tmux remembers a signal that
        // comes before the waiter, so a fast cat does not leave the next command hanging.
        tmux({"new-window", "-d", "-t", "base", "cat " + quote(file.string()) + "; tmux wait-for -S " + channel});
        tmux({"wait-for", channel});
        tm.push_back(seconds_since(t));
    }
    double mib = double(size) / double(1 << 20);
    // Rates are size over median time: 256 MiB in 2 s reads as 128 MiB/s.
    add(std::string("cat ") + fmt(mib, 0) + " MiB, " + label, "s", median(lorv), median(tm),
        "lorv " + fmt(mib / median(lorv), 0) + " MiB/s, tmux " + fmt(mib / median(tm), 0) + " MiB/s; raw PTY floor " +
            fmt(median(raw)) + " s (" + fmt(mib / median(raw), 0) + " MiB/s)" +
            (short_read ? "; lorv client received fewer bytes than written" : ""));
    // The next call writes its own lines under the same name.
    fs::remove(file);
}

void keystroke_echo(const Tmux& tmux) {
    auto keys = env_size("LORV_BENCH_KEYS", 5000);
    // Raw mode without echo leaves cat as the one source of the byte that comes back; otherwise
    // the terminal's own echo would end the measurement before cat had run.
    const std::string raw_cat = "stty raw -echo; exec cat";
    std::vector<double> lorv, tm;

    auto s = lorv_spawn({"/bin/sh", "-c", raw_cat});
    // Gives the shell time to run stty and start cat; what was printed until then is dropped so
    // that it is not taken for an echo.
    std::this_thread::sleep_for(300ms);
    lorv_drain(s, 200ms);
    for (std::size_t i = 0; i < keys; ++i) {
        char key = char('a' + i % 26);
        auto t = Clock::now();
        lorv_send(s, std::string_view(&key, 1));
        // The next key waits for this echo, so a single byte is under way and the sample is
        // latency, not throughput.
        if (lorv_read_output(s, 1) < 1) die("lorv: no echo");
        lorv.push_back(seconds_since(t) * 1e6);
    }
    (void)std::move(s).kill();

    tmux({"new-session", "-d", "-s", "echo", "-x", "80", "-y", "24", raw_cat});
    auto pane = tmux({"display", "-p", "-t", "echo", "#{pane_id}"});
    // Cuts the newline from the printed id, which goes into commands and into the prefix compared
    // below.
    pane.erase(pane.find_last_not_of('\n') + 1);
    std::this_thread::sleep_for(300ms);
    {
        // The inner block ends the control client before its session is killed.
        Control control(tmux, "echo");
        control.send("refresh-client -C 80x24");
        control.wait_reply();
        // Reads until 200 ms pass without a line, so that start-up output is not mistaken for the
        // first echo.
        while (control.line(200)) {
        }
        const std::string prefix = "%output " + pane + " ";
        for (std::size_t i = 0; i < keys; ++i) {
            std::string key(1, char('a' + i % 26));
            auto t = Clock::now();
            // -l sends the key as literal text rather than looking it up as a key name.
            control.send("send-keys -t " + pane + " -l " + key);
            for (;;) {
                auto l = control.line();
                if (!l) die("tmux: no echo");
                // The reply lines of send-keys and the output of other panes do not carry this
                // prefix and are skipped.
                if (l->rfind(prefix, 0) == 0) break;
            }
            tm.push_back(seconds_since(t) * 1e6);
        }
    }
    tmux({"kill-session", "-t", "echo"});
    add("keystroke echo p50", "µs", quantile(lorv, 0.5), quantile(tm, 0.5), std::to_string(keys) + " keys");
    add("keystroke echo p99", "µs", quantile(lorv, 0.99), quantile(tm, 0.99), std::to_string(keys) + " keys");
}

void round_trip(const Tmux& tmux) {
    auto panes = env_size("LORV_BENCH_LIST_PANES", 50);
    // Listing is quick, so it is repeated 20 times as often: 100 samples by default.
    auto reps = std::max<std::size_t>(env_size("LORV_BENCH_REPS", 5) * 20, 20);
    std::vector<PaneSession> sessions;
    // The sessions stay in the vector so that the panes and their connections last through the
    // measurement.
    for (std::size_t i = 0; i < panes; ++i) sessions.push_back(lorv_spawn({"/bin/cat"}));
    tmux({"new-session", "-d", "-s", "list", "-x", "80", "-y", "24", "exec cat"});
    // Starts at 1 because new-session already made the first pane.
    for (std::size_t i = 1; i < panes; ++i) tmux({"new-window", "-d", "-t", "list", "exec cat"});
    const std::string format = "#{pane_id} #{pane_pid} #{pane_current_path} #{pane_title}";

    PaneClient client;
    std::vector<double> lorv, cli, ctl;
    for (std::size_t i = 0; i < reps; ++i) {
        auto t = Clock::now();
        auto list = client.list();
        lorv.push_back(seconds_since(t) * 1e3);
        // At least, not exactly, since the server may hold panes of earlier rows; the check comes
        // after the sample is taken.
        if (!list || list->size() < panes) die("lorv: List did not return every pane");
        t = Clock::now();
        auto out = tmux({"list-panes", "-t", "list", "-s", "-F", format});
        cli.push_back(seconds_since(t) * 1e3);
        if (std::size_t(std::count(out.begin(), out.end(), '\n')) < panes) die("tmux: list-panes short");
    }
    {
        // Attached after the command-line samples, so those ran without this extra client.
        Control control(tmux, "list");
        control.send("refresh-client -C 80x24");
        control.wait_reply();
        for (std::size_t i = 0; i < reps; ++i) {
            auto t = Clock::now();
            // The quotes keep the format, which contains spaces, a single argument for tmux's
            // command parser.
            control.send("list-panes -t list -s -F '" + format + "'");
            control.wait_reply();
            ctl.push_back(seconds_since(t) * 1e3);
        }
    }
    add("list " + std::to_string(panes) + " panes vs tmux CLI", "ms", median(lorv), median(cli),
        "lorv: List on the pane channel; tmux: `tmux list-panes -F` (a process per call)");
    add("list " + std::to_string(panes) + " panes vs tmux control mode", "ms", median(lorv), median(ctl),
        "tmux: `list-panes -F` over an attached control-mode client");
    for (auto& s : sessions) (void)std::move(s).kill();
    tmux({"kill-session", "-t", "list"});
}

// The built `lorv` program (or LORV_BENCH_LORV).
std::string lorv_program() {
    const char* other = std::getenv("LORV_BENCH_LORV");
    // Goes from this program's directory to its sibling bin: /b/bench/x leads to /b/bin/lorv.
    std::string lorv = other && *other ? std::string(other)
                                       : (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" /
                                          "lorv")
                                             .string();
    if (::access(lorv.c_str(), X_OK) != 0) die(lorv + " is not built");
    return lorv;
}

// The client programs as a script runs them: the real `lorv ls --json`
// process against a `tmux list-panes -a -F` process, each server holding the
// same panes, and against a bare `true` (the cost of any process at all).
void ls_process(const fs::path& dir) {
    auto panes = env_size("LORV_BENCH_LIST_PANES", 50);
    auto reps = std::max<std::size_t>(env_size("LORV_BENCH_REPS", 5) * 20, 20);
    const std::string lorv = lorv_program();

    // lorv: one workspace holding one tab per pane, each pane running cat.
    auto lorv_cmd = [&](std::vector<std::string> args) {
        args.insert(args.begin(), lorv);
        auto s = spawn_timed(args);
        // The message uses args[1] and args[2], so callers pass at least two arguments besides the
        // program.
        if (!WIFEXITED(s.status) || WEXITSTATUS(s.status) != 0) die("lorv " + args[1] + " " + args[2] + " failed");
        return s.out;
    };
    // The check on the listing below looks for exactly this many panes, so none may be left from
    // earlier rows.
    lorv_fresh();
    auto ws = lorv_cmd({"ws", "new", "bench"});
    ws.erase(ws.find_last_not_of('\n') + 1);
    for (std::size_t i = 0; i < panes; ++i) {
        // The pane is made directly and detached so that it runs on, then a tab is given it by id,
        // such as "%7".
        auto s = lorv_spawn({"/bin/cat"});
        auto id = "%" + std::to_string(s.pane_id());
        (void)std::move(s).detach();
        lorv_cmd({"tab", "new", ws, "--pane", id});
    }
    // tmux: a server of its own holding exactly as many panes, one session of
    // one window per pane.
    Tmux tmux{dir / "ls.sock"};
    tmux({"new-session", "-d", "-s", "ls", "-x", "80", "-y", "24", "exec cat"});
    for (std::size_t i = 1; i < panes; ++i) tmux({"new-window", "-d", "-t", "ls", "exec cat"});

    const std::vector<std::string> lorv_ls{lorv, "ls", "--json"};
    auto tmux_ls = tmux.cmd({"list-panes", "-a", "-F", "#{pane_id} #{pane_pid} #{pane_current_path} #{pane_title}"});
    // The command starts with a bare name, which spawn_timed could not run.
    tmux_ls.front() = which("tmux");
    const std::vector<std::string> bare{which("true")};

    // Every process must have done its job; checked outside the clock.
    auto check = [&](const Spawned& s, const char* what, bool ok) {
        if (!WIFEXITED(s.status) || WEXITSTATUS(s.status) != 0 || !ok) die(std::string(what) + " failed: " + s.out);
    };
    auto lorv_ok = [&](const Spawned& s) {
        check(s, "lorv ls --json", s.out.find("\"panes\":" + std::to_string(panes)) != std::string::npos);
    };
    auto tmux_ok = [&](const Spawned& s) {
        // Exact, because this server holds nothing but the panes made above.
        check(s, "tmux list-panes", std::size_t(std::count(s.out.begin(), s.out.end(), '\n')) == panes);
    };
    for (int i = 0; i < 5; ++i) {  // page cache and dynamic loader caches warm
        lorv_ok(spawn_timed(lorv_ls));
        tmux_ok(spawn_timed(tmux_ls));
        check(spawn_timed(bare), "true", true);
    }
    std::vector<double> lo, tm, tr;
    for (std::size_t i = 0; i < reps; ++i) {
        // The order rotates, so that none of the three always follows another.
        for (std::size_t k = 0; k < 3; ++k) {
            // i = 0 runs lorv, tmux, true; i = 1 runs tmux, true, lorv; i = 2 runs true, lorv,
            // tmux.
            switch ((i + k) % 3) {
                case 0: {
                    auto s = spawn_timed(lorv_ls);
                    lorv_ok(s);
                    lo.push_back(s.ms);
                    break;
                }
                case 1: {
                    auto s = spawn_timed(tmux_ls);
                    tmux_ok(s);
                    tm.push_back(s.ms);
                    break;
                }
                default: {
                    auto s = spawn_timed(bare);
                    check(s, "true", true);
                    tr.push_back(s.ms);
                }
            }
        }
    }
    tmux.kill();
    lorv_cmd({"ws", "rm", ws});  // hangs up its panes
    auto n = std::to_string(panes);
    add("`lorv ls --json` vs `tmux list-panes -a -F`, " + n + " panes", "ms", median(lo), median(tm),
        "processes, posix_spawn to waitpid, " + std::to_string(reps) + " alternating runs; lorv p90 " +
            fmt(quantile(lo, 0.9)) + ", tmux p90 " + fmt(quantile(tm, 0.9)));
    // Built by hand because the tmux cell names `true` before its figure, which add() cannot do;
    // the progress line is therefore repeated below.
    rows.push_back({"`lorv ls --json` vs bare `true`", "ms", fmt(median(lo)), "`true` " + fmt(median(tr)),
                    fmt(median(lo) / median(tr)),
                    "same runs; tmux/true " + fmt(median(tm) / median(tr)) + "; lorv minus true " +
                        fmt(median(lo) - median(tr)) + " ms, tmux minus true " + fmt(median(tm) - median(tr)) +
                        " ms"});
    std::fprintf(stderr, "  %s: lorv %s ms, %s ms (ratio %s)\n", rows.back().name.c_str(), rows.back().lorv.c_str(),
                 rows.back().tmux.c_str(), rows.back().ratio.c_str());
}

// Bytes the process has had written to storage (its `write_bytes`).
long long storage_writes(long pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long v = 0;
    // The file holds pairs of a name with a colon and a number. A file that cannot be opened gives
    // 0, as a missing entry does.
    while (io >> key >> v)
        if (key == "write_bytes:") return v;
    return 0;
}

// Building tabs one process at a time, as a script does: `lorv tab new WS`
// (a new shell in a new tab of one workspace) against `tmux new-window -d`
// (a new shell in a new window of one session), `n` of each on a fresh
// server, every shell /bin/sh. A change should cost what it changes: the
// last tabs no more than twice the first ones.
void tab_building(const fs::path& dir) {
    // The averages below take ten samples from either end, and tmux gives n − 1 samples because
    // new-session makes its first window; 12 leaves 11.
    const auto n = std::max<std::size_t>(env_size("LORV_BENCH_TAB_PANES", 1000), 12);
    const std::string lorv = lorv_program();
    const char* given_shell = std::getenv("SHELL");
    // A copy, since the setenv that follows may invalidate the pointer from getenv. Both servers
    // start after that call and so inherit /bin/sh.
    const std::string kept_shell = given_shell ? given_shell : "";
    ::setenv("SHELL", "/bin/sh", 1);
    lorv_fresh();
    auto made = spawn_timed({lorv, "ws", "new", "tabs"});
    if (!WIFEXITED(made.status) || WEXITSTATUS(made.status) != 0) die("lorv ws new failed");
    std::string ws = made.out.substr(0, made.out.find_last_not_of('\n') + 1);
    const long pid = lorv_pid();
    const long long written_before = storage_writes(pid);
    std::vector<double> lo;
    const std::vector<std::string> tab_new{lorv, "tab", "new", ws};
    auto t = Clock::now();
    for (std::size_t i = 0; i < n; ++i) {
        auto s = spawn_timed(tab_new);
        if (!WIFEXITED(s.status) || WEXITSTATUS(s.status) != 0) die("lorv tab new failed at tab " + std::to_string(i));
        lo.push_back(s.ms);
    }
    const double lorv_total = seconds_since(t);
    std::this_thread::sleep_for(1s);  // the last write behind the edits is done
    // A difference of two readings of the same process, so the server must not be restarted in
    // between.
    const double written_mib = double(storage_writes(pid) - written_before) / (1024.0 * 1024.0);
    std::error_code ec;
    const double file_kib = double(fs::file_size(fs::path(std::getenv("LORV_CONFIG_DIR")) / "machine.json", ec)) / 1024;

    Tmux tmux{dir / "tabs.sock"};
    std::vector<double> tm;
    t = Clock::now();
    // Counts towards the total time but adds no sample to tm.
    tmux({"new-session", "-d", "-s", "tabs", "-x", "80", "-y", "24"});
    auto new_window = tmux.cmd({"new-window", "-d", "-t", "tabs"});
    new_window.front() = which("tmux");
    for (std::size_t i = 1; i < n; ++i) {
        auto s = spawn_timed(new_window);
        if (!WIFEXITED(s.status) || WEXITSTATUS(s.status) != 0) die("tmux new-window failed");
        tm.push_back(s.ms);
    }
    const double tmux_total = seconds_since(t);
    tmux.kill();
    (void)spawn_timed({lorv, "ws", "rm", ws});  // hangs up its shells
    if (given_shell)
        ::setenv("SHELL", kept_shell.c_str(), 1);
    else
        ::unsetenv("SHELL");

    // With ten values the median is the sixth smallest, which keeps a single slow process from
    // setting the figure.
    auto first = [](const std::vector<double>& v) { return median({v.begin(), v.begin() + 10}); };
    auto last = [](const std::vector<double>& v) { return median({v.end() - 10, v.end()}); };
    const auto count = std::to_string(n);
    add("`lorv tab new` vs `tmux new-window -d`, the first 10", "ms", first(lo), first(tm),
        "processes, posix_spawn to waitpid; one workspace, one session");
    add("`lorv tab new` vs `tmux new-window -d`, the last 10 of " + count, "ms", last(lo), last(tm),
        "lorv last/first " + fmt(last(lo) / first(lo)) + " (target at most 2), tmux last/first " +
            fmt(last(tm) / first(tm)));
    add("building " + count + " tabs vs " + count + " windows", "s", lorv_total, tmux_total,
        "target: at most tmux's time; machine.json " + fmt(file_kib, 0) + " KiB at the end, " + fmt(written_mib, 1) +
            " MiB written to storage by the server meanwhile");
}

void memory(const Tmux& tmux, const fs::path& dir) {
    auto reps = env_size("LORV_BENCH_REPS", 5);
    auto idle = env_size("LORV_BENCH_IDLE_PANES", 100);
    std::vector<double> lorv_idle, tm_idle, lorv_lines, tm_lines;
    auto lines = make_lines(dir / "lines.txt", 10000 * 121, wide_line);
    // The terminal echoes the Enter as a carriage return and a line feed, two bytes beyond the
    // file's own.
    auto want = pty_bytes(lines) + 2;  // and the echoed Enter
    // read holds the shell back until Enter arrives, so the memory can be read with the pane open
    // but before any line is printed.
    const std::string wait_then_cat = "read x; cat " + quote(lines.string());
    for (std::size_t r = 0; r < reps; ++r) {
        lorv_fresh();
        std::this_thread::sleep_for(200ms);
        long before = rss_kib(lorv_pid());
        // Idle: no client stays connected, as no tmux client is attached.
        for (std::size_t i = 0; i < idle; ++i) (void)lorv_spawn({"/bin/cat"}).detach();
        std::this_thread::sleep_for(500ms);
        // The growth over the reading taken before the panes, turned from KiB into MiB.
        lorv_idle.push_back(double(rss_kib(lorv_pid()) - before) / 1024);

        lorv_fresh();
        // 120 columns wide, so that a line fills one row instead of wrapping; the final cat keeps
        // the pane alive while the memory is read.
        auto s = lorv_spawn({"/bin/sh", "-c", wait_then_cat + "; exec cat"}, {120, 24, 0, 0});
        std::this_thread::sleep_for(300ms);
        before = rss_kib(lorv_pid());
        lorv_send(s, "\r");
        if (lorv_read_output(s, want) < want) die("lorv: short output in the memory row");
        std::this_thread::sleep_for(300ms);
        lorv_lines.push_back(double(rss_kib(lorv_pid()) - before) / 1024);
        (void)std::move(s).kill();

        tmux.fresh();
        // tmux applies the limit when a window is made, so it has to be set before the new
        // windows.
        tmux({"set", "-g", "history-limit", "10000"});
        std::this_thread::sleep_for(200ms);
        before = rss_kib(tmux.pid());
        for (std::size_t i = 0; i < idle; ++i) tmux({"new-window", "-d", "-t", "base", "exec cat"});
        std::this_thread::sleep_for(500ms);
        tm_idle.push_back(double(rss_kib(tmux.pid()) - before) / 1024);

        tm_lines.push_back(tmux.history_growth_mib(lines, 120, 24, 10000));
    }
    // The following rows should meet neither the raised history limit nor the panes left here.
    tmux.fresh();
    lorv_fresh();
    add("RSS growth, " + std::to_string(idle) + " idle panes", "MiB", median(lorv_idle), median(tm_idle),
        "fresh server per repetition");
    add("RSS growth, 10 000 lines of 120 columns", "MiB", median(lorv_lines), median(tm_lines),
        "tmux history-limit 10000");
    fs::remove(lines);
}

// A 120×24 pane that printed twice the replay ring (so the ring is full),
// ending in a marker line; detached, still running.
struct FilledPane {
    // Says which pane to observe and later kill; the caller does that and also removes the file.
    std::uint64_t id = 0;
    fs::path file;
    std::string cmd;
};
// Written as the last line, so finding it in a replay or a capture shows that the end arrived.
const std::string kFillMarker = "LORV-BENCH-FILL-END";

FilledPane fill_pane(const fs::path& dir) {
    FilledPane f;
    f.file = make_lines(dir / "fill.txt", 16u << 20, wide_line);
    { std::ofstream(f.file, std::ios::app) << kFillMarker << "\n"; }
    // Counted after the marker is appended and its stream closed; an earlier count would stop
    // reading before the marker.
    auto want = pty_bytes(f.file);
    f.cmd = "cat " + quote(f.file.string());
    auto s = lorv_spawn({"/bin/sh", "-c", f.cmd + "; exec cat"}, {120, 24, 0, 0});
    if (lorv_read_output(s, want) < want) die("lorv: short fill");
    // Read before detach, which consumes the session.
    f.id = s.pane_id();
    (void)std::move(s).detach();
    std::this_thread::sleep_for(300ms);
    return f;
}

// The same output in a tmux session "fill" keeping `history` lines.
void fill_tmux(const Tmux& tmux, const FilledPane& f, std::size_t history) {
    // Has to come before new-session, because an existing window keeps the limit it was made with.
    tmux({"set", "-g", "history-limit", std::to_string(history)});
    tmux({"new-session", "-d", "-s", "fill", "-x", "120", "-y", "24", f.cmd + "; tmux wait-for -S fill; exec cat"});
    tmux({"wait-for", "fill"});
    // The signal says that cat has handed over its bytes, not that tmux has processed them all,
    // hence the pause.
    std::this_thread::sleep_for(300ms);
}

void attach(const Tmux& tmux, const fs::path& dir) {
    auto reps = env_size("LORV_BENCH_REPS", 5);
    const std::string& marker = kFillMarker;
    auto filled = fill_pane(dir);
    auto id = filled.id;
    auto fill = filled.file;

    std::vector<double> lorv, tm;
    std::size_t replayed = 0;
    for (std::size_t r = 0; r < reps; ++r) {
        auto t = Clock::now();
        auto o = PaneClient().observe(id, {120, 24, 0, 0});
        if (!o) die("observe: " + o.error().to_string());
        // Starts again for every repetition, so the value used below is the length of the last
        // replay.
        replayed = 0;
        for (bool done = false; !done;) {
            auto msg = o->output().recv();
            if (!msg) die("lorv: replay ended early");
            if (auto* snap = msg->get<protocol::DaemonMsg::Snapshot>()) {
                replayed += snap->bytes.size();
                std::string_view tail(reinterpret_cast<const char*>(snap->bytes.data()), snap->bytes.size());
                // Looks at the last 64 bytes alone, which keeps the search out of the timing of a
                // large replay; the 19-character marker has to lie within them.
                tail = tail.substr(tail.size() > 64 ? tail.size() - 64 : 0);
                done = tail.find(marker) != std::string_view::npos;
            }
        }
        lorv.push_back(seconds_since(t) * 1e3);
        (void)std::move(*o).detach();
    }

    // tmux keeps history as cells, not bytes: give it as many lines as the
    // lorv ring held, and read them all back.
    auto history = replayed / 122 + 1;
    fill_tmux(tmux, filled, history);
    std::size_t captured = 0;
    for (std::size_t r = 0; r < reps; ++r) {
        auto t = Clock::now();
        auto out = tmux({"capture-pane", "-p", "-e", "-J", "-S", "-", "-E", "-", "-t", "fill"});
        tm.push_back(seconds_since(t) * 1e3);
        captured = out.size();
        // The time is already stored, so searching the text does not count.
        if (out.find(marker) == std::string::npos) die("tmux: capture lacks the end");
    }
    tmux({"kill-session", "-t", "fill"});
    (void)PaneClient().kill(id);
    add("attach and receive a full replay ring", "ms", median(lorv), median(tm),
        "lorv: observe, " + fmt(double(replayed) / (1 << 20), 1) + " MiB replayed; tmux: `capture-pane -p -e -S -` of " +
            std::to_string(history) + " history lines (" + fmt(double(captured) / (1 << 20), 1) + " MiB)");
    fs::remove(fill);
}

// `lorv capture` of a pane with a full ring, as a process, against tmux's
// `capture-pane -p` of the same output kept as history. The replay ends
// with the pane's state after its last segment (the pane has a directory),
// so no silence is waited out.
void capture(const Tmux& tmux, const fs::path& dir) {
    auto reps = env_size("LORV_BENCH_REPS", 5);
    const std::string lorv = lorv_program();
    auto filled = fill_pane(dir);
    // Enough history for the whole file. Here a line is 121 bytes, as the file has a bare newline:
    // 16777216 / 121 + 1 = 138 655.
    fill_tmux(tmux, filled, (16u << 20) / 121 + 1);
    const std::string pane = "%" + std::to_string(filled.id);
    auto tmux_capture = tmux.cmd({"capture-pane", "-p", "-S", "-", "-E", "-", "-t", "fill"});
    tmux_capture.front() = which("tmux");
    struct Variant {
        std::string name;
        std::vector<std::string> argv;
    };
    const std::vector<Variant> variants = {{"`lorv capture`", {lorv, "capture", pane}},
                                           {"`lorv capture --plain`", {lorv, "capture", pane, "--plain"}}};
    auto ok = [&](const Spawned& s, const std::string& what) {
        // A capture that exits with success but was cut short is caught by the missing marker.
        if (!WIFEXITED(s.status) || WEXITSTATUS(s.status) != 0 || s.out.find(kFillMarker) == std::string::npos)
            die(what + " failed or lacks the end");
    };
    // One list of samples per variant; tmux is sampled once per repetition and serves both rows.
    std::vector<std::vector<double>> lo(variants.size());
    std::vector<double> tm;
    std::size_t lorv_bytes = 0, tmux_bytes = 0;
    for (std::size_t r = 0; r < reps; ++r) {
        for (std::size_t v = 0; v < variants.size(); ++v) {
            auto s = spawn_timed(variants[v].argv);
            ok(s, variants[v].name);
            lo[v].push_back(s.ms);
            // The size in the note is that of the first variant, without --plain.
            if (v == 0) lorv_bytes = s.out.size();
        }
        auto s = spawn_timed(tmux_capture);
        ok(s, "tmux capture-pane");
        tm.push_back(s.ms);
        tmux_bytes = s.out.size();
    }
    tmux({"kill-session", "-t", "fill"});
    (void)PaneClient().kill(filled.id);
    for (std::size_t v = 0; v < variants.size(); ++v)
        add(variants[v].name + " of a full ring vs `tmux capture-pane -p -S -`", "ms", median(lo[v]), median(tm),
            "processes; lorv " +
                fmt(double(lorv_bytes) / (1 << 20), 1) + " MiB raw, tmux " + fmt(double(tmux_bytes) / (1 << 20), 1) +
                " MiB of history");
    fs::remove(filled.file);
}

// Numbers counted by a shell in the pane, read back after the hand-off, must
// run on without a gap: the same shell kept going and nothing was lost.
void upgrade(const fs::path& dir) {
    auto reps = env_size("LORV_BENCH_REPS", 5);
    const std::size_t panes = 10;
    auto exe = spawn::server_executable();
    fs::create_directories(dir / "next");
    // A second copy under another path, so that a hand-off has a different executable to go to.
    auto next = dir / "next" / exe.filename();
    fs::copy_file(exe, next, fs::copy_options::overwrite_existing);
    lorv_fresh();
    std::vector<std::uint64_t> ids;
    for (std::size_t i = 0; i < panes; ++i) {
        auto s = lorv_spawn({"/bin/sh", "-c", "i=0; while :; do echo $i; i=$((i+1)); sleep 0.01; done"});
        ids.push_back(s.pane_id());
        (void)std::move(s).detach();
    }
    std::this_thread::sleep_for(300ms);
    std::vector<double> times;
    bool kept = true, continuous = true;
    for (std::size_t r = 0; r < reps; ++r) {
        auto before = PaneClient().version();
        auto t = Clock::now();
        // Alternates between the two: repetitions 0, 2 and 4 go to the copy, 1 and 3 back to the
        // first path.
        if (auto h = spawn::hand_off_to(r % 2 ? exe.string() : next.string()); !h)
            die("hand-off: " + h.error().to_string());
        times.push_back(seconds_since(t) * 1e3);
        auto after = PaneClient().version();
        // A changed instance proves that another server answers now; without this a hand-off that
        // did nothing would look fast.
        if (!before || !after || before->instance == after->instance) die("hand-off: the server did not change");
        std::this_thread::sleep_for(200ms);
        auto list = PaneClient().list();
        // Once false it stays false, so a pane lost in any repetition shows in the note.
        for (auto id : ids)
            kept = kept && list && std::any_of(list->begin(), list->end(), [&](auto& p) { return p.pane_id == id; });
    }
    // The replay of the first pane spans every hand-off above.
    if (auto o = PaneClient().observe(ids.front(), {80, 24, 0, 0})) {
        std::string text;
        (void)o->output().reader().set_read_timeout(300ms);
        // The shells keep counting: read the replay and a little live output.
        auto until = Clock::now() + 500ms;
        // The shells do not stop printing, so the deadline ends the reading; the read timeout
        // covers a pane that has gone silent.
        while (Clock::now() < until) {
            auto msg = o->output().recv();
            if (!msg) break;
            const protocol::Bytes* b = nullptr;
            if (auto* s = msg->get<protocol::DaemonMsg::Snapshot>()) b = &s->bytes;
            if (auto* s = msg->get<protocol::DaemonMsg::Output>()) b = &s->bytes;
            // Replay and live output go into one text, so the step between them is checked for
            // gaps as well.
            if (b) text.append(b->begin(), b->end());
        }
        std::istringstream in(text);
        long prev = -1;
        std::string line;
        std::getline(in, line);  // the replay may start inside a line
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Lines that are not plain numbers are passed over and leave prev as it is.
            if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos) continue;
            long v = std::strtol(line.c_str(), nullptr, 10);
            // A repeated number breaks the run as much as a missing one: after 41, both 41 and 43
            // are reported.
            if (prev >= 0 && v != prev + 1) {
                std::fprintf(stderr, "  upgrade: %ld follows %ld in the pane's output\n", v, prev);
                continuous = false;
            }
            prev = v;
        }
        // Without a single number there is no evidence, and that counts as not continuous.
        if (prev < 0) continuous = false;
    } else {
        continuous = false;
    }
    for (auto id : ids) (void)PaneClient().kill(id);
    rows.push_back({"server upgrade in place", "ms", fmt(median(times)), "no counterpart", "-",
                    std::to_string(panes) + " shells: " + (kept ? "all kept" : "SHELL LOST") + ", output " +
                        (continuous ? "continuous" : "NOT CONTINUOUS") + " over " + std::to_string(reps) +
                        " hand-offs"});
    std::fprintf(stderr, "  upgrade: %s ms, %s\n", rows.back().lorv.c_str(), rows.back().note.c_str());
}

}  // namespace

int main() {
    ::signal(SIGPIPE, SIG_IGN);
    ::unsetenv("TMUX");
    char tmpl[] = "/tmp/lorv-vs-tmux-XXXXXX";
    if (!::mkdtemp(tmpl)) die("mkdtemp");
    fs::path dir = tmpl;
    ::setenv("LORV_CONFIG_DIR", (dir / "config").c_str(), 1);
    // The server's state lives in this private directory, which goes away with the cleanup.
    fs::create_directories(dir / "config");
    // A server program named by the caller takes precedence over the one built beside this
    // program.
    if (!std::getenv("LORV_SERVER_EXE")) {
        auto beside = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "lorv-server";
        ::setenv("LORV_SERVER_EXE", beside.c_str(), 1);
    }
    if (run({"tmux", "-V"}).empty()) die("tmux is not installed");
    // A socket of its own keeps this tmux server apart from one the user is running.
    Tmux tmux{dir / "tmux.sock"};
    // The hook refers to main's locals, so it may run only while main does; it stops both servers
    // before removing the directory they use.
    cleanup = [&] {
        tmux.kill();
        spawn::stop();
        std::error_code ec;
        fs::remove_all(dir, ec);
    };
    tmux.fresh();
    lorv_fresh();

    std::fprintf(stderr, "lorv vs %s", run({"tmux", "-V"}).c_str());
    // LORV_BENCH_ONLY picks rows by name (e.g. "echo,upgrade"); all by default.
    const char* only = std::getenv("LORV_BENCH_ONLY");
    // A plain substring search in the list, so the name of a new row must not occur inside another
    // row's name.
    auto wanted = [&](std::string_view row) { return !only || !*only || std::string_view(only).find(row) != std::string_view::npos; };
    if (wanted("cat")) {
        throughput(tmux, dir, "ASCII lines", ascii_line);
        throughput(tmux, dir, "SGR-coloured lines", sgr_line);
        throughput(tmux, dir, "CJK and emoji", cjk_line);
    }
    if (wanted("echo")) keystroke_echo(tmux);
    if (wanted("list")) round_trip(tmux);
    if (wanted("ls")) ls_process(dir);
    if (wanted("tabs")) tab_building(dir);
    if (wanted("attach")) attach(tmux, dir);
    if (wanted("capture")) capture(tmux, dir);
    if (wanted("memory")) memory(tmux, dir);
    if (wanted("upgrade")) upgrade(dir);

    // Empties the hook before running it, so the cleanup cannot run a second time, and nothing
    // refers to the locals once main returns.
    std::exchange(cleanup, nullptr)();

    // The table goes to standard output and the progress lines to standard error, so a redirected
    // output holds just the table.
    std::printf("| benchmark | unit | lorv | tmux | lorv/tmux | notes |\n|---|---|---|---|---|---|\n");
    for (auto& r : rows)
        std::printf("| %s | %s | %s | %s | %s | %s |\n", r.name.c_str(), r.unit.c_str(), r.lorv.c_str(),
                    r.tmux.c_str(), r.ratio.c_str(), r.note.c_str());
    return 0;
}
