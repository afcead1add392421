#include "lorv_app/terminal/link/remote_terminal.hpp"

#include "lorv_app/terminal/link/pane_resize.hpp"
#include "lorv_app/terminal/link/reader.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/random.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_vt/processor.hpp"

namespace lorv_app::terminal::link {

namespace config = lorv_core::config;

namespace {

constexpr std::string_view kInputLog = "lorv_app::terminal::link";

lorv_vt::CursorShape cursor_shape(config::CursorStyle style) {
    switch (style) {
        case config::CursorStyle::Block: return lorv_vt::CursorShape::Block;
        case config::CursorStyle::Bar: return lorv_vt::CursorShape::Beam;
        case config::CursorStyle::Underline: return lorv_vt::CursorShape::Underline;
    }
    return lorv_vt::CursorShape::Block;
}

SharedTerm make_terminal(const EventProxy& proxy) {
    // Read afresh, so a pane opened after a settings change uses it.
    auto cfg = config::Config::load_with_outcome().first;
    return std::make_shared<lorv_vt::Fair<lorv_vt::Terminal>>(24, 80, emulator_options(cfg), std::make_shared<EventProxy>(proxy));
}

}  // namespace

lorv_vt::Config emulator_options(const lorv_core::config::Config& cfg) {
    lorv_vt::Config vt;
    vt.scrollback = cfg.scrollback_limit;
    vt.word_separators = cfg.word_separators;
    // The emulator's own cursor never blinks: the view blinks it.
    vt.default_cursor = lorv_vt::CursorStyle{cursor_shape(cfg.cursor_style), false};
    return vt;
}

Result<RemoteTerminal> RemoteTerminal::from_stream_parts(UnixStream socket, Bytes leading, bool attached) {
    auto reader_socket = LORV_TRY(socket.try_clone());
    auto [proxy, receiver] = EventProxy::channel();
    auto state = std::make_shared<PaneState>();
    RemoteTerminal rt(make_terminal(proxy), std::move(receiver), state, proxy);
    // The writer first: the reader sleeps in its read until the link's
    // shutdown, which closing the writer does, so no reader may run
    // without one. A reader that cannot start leaves the record without
    // either, and the writer's close ends the link.
    rt.writer.emplace(LORV_TRY(LinkWriter::create(std::move(socket), InputLoss(state->closing, state->link_lost, proxy))));
    rt.resume_input(leading);
    LORV_TRY_VOID(rt.start_reader(std::move(reader_socket), std::move(leading), attached));
    return rt;
}

std::uint64_t new_input_writer() {
    std::uint64_t id = 0;
    lorv_core::base::secure_random(&id, sizeof id);
    return id;
}

void RemoteTerminal::resume_input(Bytes& leading) {
    input_gap = InputGap::None;
    const auto count = take_input_count(leading);
    std::lock_guard lock(input_->mu);
    input_->counted = count.has_value();
    if (!count) return input_->log.restart();
    auto resumed = input_->log.resume(*count);
    if (resumed.lost) input_gap = InputGap::Lost;
    if (resumed.unknown) input_gap = InputGap::Unknown;
    if (resumed.again.empty() || !writer) return;
    lorv_core::base::log::info(kInputLog, "the pane's server missed {} bytes of input as its link went: sent again",
                               resumed.again.size());
    writer->send(protocol::ClientMsg{protocol::ClientMsg::Input{Bytes(resumed.again.begin(), resumed.again.end())}});
}

void RemoteTerminal::send_input(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || !writer) return;
    std::lock_guard lock(input_->mu);
    if (input_->counted) input_->log.note(bytes);
    writer->send(protocol::ClientMsg{protocol::ClientMsg::Input{Bytes(bytes.begin(), bytes.end())}});
}

