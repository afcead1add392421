#pragma once
// Recording a shortcut on the Keybindings page. A click on an action's
// shortcut box starts listening in that window only: every keystroke there
// is taken (no pane, field or binding sees it) until the recording ends,
// and the window losing focus ends it. Keys chain into a sequence; 650 ms
// after the last one the chord is saved, taken away from any action that
// held it (with a notice). Escape cancels, Backspace removes the last key
// (or, as the first key, resets the action). A key that would stop typing
// a character in every pane is refused with a notice.
//
// Every start, restart, cancel and end of a countdown raises the window's
// recording generation; a commit whose generation is stale does nothing.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_app/actions/overrides.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::window::view {
class RootView;
}

namespace lorv_app::settings::pages {

using RootRef = lorv::ui::WeakEntity<lorv_app::window::view::RootView>;

inline constexpr auto kRecordingPause = std::chrono::milliseconds(650);

// The window's counter; never reset.
std::uint64_t recording_generation(lorv::ui::App& app, lorv::ui::WindowId window);

// What saving `chord` for `action` does to the overrides: the first other
// action holding the same chord (in table order, or else among the
// bindings outside the table) loses it, then `action` keeps the chord
// alone. `previous` names the action that lost it.
struct ChordCommit {
    lorv_app::actions::Overrides overrides;
    std::optional<std::string> previous;
};
ChordCommit commit_chord(const lorv_app::actions::Overrides& overrides, std::string_view action, const std::string& chord,
                         const std::vector<lorv_app::actions::EffectiveBinding>& extra = {});

// What resetting `action` to its defaults does to the overrides: its own
// entry goes and every other action holding one of its defaults loses it
// (`taken`: the holders and the chords, in table order; empty when the
// reset takes nothing from anyone).
struct ResetPlan {
    lorv_app::actions::Overrides overrides;
    std::vector<lorv_app::actions::EffectiveBinding> taken;
};
ResetPlan reset_plan(const lorv_app::actions::Overrides& overrides, std::string_view action);

// A keystroke that types something in a pane (a printable key alone or
// with Shift, Enter, Tab, Space): never a shortcut's first key.
bool refused_as_shortcut(const lorv::ui::Keystroke& stroke);

// The label of an action as the notice names it: without a trailing "…".
std::string notice_label(std::string_view action);

void start_recording_key(const RootRef& root, lorv::ui::Window& window, lorv::ui::App& app, std::string action);
void stop_recording(const RootRef& root, lorv::ui::WindowId window, lorv::ui::App& app);
// A recording dropped by its owner (another page chosen): a commit still
// pending for it does nothing.
void end_recording_countdown(lorv::ui::App& app, lorv::ui::WindowId window);
// A reset that would take a default back from another action asks first.
void reset_keybinding(const RootRef& root, lorv::ui::WindowId window, lorv::ui::App& app, std::string_view action);
// Asks first; does nothing when no binding is overridden.
void restore_default_keybindings(const RootRef& root, lorv::ui::Window& window, lorv::ui::App& app);

}  // namespace lorv_app::settings::pages
