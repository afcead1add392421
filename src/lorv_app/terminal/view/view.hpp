#pragma once
// The interface side of one terminal pane: it owns the pane's session,
// turns keys, committed text, mouse, wheel, clipboard, drops and focus
// into input for the program, and reacts to what the emulator reports.
// Everything here runs on the interface thread; the emulator is shared
// with the pane's reader thread and is only held for single reads and
// changes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/terminal/link/remote_terminal.hpp"
#include "lorv_app/terminal/transfer/pane_zmodem.hpp"
#include "lorv_app/terminal/grid/grid_state.hpp"
#include "lorv_app/terminal/view/held_input.hpp"
#include "lorv_app/terminal/view/key_encoding.hpp"
#include "lorv_app/terminal/view/scroll_handle.hpp"
#include "lorv_app/terminal/view/view_actions.hpp"
#include "lorv_app/terminal/text/find.hpp"
#include "lorv_app/terminal/text/pane_history.hpp"
#include "lorv_app/terminal/text/pane_links.hpp"
#include "lorv_app/terminal/text/password_firing.hpp"
#include "lorv_core/config/cli_agent.hpp"
#include "lorv_kit/text_input.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::terminal::grid {
class TerminalElement;
}

namespace lorv_app::terminal::view {

using lorv::ui::App;
using lorv::ui::Context;
using lorv::ui::Window;

// Events the view emits to its subscribers.
struct ChildExited {};
// The pane's link died with its program still running.
struct LinkDied {};
struct AgentSessionChanged {};
// The view moved onto a fresh pane of its server (its old one was gone).
struct Respawned {};
struct BroadcastInput {
    std::string bytes;
};

class TerminalView;
class ViewLinkSource;

// The agent session a result belongs to: its id and launch arguments.
struct AgentSessionKey {
    std::optional<std::string> session_id;
    std::optional<std::vector<std::string>> argv;
    bool operator==(const AgentSessionKey&) const = default;
};

// How long queued follow-up commands wait for the shell: an SSH login waits
// up to 12 s for a line that looks like its prompt, a cloned pane 0.8 s.
struct FollowUpWait {
    std::chrono::milliseconds limit{800};
    std::optional<std::string> ending;  // the prompt's expected last text
    bool require_prompt = false;
};

// What the pane's state tick remembers between its runs.
struct PollState {
    std::optional<lorv::ui::Instant> command_started;
    std::optional<lorv_core::config::cli_agent::CLIAgent> command_agent;
    std::string command_title;
    // The command line the shell reported for the running command, kept
    // past the prompt that clears it: the finished notice names it.
    std::string command_line;
    bool at_prompt_seen = false;
    bool agent_rich = false;
    std::uint64_t agent_activity = 0;
    std::optional<lorv::ui::Instant> turn_started;
    // The shell's prompt count at the last tick: a command quicker than a
    // tick is never seen running, but its prompt is counted.
    std::uint64_t prompt_seq = 0;
};

// Text typed ahead of the shell's echo; the pane predicts no echo, so the
// record only follows who owns the line.
struct Typeahead {
    std::string text;
    bool pending = false;
    bool echoed = false;
    void clear() { *this = {}; }
};

// Output held back while the user types; nothing is held without an
// editor, so releasing only clears it.
struct GapHold {
    std::string held;
};

// The pane's input-method handler: committed text goes to the program,
// composition is kept as marked text until it is committed.
struct TerminalInput final : lorv::ui::InputHandler {
    std::function<void(const std::string&)> commit;
    std::function<void(const std::string&)> mark;
    std::string marked;
    std::optional<lorv::ui::Bounds> caret;  // the cursor cell at the last render
    float cell_width = 0;

