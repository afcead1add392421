#include "lorv_app/launch/keymap.hpp"

#include "lorv_app/launch/startup.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::launch {

namespace {

namespace log = lorv_core::base::log;
constexpr std::string_view kLog = "lorv_app::launch";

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
    {"secondary-,", "lorv::OpenSettings", ""},
    {"tab", "lorv::SendTab", "Terminal"},
    {"shift-tab", "lorv::SendBackTab", "Terminal"},
    {"tab", "lorv::SwitcherAcross", "Switcher"},
    {"shift-tab", "lorv::SwitcherAcrossBack", "Switcher"},
    {"tab", "", ""},
    {"shift-tab", "", ""},
};

// The registered name and context of an action the extra key strokes name.
std::optional<lorv::ui::KeyBinding> make_binding(std::string_view name, std::string_view keys) {
    if (name == "InsertNewline") return lorv::ui::KeyBinding::make(keys, "terminal::InsertNewline", "Terminal");
    return std::nullopt;
}

}  // namespace

std::vector<EffectiveBinding> extra_keystrokes(const std::vector<EffectiveBinding>& effective) {
    for (const auto& [action, keys] : effective)
        if (action == "InsertNewline" && keys == "shift-enter") return {{"InsertNewline", "alt-enter"}};
    return {};
}

std::vector<lorv::ui::KeyBinding> fixed_bindings() {
    std::vector<lorv::ui::KeyBinding> out;
    for (const FixedSpec& f : kFixed) {
        if (auto b = lorv::ui::KeyBinding::make(f.keys, f.action, f.context)) out.push_back(std::move(*b));
        else log::warn(kLog, "fixed binding {} -> {} does not parse; skipped", f.keys, f.action);
    }
    return out;
}

void rebuild_keymap(lorv::ui::App& app) {
    if (!app.has_global<BaseBindings>()) app.set_global(BaseBindings{app.keymap().bindings()});
    std::vector<lorv::ui::KeyBinding> list = app.try_global<BaseBindings>()->bindings;
    // The default table and the user's overrides give no binding yet.
    const std::vector<EffectiveBinding> effective;
    for (const auto& [action, keys] : extra_keystrokes(effective)) {
        if (auto b = make_binding(action, keys)) list.push_back(std::move(*b));
        else log::warn(kLog, "ignoring keybinding: unknown action '{}'", action);
    }
    for (auto& b : fixed_bindings()) list.push_back(std::move(b));
    app.keymap().clear();
    app.bind_keys(std::move(list));
}

}  // namespace lorv_app::launch
