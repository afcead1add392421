/*
 * Starts child processes in three ways and ends them again. `run` feeds a child, collects its
 * output in one poll loop and reaps it; `start_piped` hands the pipes and the id to the caller,
 * who later ends or reaps the child through the functions near the end; `start_detached` lets go
 * of the program entirely. One rule runs through the code: a process id is signalled only while
 * the child is unreaped, because afterwards the kernel may give the number to another process. The
 * shared set behind `running` keeps that rule between threads, and end_all_running uses it at
 * exit.
 */
#include "lorv_core/platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>
#include <cstdlib>
#include <optional>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "lorv_core/platform/fd.hpp"

extern char** environ;

namespace lorv_core::platform::process {

namespace {

using platform::UniqueFd;

// Starts from our own environment unless `clear_env` is set, then applies `c.env` on top: an entry
// with a value sets the variable, one without a value removes it.
std::vector<std::string> build_env(const Command& c) {
    std::map<std::string, std::string> vars;
    if (!c.clear_env) {
        for (char** e = environ; e && *e; ++e) {
            std::string_view kv(*e);
            auto eq = kv.find('=');
            if (eq == std::string_view::npos) continue;
            // emplace keeps the first of two entries with the same name, which is also the one
            // getenv would find.
            vars.emplace(std::string(kv.substr(0, eq)), std::string(kv.substr(eq + 1)));
        }
    }
    for (const auto& [k, v] : c.env) {
        if (v)
            vars[k] = *v;
        else
            vars.erase(k);
    }
    std::vector<std::string> out;
    out.reserve(vars.size());
    for (auto& [k, v] : vars) out.push_back(k + "=" + v);
    return out;
}

// Collects up to `cap` bytes and drops the rest. With a cap of 10 and 8 bytes held, 5 more bytes
// find room for 2: those are appended and `truncated` is set. The caller keeps reading past the
// cap, so the child does not block on a full pipe.
struct Sink {
    std::string* buf;
    bool* truncated;
    std::size_t cap;
    void take(const char* data, std::size_t n) {
        std::size_t room = buf->size() < cap ? cap - buf->size() : 0;
        if (n > room) *truncated = true;
        buf->append(data, std::min(n, room));
    }
};

// The children `run` waits for, so that they can all be ended at once.
struct Running {
    // Guards `pids`. `ending` is also set under it, so a child is either in the set when
    // end_all_running walks it or sees `ending` when it registers. `ending` is atomic because
    // `run` reads it without the lock.
    std::mutex mu;
    std::set<pid_t> pids;
    std::atomic<bool> ending{false};
};

// Never destroyed: a run may still return on another thread while the
// process exits.
Running& running() {
    // The first use, from any thread, creates the set and arranges for end_all_running to be
    // called at exit.
    static Running* r = [] {
        auto* made = new Running;
        std::atexit(end_all_running);
        return made;
    }();
    return *r;
}

// Names a child in `running` from its start until just before it is
// reaped, when its id could be given to another process.
class Registered {
public:
    explicit Registered(pid_t pid) : pid_(pid) {
        Running& r = running();
        std::lock_guard lock(r.mu);
        r.pids.insert(pid);
        // A child spawned just before `ending` was set but registered after it would be missed by
        // end_all_running, so it is killed here.
        if (r.ending) ::kill(-pid, SIGKILL);
    }
    ~Registered() { release(); }
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;
    // May be called twice: -1 marks the work as done, so the destructor does nothing after an
    // explicit release. Once this returns, end_all_running can no longer signal the id, and the
    // child may be reaped.
    void release() {
        if (pid_ < 0) return;
        Running& r = running();
        std::lock_guard lock(r.mu);
        r.pids.erase(pid_);
        pid_ = -1;
    }

private:
    pid_t pid_;
};

// With either value the child's own id is also its group id, which each kill(-pid) in this code
// depends on.
enum class Grouping { OwnGroup,
                      OwnSession };

// Starts `c` with the three descriptors as its standard streams, the default
// signal mask and dispositions, no other descriptor of ours, in a process
// group (or a session, which has no controlling terminal) of its own.
base::Result<pid_t> spawn_child(const Command& c, std::array<int, 3> stdio, Grouping grouping) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The actions run in the order they are added: the streams are put in place, then the
    // directory changes, and only then are descriptors from 3 up closed. Closing first would take
    // away the pipes that are still to be copied.
    for (int i = 0; i < 3; ++i) posix_spawn_file_actions_adddup2(&fa, stdio[std::size_t(i)], i);
    if (c.cwd) posix_spawn_file_actions_addchdir_np(&fa, c.cwd->c_str());
#if defined(__GLIBC__)
    // Descriptors leaked to us by our own parent without close-on-exec stop here too.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
#endif

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t empty, all;
    sigemptyset(&empty);
    sigfillset(&all);
    // An ignored signal and a blocked one both stay so across exec. Without these two settings a
    // child would inherit, for example, the SIGPIPE that ignore_sigpipe ignores.
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // Own process group, so a time-out can kill whatever the child started.
    if (grouping == Grouping::OwnGroup) {
        // Group 0 means a new group named after the child's own id.
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    } else {
        flags |= POSIX_SPAWN_SETSID;
    }
#if defined(__APPLE__)
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
    posix_spawnattr_setflags(&attr, flags);

