#pragma once
// One shell held by the session server on a pseudo-terminal: its facts, its
// controlling client and observers, its output read and fanned out by the
// reader loop, and its end.

#include <sys/wait.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/config/cli_agent.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/platform/pty.hpp"
#include "lorv_core/server/pane_channel.hpp"
#include "lorv_core/server/input_counts.hpp"
#include "lorv_core/server/pane_facts.hpp"
#include "lorv_core/server/replay_ring.hpp"
#include "lorv_core/server/sniff/pane_output.hpp"
#include "lorv_core/server/sniff/term_modes.hpp"
#include "lorv_core/wire/control_records.hpp"
#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_core::server::pane {

using wire::protocol::DaemonMsg;
using wire::protocol::PaneInfo;
using wire::protocol::PaneProcs;
using wire::protocol::RemoteContext;
using wire::protocol::ShellSpec;

// Small, so that the subscriber is never far behind the program: when the
// program stops, what is left on its way is parsed within a frame, and an
// answer it asks for (DA1, a cursor report) follows its output at once
// instead of after seconds of buffered output. The sockets' own buffers add
// about as much again.
inline constexpr std::int64_t kHighWater = 512 << 10;
inline constexpr std::int64_t kObserverLimit = 8 << 20;
inline constexpr std::size_t kReadSize = 65536;
// The pane reader's stack: its deepest path (the sniffers, a foreground
// probe, a layout note) needs a fraction of this.
inline constexpr std::size_t kReaderStack = 256u << 10;
// How long the reader looks for the exit status of a shell whose PTY ended.
inline constexpr std::chrono::milliseconds kStatusWait{500};

// Bytes handed to one subscriber's channel and not yet written to its socket.
// At the high water the pane's reader stops reading the PTY (for at most
// two seconds at a time) until the count falls below it again.
class OutputGate {
public:
    bool below_high_water() const { return in_flight_.load() < kHighWater; }
    void add(std::int64_t n) { in_flight_.fetch_add(n); }
    // Writer side, after writing `n` counted bytes.
    void sub(std::int64_t n);
    void reset();
    std::int64_t in_flight() const { return in_flight_.load(); }
    // Called whenever the count falls below the high water or is reset: the
    // reader loop's wake-up for the pane.
    void on_lowered(std::function<void()> waker);

private:
    void lowered();
    std::atomic<std::int64_t> in_flight_{0};
    std::mutex mu_;
    std::function<void()> waker_;
};

struct Observer {
    MsgSender sender;
    std::shared_ptr<OutputGate> gate;
    std::uint64_t id = 0;
};

// Everything of a pane behind its state lock: the facts its output and
// foreground process tell (the base), its subscribers, replay ring and
// tracked modes.
// The modes the replay ring's bytes set by themselves, parsed as the ring
// grows and anew only once it has dropped bytes from its front.
struct ReplayedModes {
    sniff::term_modes::TerminalModes modes;
    std::uint64_t dropped = 0;  // the ring's dropped count they hold for
    std::uint64_t upto = 0;     // the ring's entered count they are parsed to
    bool valid = false;
    // Brings the modes up to the ring's bytes; answers them.
    const sniff::term_modes::TerminalModes& follow(const ReplayRing& ring);
};

// What the pane reader needs to know of its controller before it sniffs a
// chunk, readable without the state lock: the controller's token, whether
// one is attached and may write the clipboard from a remote program, and
// whether anybody looks at the pane (`unseen`: its controller has it off
// screen and nobody observes it). Written under the state lock whenever one
// of them changes.
class ControllerView {
public:
    struct Seen {
        std::uint64_t token = 0;
        bool attached = false;
        bool allow_remote_clipboard_write = false;
        bool unseen = false;
    };
    void publish(std::uint64_t token, bool attached, bool allow, bool unseen) {
        word_.store(token << 3 | (attached ? 1u : 0u) | (allow ? 2u : 0u) | (unseen ? 4u : 0u),
                    std::memory_order_release);
    }
    Seen load() const {
        auto w = word_.load(std::memory_order_acquire);
        return {w >> 3, (w & 1u) != 0, (w & 2u) != 0, (w & 4u) != 0};
    }

private:
    std::atomic<std::uint64_t> word_{0};
};

