#pragma once
// The interface side of one pane session. Built on a connected pane-channel
// socket (after a Spawn or an Attach), it owns what the pane needs while it
// is shown: the terminal emulator its reader thread feeds and the view
// paints, the link writer for input and sizes, the event queue, and the
// records in which the reader publishes what the server reports.
//
// Dropping it detaches from the pane: the shell keeps running in the
// server; ending it is a separate kill.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lorv_app/terminal/link/event_proxy.hpp"
#include "lorv_app/terminal/link/input_log.hpp"
#include "lorv_app/terminal/link/link_errors.hpp"
#include "lorv_app/terminal/link/link_writer.hpp"
#include "lorv_app/terminal/link/colour_table.hpp"
#include "lorv_app/terminal/link/pane_state.hpp"
#include "lorv_app/terminal/link/read_seat.hpp"
#include "lorv_app/terminal/link/route.hpp"
#include "lorv_app/terminal/text/password_trigger.hpp"
#include "lorv_core/wire/pane_protocol.hpp"
#include "lorv_vt/fair_mutex.hpp"
#include "lorv_vt/terminal.hpp"

namespace lorv_core::config {
struct Config;
}

namespace lorv_app::terminal::link {

namespace protocol = lorv_core::wire::protocol;
using Bytes = std::vector<std::uint8_t>;
using SharedTerm = std::shared_ptr<lorv_vt::Fair<lorv_vt::Terminal>>;

// The emulator's options from the configuration: history limit, word
// separators and cursor shape.
lorv_vt::Config emulator_options(const lorv_core::config::Config& config);

// What a new shell is started with.
struct SpawnRequest {
    std::optional<std::filesystem::path> cwd{};
    std::optional<protocol::ShellSpec> shell{};
    // The window's workspace id (hyphenated UUID text).
    std::optional<std::string> workspace{};
    // An earlier pane whose saved screen the new shell starts with.
    std::optional<protocol::RestoreFrom> restore{};
    // The view's writer id (input_log.hpp), named to a server that counts.
    std::optional<std::uint64_t> input_writer{};
};

// A new pane's link right after its Spawn was answered, before any reader.
struct SpawnedLink {
    UnixStream socket;
    std::uint64_t pane_id = 0;
    // The Spawn named the writer: the server counts its input.
    bool counted = false;
};

// A random writer id for a view's input.
std::uint64_t new_input_writer();

// The size every Spawn and start-up Attach carries until the pane is laid out.
inline constexpr protocol::WinSize kInitialSize{80, 24, 8, 17};

// The command line the shell integration reported running, readable: its
// escapes "%25" and "%0A" become "%" and a blank, the control characters
// it escapes are left out, and the ends are trimmed.
std::string command_line_text(std::string_view encoded);

class RemoteTerminal {
public:
    // Takes the socket and the bytes already read past the server's first
    // answer; `attached` when the link joined a running pane. Starts the
    // reader and writer threads.
    static Result<RemoteTerminal> from_stream_parts(UnixStream socket, Bytes leading, bool attached);

    // --- opening links (all blocking; never on the interface thread) ---

    // One attempt to start a shell; the new pane's id with the record.
    static Result<std::pair<RemoteTerminal, std::uint64_t>> spawn_once(const PaneRoute& route, SpawnRequest request);
    // The same, starting the local server when none listens (and restarting
    // it once when it drops a local Spawn unanswered), with one retry.
    static Result<std::pair<RemoteTerminal, std::uint64_t>> spawn_on(const PaneRoute& route, SpawnRequest request);
    // The same recovery as spawn_on, for a view that moves onto the new
    // pane itself (respawn below).
    static Result<SpawnedLink> open_spawn_on(const PaneRoute& route, SpawnRequest request);
    // A new connection attached to a running pane: the socket and the first
    // bytes of its stream, for a view that swaps its link. With `writer` and
    // a server that counts input, the Attach names it and the stream starts
    // with the whole InputTaken frame, which relink takes off.
    static LinkResult<std::pair<UnixStream, Bytes>> open_relink(const PaneRoute& route, std::uint64_t pane_id,
                                                                protocol::WinSize size,
                                                                std::optional<std::uint64_t> writer = std::nullopt);
    // A view that starts on a running pane: attaches at the initial size
    // and builds the record. When nothing answers a local Attach and the
    // server does not answer a fresh connection either, the error says that
    // the pane may still be alive.
    static LinkResult<RemoteTerminal> attach_on(const PaneRoute& route, std::uint64_t pane_id);
    // Asks the server to end a pane; never reports failure.
    static void kill_pane_on(const PaneRoute& route, std::uint64_t pane_id);
    // The server's panes. Waits as long as the server takes unless `wait`
    // bounds it (a silent server is then an error).
    static Result<std::vector<protocol::PaneInfo>> try_list_panes_on(
        const PaneRoute& route, std::optional<std::chrono::milliseconds> wait = std::nullopt);

