/*
 * Turns the keystrokes of one window into a saved key binding, and puts default bindings back.
 * start_recording_key stores a Recording in the window's SettingsState; on_keystroke then edits
 * its key list and schedules commit_recording, which applies commit_chord to the current overrides
 * and saves the result. Resets are worked out by reset_plan and saved by apply_reset, with a
 * prompt in between when another action would lose a chord. A delayed commit carries the window's
 * generation from when it was scheduled; bump makes older ones void, so no timer has to be
 * cancelled.
 */
#include "lorv_app/settings/pages/recording.hpp"

#include <map>

#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/settings/pages/blocks.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/settings/pages/msg_ids.hpp"

namespace lorv_app::settings::pages {

using namespace lorv::ui;
namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
namespace cfg = lorv_core::config;
namespace act = lorv_app::actions;
namespace log = lorv_core::base::log;
using lorv_app::window::view::RootView;

namespace {

constexpr std::string_view kRecordingLog = "lorv_app::settings::pages";

// Held as an app global and not in SettingsState, so the count goes on when a recording is
// replaced or dropped. A counter that started over could match the number an old timer still
// carries.
struct RecordingClock {
    std::map<WindowId, std::uint64_t> generation;
};

// Creates the global and the window's entry on first use: an unseen window reads as 0 and its
// first bump gives 1.
std::uint64_t& generation_of(App& app, WindowId window) {
    if (!app.has_global<RecordingClock>()) app.set_global(RecordingClock{});
    return app.try_global<RecordingClock>()->generation[window];
}

std::uint64_t bump(App& app, WindowId window) { return ++generation_of(app, window); }

void repaint(const RootRef& root, App& app) {
    root.update(app, [](RootView&, Context<RootView>& cx) { cx.notify(); });
}

// The key map and the menus show the bindings now in force.
void bindings_changed(App& app) {
    auto& seams = lorv_app::hooks::Seams::of(app);
    if (seams.keymap.rebuild) seams.keymap.rebuild(app);
    if (seams.looks.set_menus) seams.looks.set_menus(app);
}

// The hooks in bindings_changed are handed the app but not the bindings, so the new set has to be
// in the configuration before they run.
void write_bindings(const RootRef& root, App& app, act::Overrides bindings) {
    write_config(root, app, [&](cfg::Config& c) { c.keybindings = std::move(bindings); });
    bindings_changed(app);
}

std::string joined(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& k : keys) {
        if (!out.empty()) out += ' ';
        out += k;
    }
    return out;
}

void commit_recording(const RootRef& root, WindowId window, App& app, std::uint64_t scheduled) {
    // A number raised since scheduling means that a later key, a cancel or a new recording came in
    // between: scheduled at 4 and now at 5, this call ends here.
    if (!root.upgrade() || generation_of(app, window) != scheduled) return;
    SettingsState* s = settings_of(app, window);
    if (!s || !s->recording || s->recording->keys.empty()) return;
    // Both are copied out first, because stop_recording destroys the Recording they live in.
    const std::string action = s->recording->action;
    const std::string chord = joined(s->recording->keys);
    stop_recording(root, window, app);
    auto& seams = lorv_app::hooks::Seams::of(app);
    const auto extra = seams.keymap.extra_keystrokes ? seams.keymap.extra_keystrokes(app) : std::vector<act::EffectiveBinding>{};
    ChordCommit commit = commit_chord(config_now(app).keybindings, action, chord, extra);
    log::info(kRecordingLog, "shortcut {} recorded for {}", chord, action);
    write_bindings(root, app, std::move(commit.overrides));
    // Clearing the notice first keeps an earlier refusal from outliving a successful recording.
    if ((s = settings_of(app, window))) {
        s->keybinding_notice.reset();
        if (commit.previous)
            s->keybinding_notice = i18n::t_fmt(msg::SettingsShortcutTaken,
                                               {{"action", notice_label(action)}, {"previous", notice_label(*commit.previous)}});
    }
    repaint(root, app);
}

void schedule_commit(const RootRef& root, WindowId window, App& app) {
    // Raising the number voids the commit of the previous key. With keys at 0 ms and 400 ms, the
    // timer due at 650 ms finds itself stale and the one due at 1050 ms saves both keys.
    const std::uint64_t scheduled = bump(app, window);
    app.spawn_after(kRecordingPause, [root, window, scheduled](App& a) { commit_recording(root, window, a, scheduled); }).detach();
}

// Every keystroke of the recording's window while it lasts; other windows
// type as usual.
void on_keystroke(const RootRef& root, WindowId window, const KeystrokeEvent& e, Window& w, App& app) {
    if (w.id() != window) return;
    // Comes before the checks below, so a key that ends up ignored or refused is withheld from the
    // window's other handlers too.
    app.stop_propagation();
    SettingsState* s = root.upgrade() ? settings_of(app, window) : nullptr;
    if (!s || !s->recording) return;
    Recording& r = *s->recording;
    const std::string& key = e.keystroke.key;
    if (key == "escape") return stop_recording(root, window, app);
    if (key == "backspace" || key == "delete") {
        if (r.keys.empty()) {
            // r lives inside the recording that stop_recording destroys, so the name is copied
            // before the call.
            const std::string action = r.action;
            stop_recording(root, window, app);
            return reset_keybinding(root, window, app, action);
        }
        r.keys.pop_back();
        // With no key left there is nothing to save: the pending commit is voided and the
        // recording stays open without a countdown. Otherwise the shorter sequence gets a full new
        // pause.
        if (r.keys.empty())
            bump(app, window);
        else
            schedule_commit(root, window, app);
        return repaint(root, app);
    }
    auto spec = act::spec_from_keystroke(e.keystroke);
    if (!spec) return;
    // Only the first key is tested: a plain S is refused on its own but accepted after Ctrl+K. A
    // refusal leaves the recording open.
    if (r.keys.empty() && refused_as_shortcut(e.keystroke)) {
        s->keybinding_notice = i18n::t_fmt(msg::SettingsShortcutRefused, {{"keys", act::key_text(*spec)}});
        return repaint(root, app);
    }
    r.keys.push_back(std::move(*spec));
    schedule_commit(root, window, app);
    repaint(root, app);
}

// Tells a typed character from a named key by its UTF-8 form. A single byte counts unless it is a
// space or a control character. Otherwise the first byte gives the length the whole string must
// have: "é" is C3 A9, so 2 fits, while "enter" starts with 65, gets 0 and is no character. An
// empty key gets 0 as well.
bool is_single_character(std::string_view key) {
    if (key.size() == 1) return static_cast<unsigned char>(key[0]) > 0x20 && key[0] != 0x7f;
    const auto lead = static_cast<unsigned char>(key.empty() ? 0 : key[0]);
    const std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3
                                           : lead >= 0xC0   ? 2
                                                            : 0;
    if (len == 0 || key.size() != len) return false;
    for (std::size_t i = 1; i < len; ++i)
        if ((static_cast<unsigned char>(key[i]) & 0xC0) != 0x80) return false;
    return true;
}

}  // namespace