struct PaneState : PaneFacts {
    std::optional<MsgSender> controller;
    ReplayRing ring{wire::protocol::WinSize{}};
    std::vector<Observer> observers;
    sniff::term_modes::TerminalModes modes;
    ReplayedModes replayed;
    std::optional<std::int32_t> exit_code;
    std::uint64_t pane_id = 0;
    std::uint64_t controller_token = 0;
    std::uint64_t next_observer_id = 0;
    bool allow_remote_clipboard_write = false;
    bool alive = true;
    // The foreground program reads a hidden line, as last seen, and the
    // foreground group while echo is off (0 otherwise); the controller
    // asked to be told of it (WatchEcho), and of the group too.
    bool input_hidden = false;
    std::int64_t hidden_foreground = 0;
    bool controller_watches_echo = false;
    bool controller_echo_foreground = false;
    // The controller said it has the pane off screen (OffScreen).
    bool controller_off_screen = false;
};

// Sends `msg` to the controller and every observer; observers that are
// closed or 8 MiB behind are removed instead. State lock held.
void notify(PaneState& state, const DaemonMsg& msg);
// Sends a counted message (Output, Image) to every subscriber.
void fan_out_one(PaneState& state, const DaemonMsg& msg, std::int64_t length, OutputGate& gate);
// Sends one chunk's output: `output` as one message without frames, else the
// frames in stream order.
void fan_out_output(PaneState& state, std::string_view output, const std::vector<sniff::GraphicsFrame>& frames,
                    OutputGate& gate);
// Takes the terminal's echo state as seen on `master` now; a change goes to
// a controller that watches it. State lock held, so two looks never cross.
// True while echo is off for canonical input: the foreground may begin or
// stop reading without a byte of output, so the caller looks again soon.
bool note_echo_state(PaneState& state, int master);
// The echo state as the controller is told it.
wire::protocol::DaemonMsg::EchoState echo_message(const PaneState& state);
// Sends a new subscriber the pane as it stands. State lock held.
void replay_state(PaneState& state, const MsgSender& sender, bool foreground_job);

// The pseudo-terminal master, fresh or inherited.
class AdoptedMaster {
public:
    explicit AdoptedMaster(platform::UniqueFd fd) : fd_(std::move(fd)) {}
    static base::Result<AdoptedMaster> from_fd(int fd);
    base::Result<void> resize(const wire::protocol::WinSize& size);
    base::Result<platform::pty::TermSize> size() const;
    base::Result<platform::UniqueFd> clone_reader() const;
    base::Result<platform::UniqueFd> take_writer() const;
    std::optional<int> foreground_group() const;
    int raw() const { return fd_.get(); }

private:
    platform::UniqueFd fd_;
};

// The shell process, fresh or inherited; reaps it once and remembers the
// status, so it is never signalled after that.
class AdoptedChild {
public:
    explicit AdoptedChild(int pid) : pid_(pid) {}
    // The exit status once the child has ended; none while it runs.
    base::Result<std::optional<int>> reap(int flags);
    base::Result<std::optional<int>> try_wait() { return reap(WNOHANG); }
    base::Result<int> wait();
    base::Result<void> kill();
    int pid() const { return pid_; }
    bool reaped() const { return reaped_.load(); }

private:
    int pid_;
    std::optional<int> exited_;
    std::atomic<bool> reaped_{false};
};

// Converts a client's size to the kernel's: at least 1×1 cell, pixels the
// products capped at 65535.
platform::pty::TermSize to_term_size(const wire::protocol::WinSize& size);

struct Restore {
    SegmentList segments;
    std::optional<std::string> title;
    std::optional<std::string> banner;
};

