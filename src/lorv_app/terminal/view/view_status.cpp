// The pane's title, identity and small operations: settled titles, the
// user@host that follows SSH hops and user switches, the prompt line,
// queued follow-up commands, who owns the typed-ahead line, and the
// working directory as the pane's neighbours see it.

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_app/terminal/text/prompt.hpp"
#include "lorv_core/layout/tab_view.hpp"
#include "lorv_vt/modes.hpp"

namespace lorv_app::terminal::view {

using namespace std::chrono_literals;
namespace tab_view = lorv_core::layout::tab_view;
namespace ps1 = lorv_app::terminal::text;

namespace {

constexpr auto kTitleSettle = 400ms;
constexpr auto kFollowUpTick = 250ms;
// Steadiness is counted in whole 250 ms ticks, so 400 ms is passed on the second unchanged tick:
// 250 is too little, 500 is enough.
constexpr auto kFollowUpSteady = 400ms;
constexpr auto kBellFlash = 150ms;

// The result points into the caller's text and must not outlive it. The casts are needed because
// isspace is undefined for negative char values, which UTF-8 bytes can be.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The text before the first "@" of an identity.
std::optional<std::string> user_of(const std::optional<std::string>& identity) {
    if (!identity) return std::nullopt;
    const auto at = identity->find('@');
    if (at == std::string::npos) return std::nullopt;
    return identity->substr(0, at);
}

// Borrows from the optional, so callers keep the string in a named local for as long as the view
// is used.
std::optional<std::string_view> view_of(const std::optional<std::string>& s) {
    return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

// Whether a trimmed title stands for a working directory.
bool looks_like_osc_cwd_path(std::string_view text) {
    const auto t = trim(text);
    // An identity is ruled out first, so a title that names a user and host is not taken for a
    // path. After that "/srv", "~/src" and "C:\work" pass, while a bare "C:" fails the length
    // test.
    if (t.empty() || tab_view::identity_from_title(t)) return false;
    if (t.front() == '/' || t.front() == '~') return true;
    return t.size() > 2 && std::isalpha(static_cast<unsigned char>(t[0])) && t[1] == ':' && (t[2] == '\\' || t[2] == '/');
}

}  // namespace

// --- titles ------------------------------------------------------------------

void TerminalView::set_title_when_settled(std::string text, Context<TerminalView>& cx) {
    // Going back to the title already shown cancels the change. A timer still running then finds
    // nothing pending and leaves the title alone.
    if (text == title) {
        pending_title.reset();
        return;
    }
    // Later titles replace the pending one without restarting the timer, so a program that
    // retitles constantly cannot put the change off. Titles at 0, 100 and 300 ms give one change
    // at 400 ms, to the third.
    const bool waiting = pending_title.has_value();
    pending_title = std::move(text);
    if (waiting) return;
    // The shown title changes at most once per window, to its latest value.
    settle_ = cx.spawn_after(kTitleSettle, [](TerminalView& v, Context<TerminalView>& cx) {
        if (!v.pending_title) return;
        v.title = std::move(*v.pending_title);
        v.pending_title.reset();
        cx.notify();
    });
}

// A title is weak evidence of a directory. It counts only outside an SSH hop, with an identity
// that is neither pinned nor read from a prompt, and while the terminal knows no directory of its
// own.
void TerminalView::title_cwd_fallback(const std::string& text) {
    if (is_ssh_hop() || pinned_identity || prompt_identity || !identity || cwd()) return;
    if (!looks_like_osc_cwd_path(text)) return;
    terminal.set_foreground_cwd(std::filesystem::path(std::string(trim(text))));
}

// The generation lets a newer bell outdate the older timer. With bells at 0 and 100 ms, the timer
// at 150 ms sees a changed number and does nothing, and the one at 250 ms ends the flash.
void TerminalView::flash_bell(Context<TerminalView>& cx) {
    const auto generation = ++bell_generation;
    bell_flash = true;
    cx.notify();
    cx.spawn_after(kBellFlash, [generation](TerminalView& v, Context<TerminalView>& cx) {
          if (v.bell_generation != generation) return;
          v.bell_flash = false;
          cx.notify();
      }).detach();
}

// --- identity ------------------------------------------------------------------

void TerminalView::set_terminal_identity(std::string id, Context<TerminalView>& cx) {
    // During a hop the home identity stays as it was, because track_ssh_hop returns to it when the
    // hop ends. Only a pane that has none yet records one there.
    if (!is_ssh_hop() || !home_identity) home_identity = id;
    if (identity == id) return;
    identity = std::move(id);
    cx.notify();
}

// Acts on changes only, by comparing the terminal's target with hop_target. Entering a hop, or
// going straight from one target to another, takes the first branch; returning home takes the
// last; an unchanged state does nothing.
void TerminalView::track_ssh_hop(Context<TerminalView>& cx) {
    const auto context = terminal.remote_context();
    const bool has_target = context && !context->target.empty();
    if (has_target && hop_target != context->target) {
        hop_target = context->target;
        // An identity read from a prompt or pinned outranks one guessed from the target, so it
        // stays.
        if (!prompt_identity && !pinned_identity) {
            const auto& base = identity ? identity : home_identity;
            const auto user = user_of(base);
            auto candidate = tab_view::identity_from_ssh_target(*hop_target, view_of(user));
            if (candidate && candidate != identity) {
                identity = std::move(candidate);
                cx.notify();
            }
        }
        // Both belonged to the machine the pane left.
        terminal.set_foreground_cwd(std::nullopt);
        git_cwd.reset();
        return;
    }
    if (!has_target && hop_target) {
        // Everything learned during the hop goes together. A pin or prompt flag left set would
        // keep track_running_command returning early back home.
        hop_target.reset();
        pinned_identity.reset();
        identity_command.reset();
        prompt_identity = false;
        if (home_identity && home_identity != identity) {
            identity = home_identity;
            cx.notify();
        }
    }
}

void TerminalView::track_running_command(Context<TerminalView>& cx) {
    if (prompt_identity || pinned_identity) return;
    const auto command = terminal.running_command();
    if (command.empty()) {
        // Forgetting the command at its end lets the same command, run again, be judged anew.
        identity_command.reset();
        return;
    }
    if (identity_command == command) return;
    const auto& base = identity ? identity : home_identity;
    const auto user = user_of(base);
    // SSH is tried before a user switch. The first gets just the user of the current identity, the
    // second the whole identity.
    auto candidate = tab_view::identity_from_ssh_command(command, view_of(user));
    if (!candidate) candidate = tab_view::identity_from_user_switch_command(command, view_of(base));
    // Without an answer the same command is looked at again next time.
    if (!candidate) return;
    identity_command = command;
    if (candidate != identity) {
        identity = std::move(candidate);
        cx.notify();
    }
}

void TerminalView::read_prompt(Context<TerminalView>& cx) {
    // The bottom row of a full-screen program is not a shell prompt, even if it resembles one.
    if (on_alt_screen()) return;
    const auto line = last_visible_line();
    if (!line || !ps1::looks_like_shell_ps1(*line)) return;
    auto reading = ps1::read_prompt_line(*line);
    if (!reading) return;
    // From here on the guesses from titles and running commands stand back, as both check this
    // flag.
    prompt_identity = true;
    set_terminal_identity(reading->identity, cx);
    // The prompt's directory is used only in a hop or with a pinned identity. The notify is needed
    // here because set_terminal_identity stays silent when the identity is unchanged.
    if (reading->cwd && (is_ssh_hop() || pinned_identity)) {
        terminal.set_foreground_cwd(std::filesystem::path(*reading->cwd));
        cx.notify();
    }
}

// --- follow-up commands ------------------------------------------------------------

void TerminalView::queue_follow_up(std::vector<std::optional<std::string>> lines, FollowUpWait limits,
                                   Context<TerminalView>& cx) {
    // A new request replaces what was still queued, even if all its own lines turn out absent or
    // empty.
    follow_ups.clear();
    for (auto& line : lines)
        if (line && !line->empty()) follow_ups.push_back(std::move(*line));
    if (follow_ups.empty()) return;
    if (terminal.at_prompt()) return flush_clone_follow_up();
    // The prompt is awaited by the state tick; a line that stays prompt-like
    // for 400 ms, or the time limit, types them too.
    struct Wait {
        std::chrono::milliseconds elapsed{0};
        std::optional<std::string> candidate;
        std::chrono::milliseconds steady{0};
    };
    // The counters must survive from tick to tick, so the callback shares ownership of them.
    // Returning false from it ends the ticking.
    auto wait = std::make_shared<Wait>();
    follow_up_wait_ = cx.spawn_repeating(kFollowUpTick, [wait, limits](TerminalView& v, Context<TerminalView>&) {
        wait->elapsed += kFollowUpTick;
        if (v.follow_ups.empty()) return false;
        if (v.terminal.at_prompt()) {
            v.flush_clone_follow_up();
            return false;
        }
        const auto line = v.last_visible_line();
        const auto t = line ? std::string(trim(*line)) : std::string();
        const auto ending = limits.ending ? trim(*limits.ending) : std::string_view();
        // Without require_prompt no line counts as a candidate, leaving only at_prompt and the
        // time limit. Since the line is trimmed, "me@box:~$ " ends in "$" and passes; a given
        // ending replaces the test for the four usual prompt characters.
        const bool candidate = limits.require_prompt && !t.empty() && !ps1::looks_like_auth_prompt(t) &&
                               !ps1::looks_like_ssh_launch(t) &&
                               (ending.empty() ? std::string_view("#$%>").find(t.back()) != std::string_view::npos
                                               : std::string_view(t).ends_with(ending));
        if (!candidate) {
            wait->candidate.reset();
            wait->steady = {};
        } else if (wait->candidate == t) {
            wait->steady += kFollowUpTick;
        } else {
            wait->candidate = t;
            wait->steady = {};
        }
        // A prompt first seen at 250 ms has been steady for 250 ms at the 500 ms tick and for 500
        // ms at the 750 ms tick, when the lines are typed. Any change of the line starts the count
        // again.
        if (wait->steady >= kFollowUpSteady || wait->elapsed >= limits.limit) {
            v.flush_clone_follow_up();
            return false;
        }
        return true;
    });
}

void TerminalView::flush_clone_follow_up() {
    // The queue is emptied before the first line is sent, so a second flush types nothing twice.
    auto lines = std::exchange(follow_ups, {});
    for (const auto& line : lines) run_command_line(line);
}

// --- who owns the typed-ahead line ---------------------------------------------------

void TerminalView::sync_typeahead_owner() {
    const bool owned_elsewhere = on_alt_screen() || terminal.foreground_agent().has_value();
    const bool suspended = owned_elsewhere || terminal.agent_session().has_value();
    // The typed-ahead text is dropped on each switch, in either direction, so nothing gathered
    // before it is carried over. Calls without a change leave it alone.
    if (suspended == typeahead_suspended) return;
    typeahead_suspended = suspended;
    typeahead.clear();
}

void TerminalView::release_hold() { hold.held.clear(); }

// --- where the pane is -------------------------------------------------------------

std::optional<std::filesystem::path> TerminalView::cwd() const { return terminal.cwd(); }

bool TerminalView::cwd_is_on_host() const { return !is_ssh_hop(); }

// Outside a hop this is the pane's own host_id. A hop gets a number computed from its target, so
// the same target gives the same id without any registry.
std::uint64_t TerminalView::effective_host_id() const {
    const auto context = terminal.remote_context();
    if (!context) return host_id;
    // FNV-1a 64 of "shell-ssh:" and the hop's target; 0 is this computer.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : "shell-ssh:" + context->target) {
        // The cast keeps bytes above 127 from being sign-extended into the upper bits, which would
        // change the hash.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    // A hash of 0 would claim to be this computer, so it becomes 1.
    return h == 0 ? 1 : h;
}

bool TerminalView::paths_are_local() const { return !is_ssh_hop() && effective_host_id() == 0; }

// The result points into title or identity and holds only until that string changes. A blank
// title, or the bare "lorv", counts as none, and each kind of pane falls back to the other's
// source.
std::optional<std::string_view> TerminalView::stated_title() const {
    const std::string_view t = lorv_core::base::text::trim(title);
    const bool blank = t.empty() || t == "lorv";
    const auto told = [&]() -> std::optional<std::string_view> {
        if (blank) return std::nullopt;
        return t;
    };
    // A plain shell is named by its user@host; a coding agent by what it
    // titles the pane.
    const bool agent = terminal.foreground_agent() || terminal.agent_session();
    if (!agent) return identity ? std::optional<std::string_view>(*identity) : told();
    if (auto said = told()) return said;
    if (identity) return std::string_view(*identity);
    return std::nullopt;
}

std::optional<std::string> TerminalView::display_home(App& app) const {
    // Paths of an SSH hop inside the pane are the hop's, whose home is unknown.
    if (is_ssh_hop()) return std::nullopt;
    if (host_id != 0) return lorv_app::hosts::HostLinks::home(app, lorv_core::config::HostId{host_id});
    // An empty variable is passed over like an unset one, so USERPROFILE still gets its turn.
    for (const char* name : {"HOME", "USERPROFILE"})
        if (const char* value = std::getenv(name); value && *value) return std::string(value);
    return std::nullopt;
}

// A hop's directory exists on the far machine, so none is offered rather than a path that may be
// missing or different here.
std::optional<std::filesystem::path> TerminalView::spawnable_cwd() const {
    if (is_ssh_hop()) return std::nullopt;
    return cwd();
}

std::optional<std::string> TerminalView::last_visible_line() {
    // The lock is held to the end because the grid is read by reference.
    auto term = terminal.term->lock();
    const int cols = term->columns();
    if (cols <= 0) return std::nullopt;
    // A row of blanks (most of a fresh screen) is passed over on its cells,
    // without making its text: this runs after every output on screen.
    const auto blank = [](const lorv_vt::Cell& c) {
        const char32_t ch = c.ch();
        return (ch == U' ' || ch == 0 || ch == U'\t') && !c.has(lorv_vt::EXTRA);
    };
    const lorv_vt::Grid& grid = term->grid();
    for (int line = term->screen_lines() - 1; line >= 0; --line) {
        const auto cells = grid.line(line).unpacked_cells();
        // all_of is true for an empty range, so a row that yields no cells is not judged blank
        // here but goes through its text.
        if (!cells.empty() && std::all_of(cells.begin(), cells.end(), blank)) continue;
        std::string text = term->bounds_to_string({line, 0}, {line, cols - 1});
        while (!text.empty() && (text.back() == '\n' || std::isspace(static_cast<unsigned char>(text.back())))) text.pop_back();
        if (!text.empty()) return text;
    }
    return std::nullopt;
}

}  // namespace lorv_app::terminal::view