    RemoteTerminal(RemoteTerminal&&) noexcept;
    RemoteTerminal& operator=(RemoteTerminal&&) = delete;
    ~RemoteTerminal();

    // Moves the pane onto a new connection that has attached to it (its
    // first bytes already read): the old link is retired, what it queued is
    // dropped, the emulator is reset for the replay, and the size is sent
    // again. On a counted link the input the pane never took goes out
    // first (input_gap says what could not be made whole). Fails when the connection cannot be duplicated for the reader
    // (the old link is gone by then) or the writer cannot start.
    Result<void> relink(UnixStream socket, Bytes leading, PaneRoute new_route, protocol::WinSize size);

    // Moves the view's screen onto a fresh pane that replaces one its
    // server no longer has: like relink, but the emulator keeps what it
    // shows and gets `banner` below it (kept_screen.hpp), and every record
    // of the old shell starts afresh.
    Result<void> respawn(SpawnedLink link, PaneRoute new_route, protocol::WinSize size, std::string banner);

    // Who reads the link (read_seat.hpp): the interface loop, for the pane
    // typed into, or the reader thread. A relink keeps the choice.
    void read_on_loop(ReadSeat::LoopHooks hooks);
    void read_on_thread();
    bool reads_on_loop() const { return seat_ && seat_->on_loop(); }
    // Whether the pane is on screen. Off screen its reader may hold plain
    // text back from the emulator; back on screen what it held is parsed
    // before this returns, so the next frame drawn shows it.
    void set_on_screen(bool on);

    // --- queries: one short lock each, never the emulator ---
    std::uint64_t prompt_seq() const;
    bool shell_active() const;
    // The shell is active and at its prompt.
    bool at_prompt() const;
    std::string running_command() const;
    std::optional<lorv_core::config::cli_agent::CLIAgent> foreground_agent() const;
    std::optional<lorv_core::config::cli_agent::AgentSessionState> agent_session() const;
    std::optional<protocol::RemoteContext> remote_context() const;
    std::optional<std::filesystem::path> cwd() const;
    void set_foreground_cwd(std::optional<std::filesystem::path> cwd);

    // Makes the emulator and the server agree on a size. Repeated calls at
    // the same size send nothing. When the server echoes sizes, the
    // emulator is resized by the echo, in order with the output.
    void resize(std::uint16_t cols, std::uint16_t rows, std::uint16_t cell_w, std::uint16_t cell_h);
    // While held, sizes reach only the emulator: a pane whose workspace's
    // link is down grows and shrinks with the notice above it, and its
    // program would redraw at every step. Letting go sends the size the
    // pane has then, and nothing when the server has that one already.
    void hold_size(bool held);

    // --- what the owner reads directly ---
    SharedTerm term;
    EventReceiver events;
    std::optional<LinkWriter> writer;
    std::shared_ptr<PaneState> state;
    PaneRoute route;
    EventProxy proxy;
    Palette palette = default_palette();
    std::size_t last_cols = 80;
    std::size_t last_rows = 24;
    std::uint16_t last_cell_w = 0;
    std::uint16_t last_cell_h = 0;
    bool size_sent = false;
    bool size_held = false;
    // The last size sent over this link.
    std::optional<protocol::WinSize> far_size;
    // Set by the view when it has seen the link go; its state poll then rests.
    bool lost_seen = false;
    // Whether the link is known dead: the view has seen it go, or the
    // reader or writer found it so and the view has yet to take their
    // events. Everything that refuses input asks this, so no key slips
    // through between a thread finding the end and the interface hearing.
    bool link_known_lost() const { return lost_seen || state->link_lost->load(std::memory_order_acquire); }