std::uint64_t recording_generation(App& app, WindowId window) { return generation_of(app, window); }

// Works on a copy and saves nothing. If paste holds X and Y and X is recorded for copy, paste is
// overridden with Y alone, previous becomes paste, and copy is overridden with X.
ChordCommit commit_chord(const act::Overrides& overrides, std::string_view action, const std::string& chord,
                         const std::vector<act::EffectiveBinding>& extra) {
    ChordCommit out{overrides, std::nullopt};
    for (const auto& [name, chords] : act::effective_chords(overrides)) {
        if (name == action) continue;
        if (std::ranges::none_of(chords, [&](const std::string& c) { return act::same_chord(c, chord); })) continue;
        std::vector<std::string> rest;
        for (const auto& c : chords)
            if (!act::same_chord(c, chord)) rest.push_back(c);
        // Written even when rest is empty: an empty override leaves the action without a shortcut,
        // while a missing entry would bring its defaults back.
        out.overrides[name] = cfg::KeybindingOverride{std::move(rest)};
        out.previous = name;
        break;
    }
    if (!out.previous)
        for (const auto& [name, stroke] : extra) {
            if (name == action || !act::same_chord(stroke, chord)) continue;
            out.overrides[name] = cfg::KeybindingOverride{std::vector<std::string>{}};
            out.previous = name;
            break;
        }
    out.overrides[std::string(action)] = cfg::KeybindingOverride{std::vector<std::string>{chord}};
    return out;
}

ResetPlan reset_plan(const act::Overrides& overrides, std::string_view action) {
    ResetPlan out{overrides, {}};
    // Erased before effective_chords is asked below, so the holders are sought in the state the
    // reset leads to.
    out.overrides.erase(std::string(action));
    std::vector<std::string> defaults;
    for (auto& [name, keys] : act::default_bindings())
        if (name == action) defaults = std::move(keys);
    auto is_default = [&](const std::string& chord) {
        return std::ranges::any_of(defaults, [&](const std::string& d) { return act::same_chord(d, chord); });
    };
    // Unlike commit_chord, this does not stop at the first holder: if two defaults are held by two
    // actions, both lose theirs and both appear in taken.
    for (const auto& [name, chords] : act::effective_chords(out.overrides)) {
        if (name == action || std::ranges::none_of(chords, is_default)) continue;
        std::vector<std::string> rest;
        for (const auto& c : chords) {
            if (is_default(c))
                out.taken.emplace_back(name, c);
            else
                rest.push_back(c);
        }
        out.overrides[name] = cfg::KeybindingOverride{std::move(rest)};
    }
    return out;
}