void RemoteTerminal::answer_on_link() {
    if (!writer) return;
    auto answer = [book = input_, link = writer->sender()](std::string_view text) {
        if (text.empty()) return;
        const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
        std::lock_guard lock(book->mu);
        if (book->counted) book->log.note(std::span(p, text.size()));
        link.send(protocol::ClientMsg{protocol::ClientMsg::Input{Bytes(p, p + text.size())}});
    };
    events.queue().set_answerer(std::make_shared<const EventQueue::Answerer>(std::move(answer)));
}

Result<void> RemoteTerminal::start_reader(UnixStream socket, Bytes leading, bool attached,
                                          std::optional<std::string> keep_banner) {
    seat_ = LORV_TRY(ReadSeat::create());
    answer_on_link();
    ReaderSetup setup{term, proxy, std::move(socket), std::move(leading), state, attached, std::move(keep_banner), seat_};
    auto reader = spawn_reader(std::move(setup));
    if (!reader) return std::unexpected(std::move(reader.error()));
    reader->detach();
    if (loop_hooks_) seat_->read_on_loop(*loop_hooks_);
    return {};
}

void RemoteTerminal::read_on_loop(ReadSeat::LoopHooks hooks) {
    loop_hooks_ = hooks;
    if (seat_) seat_->read_on_loop(std::move(hooks));
}

void RemoteTerminal::read_on_thread() {
    loop_hooks_.reset();
    if (seat_) seat_->read_on_thread();
}

void RemoteTerminal::set_on_screen(bool on) {
    const bool was_off = state->off_screen.exchange(!on, std::memory_order_acq_rel);
    if (was_off == on) tell_off_screen(!on);
    if (!on || !was_off) return;
    parse_held();
    // What a read cut short (a character, a sequence) is the reader's.
    if (seat_) seat_->nudge();
}

void RemoteTerminal::parse_held() {
    // The frame that shows the pane is drawn from the emulator as it is
    // when this returns: the text held back is parsed here, before that
    // frame, rather than on the reader thread after it.
    auto t = term->lock();
    const auto held = state->held.with([](HeldOutput& h) { return h.holding() ? h.take_settled() : std::vector<std::uint8_t>{}; });
    if (!held.empty()) lorv_vt::Processor{}.advance(*t, held);
}

void RemoteTerminal::retire_link() {
    state->closing->store(true, std::memory_order_release);
    // Text the old link held back is not the new one's to show.
    state->held.with([](HeldOutput& h) { (void)h.take(); });
    // The loop lets go of the old socket before it is shut down.
    if (seat_) seat_->end();
    // Answers the old link's reader parses from now go nowhere.
    events.queue().set_answerer(nullptr);
    if (writer) {
        writer->close();
        writer.reset();
    }
    (void)events.drain();
    events.queue().answers_given();
    state->clipboard_writes.with([](auto& queue) { queue.clear(); });
    state->clipboard_write_pending.store(false, std::memory_order_release);
}

Result<void> RemoteTerminal::take_link(UnixStream socket, Bytes leading, PaneRoute new_route, protocol::WinSize size,
                                       std::optional<std::string> keep_banner) {
    auto reader_socket = LORV_TRY(socket.try_clone());
    state->link_lost->store(false, std::memory_order_release);
    lost_seen = false;
    state->closing = std::make_shared<std::atomic<bool>>(false);
    // The writer first, as a new record's (see from_stream_parts).
    writer.emplace(LORV_TRY(LinkWriter::create(std::move(socket), InputLoss(state->closing, state->link_lost, proxy))));
    const bool attached = !keep_banner;  // read before the banner is moved into the reader
    // A fresh pane (a respawn) was named its writer in the Spawn itself.
    if (attached) resume_input(leading);
    if (auto started = start_reader(std::move(reader_socket), std::move(leading), attached, std::move(keep_banner));
        !started) {
        state->closing->store(true, std::memory_order_release);
        writer.reset();
        return started;
    }
    route = std::move(new_route);
    watch_echo();
    // The server of a new link starts out thinking the pane is shown.
    if (state->off_screen.load(std::memory_order_acquire)) tell_off_screen(true);
    size_sent = false;
    far_size.reset();
    resize(size.cols, size.rows, size.cell_w, size.cell_h);
    return {};
}