    std::vector<std::string> argv_s;
    argv_s.push_back(c.program);
    argv_s.insert(argv_s.end(), c.args.begin(), c.args.end());
    // The pointers lead into the strings of `argv_s`, so that vector must be complete before they
    // are taken and must outlive the spawn; `env_s` and `envp` follow the same rule.
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto env_s = build_env(c);
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    int rc = c.program.find('/') == std::string::npos
                 ? posix_spawnp(&pid, c.program.c_str(), &fa, &attr, argv.data(), envp.data())
                 : posix_spawn(&pid, c.program.c_str(), &fa, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // The spawn calls return the error number and do not promise to set errno, so `rc` is what
    // gets reported.
    if (rc != 0) return std::unexpected(base::Error::os(rc, "spawn " + c.program));
    return pid;
}

// The child's standard input, output and error.
struct StdPipes {
    Pipe in, out, err;
};

base::Result<StdPipes> std_pipes(const Command& c) {
    StdPipes p;
    for (Pipe* pipe : {&p.in, &p.out, &p.err}) {
        auto made = platform::make_pipe();
        if (!made) return std::unexpected(std::move(made.error()).context("spawn " + c.program));
        *pipe = std::move(*made);
    }
    return p;
}

}  // namespace

// Handles all three streams in one loop, because waiting on one alone could deadlock: the child
// might be stuck writing errors while we wait for its output. Once the streams are closed, or the
// time-out or stop flag ends the loop, the child is reaped and its status stored.
base::Result<Output> run(const Command& c) {
    auto pipes = std_pipes(c);
    if (!pipes) return std::unexpected(std::move(pipes.error()));
    auto* in = &pipes->in;
    auto* out = &pipes->out;
    auto* err = &pipes->err;

    UniqueFd devnull;
    // Without input data the child reads end-of-file at once instead of sharing our standard
    // input.
    if (!c.stdin_data) {
        devnull = UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!devnull) return std::unexpected(base::Error::last_os("open /dev/null"));
    }

    auto spawned = spawn_child(c, {c.stdin_data ? in->read.get() : devnull.get(), out->write.get(), err->write.get()},
                               Grouping::OwnGroup);
    if (!spawned) return std::unexpected(std::move(spawned.error()));
    const pid_t pid = *spawned;
    Registered registered(pid);

    // Our copies of the child's ends must go: while we held a write end ourselves, reading the
    // output would never reach its end.
    in->read.reset();
    out->write.reset();
    err->write.reset();
    devnull.reset();

    Output result;
    Sink sinks[2] = {{&result.out, &result.stdout_truncated, c.max_output},
                     {&result.err, &result.stderr_truncated, c.max_output}};
    UniqueFd readers[2] = {std::move(out->read), std::move(err->read)};
    UniqueFd writer = c.stdin_data ? std::move(in->write) : UniqueFd();
    // poll only promises room for some bytes. A blocking write of more than that would stall here
    // while the child waits for us to drain its output.
    if (writer) ::fcntl(writer.get(), F_SETFL, ::fcntl(writer.get(), F_GETFL) | O_NONBLOCK);
    std::size_t written = 0;

    using Clock = std::chrono::steady_clock;
    // Fixed once on a clock that does not jump, so neither interrupted waits nor steady output
    // extend the time-out.
    auto deadline = c.timeout ? std::optional(Clock::now() + *c.timeout) : std::nullopt;
    char buf[65536];