    std::optional<lorv::ui::Utf16Range> selected_text_range() override;
    std::optional<lorv::ui::Utf16Range> marked_text_range() override;
    std::optional<std::string> text_for_range(lorv::ui::Utf16Range range) override;
    void replace_text_in_range(std::optional<lorv::ui::Utf16Range> range, const std::string& text) override;
    void replace_and_mark_text_in_range(std::optional<lorv::ui::Utf16Range> range, const std::string& text,
                                        std::optional<lorv::ui::Utf16Range> selected) override;
    void unmark_text() override;
    std::optional<lorv::ui::Bounds> bounds_for_range(lorv::ui::Utf16Range range) override;
};

// The emulator's selection covers at least one cell (a plain click leaves
// an empty one behind).
bool selects_text(const lorv_vt::Terminal& term);

class TerminalView {
public:
    // The scroll bar's strip along the pane's right edge; the grid's
    // columns end before it, so it never covers the last one.
    static constexpr float kScrollbarWidth = 10;

    // Builds the view over a pane session and starts its event pump and
    // cursor blink; the pane's window focuses it.
    TerminalView(Context<TerminalView>& cx, lorv_app::terminal::link::RemoteTerminal terminal, std::uint64_t pane_id);
    static lorv::ui::Entity<TerminalView> with_terminal(App& app, lorv_app::terminal::link::RemoteTerminal terminal,
                                                        std::uint64_t pane_id);
    TerminalView(TerminalView&&) noexcept = default;
    ~TerminalView();

    lorv::ui::AnyElement render(Window& window, Context<TerminalView>& cx);

    // --- session and place ---
    lorv_app::terminal::link::RemoteTerminal terminal;
    // The machine the pane's workspace lives on when it is not this
    // computer, and the workspace: a desktop notice names both.
    std::optional<lorv_core::config::session::RemoteTarget> remote_target;
    std::optional<lorv_core::config::session::WorkspaceId> workspace_id;
    std::uint64_t pane_id = 0;
    std::uint64_t host_id = 0;
    std::optional<std::string> shell_program;
    // The shell the pane was started with, when it was not the default one.
    std::optional<lorv_core::config::shells::ShellSpec> shell;
    lorv::ui::FocusHandle focus_handle = lorv::ui::FocusHandle::make();
    std::shared_ptr<std::atomic<bool>> displayed = std::make_shared<std::atomic<bool>>(true);

    // --- title and identity ---
    std::string title = "lorv";
    std::string default_title = "lorv";
    std::optional<std::string> pending_title;
    std::optional<std::string> identity;       // user@host the pane shows
    std::optional<std::string> home_identity;  // of the pane's own shell
    std::optional<std::string> pinned_identity;
    bool prompt_identity = false;  // the identity was read from a prompt line
    std::optional<std::string> hop_target;
    std::optional<std::string> identity_command;
    std::vector<std::string> follow_ups;

    // --- status and agents ---
    std::optional<std::filesystem::path> git_cwd;
    bool agent_result_unread = false;
    bool keep_unread_on_focus = false;
    std::optional<lorv_core::config::cli_agent::AgentStatus> agent_status_seen;
    AgentSessionKey agent_session_key;
    PollState poll;

    // --- local echo bookkeeping (no command editor) ---
    bool typeahead_suspended = false;
    Typeahead typeahead;
    GapHold hold;