Result<void> RemoteTerminal::relink(UnixStream socket, Bytes leading, PaneRoute new_route, protocol::WinSize size) {
    retire_link();
    state->agent_slot.with([](AgentSlot& slot) { slot.from_replay = false; });
    term->lock()->reset();
    state->images->clear();
    return take_link(std::move(socket), std::move(leading), std::move(new_route), size, std::nullopt);
}

Result<void> RemoteTerminal::respawn(SpawnedLink link, PaneRoute new_route, protocol::WinSize size, std::string banner) {
    retire_link();
    // The old shell's records go; the images stay with the cells that show
    // them, and the transfers with the view.
    auto fresh = std::make_shared<PaneState>();
    fresh->images = state->images;
    fresh->zmodem_pipe = state->zmodem_pipe;
    fresh->cell_pixels.store(state->cell_pixels.load(std::memory_order_relaxed), std::memory_order_relaxed);
    fresh->off_screen.store(state->off_screen.load(std::memory_order_acquire), std::memory_order_release);
    state = std::move(fresh);
    {
        std::lock_guard lock(input_->mu);
        input_->log.restart();
        input_->counted = link.counted;
    }
    input_gap = InputGap::None;
    return take_link(std::move(link.socket), {}, std::move(new_route), size, std::move(banner));
}

RemoteTerminal::RemoteTerminal(RemoteTerminal&& o) noexcept
    : term(std::move(o.term)),
      events(std::move(o.events)),
      writer(std::move(o.writer)),
      state(std::move(o.state)),
      route(std::move(o.route)),
      proxy(std::move(o.proxy)),
      palette(o.palette),
      last_cols(o.last_cols),
      last_rows(o.last_rows),
      last_cell_w(o.last_cell_w),
      last_cell_h(o.last_cell_h),
      size_sent(o.size_sent),
      size_held(o.size_held),
      far_size(o.far_size),
      lost_seen(o.lost_seen),
      input_gap(o.input_gap),
      seat_(std::move(o.seat_)),
      loop_hooks_(std::move(o.loop_hooks_)),
      input_writer_(o.input_writer_),
      input_(std::move(o.input_)),
      released_(std::exchange(o.released_, true)) {
    o.writer.reset();
}

RemoteTerminal::~RemoteTerminal() {
    if (released_) return;
    // Closing before the Detach goes out: the server may end the link the
    // moment it reads it.
    if (state) state->closing->store(true, std::memory_order_release);
    if (writer) writer->send(protocol::ClientMsg::Detach{});
    if (seat_) seat_->end();
    // Drains for at most 50 ms, so the Detach normally leaves, then shuts
    // the socket down, which also ends the reader's receive.
    if (writer) writer->close();
}

std::uint64_t RemoteTerminal::prompt_seq() const {
    return state->shell_state.with([](const ShellState& s) { return s.prompt_seq; });
}

bool RemoteTerminal::shell_active() const {
    return state->shell_state.with([](const ShellState& s) { return s.shell_active; });
}

bool RemoteTerminal::at_prompt() const {
    return state->shell_state.with([](const ShellState& s) { return s.shell_active && s.at_prompt; });
}