    while (readers[0] || readers[1] || writer) {
        // Only open streams are polled, so slots shift; `idx` maps a slot back to its stream: 0
        // output, 1 errors, 2 input. With the output closed, slot 0 is stream 1 and slot 1 is
        // stream 2.
        pollfd fds[3];
        int idx[3];
        nfds_t n = 0;
        for (int i = 0; i < 2; ++i) {
            if (readers[i]) {
                fds[n] = {readers[i].get(), POLLIN, 0};
                idx[n++] = i;
            }
        }
        if (writer) {
            fds[n] = {writer.get(), POLLOUT, 0};
            idx[n++] = 2;
        }
        int wait_ms = -1;
        if (deadline) {
            // The cast drops fractions, so less than a millisecond left counts as reached. The
            // upper bound below keeps a huge time-out within int; the loop then simply polls
            // again.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) {
                result.timed_out = true;
                break;
            }
            wait_ms = static_cast<int>(std::min<long long>(left, 1 << 30));
        }
        if (c.stop && c.stop->load()) {
            result.stopped = true;
            break;
        }
        // Setting the flag does not wake poll, so waits are cut to 100 ms: 5000 ms left becomes
        // 100, and so does the endless -1.
        if (c.stop) wait_ms = wait_ms < 0 ? 100 : std::min(wait_ms, 100);
        int pr = ::poll(fds, n, wait_ms);
        if (pr < 0) {
            if (errno == EINTR) continue;
            base::Error e = base::Error::last_os("poll");
            ::kill(-pid, SIGKILL);
            registered.release();
            ::waitpid(pid, nullptr, 0);
            return std::unexpected(std::move(e));
        }
        for (nfds_t i = 0; i < n; ++i) {
            // Hang-up and error bits arrive without being asked for. They must be handled like
            // data, since the read or write that follows is what closes the stream.
            if (!fds[i].revents) continue;
            if (idx[i] == 2) {
                const std::string& data = *c.stdin_data;
                // The write may take only part of the data; `written` remembers where to go on. A
                // child that closed its input makes this fail with EPIPE, which ends the feeding
                // but not the run. That needs SIGPIPE to be ignored, as its default action ends
                // our process.
                ssize_t w = ::write(writer.get(), data.data() + written, data.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == data.size()) writer.reset();
                continue;
            }
            ssize_t r = ::read(readers[idx[i]].get(), buf, sizeof buf);
            // With a callback, output bypasses `result.out` and the cap. The view points into
            // `buf`, which the next read overwrites, so the callback must copy what it wants to
            // keep.
            if (r > 0 && idx[i] == 0 && c.on_stdout)
                c.on_stdout(std::string_view(buf, static_cast<std::size_t>(r)));
            else if (r > 0)
                sinks[idx[i]].take(buf, static_cast<std::size_t>(r));
            else if (r == 0 || (errno != EINTR && errno != EAGAIN))
                readers[idx[i]].reset();
        }
    }
    if (c.stdin_data && written == c.stdin_data->size()) writer.reset();

    // Goes to the whole group, because processes the child started may still be running, and comes
    // before the reaping below, while the id is surely the child's.
    if (result.timed_out || result.stopped) ::kill(-pid, SIGKILL);
    readers[0].reset();
    readers[1].reset();
    writer.reset();

    // A child killed by end_all_running is reported as stopped, not just as dead from a signal.
    if (running().ending) result.stopped = true;
    // Must come before waitpid, which frees the id.
    registered.release();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(base::Error::last_os("wait for " + c.program));
    }
    if (WIFEXITED(status))
        result.code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

void end_all_running() {
    Running& r = running();
    std::lock_guard lock(r.mu);
    r.ending = true;
    // Only signals; each `run` still reaps its own child. Holding the lock keeps the listed ids
    // valid, since a run must release its id before it reaps.
    for (pid_t pid : r.pids) ::kill(-pid, SIGKILL);
}

namespace {

// The executable a bare name stands for on PATH, as execvp would find it.
std::optional<std::string> find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/bin:/bin";
    while (true) {
        auto colon = dirs.find(':');
        // An empty entry stands for the current directory, so "/bin::/usr/bin" also tries "./name"
        // between the two.
        std::string dir(dirs.substr(0, colon));
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        dirs.remove_prefix(colon + 1);
    }
}

}  // namespace