    // --- remote clipboard writes and links ---
    // The pane's workspace lives on another machine whose link is down (the
    // remote supervisor keeps it): typed keys and pastes wait in
    // `held_input`, commits and drops go nowhere until the link is back.
    bool remote_link_down = false;
    // Keys typed while either gate is closed, sent whole when both open.
    HeldInput held_input;
    // Whether what is typed now can wait for the link: the pane may come
    // back (its session has not ended).
    bool typing_can_wait() const;
    // Sends what was held once both gates are open again.
    void release_held_input();
    // Discard in the pane's strip: what was held is never sent.
    void discard_held_input(Context<TerminalView>& cx);
    // What the last relink could not make whole of the input on its way as
    // the old link went (remote_terminal.hpp); said in the pane's strip
    // until the next key or its Dismiss.
    lorv_app::terminal::link::RemoteTerminal::InputGap input_gap = lorv_app::terminal::link::RemoteTerminal::InputGap::None;
    void dismiss_input_gap(Context<TerminalView>& cx);
    // Marks the link down or back, holding the pane's size from its server
    // meanwhile: the notice above the panes takes a row while the link is
    // down, and the far program need not redraw for it. The size is let go
    // at the first layout after the link is back, the notice gone by then.
    void set_remote_link_down(bool down);
    bool release_size_at_layout = false;
    bool clipboard_write_in_flight = false;
    std::uint64_t clipboard_write_generation = 0;
    std::uint64_t link_generation = 0;
    // The local control link's count of ups when this link was made.
    std::uint64_t linked_at_up = 0;
    // A new link to the pane is being opened (one at a time).
    bool relinking = false;
    // Asked again while a relink was under way: tried once more if it fails.
    bool relink_again = false;
    // Relinks that failed since the link died; the next waits longer.
    std::uint32_t relink_failures = 0;
    // The pane's server no longer has the pane: its session has ended and it
    // is never asked for again.
    bool gone = false;
    // The program exited with a failure: the pane keeps its output and a
    // line naming the status until the user closes it or presses a key.
    bool held_after_failure = false;

    // --- rendering and input state ---
    float cell_width = 8;
    float cell_height = 17;
    lorv::ui::Point origin{};  // the grid's top-left corner in the window
    std::string marked_text;
    bool cursor_blink_visible = true;
    bool cursor_blink_hold = false;
    bool bell_flash = false;
    std::uint64_t bell_generation = 0;
    bool context_menu_allowed = true;
    bool mouse_reporting_allowed = true;
    bool broadcast_excluded = false;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> last_reported_cell;  // column, line
    std::optional<std::pair<std::uint32_t, std::uint32_t>> last_pointer_cell;
    // The hyperlink address the tooltip shows while the pointer is over it.
    std::optional<std::string> link_tooltip;
    bool dragging = false;
    // Drag auto-scroll: lines beyond the edge (positive above the top).
    std::uint64_t drag_generation = 0;
    std::optional<lorv_vt::Side> drag_side;
    std::uint32_t drag_column = 0;
    float drag_overshoot = 0;
    bool drag_over = false;
    bool alt_screen = false;
    bool has_selection = false;
    // The pane's links: the hover link, the link under the last secondary
    // click (for the context menu) and the probes of paths.
    std::shared_ptr<lorv_app::terminal::text::PaneLinks> links;
    // The link modifier is held (as the last change of modifiers said).
    bool link_modifier_active = false;
    lorv_app::terminal::text::FindBar search;
    // The grid painter's fonts, fade, hovered link and cell buffer.
    lorv_app::terminal::grid::GridState paint_state;
    std::optional<lorv::ui::Entity<lorv::kit::TextInput>> search_field;  // while the find bar is open
    lorv::ui::WindowId window_id = 0;                                    // the window that holds the pane (set when wired, again when drawn)
    std::shared_ptr<TerminalScrollHandle> scroll_handle = std::make_shared<TerminalScrollHandle>();

    // --- scrolling ---
    float scroll_fraction = 0;
    std::optional<lorv::ui::Instant> anim_last_frame;
    float anim_pending_lines = 0;
    std::uint64_t anim_generation = 0;
    float wheel_remainder = 0;
    float zoom_remainder = 0;
    std::optional<lorv::ui::Instant> gesture_deadline;

    // --- operations ---
    void pump_events(Context<TerminalView>& cx);
    // The pane came on screen (its tab became the shown one): the state poll
    // and, when focused, the cursor blink run again, and events a hidden
    // pane put off are taken now. Only a pane on screen keeps timers; a
    // hidden one wakes for its pane's events alone, at most once a poll
    // interval.
    void came_on_screen(Context<TerminalView>& cx);
    // The interface loop reads the pane's link while the pane has the focus.
    void read_link_on_loop(Context<TerminalView>& cx);
    void handle_event(lorv_vt::Event event, Context<TerminalView>& cx);
    KeyFlags key_flags();
    bool on_alt_screen();
    bool mouse_mode();
    std::uint32_t emulator_mode();