struct Carried {
    std::uint64_t pane_id = 0;
    std::optional<std::string> owner;
    std::optional<std::filesystem::path> integration_dir;
    int child_pid = 0;
    int master_fd = -1;
    wire::protocol::WinSize size{};
    SegmentList segments;
    std::optional<std::string> cwd;
    std::optional<std::string> osc_title;
    std::optional<ShellSpec> shell;
    std::optional<RemoteContext> remote;
    std::optional<std::vector<std::string>> agent_argv;
    std::optional<config::cli_agent::AgentSessionState> agent_session;
    std::optional<std::int32_t> last_exit;
    bool shell_active = false;
    bool at_prompt = false;
    std::optional<config::cli_agent::CLIAgent> agent;
    std::vector<WriterCount> input_counts;
};

// Records the end of a pane's shell once and tells whoever needs to know.
class DeathReporter {
public:
    DeathReporter(std::function<void()> on_exit, std::function<std::optional<int>()> status_probe)
        : on_exit_(std::move(on_exit)), status_probe_(std::move(status_probe)) {}
    // The shell's exit status when it can be had now; none while it runs
    // (or its slot is busy), or when there is no shell.
    std::optional<int> probe();
    void report(std::mutex& state_mu, PaneState& state, const std::atomic<bool>& killed, std::optional<int> code);

private:
    std::mutex exit_mu_;
    std::function<void()> on_exit_;
    std::mutex probe_mu_;
    std::function<std::optional<int>()> status_probe_;
    std::atomic<bool> reported_{false};
};

// Lets a handoff stop a pane's reader between two reads, so the replay it
// packs holds every byte taken from the PTY and nothing more: what the shell
// writes afterwards stays in the kernel for the next reader.
class ReadPause {
public:
    // Asks the reader to stop before its next read and waits until it has
    // (or has ended). True when the reader is stopped, false when it ended.
    bool pause();
    void resume();
    // Waits at most `bound` for the reader to end; true once it has.
    bool wait_ended(std::chrono::milliseconds bound);

    // Reader side: the loop's wake-up for the pane, whether a pause is
    // asked for, and the reader's answers.
    void on_change(std::function<void()> waker);
    bool requested();
    void set_paused(bool paused);
    void reader_ended();

private:
    void wake();
    std::mutex mu_;
    std::condition_variable cv_;
    bool requested_ = false;
    bool paused_ = false;
    bool ended_ = false;
    std::function<void()> waker_;
};

// The pane's PTY master behind its own lock; emptied by the pane's teardown.
struct MasterSlot;

// A pane's terminal and the process on it. A child pid of 0 means no
// process: whoever holds the terminal's other end plays the program (a
// pane driven by a test), signals reach nobody and the pane ends when that
// end is closed, its exit code unknown.
struct PtyParts {
    AdoptedMaster master;
    int child_pid = 0;
};

class DaemonPane {
public:
    static base::Result<std::shared_ptr<DaemonPane>> spawn(std::uint64_t pane_id, std::optional<std::string> cwd,
                                                           wire::protocol::WinSize size, std::optional<ShellSpec> shell,
                                                           std::optional<std::string> owner,
                                                           std::optional<std::string> workspace,
                                                           std::optional<Restore> restore,
                                                           bool allow_remote_clipboard_write,
                                                           std::function<void()> on_exit);
    // Assembles a pane around a pseudo-terminal and child (fresh or adopted)
    // and starts its reader.
    static base::Result<std::shared_ptr<DaemonPane>> over_pty(std::uint64_t pane_id, std::optional<std::string> owner,
                                                              PtyParts parts,
                                                              std::optional<std::filesystem::path> integration_dir,
                                                              PaneState initial, std::function<void()> on_exit);
    ~DaemonPane();
    DaemonPane(const DaemonPane&) = delete;
    DaemonPane& operator=(const DaemonPane&) = delete;