// Shift does not lift the refusal, since Shift+A still types a letter. Ctrl+A passes, and so does
// a named key such as F5.
bool refused_as_shortcut(const Keystroke& stroke) {
    const auto& m = stroke.modifiers;
    if (m.control || m.alt || m.platform || m.function) return false;
    const std::string& k = stroke.key;
    return k == "enter" || k == "tab" || k == "space" || is_single_character(k);
}

std::string notice_label(std::string_view action) {
    std::string label = act::action_entry(action).label;
    while (label.ends_with("…")) label.erase(label.size() - std::string_view("…").size());
    return label;
}

void start_recording_key(const RootRef& root, Window& window, App& app, std::string action) {
    const WindowId id = window.id();
    Subscription interceptor = app.intercept_keystrokes(
        [root, id](const KeystrokeEvent& e, Window& w, App& a) { on_keystroke(root, id, e, w, a); });
    // Without this, a commit pending from an earlier recording in the window could act on the new
    // one.
    bump(app, id);
    SettingsState* s = settings_of(app, id);
    if (!s) return repaint(root, app);
    s->keybinding_notice.reset();
    Recording r;
    r.action = std::move(action);
    r.window = id;
    r.interceptor = std::move(interceptor);
    // Recording ends when its window loses the keyboard to another one.
    r.focus_watch = window.observe_activation([root, id](Window& w, App& a) {
        // stop_recording destroys the Recording that holds focus_watch, so it is put off until
        // this callback has returned.
        if (!w.is_window_active()) a.defer([root, id](App& ap) { stop_recording(root, id, ap); });
    });
    log::info(kRecordingLog, "settings recording a shortcut for {}", r.action);
    s->recording = std::move(r);
    repaint(root, app);
}

void end_recording_countdown(App& app, WindowId window) { bump(app, window); }

void stop_recording(const RootRef& root, WindowId window, App& app) {
    bump(app, window);
    if (SettingsState* s = settings_of(app, window)) s->recording.reset();
    repaint(root, app);
}

namespace {

void apply_reset(const RootRef& root, WindowId window, App& app, act::Overrides bindings) {
    write_bindings(root, app, std::move(bindings));
    if (SettingsState* s = settings_of(app, window)) {
        if (s->recording) stop_recording(root, window, app);
        if ((s = settings_of(app, window))) s->keybinding_notice.reset();
    }
    repaint(root, app);
}

}  // namespace

void reset_keybinding(const RootRef& root, WindowId window, App& app, std::string_view action) {
    ResetPlan plan = reset_plan(config_now(app).keybindings, action);
    Window* w = app.window(window);
    // Nobody loses a chord, or there is no window to ask in: the plan is applied at once.
    if (plan.taken.empty() || !w) return apply_reset(root, window, app, std::move(plan.overrides));
    const auto& [holder, chord] = plan.taken.front();
    const std::string keys = act::key_text(chord);
    Prompt prompt;
    prompt.level = PromptLevel::Warning;
    prompt.message = i18n::t_fmt(msg::SettingsResetTakesShortcut, {{"keys", keys}, {"action", notice_label(holder)}});
    prompt.detail = i18n::t_fmt(msg::SettingsResetTakesShortcutDetail,
                                {{"reset", notice_label(action)}, {"keys", keys}, {"action", notice_label(holder)}});
    prompt.buttons = {std::string(i18n::t(msg::Cancel)), std::string(i18n::t(msg::Reset))};
    App* ap = &app;
    app.platform().prompt(&w->platform_window(), prompt,
                          [root, ap, window, bindings = std::move(plan.overrides)](std::optional<std::size_t> answer) mutable {
                              // Answers count from 0 in button order, so 1 is Reset; Cancel and a
                              // prompt closed without an answer change nothing. The root may also
                              // have gone while the prompt was open.
                              if (answer != 1 || !root.upgrade()) return;
                              apply_reset(root, window, *ap, std::move(bindings));
                          });
}

void restore_default_keybindings(const RootRef& root, Window& window, App& app) {
    if (config_now(app).keybindings.empty()) return;
    Prompt prompt;
    prompt.level = PromptLevel::Warning;
    prompt.message = std::string(i18n::t(msg::SettingsRestoreAllDefaults));
    prompt.detail = std::string(i18n::t(msg::SettingsRestoreAllDefaultsDetail));
    prompt.buttons = {std::string(i18n::t(msg::Cancel)), std::string(i18n::t(msg::SettingsRestoreAllDefaults))};
    App* ap = &app;
    const WindowId id = window.id();
    app.platform().prompt(&window.platform_window(), prompt, [root, ap, id](std::optional<std::size_t> answer) {
        if (answer != 1 || !root.upgrade()) return;
        // With no overrides left, the actions fall back to their defaults.
        write_bindings(root, *ap, {});
        if (SettingsState* s = settings_of(*ap, id)) {
            if (s->recording) stop_recording(root, id, *ap);
            if ((s = settings_of(*ap, id))) s->keybinding_notice.reset();
        }
        repaint(root, *ap);
    });
}

}  // namespace lorv_app::settings::pages