    void on_key_down(const lorv::ui::KeyDownEvent& event, Window& window, Context<TerminalView>& cx);
    bool answer_password_offer(const lorv::ui::Keystroke& key, Context<TerminalView>& cx);
    void on_scroll(const lorv::ui::ScrollWheelEvent& event, Window& window, Context<TerminalView>& cx);
    void on_drop(const std::vector<std::filesystem::path>& paths, Window& window, Context<TerminalView>& cx);

    void write_user_to_pty(std::string_view bytes, Context<TerminalView>& cx);
    void send_to_pty(std::string_view bytes, Context<TerminalView>& cx);
    void tab_pressed(bool forward, Context<TerminalView>& cx);
    void write_mouse(std::uint8_t button, const lorv::ui::Modifiers& mods, std::uint32_t column, std::uint32_t line,
                     bool pressed);
    void report_focus_change(bool focused);
    void run_command_line(std::string_view line);
    // Tells the password triggers what the user sent (input that reaches
    // the program some other way than through this view's writes).
    void note_user_input(std::string_view bytes);

    bool copy_contextual(Context<TerminalView>& cx);
    void copy_selection(Context<TerminalView>& cx);
    // A finished selection becomes the desktop's primary selection, as on
    // every Linux terminal; an empty one leaves it as it was.
    void share_selection(Context<TerminalView>& cx);
    void select_all_contextual(Context<TerminalView>& cx);
    void paste(std::string_view text, Context<TerminalView>& cx);
    void paste_from_clipboard(Context<TerminalView>& cx);
    // The middle button's paste.
    void paste_primary_selection(Context<TerminalView>& cx);
    // Shift+PageUp, PageDown, Home and End move the viewport through the
    // scrollback of the main screen; false (the key goes to the program)
    // for another key or in the alternate screen.
    bool scroll_by_key(std::string_view key, Context<TerminalView>& cx);
    void clear_scrollback(Context<TerminalView>& cx);

    // --- actions and context menu ---
    void listen_for_actions(lorv::ui::Div& root, Context<TerminalView>& cx);
    MenuFacts menu_facts() const;
    void open_search(Window& window, Context<TerminalView>& cx);
    void close_search(Window& window, Context<TerminalView>& cx);
    void step_match(bool forward, Context<TerminalView>& cx);
    // Sends a line feed for a plain Shift+Enter; false when the keystroke
    // is left to the key-down handling.
    bool insert_newline_fallback(Context<TerminalView>& cx);
    // The background while files are dragged over the pane.
    static lorv::ui::Hsla drag_tint(lorv::ui::App& app);

    // Scrolls the viewport by `lines` (positive: towards older output),
    // keeping the fraction of a line; false when nothing moved.
    bool smooth_scroll(float lines, Context<TerminalView>& cx);
    void stop_animation();
    // One auto-scroll step of a drag past the edge; false when the drag
    // ended or a newer one started.
    bool drag_scroll_tick(std::uint64_t generation, Context<TerminalView>& cx);
    // Runs drag_scroll_tick every 50 ms while it answers true.
    void schedule_drag_tick(std::uint64_t generation, Context<TerminalView>& cx);
    // The pane's link is known lost (the view took the news, or a thread
    // found it and its events are on their way): nothing is written to it.
    bool link_gate_closed() const;
    // Nor is anything typed, pasted or dropped while its workspace's link to
    // another machine is down (pointer reports only need the pane's link).
    bool typing_gate_closed() const { return link_gate_closed() || remote_link_down; }
    // Keeps typed bytes while a gate is closed (or refuses them, see HeldInput).
    void hold_typed(std::string_view bytes, Context<TerminalView>& cx);
    // Back to the live screen: no selection, no scrollback; true when that
    // changed what is shown.
    bool jump_to_prompt(Context<TerminalView>& cx);

