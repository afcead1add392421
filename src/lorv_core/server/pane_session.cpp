/*
 * Runs a shell on a pseudo-terminal and serves it to one controlling client and a number of
 * observers. `spawn` starts the process and `over_pty` puts the terminal, child, writer and state
 * into shared slots, which the pane and the reader loop both hold. Output reaches clients through
 * the state the reader shares; input goes the other way through the writer's descriptor. Where
 * locks nest here, the order is counted input, then writer, then state; the master's lock is never
 * held together with those. A successful `carry` leaves reading and counted input stopped until
 * `resume_reading`.
 */
#include "lorv_core/server/pane_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "lorv_core/base/log.hpp"
#include "lorv_core/layout/machine.hpp"
#include "lorv_core/layout/tab_view.hpp"
#include "lorv_core/platform/proc_info.hpp"
#include "lorv_core/server/pane_history.hpp"
#include "lorv_core/server/pane_procs.hpp"
#include "lorv_core/server/pane_reader.hpp"
#include "lorv_core/server/pane_spawn.hpp"

namespace lorv_core::server::pane {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using base::Error;
using base::Result;
using wire::protocol::Bytes;

namespace {

constexpr std::string_view kSessionLog = "lorv_core::server";
// How long an answer to the program waits for room in its input queue.
constexpr std::chrono::milliseconds kReplyWait{100};

// The shell leads its own process group, so its pid is also its group id. With child 500,
// foreground group 500 means the shell itself is in front (false) and 731 means a job is (true); a
// missing group or 0 counts as no job.
bool foreground_job(const std::optional<int>& child, const std::optional<int>& group) {
    return child && group && *group > 0 && *group != *child;
}

}  // namespace

// --- the pane ----------------------------------------------------------------

Result<std::shared_ptr<DaemonPane>> DaemonPane::spawn(std::uint64_t pane_id, std::optional<std::string> cwd,
                                                      wire::protocol::WinSize size, std::optional<ShellSpec> shell,
                                                      std::optional<std::string> owner,
                                                      std::optional<std::string> workspace,
                                                      std::optional<Restore> restore,
                                                      bool allow_remote_clipboard_write,
                                                      std::function<void()> on_exit) {
    auto pair = platform::pty::open_pair(to_term_size(size));
    if (!pair) return std::unexpected(pair.error());
    std::optional<fs::path> want_cwd;
    if (cwd) want_cwd = fs::path(*cwd);
    auto config = build_spawn_config(pane_id, want_cwd, shell, workspace);
    if (!config) return std::unexpected(config.error());
    // Until `over_pty` succeeds the integration directory has to be removed here on failure;
    // afterwards the pane's destructor does it. Removing a path that is already gone is harmless,
    // and `ec` keeps it from throwing.
    auto remove_dir = [&] {
        if (config->integration_dir) {
            std::error_code ec;
            fs::remove_all(*config->integration_dir, ec);
        }
    };
    auto pid = platform::pty::spawn(config->command, pair->slave.get());
    if (!pid) {
        remove_dir();
        return std::unexpected(pid.error());
    }
    // The child has its own copy by now. If this end stayed open, the master would never report
    // the end of the terminal after the shell had gone, and the reader would wait on.
    pair->slave.reset();

    PaneState st;
    st.pane_id = pane_id;
    // The order of the appends is the order of the replay: saved segments, then the title, then
    // the preamble with the banner. What the new shell prints lands behind all three.
    if (restore) {
        st.ring = ReplayRing::seeded(restore->segments, size);
        if (restore->title) st.ring.append(sniff::retitle(*restore->title));
        st.ring.append(restore_preamble(restore->banner, size.cols));
    } else {
        st.ring = ReplayRing(size);
    }
    auto local = layout::tab_view::local_connection_identity();
    std::optional<std::string> restored_identity;
    // The two titles fall back separately. If the restored title yields no identity, `osc_title`
    // still shows the restored text while `local_title` takes this machine's identity.
    if (restore && restore->title) restored_identity = layout::tab_view::identity_from_title(*restore->title);
    st.osc_title = (restore && restore->title) ? restore->title : local;
    st.local_title = restored_identity ? restored_identity : local;
    if (config->cwd) st.cwd = config->cwd->string();
    st.shell = config->shell;
    st.remote = config->remote;
    st.allow_remote_clipboard_write = allow_remote_clipboard_write;

    PtyParts parts{AdoptedMaster(std::move(pair->master)), *pid};
    // The state, the master and the callback are moved away here, but the directory path is
    // copied, because the failure branch below still needs it.
    auto pane = over_pty(pane_id, std::move(owner), std::move(parts), config->integration_dir, std::move(st),
                         std::move(on_exit));
    if (!pane) {
        ::kill(-*pid, SIGKILL);
        AdoptedChild(*pid).wait();
        remove_dir();
    }
    return pane;
}

Result<std::shared_ptr<DaemonPane>> DaemonPane::over_pty(std::uint64_t pane_id, std::optional<std::string> owner,
                                                         PtyParts parts, std::optional<fs::path> integration_dir,
                                                         PaneState initial, std::function<void()> on_exit) {
    // Both descriptors are obtained before a pane exists. A failure here therefore returns without
    // running the destructor, which would signal and reap the child; ending the child is left to
    // the caller.
    auto reader = parts.master.clone_reader();
    if (!reader) return std::unexpected(reader.error());
    auto writer_fd = parts.master.take_writer();
    if (!writer_fd) return std::unexpected(writer_fd.error());

    std::shared_ptr<DaemonPane> pane(new DaemonPane());
    pane->pane_id_ = pane_id;
    pane->owner_ = std::move(owner);
    pane->integration_dir_ = std::move(integration_dir);
    // A pid of 0 leaves `child_pid_` empty, and that is what the waiting and signalling code
    // tests. The child slot is created regardless, so its lock can be taken without a null check.
    if (parts.child_pid > 0) pane->child_pid_ = parts.child_pid;
    pane->master_ = std::make_shared<MasterSlot>();
    pane->master_->master.emplace(std::move(parts.master));
    pane->child_ = std::make_shared<ChildSlot>(parts.child_pid);
    pane->writer_ = std::make_shared<Writer>();
    pane->writer_->fd = std::move(*writer_fd);
    pane->killed_ = std::make_shared<std::atomic<bool>>(false);
    pane->gate_ = std::make_shared<OutputGate>();
    pane->state_mu_ = std::make_shared<std::mutex>();
    initial.pane_id = pane_id;
    pane->state_ = std::make_shared<PaneState>(std::move(initial));
    pane->view_ = std::make_shared<ControllerView>();
    // No other thread has the state yet, so the lock is not needed for this call. It has to come
    // before the reader starts, which would otherwise see the view's defaults instead of, say, the
    // clipboard permission in `initial`.
    pane->publish_view();

    // Held weakly, so the probe does not keep the child slot alive after the pane is gone. Without
    // a process the pointer stays empty and the probe answers "unknown".
    std::weak_ptr<ChildSlot> child;
    if (pane->child_pid_) child = pane->child_;
    // One look, never a wait: the reader loop asks again until the status
    // is known or its wait for it is over.
    auto status_probe = [child]() -> std::optional<int> {
        auto slot = child.lock();
        if (!slot) return std::nullopt;
        // The destructor keeps this lock during a blocking wait. Waiting for it here would stall
        // the loop that reads every pane, so a busy slot counts as no status yet.
        std::unique_lock lock(slot->mu, std::try_to_lock);
        if (!lock.owns_lock()) return std::nullopt;
        auto r = slot->child.try_wait();
        if (!r || !*r) return std::nullopt;
        return **r;
    };

    // The reader gets the slots but no pointer to the pane. It can thus outlast the pane, and it
    // never keeps the pane from being destroyed.
    ReaderParts rp;
    rp.pane_id = pane_id;
    rp.child_pid = pane->child_pid_;
    rp.master = pane->master_;
    rp.state_mu = pane->state_mu_;
    rp.state = pane->state_;
    rp.view = pane->view_;
    rp.gate = pane->gate_;
    rp.reader = std::move(*reader);
    auto writer = pane->writer_;
    rp.reply = [writer, pane_id](std::string_view bytes) {
        std::lock_guard lock(writer->mu);
        // One loop reads every pane: a program that leaves a full input
        // queue unread loses the answer rather than holding up the others.
        pollfd room{writer->fd.get(), POLLOUT, 0};
        // A timeout (0), a failed poll (-1) and a hangup without POLLOUT all end in the dropped
        // answer. The writer's lock is held meanwhile, so client input can be delayed by up to 100
        // ms as well.
        if (::poll(&room, 1, int(kReplyWait.count())) <= 0 || !(room.revents & POLLOUT)) {
            base::log::warn(kSessionLog, "pane {}: its program reads no input; an answer to it was dropped", pane_id);
            return;
        }
        (void)platform::write_all(writer->fd.get(), bytes);
    };
    rp.killed = pane->killed_;
    rp.death = std::make_shared<DeathReporter>(std::move(on_exit), std::move(status_probe));
    pane->pause_ = std::make_shared<ReadPause>();
    rp.pause = pane->pause_;
    if (auto served = serve(std::make_unique<PaneReader>(std::move(rp))); !served) {
        pane->killed_->store(true);
        return std::unexpected(served.error());
    }
    return pane;
}

// The steps depend on their order: `killed_` is set before any signal, so the end these signals
// cause is already marked as wanted when the reader meets it. The shell gets up to one second
// after SIGHUP and the reader up to two after SIGKILL, so the thread dropping the last reference
// can be held for about three seconds, plus the time to reap the child.
DaemonPane::~DaemonPane() {
    killed_->store(true);
    // A reader stopped for a handoff that never happened reads to the end.
    if (pause_) pause_->resume();
    // Shells save their history on SIGHUP: give them up to a second.
    signal_group(SIGHUP);
    await_exit(std::chrono::steady_clock::now() + 1s);
    signal_group(SIGKILL);
    {
        std::lock_guard lock(child_->mu);
        if (child_pid_) (void)child_->child.wait();
    }
    // The loop reads what the shell's end left and lets the pane go; a
    // process outside the group still holding the terminal keeps it read.
    (void)pause_->wait_ended(2s);
    if (integration_dir_) {
        std::error_code ec;
        fs::remove_all(*integration_dir_, ec);
    }
    history::retire(pane_id_);
}

void DaemonPane::await_exit(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(child_->mu);
    // Looks every 20 ms, about 50 times for a one-second deadline, and gives up early if the
    // status cannot be read. The lock is released during each sleep so that the reader's probe,
    // which only tries the lock, gets its turn.
    while (child_pid_ && std::chrono::steady_clock::now() < deadline) {
        auto r = child_->child.try_wait();
        if (!r || *r) break;
        lock.unlock();
        std::this_thread::sleep_for(20ms);
        lock.lock();
    }
}

void DaemonPane::publish_view() const {
    const PaneState& st = *state_;
    // The last argument is `unseen`. A controller with the pane off screen and no observers gives
    // true; one observer makes it false, and so does having no controller at all. Any change to a
    // field used here must be followed by this call under the same hold of the lock.
    view_->publish(st.controller_token, st.controller.has_value(), st.allow_remote_clipboard_write,
                   st.controller && st.controller_off_screen && st.observers.empty());
}

bool DaemonPane::foreground_job_running() const { return foreground_job(child_pid_, foreground_group()); }

std::optional<int> DaemonPane::foreground_group() const {
    std::lock_guard lock(master_->mu);
    return master_->master ? master_->master->foreground_group() : std::nullopt;
}

// Raising the token is what displaces the former controller: once it goes from 4 to 5, a late
// `detach(4)` or `write_counted(4, ...)` no longer matches. The replay is sent and the sender
// installed under one hold of the state lock, so no output falls between them or arrives twice.
// The foreground job is looked up first because that takes the master's lock.
std::uint64_t DaemonPane::attach_with_permissions(MsgSender sender, bool allow, std::optional<std::uint64_t> writer) {
    bool job = foreground_job_running();
    // Once taken, this stays locked until the function returns. A write over an older link is
    // therefore either in the count sent here, or comes later, finds the new token and is refused.
    std::unique_lock counted(counted_->mu, std::defer_lock);
    if (writer) {
        counted.lock();
        (void)sender.send(DaemonMsg::InputTaken{counted_->counts.taken(*writer)});
        counted_->counts.start(*writer);
    }
    std::lock_guard lock(*state_mu_);
    PaneState& st = *state_;
    st.controller_token += 1;
    st.allow_remote_clipboard_write = allow;
    st.controller_watches_echo = false;
    st.controller_echo_foreground = false;
    st.controller_off_screen = false;
    replay_state(st, sender, job);
    st.controller.reset();
    st.controller.emplace(std::move(sender));
    publish_view();
    // Bytes still in flight to the former controller must not hold back the reader on behalf of
    // the new one.
    gate_->reset();
    return st.controller_token;
}

std::uint64_t DaemonPane::observe(MsgSender sender, std::shared_ptr<OutputGate> gate) {
    bool job = foreground_job_running();
    std::lock_guard lock(*state_mu_);
    PaneState& st = *state_;
    // Raised before use, so a fresh pane's first observer gets id 1 and the default id 0 names
    // nobody. Ids are not given out again after `unobserve`.
    st.next_observer_id += 1;
    replay_state(st, sender, job);
    st.observers.push_back({std::move(sender), std::move(gate), st.next_observer_id});
    publish_view();
    return st.next_observer_id;
}

void DaemonPane::unobserve(std::uint64_t id) {
    std::lock_guard lock(*state_mu_);
    std::erase_if(state_->observers, [&](const Observer& o) { return o.id == id; });
    publish_view();
}

// Compares numbers only. `detach` does not change the token, so its last holder still matches
// while `controlled()` is false; methods that send to the controller test for its presence too.
bool DaemonPane::controls(std::uint64_t token) const {
    std::lock_guard lock(*state_mu_);
    return token == state_->controller_token;
}

bool DaemonPane::controlled() const {
    std::lock_guard lock(*state_mu_);
    return state_->controller.has_value();
}

// True tells the caller that the shell has ended and no controller is left. A stale token changes
// nothing, and the answer is then false as long as the newer controller is attached.
bool DaemonPane::detach(std::uint64_t token) {
    std::lock_guard lock(*state_mu_);
    PaneState& st = *state_;
    if (token == st.controller_token) {
        st.controller.reset();
        st.allow_remote_clipboard_write = false;
        st.controller_off_screen = false;
        publish_view();
        gate_->reset();
    }
    return !st.alive && !st.controller;
}

void DaemonPane::write_input(std::string_view bytes) {
    if (bytes.empty()) return;
    std::lock_guard lock(writer_->mu);
    (void)platform::write_all(writer_->fd.get(), bytes);
    // A program that turned echo off or on without printing shows it here.
    std::lock_guard state_lock(*state_mu_);
    note_echo_state(*state_, writer_->fd.get());
}

void DaemonPane::count_input_of(std::uint64_t writer) {
    std::lock_guard lock(counted_->mu);
    counted_->counts.start(writer);
}

void DaemonPane::adopt_input_counts(const std::vector<WriterCount>& counts) {
    std::lock_guard lock(counted_->mu);
    counted_->counts = InputCounts::from(counts);
}

bool DaemonPane::write_counted(std::uint64_t token, std::uint64_t writer, std::string_view bytes) {
    std::unique_lock counted(counted_->mu);
    // After `carry` has listed the counts, a byte accepted here would be missing from them, so
    // input is refused even from the rightful controller. An empty write passes the same test
    // first and so still reports who has control.
    if (counted_->carried || !controls(token)) return false;
    if (bytes.empty()) return true;
    counted_->counts.add(writer, bytes.size());
    // Later bytes, of this link or the writer's next, queue behind these.
    std::lock_guard lock(writer_->mu);
    // Released before the write, which may block on a full input queue; an attach or a `carry`
    // that needs the counts does not have to wait for it.
    counted.unlock();
    (void)platform::write_all(writer_->fd.get(), bytes);
    std::lock_guard state_lock(*state_mu_);
    note_echo_state(*state_, writer_->fd.get());
    return true;
}

void DaemonPane::watch_echo(std::uint64_t token, bool foreground) {
    std::lock_guard lock(*state_mu_);
    PaneState& st = *state_;
    if (token != st.controller_token || !st.controller) return;
    st.controller_echo_foreground = foreground;
    // Told the state now, once: note_echo_state sends only changes.
    st.controller_watches_echo = false;
    // The descriptor is used without the writer's lock. Taking that lock under the state lock
    // would reverse the order in `write_input` and could deadlock.
    note_echo_state(st, writer_->fd.get());
    st.controller_watches_echo = true;
    (void)st.controller->send(echo_message(st));
}

void DaemonPane::set_off_screen(std::uint64_t token, bool off) {
    std::lock_guard lock(*state_mu_);
    PaneState& st = *state_;
    if (token != st.controller_token || !st.controller) return;
    st.controller_off_screen = off;
    publish_view();
}

void DaemonPane::resize(wire::protocol::WinSize size) {
    {
        std::lock_guard lock(*state_mu_);
        PaneState& st = *state_;
        // The ring and the subscribers learn the size under one lock, so it falls at the same
        // point in the replay as in the live streams. The kernel is told last, which puts a
        // program's redraw for the new size behind the Size message.
        st.ring.resize(size);
        if (st.controller) (void)st.controller->send(DaemonMsg::Size{size});
        // The predicate does the sending: an observer whose channel refuses the message is removed
        // on the spot.
        std::erase_if(st.observers, [&](const Observer& o) { return !o.sender.send(DaemonMsg::Size{size}); });
    }
    std::lock_guard lock(master_->mu);
    if (master_->master) (void)master_->master->resize(size);
}

void DaemonPane::clear_scrollback() {
    // No emulator runs here to rebuild the screen from; the erase at the end
    // of the replay leaves a re-attaching client the screen without the
    // lines above it, and the output that follows keeps its order.
    constexpr std::string_view kEraseSaved = "\x1b[3J";
    {
        std::lock_guard lock(*state_mu_);
        PaneState& st = *state_;
        st.ring.append(kEraseSaved);
        fan_out_output(st, kEraseSaved, {}, *gate_);
    }
    // One form feed for a program that reads keys itself (a shell's line
    // editor, a full-screen program): it draws itself again, the prompt at
    // the top. A program reading whole lines would take it as input, the
    // start of the next command, so it gets none.
    bool reads_keys = false;
    {
        // This scope must close before `write_input`, which takes the same non-recursive lock. If
        // the terminal's settings cannot be read, the program counts as one reading whole lines
        // and gets no form feed.
        std::lock_guard lock(writer_->mu);
        termios t{};
        reads_keys = ::tcgetattr(writer_->fd.get(), &t) == 0 && (t.c_lflag & ICANON) == 0;
    }
    if (reads_keys) write_input("\x0c");
}

// A job started from the shell has a process group of its own, which a signal to the shell's group
// does not reach. With shell 500 and foreground group 731 both are signalled; with 500 in front,
// the second step is skipped so the shell is not signalled twice.
void DaemonPane::signal_group(int signal) {
    // A reaped child's process group id may belong to someone else by now.
    if (child_pid_ && !child_->child.reaped()) ::killpg(*child_pid_, signal);
    std::lock_guard lock(master_->mu);
    if (!master_->master) return;
    auto group = master_->master->foreground_group();
    if (group && (!child_pid_ || *group != *child_pid_)) ::killpg(*group, signal);
}

PaneInfo DaemonPane::info() const {
    PaneInfo out;
    {
        std::lock_guard lock(*state_mu_);
        out.cwd = state_->cwd;
        out.osc_title = state_->osc_title;
        out.alive = state_->alive;
    }
    std::optional<int> group = foreground_group();
    if (!out.cwd) {
        // The directory recorded in the state comes first, then that of the foreground group's
        // leader, whose pid equals the group id, and last the shell's own.
        if (group) out.cwd = platform::proc_info::cwd(*group);
        if (!out.cwd && child_pid_) out.cwd = platform::proc_info::cwd(*child_pid_);
    }
    if (group) out.title = procinfo::proc_name(*group).value_or("");
    out.pane_id = pane_id_;
    out.owner = owner_;
    return out;
}

bool DaemonPane::alive() const {
    std::lock_guard lock(*state_mu_);
    return state_->alive;
}

std::optional<config::cli_agent::AgentSessionState> DaemonPane::agent_session() const {
    std::lock_guard lock(*state_mu_);
    return state_->agent_session;
}

std::optional<wire::control::PaneAgentState> DaemonPane::agent_state() const {
    std::lock_guard lock(*state_mu_);
    if (!state_->agent_session) return std::nullopt;
    return wire::control::PaneAgentState{pane_id_, state_->agent, *state_->agent_session};
}

PaneProcs DaemonPane::procs() const {
    PaneProcs out;
    if (child_pid_) out = procinfo::snapshot(*child_pid_, foreground_group());
    std::lock_guard lock(*state_mu_);
    wire::protocol::PaneContext ctx;
    ctx.remote = state_->remote;
    ctx.local_pty = true;
    // Left unset when the shell integration is not active, so that "not known" stays distinct from
    // "not at the prompt".
    if (state_->shell_active) ctx.at_prompt = state_->mark_at_prompt;
    ctx.remote_prompt_seen = state_->remote_prompt_seen;
    out.context = ctx;
    return out;
}

std::optional<Carried> DaemonPane::carry() const {
    // Taken before any of the pane's locks: the reader needs them to finish
    // the chunk in hand.
    pause_->pause();
    // Only the number is handed over. The pane still owns the descriptor and closes it when
    // destroyed, so it must outlive the use of `master_fd`.
    int fd = -1;
    {
        std::lock_guard lock(master_->mu);
        if (master_->master) fd = master_->master->raw();
    }
    if (fd < 0 || !child_pid_) {
        // Only the pause has to be undone at this point; `carried` is not set yet.
        pause_->resume();
        return std::nullopt;
    }
    Carried c;
    {
        std::lock_guard lock(counted_->mu);
        // Set in the same step as the counts are listed, so no input can be counted after the list
        // was made.
        counted_->carried = true;
        c.input_counts = counted_->counts.list();
    }
    std::lock_guard lock(*state_mu_);
    const PaneState& st = *state_;
    c.pane_id = pane_id_;
    c.owner = owner_;
    c.integration_dir = integration_dir_;
    c.child_pid = *child_pid_;
    c.master_fd = fd;
    c.size = st.ring.newest_size();
    c.segments = st.ring.snapshot();
    c.cwd = st.cwd;
    c.osc_title = st.osc_title;
    c.shell = st.shell;
    c.remote = st.remote;
    c.agent_argv = st.agent_argv;
    c.agent_session = st.agent_session;
    c.last_exit = st.last_exit;
    c.shell_active = st.shell_active;
    c.at_prompt = st.at_prompt;
    c.agent = st.agent;
    return c;
}

void DaemonPane::resume_reading() const {
    {
        std::lock_guard lock(counted_->mu);
        counted_->carried = false;
    }
    pause_->resume();
}

// Unlike `carry`, this leaves counted input open: clients can still write to the program, but its
// output is no longer read.
void DaemonPane::stop_reading() const {
    if (pause_) (void)pause_->pause();
}

void DaemonPane::close_subscribers() {
    std::lock_guard lock(*state_mu_);
    PaneState& st = *state_;
    if (st.controller) st.controller->close();
    st.controller.reset();
    // The observers may still be listed at this point: without a controller, `unseen` is false
    // whether there are any or not.
    publish_view();
    for (const auto& o : st.observers) o.sender.close();
    st.observers.clear();
}

DaemonPane::ScrollbackSnapshot DaemonPane::scrollback_snapshot() const {
    std::lock_guard lock(*state_mu_);
    // The segments and the `appended` count are taken under one lock, so the count marks exactly
    // where these bytes end. Trimming the segments afterwards does not change it.
    ScrollbackSnapshot snap{state_->ring.snapshot(), state_->osc_title, state_->ring.appended()};
    trim_to_snapshot(snap.segments);
    return snap;
}

}  // namespace lorv_core::server::pane