    // The bytes a program is sent (keys, pastes, reports), kept for a
    // resend while the link counts them.
    void send_input(std::span<const std::uint8_t> bytes);
    std::uint64_t input_writer() const { return input_writer_; }
    // What the last new link found of the input on its way when the old one
    // went: all there, or a part older than what is kept was lost (nothing
    // of it sent again), or the server did not know this writer.
    enum class InputGap : std::uint8_t { None,
                                         Lost,
                                         Unknown };
    InputGap input_gap = InputGap::None;

    // Whether the pane's server takes ClearScrollback: the local one says so
    // in its version record; a routed one is not asked, so it is not sent.
    bool server_clears_scrollback() const;
    // Asks a server that reports echo states for this pane's; the local one
    // says whether it does in its version record, a routed one is not asked.
    void watch_echo();
    // Whether the pane's foreground program reads a hidden line (a password
    // prompt), and the foreground group while echo is off; none when its
    // server does not say which program reads.
    std::optional<lorv_app::terminal::text::EchoSeen> echo_seen() const;

private:
    RemoteTerminal(SharedTerm term, EventReceiver events, std::shared_ptr<PaneState> state, EventProxy proxy)
        : term(std::move(term)), events(std::move(events)), state(std::move(state)), proxy(std::move(proxy)) {}
    bool server_echoes_size() const;
    // Tells a server that reads a pane nobody looks at in batches whether
    // this pane is off screen; the local one says whether it does in its
    // version record, a routed one is not asked.
    void tell_off_screen(bool off);
    // A new link's reader with a seat of its own.
    Result<void> start_reader(UnixStream socket, Bytes leading, bool attached,
                              std::optional<std::string> keep_banner = std::nullopt);
    // Ends the current link's reader and writer, dropping what they queued.
    void retire_link();
    // Parses what the reader held back while the pane was off screen.
    void parse_held();
    // The writer and reader of a new link, then the size sent over it.
    Result<void> take_link(UnixStream socket, Bytes leading, PaneRoute new_route, protocol::WinSize size,
                           std::optional<std::string> keep_banner);

    // A new link's count (the InputTaken that starts a counted Attach's
    // stream, taken off `leading`): the log follows it and what the pane
    // missed is sent again.
    void resume_input(Bytes& leading);

    std::shared_ptr<ReadSeat> seat_;
    std::optional<ReadSeat::LoopHooks> loop_hooks_;
    std::uint64_t input_writer_ = new_input_writer();
    // What the pane sent and whether the link counts it, shared with the
    // answers its reader gives from its own thread: a byte is logged and
    // handed to the link under one lock, so the log has the server's order.
    struct InputBook {
        std::mutex mu;
        InputLog log;
        // The current link's server counts this writer's input.
        bool counted = false;
    };
    std::shared_ptr<InputBook> input_ = std::make_shared<InputBook>();
    // The current link's writer takes a program's plain answers straight
    // from the thread that parsed the question.
    void answer_on_link();
    bool released_ = false;
};

// Waits for the server's first answer after an Attach sent on `socket` and
// returns the bytes already received: the start of the pane's stream.
LinkResult<Bytes> attach_reply_prefix(UnixStream& socket, std::uint64_t pane_id, std::chrono::milliseconds wait);

// Takes the InputTaken frame that starts a counted Attach's stream off its
// first bytes: the count it holds (itself none for a writer the pane did
// not know); none when the stream does not start with one.
std::optional<std::optional<std::uint64_t>> take_input_count(Bytes& leading);

// How long Spawn and Attach wait for the server's first answer: 2 s on the
// local route, 15 s through a relay.
std::chrono::milliseconds reply_wait(const PaneRoute& route);

// Whether the local server answers a version request right now (1 s).
bool local_daemon_answers();

}  // namespace lorv_app::terminal::link
