/*
 * Builds the application's key bindings from the kit's base set, the configured overrides and a
 * fixed table. rebuild_keymap takes the base set once, has assemble_bindings append the rest to a
 * copy of it, and replaces the live keymap with the result. Order in the list matters, because a
 * later binding outranks an earlier one of the same key and context. keybinding_config writes the
 * settings behind this as one string.
 */
#include "lorv_app/launch/keymap.hpp"

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/launch/startup.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::launch {

namespace {

namespace log = lorv_core::base::log;
constexpr std::string_view kKeymapLog = "lorv_app::launch";

void warn(const std::string& message) { log::warn(kKeymapLog, "{}", message); }

struct FixedSpec {
    const char* keys;
    const char* action;  // empty: bound to nothing
    const char* context;
};

// Bound last, so a binding without context here outranks the kit's of the
// same key; a terminal pane and the switcher bind Tab in their own context,
// which holds deeper than none.
constexpr FixedSpec kFixed[] = {
    {"secondary-+", "lorv::IncreaseFontSize", ""},
    {"tab", "lorv::SendTab", "Terminal"},
    {"shift-tab", "lorv::SendBackTab", "Terminal"},
    {"tab", "lorv::SwitcherAcross", "Switcher"},
    {"shift-tab", "lorv::SwitcherAcrossBack", "Switcher"},
    {"tab", "", ""},
    {"shift-tab", "", ""},
};

}  // namespace

// Adds alt-enter for InsertNewline only while shift-enter is bound to it; an override that takes
// shift-enter away drops both.
std::vector<EffectiveBinding> extra_keystrokes(const std::vector<EffectiveBinding>& effective) {
    for (const auto& [action, keys] : effective)
        if (action == "InsertNewline" && keys == "shift-enter") return {{"InsertNewline", "alt-enter"}};
    return {};
}

std::vector<lorv::ui::KeyBinding> fixed_bindings() {
    std::vector<lorv::ui::KeyBinding> out;
    for (const FixedSpec& f : kFixed) {
        if (auto b = lorv::ui::KeyBinding::make(f.keys, f.action, f.context))
            out.push_back(std::move(*b));
        else
            log::warn(kKeymapLog, "fixed binding {} -> {} does not parse; skipped", f.keys, f.action);
    }
    return out;
}

// Gives nothing both for an unregistered action and for keys that do not parse, so a caller must
// check the keys itself to tell the two apart.
std::optional<lorv::ui::KeyBinding> make_binding(std::string_view name, std::string_view keys) {
    auto action = actions::registered_action(name);
    if (!action) return std::nullopt;
    return lorv::ui::KeyBinding::make(keys, *action, actions::action_context(name).value_or(""));
}

// When the keystroke has a folded spelling, that is bound as well. The result reports only the
// spelling as given; a folded one that fails is left out silently.
bool push_binding(std::vector<lorv::ui::KeyBinding>& list, std::string_view name, std::string_view keys) {
    auto b = make_binding(name, keys);
    if (!b) return false;
    list.push_back(std::move(*b));
    if (auto folded = actions::folded_spec(keys))
        if (auto f = make_binding(name, *folded)) list.push_back(std::move(*f));
    return true;
}

std::vector<lorv::ui::KeyBinding> assemble_bindings(std::vector<lorv::ui::KeyBinding> list,
                                                    const actions::Overrides& overrides) {
    const auto effective = actions::effective_bindings(overrides, warn);
    // Pushed before the effective bindings, so a configured use of the same keystroke comes later
    // in the list.
    for (const auto& [action, keys] : extra_keystrokes(effective))
        if (!push_binding(list, action, keys)) log::warn(kKeymapLog, "ignoring keybinding: unknown action '{}'", action);
    for (const auto& [action, keys] : effective) {
        // Checked first, so that a failed push further down can be reported as an unknown action.
        if (!actions::parses_as_keystrokes(keys)) {
            log::warn(kKeymapLog, "ignoring keybinding for '{}': invalid keystroke '{}'", action, keys);
            continue;
        }
        // This only warns; the binding is still made. Both spellings are tested because
        // push_binding binds both.
        if (action != "EditorSave") {
            std::vector<std::string> texts{keys};
            if (auto f = actions::folded_spec(keys)) texts.push_back(*f);
            for (const auto& t : texts)
                if (actions::takes_control_code(t))
                    log::warn(kKeymapLog, "keybinding '{}' for '{}' takes a control code away from the shell", t, action);
        }
        if (!push_binding(list, action, keys)) {
            log::warn(kKeymapLog, "ignoring keybinding: unknown action '{}'", action);
            continue;
        }
        if (action == "InsertNewline" && keys == "shift-enter")
            if (auto b = lorv::ui::KeyBinding::make("shift-enter", "terminal::InsertNewlineFallback", "Terminal"))
                list.push_back(std::move(*b));
    }
    for (auto& b : fixed_bindings()) list.push_back(std::move(b));
    return list;
}

void rebuild_keymap(lorv::ui::App& app) {
    // Taken on the first call only, while the keymap holds no configured bindings. Each rebuild
    // starts from this copy, so a binding dropped from the configuration disappears.
    if (!app.has_global<BaseBindings>()) app.set_global(BaseBindings{app.keymap().bindings()});
    static const actions::Overrides kNone;
    const auto* config = app.try_global<lorv_app::config::Config>();
    auto list = assemble_bindings(app.try_global<BaseBindings>()->bindings, config ? config->keybindings : kNone);
    // bind_keys adds to what is there, so without clearing first the old bindings would stay in
    // force beside the new ones.
    app.keymap().clear();
    app.bind_keys(std::move(list));
}

// Equal settings give equal strings. Without a configuration the result is empty, which differs
// from a configuration without overrides, as that still yields the two closing separators.
std::string keybinding_config(lorv::ui::App& app) {
    const auto* config = app.try_global<lorv_app::config::Config>();
    if (!config) return {};
    // Unit and record separators keep a list apart from one text and the
    // entries apart from each other; the map is already sorted by name.
    std::string out;
    for (const auto& [name, o] : config->keybindings) {
        out += name;
        if (const auto* text = std::get_if<std::string>(&o.chords))
            out += "\x1f" + *text;
        else
            for (const auto& t : std::get<std::vector<std::string>>(o.chords)) out += "\x1d" + t;
        out += '\x1e';
    }
    return out + '\x1e' + config->keybinding_preset + '\x1e' + config->prefix;
}

}  // namespace lorv_app::launch
