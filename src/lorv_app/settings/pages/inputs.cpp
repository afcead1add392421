// The inputs of the general pages, built when the overlay opens from the
// configuration of that moment, with what commits each: Enter or the input
// losing focus. Typing writes nothing; it only repaints the page so that a
// refused text shows its error at once.

#include "lorv_app/settings/pages/blocks.hpp"
#include "lorv_app/settings/pages/pages.hpp"
#include "lorv_app/settings/pages/shell_group.hpp"
#include "lorv_app/settings/placeholders.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/install/proxy.hpp"
#include "lorv_kit/text_input.hpp"
#include "lorv_app/settings/pages/msg_ids.hpp"

namespace lorv_app::settings::pages {

using namespace lorv::ui;
using lorv::kit::TextInput;
using lorv::kit::TextInputEvent;
using lorv_app::window::view::RootView;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
namespace cfg = lorv_core::config;

namespace {

using RootCx = Context<RootView>;
using Commit = void (*)(const WeakEntity<RootView>&, Window&, App&);

// The proxy example is a fixed text.
constexpr std::string_view kProxyExample = "http://127.0.0.1:3128";

// An input that cannot be read counts as empty text, which the commit functions here treat as a
// cleared setting.
std::string trimmed_text(const Entity<TextInput>& input, App& app) {
    const TextInput* t = input.read(app);
    return std::string(lorv_core::base::text::trim(t ? t->value() : std::string()));
}

// Stores the trimmed text, or no value at all when it is blank, so a text of only spaces removes
// the command instead of saving an empty one.
void commit_link_command(const WeakEntity<RootView>& root, Window& window, App& app) {
    SettingsState* s = settings_of(app, window.id());
    if (!s) return;
    const std::string text = trimmed_text(s->link_command_input, app);
    const std::optional<std::string> next = text.empty() ? std::nullopt : std::optional(text);
    // Enter commits and the later loss of focus commits again; this comparison makes the second
    // pass, or a visit without edits, end without a write.
    if (config_now(app).link_file_command == next) return;
    write_config(root, app, [&](cfg::Config& c) { c.link_file_command = next; });
}

// Works like commit_link_command, with a validity check in front. Blank text skips the check
// because it means no manual proxy.
void commit_proxy(const WeakEntity<RootView>& root, Window& window, App& app) {
    SettingsState* s = settings_of(app, window.id());
    if (!s) return;
    const std::string text = trimmed_text(s->http_proxy_input, app);
    if (!text.empty() && !lorv_core::install::proxy::is_valid_manual(text)) {
        // The refused text stays in the input and the stored proxy keeps its old value. Only a
        // repaint is asked for, so that the page can show the error.
        root.update(app, [](RootView&, RootCx& cx) { cx.notify(); });
        return;
    }
    const std::optional<std::string> next = text.empty() ? std::nullopt : std::optional(text);
    if (config_now(app).http_proxy == next) return;
    // Kept as typed, not in its normalised form.
    write_config(root, app, [&](cfg::Config& c) { c.http_proxy = next; });
}

void commit_path(const WeakEntity<RootView>& root, Window& window, App& app) { commit_custom_path(root, window, app); }

// Ties one input to its commit function. The subscription is kept in the settings state, so it
// lasts as long as that state holds it. The commit must be a plain function or a lambda without
// captures, since it is passed as a function pointer.
void subscribe(SettingsState& state, const Entity<TextInput>& input, Commit commit, RootCx& cx) {
    state.subscriptions.push_back(cx.subscribe<TextInputEvent>(
        input, [commit](RootView& r, const Entity<TextInput>&, const TextInputEvent& e, RootCx& rcx) {
            using K = TextInputEvent::Kind;
            // Each edit repaints and ends here, so half-typed text does not reach the
            // configuration.
            if (e.kind == K::Change) return rcx.notify();
            if (e.kind != K::PressEnter && e.kind != K::Blur) return;
            // Committed after this event's update, where the page may
            // write the configuration and repaint the window.
            rcx.app().defer([root = rcx.weak_entity(), id = r.window_id(), commit](App& a) {
                // The overlay or its window may have closed between the event and this deferred
                // call. Both are therefore looked up again by id, and the closure holds a weak
                // root and no reference to the state, which could dangle by now.
                if (Window* w = a.window(id); w && settings_of(a, id)) commit(root, *w, a);
            });
        }));
}

}  // namespace

// Fills the state from a single snapshot of the configuration. The inputs must exist before they
// are subscribed to, and their first texts are set before any commit is attached. Optional
// settings that are unset give an empty input, so the placeholder shows.
void build_page_inputs(SettingsState& state, RootCx& cx) {
    App& app = cx.app();
    const cfg::Config c = config_now(app);
    state.shell_program_input = make_input(app, std::string(i18n::t(msg::SettingsLoginShell)), c.shell ? c.shell->program : "");
    // The argument list is joined into one line of text with quoting, so that an argument
    // containing spaces can be told from two arguments.
    state.shell_args_input = make_input(app, std::string(i18n::t(msg::SettingsArgsPlaceholder)), c.shell ? quote_args(c.shell->args) : "");
    state.working_dir_input = make_input(app, "/path/to/directory", c.working_directory.path);
    state.link_command_input = make_input(app, std::string(i18n::t(msg::SettingsLinkCommandPlaceholder)), c.link_file_command.value_or(""));
    state.http_proxy_input = make_input(app, std::string(kProxyExample), c.http_proxy.value_or(""));
    // Only the translated placeholders are noted, each with its message key. The directory and
    // proxy examples are fixed texts and have no key to note.
    note_placeholder(state, state.shell_program_input, msg::SettingsLoginShell);
    note_placeholder(state, state.shell_args_input, msg::SettingsArgsPlaceholder);
    note_placeholder(state, state.link_command_input, msg::SettingsLinkCommandPlaceholder);
    state.scroll_speed_slider = c.mouse_scroll_multiplier;
    // Program and arguments share one commit, so leaving either input commits the shell setting as
    // a whole.
    auto shell = [](const WeakEntity<RootView>& root, Window& w, App& a) { commit_shell(root, w, a); };
    subscribe(state, state.shell_program_input, shell, cx);
    subscribe(state, state.shell_args_input, shell, cx);
    subscribe(state, state.working_dir_input, commit_path, cx);
    subscribe(state, state.link_command_input, commit_link_command, cx);
    subscribe(state, state.http_proxy_input, commit_proxy, cx);
}

}  // namespace lorv_app::settings::pages