base::Result<void> start_detached(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<int>& kept) {
    // The lookup and the argument array are finished before the fork because both allocate memory,
    // which is not async-signal-safe. The program still sees the name it was given as argv[0], not
    // the path found.
    std::string exe = program;
    if (program.find('/') == std::string::npos) {
        auto found = find_on_path(program);
        if (!found) return base::fail(base::ErrorKind::NotFound, program + ": not found on PATH");
        exe = *found;
    }
    std::vector<std::string> argv_s{program};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto report = platform::make_pipe();
    if (!report) return std::unexpected(std::move(report.error()).context("start " + program));
    UniqueFd devnull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!devnull) return std::unexpected(base::Error::last_os("open /dev/null"));

    // Two forks, so that the program is nobody's child to reap here; only
    // async-signal-safe calls between fork and exec. The pipe closes on a
    // successful exec and carries errno otherwise.
    pid_t first = ::fork();
    if (first < 0) return std::unexpected(base::Error::last_os("fork"));
    if (first == 0) {
        ::setsid();
        // The middle process exits at once, so the wait in the parent is short. The program is
        // then adopted by another process and, not being the leader of its session, cannot gain a
        // controlling terminal by opening one.
        if (::fork() != 0) ::_exit(0);
        ::dup2(devnull.get(), 0);
        ::dup2(devnull.get(), 1);
        ::dup2(devnull.get(), 2);
        for (int fd : kept) {
            const int flags = ::fcntl(fd, F_GETFD);
            // Clears close-on-exec in the child's own copy of the descriptor table, so our flags
            // stay as they were. The program finds these descriptors under the same numbers; 0 to
            // 2 have already been replaced by /dev/null.
            if (flags >= 0) ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
        }
        sigset_t empty;
        sigemptyset(&empty);
        ::sigprocmask(SIG_SETMASK, &empty, nullptr);
        ::execve(exe.c_str(), argv.data(), environ);
        // Reached only when execve failed.
        int err = errno;
        (void)!::write(report->write.get(), &err, sizeof err);
        ::_exit(127);
    }
    // Has to be closed before the read, which would otherwise wait for our own write end.
    report->write.reset();
    int status = 0;
    while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    do {
        n = ::read(report->read.get(), &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    // A full int is the errno of a failed exec; end-of-file gives n = 0.
    if (n == sizeof err) return std::unexpected(base::Error::os(err, "start " + program));
    return {};
}

std::string describe_status(const Output& out) {
    // Checked first, because a child killed for its time-out also carries a signal number.
    if (out.timed_out) return "timed out";
    if (out.code) return "exit status " + std::to_string(*out.code);
    return "killed by signal " + std::to_string(out.signal);
}

base::Result<Piped> start_piped(const Command& c) {
    auto p = std_pipes(c);
    if (!p) return std::unexpected(std::move(p.error()));
    auto pid = spawn_child(c, {p->in.read.get(), p->out.write.get(), p->err.write.get()}, Grouping::OwnSession);
    if (!pid) return std::unexpected(std::move(pid.error()));
    // The child is not entered in `running`, so end_all_running leaves it alone. The caller owns
    // the id and must see to it that the child is reaped, with reap_within or end_session.
    return Piped{*pid, std::move(p->in.write), std::move(p->out.read), std::move(p->err.read)};
}

namespace {

// Waits until `pid` has ended, leaving it unreaped (so its id, and its
// group's, stay taken); true once it has ended or is not ours.
bool ended_within(int pid, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + limit;
    // The pause doubles from 1 ms up to 50 ms (1, 2, 4, 8, 16, 32, 50), so a quick exit is noticed
    // quickly and a long wait costs little.
    for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
        // Zeroed because waitid also returns 0 when nothing has ended yet; si_pid then stays 0 and
        // tells the two cases apart.
        siginfo_t info{};
        int r = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if ((r == 0 && info.si_pid == pid) || (r < 0 && errno != EINTR)) return true;
        // Tested after the look at the child, so a limit of zero still checks once.
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(pause);
    }
}

void reap(int pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

bool reap_within(int pid, std::chrono::milliseconds limit) {
    // On false the child is left as it was and the call can be repeated.
    if (!ended_within(pid, limit)) return false;
    reap(pid);
    return true;
}

std::optional<int> exit_status_within(int pid, std::chrono::milliseconds limit) {
    if (pid <= 0 || !ended_within(pid, limit)) return std::nullopt;
    siginfo_t info{};
    // Looks at the status without reaping, so the child still has to be reaped afterwards. Death
    // by a signal gives none, just like a child that has not ended in time.
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid ||
        info.si_code != CLD_EXITED)
        return std::nullopt;
    return info.si_status;
}

void end_session(int pid, std::chrono::milliseconds grace) {
    // An id of 0 would signal our own process group, and -1 every process we may signal.
    if (pid <= 0) return;
    // The session's process group: whatever the program started goes too.
    ::kill(-pid, SIGTERM);
    ::kill(pid, SIGTERM);
    // ended_within leaves the child unreaped, so its id still belongs to it when the second round
    // of signals is sent.
    if (!ended_within(pid, grace)) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
    reap(pid);
}

void ignore_sigpipe() {
    struct sigaction sa {};
    // Applies to the whole process: writing to a pipe nobody reads then fails with EPIPE instead
    // of ending us.
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
}

}  // namespace lorv_core::platform::process