    // The find bar floating over the pane while it is open.
    lorv::ui::AnyElement render_find_bar(Window& window, Context<TerminalView>& cx);
    // Applies the offset the scroll bar asked for and refreshes what it reads.
    void sync_scroll_handle();
    // The scroll bar strip along the pane's right edge.
    lorv::ui::AnyElement render_scrollbar();

    // --- links ---
    // Follows the pointer over the grid (the cell of the visible window).
    void hover_link_at(lorv_app::terminal::text::ViewCell cell, bool modifier);
    // The link modifier went down or up; the hover link follows.
    void link_modifier_changed(bool held);
    // A secondary press: keeps the file link at the cell for the context
    // menu when `resolve`, else forgets the kept one.
    void keep_context_link(lorv_app::terminal::text::ViewCell cell, bool resolve);
    // A modifier-click: opens the link at the cell, or shows why there is
    // nothing to open; false when the press is an ordinary one.
    bool open_link_at(lorv_app::terminal::text::ViewCell cell, Window& window, App& app);
    void open_url(const std::string& url, Window& window, App& app);
    void open_file_link(const lorv_app::terminal::text::FileLink& link, Window& window, App& app);
    // A notification in the pane's window (logged when it has none).
    static void show_notice(std::string text, Window& window, App& app);
    // The pane actions on the file link kept by the last secondary press:
    // open it; show it in the window's Files tab, else in the file manager
    // for a file of this computer; copy its path.
    void open_context_link(Window& window, App& app);
    void reveal_context_link(Window& window, App& app);
    void copy_context_link_path(Context<TerminalView>& cx);

    // --- titles, identity and small operations ---
    void set_title_when_settled(std::string text, Context<TerminalView>& cx);
    void set_terminal_identity(std::string identity, Context<TerminalView>& cx);
    void queue_follow_up(std::vector<std::optional<std::string>> lines, FollowUpWait limits, Context<TerminalView>& cx);
    void flush_clone_follow_up();
    void sync_typeahead_owner();
    void release_hold();
    std::optional<std::filesystem::path> cwd() const;
    bool cwd_is_on_host() const;
    std::uint64_t effective_host_id() const;
    bool paths_are_local() const;
    std::optional<std::filesystem::path> spawnable_cwd() const;
    bool is_ssh_hop() const { return terminal.remote_context().has_value(); }
    // The title tab rows and the sidebar show: a plain shell's user@host,
    // else its trimmed title; while a coding agent runs or has a session
    // here, the title first. The product name or a blank title is none.
    std::optional<std::string_view> stated_title() const;
    // The home that shortens the pane's paths to "~": none for an SSH hop,
    // the home its server reported for another machine's pane, else $HOME
    // (or $USERPROFILE).
    std::optional<std::string> display_home(App& app) const;
    std::optional<std::string> last_visible_line();
    void flash_bell(Context<TerminalView>& cx);

    // --- agent read marks and git status ---
    void record_agent_read_mark(std::uint64_t seq, App& app);
    void note_agent_result_unread(App& app);
    void refresh_git_status(std::optional<std::filesystem::path> dir, bool throttle, Context<TerminalView>& cx);
    void poll_tick(Window& window, Context<TerminalView>& cx);

    // The pane's link died and its shell did not report an exit: a new link
    // to the same pane may bring it back.
    bool link_lost() const;
    // The server answered that it no longer has the pane: the session has
    // ended for good; the pane says so and takes no input.
    void mark_gone(Context<TerminalView>& cx);
    // The text shown inside the pane while its link is down (what becomes
    // of the keys typed meanwhile) or its session ended; none otherwise.
    std::optional<std::string> link_notice(App& app) const;
    // The host a password trigger's offer names while one is open (a prompt
    // inside an ssh hop, typed only on Enter).
    std::optional<std::string> password_offer() const;