std::string command_line_text(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const std::string_view code = s.substr(i + 1, 2);
            if (code == "25") {
                out += '%';
                i += 2;
                continue;
            }
            if (code == "1B" || code == "07" || code == "0D") {
                i += 2;
                continue;
            }
            if (code == "0A") {
                out += ' ';
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return std::string(lorv_core::base::text::trim(out));
}

std::string RemoteTerminal::running_command() const { return state->running_command.get(); }

std::optional<lorv_core::config::cli_agent::CLIAgent> RemoteTerminal::foreground_agent() const {
    return state->foreground_agent.get();
}

std::optional<lorv_core::config::cli_agent::AgentSessionState> RemoteTerminal::agent_session() const {
    return state->agent_slot.with([](const AgentSlot& s) { return s.state; });
}

std::optional<protocol::RemoteContext> RemoteTerminal::remote_context() const { return state->remote_context.get(); }

std::optional<std::filesystem::path> RemoteTerminal::cwd() const { return state->cwd.get(); }

void RemoteTerminal::set_foreground_cwd(std::optional<std::filesystem::path> cwd) { state->cwd.set(std::move(cwd)); }

bool RemoteTerminal::server_clears_scrollback() const {
    return route.is_local() && lorv_core::server::spawn::local_daemon_supports(protocol::kFeatureClearScrollback);
}

void RemoteTerminal::tell_off_screen(bool off) {
    if (route.is_local() && writer && lorv_core::server::spawn::local_daemon_supports(protocol::kFeatureOffScreen))
        writer->send(protocol::ClientMsg{protocol::ClientMsg::OffScreen{off}});
}

void RemoteTerminal::watch_echo() {
    state->echo_state.store(-1, std::memory_order_release);
    const bool watched =
        route.is_local() && writer && lorv_core::server::spawn::local_daemon_supports(protocol::kFeatureEchoState);
    if (watched) writer->send(protocol::ClientMsg{protocol::ClientMsg::WatchEcho{.foreground = true}});
    state->echo_watched.store(watched, std::memory_order_release);
}

std::optional<lorv_app::terminal::text::EchoSeen> RemoteTerminal::echo_seen() const {
    if (!state->echo_watched.load(std::memory_order_acquire)) return std::nullopt;
    const std::int64_t v = state->echo_state.load(std::memory_order_acquire);
    if (v < 0) return std::nullopt;
    return lorv_app::terminal::text::EchoSeen{(v & 1) != 0, v / 2};
}

bool RemoteTerminal::server_echoes_size() const {
    if (route.is_local()) return lorv_core::server::spawn::local_daemon_supports(protocol::kFeatureResizeEcho);
    if (const auto* r = std::get_if<PaneRoute::Routed>(&route.kind)) return r->resize_echo;
    return false;
}

void RemoteTerminal::resize(std::uint16_t cols, std::uint16_t rows, std::uint16_t cell_w, std::uint16_t cell_h) {
    // No echo comes for a size that is held back.
    bool echo = server_echoes_size() && !size_held;
    if (size_sent && cols == last_cols && rows == last_rows && cell_w == last_cell_w && cell_h == last_cell_h) {
        if (echo) return;
        auto t = term->lock();
        // The reader may have applied another size since.
        if (t->columns() == cols && t->screen_lines() == rows) return;
    }
    last_cols = cols;
    last_rows = rows;
    last_cell_w = cell_w;
    last_cell_h = cell_h;
    size_sent = true;
    if (state) state->cell_pixels.store(std::uint32_t(cell_w) << 16 | cell_h, std::memory_order_relaxed);
    if (!echo) {
        auto t = term->lock();
        // A held size makes the shell draw nothing again: its rows stay.
        if (state && !size_held)
            resize_terminal(*t, *state, rows, cols);
        else
            t->resize(rows, cols);
    }
    if (size_held) return;
    far_size = protocol::WinSize{cols, rows, cell_w, cell_h};
    if (writer) writer->send(protocol::ClientMsg::Resize{*far_size});
}

void RemoteTerminal::hold_size(bool held) {
    if (size_held == held) return;
    size_held = held;
    if (held || !size_sent) return;
    const protocol::WinSize now{std::uint16_t(last_cols), std::uint16_t(last_rows), last_cell_w, last_cell_h};
    if (far_size == now) return;
    // The emulator has this size already; an echo only confirms it.
    far_size = now;
    if (writer) writer->send(protocol::ClientMsg::Resize{now});
}

}  // namespace lorv_app::terminal::link