    // With `input_writer` the new controller is first sent InputTaken: what
    // the pane took of that writer's input until it took over, which no
    // earlier link of the writer can add to after it.
    std::uint64_t attach_with_permissions(MsgSender sender, bool allow_remote_clipboard_write,
                                          std::optional<std::uint64_t> input_writer = std::nullopt);
    // Counts `writer`'s input from zero (a new pane's first controller).
    void count_input_of(std::uint64_t writer);
    // The counts a previous build's pane carried over.
    void adopt_input_counts(const std::vector<WriterCount>& counts);
    std::uint64_t observe(MsgSender sender, std::shared_ptr<OutputGate> gate);
    void unobserve(std::uint64_t id);
    bool controls(std::uint64_t token) const;
    // Some client holds the pane as its controller now.
    bool controlled() const;
    bool detach(std::uint64_t token);
    void write_input(std::string_view bytes);
    // The controller's input, counted for its writer: false (and nothing
    // written) when `token` no longer controls the pane.
    bool write_counted(std::uint64_t token, std::uint64_t writer, std::string_view bytes);
    // The controller of `token` decodes EchoState: it is sent the state now
    // and on each change.
    void watch_echo(std::uint64_t token, bool foreground);
    // The controller of `token` has the pane off screen, or shows it again.
    void set_off_screen(std::uint64_t token, bool off);
    void resize(wire::protocol::WinSize size);
    // Forgets the lines above the screen: the replay ends with an erase of
    // the saved lines, and every subscriber is sent the same erase.
    void clear_scrollback();
    void signal_group(int signal);
    // Waits until the shell has exited (and reaps it) or the deadline passes.
    void await_exit(std::chrono::steady_clock::time_point deadline);
    PaneInfo info() const;
    bool alive() const;
    std::optional<config::cli_agent::AgentSessionState> agent_session() const;
    // The pane's coding-agent state, when it has one.
    std::optional<wire::control::PaneAgentState> agent_state() const;
    PaneProcs procs() const;
    // Packs the pane for a handoff. The reader is stopped first and stays
    // stopped, so no byte is read after the snapshot, and counted input is
    // refused from then on (its links end, and their writers send it to the
    // next server, which is told the counts); a handoff that fails lets both
    // go on with `resume_reading`.
    std::optional<Carried> carry() const;
    void resume_reading() const;
    // Stops the reader between two reads and keeps it stopped: everything
    // the pane's clients were sent is then in its replay, and nothing more
    // will be (the server's shutdown).
    void stop_reading() const;
    // Ends every subscriber's stream (a kill): queued messages are still
    // written, nothing more is sent.
    void close_subscribers();
    struct ScrollbackSnapshot {
        SegmentList segments;
        std::optional<std::string> osc_title;
        std::uint64_t appended = 0;
    };
    ScrollbackSnapshot scrollback_snapshot() const;

    std::uint64_t pane_id() const { return pane_id_; }
    const std::optional<std::string>& owner() const { return owner_; }
    std::optional<int> child_pid() const { return child_pid_; }
    const std::optional<std::filesystem::path>& integration_dir() const { return integration_dir_; }
    OutputGate& gate() const { return *gate_; }
    // Marks the pane as being killed: its end is not announced.
    void mark_killed() { killed_->store(true); }

private:
    struct ChildSlot {
        std::mutex mu;
        AdoptedChild child;
        explicit ChildSlot(int pid) : child(pid) {}
    };
    struct Writer {
        std::mutex mu;
        platform::UniqueFd fd;
    };
    // Taken before the writer's lock and the state lock, never after them:
    // a byte is counted and its place in the terminal's input settled in
    // one step, and a takeover reads the count in the same step as it takes
    // control.
    struct Counted {
        std::mutex mu;
        InputCounts counts;
        bool carried = false;
    };
    DaemonPane() = default;
    bool foreground_job_running() const;
    // State lock held.
    void publish_view() const;
    std::optional<int> foreground_group() const;

    std::uint64_t pane_id_ = 0;
    std::optional<std::string> owner_;
    std::optional<std::filesystem::path> integration_dir_;
    std::optional<int> child_pid_;
    std::shared_ptr<MasterSlot> master_;
    std::shared_ptr<ChildSlot> child_;
    std::shared_ptr<Writer> writer_;
    std::shared_ptr<Counted> counted_ = std::make_shared<Counted>();
    std::shared_ptr<std::atomic<bool>> killed_;
    std::shared_ptr<OutputGate> gate_;
    std::shared_ptr<std::mutex> state_mu_;
    std::shared_ptr<PaneState> state_;
    std::shared_ptr<ControllerView> view_;
    std::shared_ptr<ReadPause> pause_;
};

}  // namespace lorv_core::server::pane