    // Moves the pane onto a new link to the same pane after its server came
    // back; the view keeps its place and history.
    lorv_core::base::Result<void> adopt_relink(lorv_core::wire::transport::UnixStream socket, lorv_app::terminal::link::Bytes leading,
                                               lorv_app::terminal::link::PaneRoute route, lorv_core::wire::protocol::WinSize size,
                                               Context<TerminalView>& cx);

    // Moves the view onto a fresh pane that takes the place of one its
    // server no longer has: the screen stays, with `banner` below it.
    lorv_core::base::Result<void> adopt_respawn(lorv_app::terminal::link::SpawnedLink link,
                                                lorv_app::terminal::link::PaneRoute route,
                                                lorv_core::wire::protocol::WinSize size, std::string banner,
                                                Context<TerminalView>& cx);
    // Where a fresh shell in this pane's place starts: the folder of the
    // coding agent that ran in it, as its hooks said, else the pane's own.
    std::optional<std::filesystem::path> respawn_cwd() const;

    // --- notices ---
    // A notice shown over the grid until the shell runs a command.
    std::optional<std::string> notice_text;
    // A desktop notice for this pane; a click on it brings the pane forward.
    void notify_pane(std::optional<std::string> title, std::string body, Context<TerminalView>& cx);
    void notify_command_finished(std::string_view command, std::uint64_t secs, Context<TerminalView>& cx);

    // --- shell history ---
    // The pane's history, made on the first state poll.
    std::shared_ptr<lorv_app::terminal::text::PaneHistory> history;
    void follow_history_scope(Context<TerminalView>& cx);

    // Localhost links printed in the pane are opened through the pane's
    // forward: its workspace is on another machine reached through a local
    // program, and the configuration allows it.
    bool loopback_plan(App& app) const;

    // --- remote clipboard writes ---
    void poll_remote_clipboard_write(Context<TerminalView>& cx);

    // --- file transfers ---
    // Starts a transfer the reader saw begin, times out a stalled one and
    // feeds it the diverted output; on every output wake-up.
    void poll_zmodem(Context<TerminalView>& cx);
    // Ends the running transfer: ok carries the success message, else the
    // failure (the far program then gets the abort sequence).
    void finish_zmodem(bool ok, const std::string& message, Context<TerminalView>& cx);
    // A transfer owns the pane's input.
    bool zmodem_running() const { return zmodem_ && zmodem_->running(); }
    lorv_app::terminal::transfer::TransferState zmodem_state() const { return zmodem_ ? zmodem_->state() : lorv_app::terminal::transfer::TransferState{}; }
    // Polls the transfer every 5 s while one runs.
    static void arm_zmodem_watchdog(lorv::ui::WeakEntity<TerminalView> weak, App& app);

private:
    friend class lorv_app::terminal::grid::TerminalElement;  // places the input method's caret
    // The transfer driver, made on first use: its hooks hold this view's
    // address, which is stable only once the view sits in its entity.
    lorv_app::terminal::transfer::PaneZmodem& zmodem_driver(Context<TerminalView>& cx);
    static void open_zmodem_picker(bool folder, lorv::ui::WindowId window, lorv::ui::WeakEntity<TerminalView> weak, App& app);
    // User input while a transfer runs: a lone Ctrl+C or CAN bytes cancel
    // it, anything else is dropped; true when the input was taken.
    bool zmodem_takes_input(std::string_view bytes);
    void send_input(std::string_view bytes);
    static void wake_pump(lorv_app::terminal::link::EventQueue& queue, lorv::ui::WeakEntity<TerminalView> weak, App& app,
                          std::shared_ptr<std::atomic<bool>> posted, std::shared_ptr<std::atomic<bool>> answer_posted);
    // Runs the events the reader queued now, or, for a pane not on screen
    // pumped less than a poll interval ago, once that interval is over (its
    // output is parsed meanwhile; no frame is asked for), unless one of them
    // asks for an answer its program waits on.
    void pump_when_due(Context<TerminalView>& cx);
    // Runs the state tick after the pane's events: at once, or, when one ran
    // less than a poll interval ago, once that interval is over. Nothing
    // arms it but an event, so a still pane never wakes for it.
    void request_state_tick(Context<TerminalView>& cx);
    void start_blink(App& app);
    // Draws output that changed the screen: now, or paced while it keeps coming.
    void show_output(Context<TerminalView>& cx);
    void draw_paced_output(Context<TerminalView>& cx);
    // Output that changed only the grid's cells repaints the grid alone;
    // otherwise (the scroll bar, the key context, the selection or the
    // find bar's matches changed with it) the view is drawn again.
    void redraw_output(Context<TerminalView>& cx);
    void end_of_session(Context<TerminalView>& cx);
    // Writes the line that says the program failed with `status` below its output.
    void write_exit_line(std::int32_t status);
    void wake_up(Context<TerminalView>& cx);
    // What the output tells the pane's bookkeeping: the password triggers,
    // a transfer's start, the SSH hop, the running command, the prompt.
    void note_output(Context<TerminalView>& cx);
    void schedule_search_refresh(Context<TerminalView>& cx);
    lorv_vt::Rgb query_colour(std::uint16_t index, App& app) const;
    void track_ssh_hop(Context<TerminalView>& cx);
    void track_running_command(Context<TerminalView>& cx);
    void read_prompt(Context<TerminalView>& cx);
    void title_cwd_fallback(const std::string& text);
    void schedule_anim_frame(Window& window, Context<TerminalView>& cx);
    void anim_frame(Window& window, std::uint64_t generation, Context<TerminalView>& cx);

    // Made once the view sits in its entity (PaneLinks reads the view through it).
    void attach_links(Context<TerminalView>& cx);

    std::unique_ptr<ViewLinkSource> link_source_;
    std::shared_ptr<TerminalInput> input_ = std::make_shared<TerminalInput>();
    std::unique_ptr<lorv_app::terminal::transfer::PaneZmodem> zmodem_;
    // What the history asks of the pane; the view's destructor lets the
    // history go first.
    std::unique_ptr<lorv_app::terminal::text::HistorySession> history_session_;
    lorv_app::terminal::text::PaneHistory& pane_history(Context<TerminalView>& cx);
    std::vector<lorv::ui::Subscription> subscriptions_;
    lorv::ui::Subscription search_events_;
    lorv::ui::Task settle_;
    lorv::ui::Task follow_up_wait_;
    lorv::ui::Task state_tick_;
    std::shared_ptr<lorv_app::terminal::text::PasswordTriggers> password_triggers_;
    lorv::ui::Task blink_;
    lorv::ui::FramePacer output_pacer_;
    lorv::ui::Task output_frame_;
    bool output_frame_due_ = false;
    // Output came while the frame waited: the stream goes on.
    bool output_since_asked_ = false;
    // Set while the loop's read pumps the pane's events: the frame showing
    // the output goes first, and `note_output` follows it in the same turn.
    bool loop_pump_ = false;
    bool output_to_note_ = false;
    std::shared_ptr<std::function<void(App&)>> blink_cycle_;
    bool blink_running_ = false;
    bool state_tick_due_ = false;
    std::optional<lorv::ui::Instant> last_state_tick_;
    // Set while a pump is posted or put off; the reader posts no other.
    std::shared_ptr<std::atomic<bool>> pump_posted_ = std::make_shared<std::atomic<bool>>(false);
    // A pump posted for an answer a hidden pane's program waits on.
    std::shared_ptr<std::atomic<bool>> answer_posted_ = std::make_shared<std::atomic<bool>>(false);
    lorv::ui::Task deferred_pump_;
    bool pump_deferred_ = false;
    std::optional<lorv::ui::Instant> last_hidden_pump_;
    bool focused_ = false;
    bool focus_wired_ = false;
};

}  // namespace lorv_app::terminal::view
