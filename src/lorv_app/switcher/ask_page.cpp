// Questions about one machine answered on a line of the switcher: the
// password its routes' ssh is to be given (saved in the keychain under the
// account those routes ask for; the line shows only bullets) and the name
// a saved host's machine goes by. And the other way in when ssh refused
// to sign in: an SSH tab of this computer, where ssh can ask itself.

#include "lorv_app/switcher/switcher.hpp"

#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/hosts/keychain.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/servers/sign_in.hpp"
#include "lorv_app/servers/strip.hpp"
#include "lorv_app/switcher/msg_ids.hpp"
#include "lorv_app/switcher/parts.hpp"
#include "lorv_app/window/model/registry.hpp"
#include "lorv_app/window/registry/open.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/keychain.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::switcher {

namespace {

using namespace lorv::ui;
using lorv::kit::Slot;
using lorv::kit::TextInput;
using lorv_app::window::model::LorvApp;
using lorv_app::window::model::WindowRegistry;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
namespace log = lorv_core::base::log;
namespace btext = lorv_core::base::text;
constexpr std::string_view kAskLog = "lorv::switcher";

// The pointer leads into the switcher's own optional, so it is dead once the question is reset or
// replaced. Null means that the window has no switcher or that its switcher asks nothing.
AskPage* ask_of(App& app, WindowId window) {
    Switcher* s = switcher_of(app, window);
    return s && s->ask ? &*s->ask : nullptr;
}

// Shows the question in the window's switcher, opening one if needed. Whether it was already up is
// noted before opening, since ask_cancel later uses that to choose between going back to the lists
// and closing.
void put_ask(App& app, WindowId window, AskPage page, std::string initial) {
    const bool was_up = switcher_of(app, window) != nullptr;
    if (!was_up) open_switcher(app, window);
    // Looked up again because the switcher may have just been created; if there is still none, the
    // question is dropped.
    Switcher* s = switcher_of(app, window);
    if (!s) return;
    lorv::kit::TextInputOptions o;
    o.placeholder = txt(page.kind == AskPage::Kind::Password ? msg::SavePasswordPlaceholder : msg::RenameMachinePlaceholder);
    o.size = lorv::kit::ComponentSize::Small;
    o.frameless = true;
    o.masked = page.kind == AskPage::Kind::Password;
    page.input = app.new_entity<TextInput>([&](Context<TextInput>& cx) { return TextInput(cx, o); });
    // The initial text is selected as a whole, so typing replaces the old name while the arrow
    // keys can still edit it.
    page.input.update(app, [&](TextInput& t, Context<TextInput>& cx) {
        t.set_value(initial, cx);
        t.select_all(cx);
    });
    page.from_list = was_up;
    // A handle is kept here because the page is moved into the switcher on the next line, and the
    // focus is set after that.
    const Entity<TextInput> input = page.input;
    s->ask = std::move(page);
    if (Window* w = app.window(window))
        if (const TextInput* t = input.read(app)) t->focus(*w);
    repaint(app, window);
}

// Writes to the keychain on the background pool and reports back with a notification. Both lambdas
// own copies of what they need: ask_commit drops the page right after this call, while the write
// may still be running.
void save_password(App& app, WindowId window, const AskPage& page, std::string secret) {
    auto store = lorv_app::hosts::credential_store(app);
    const std::string machine = page.machine;
    app.spawn_background<std::optional<std::string>>(
           [store, account = page.account, secret = std::move(secret)]() -> std::optional<std::string> {
               // The account is the one route_password_account gave when the question was put, so
               // the password lands under the name the route asks for. The task's result is empty
               // on success and holds the error text on failure.
               auto done = store->set(lorv_core::config::keychain::kPasswordService, account, secret);
               if (done) return std::nullopt;
               return done.error().to_string();
           },
           [window, machine](std::optional<std::string> failed, App& a) {
               if (failed) log::warn(kAskLog, "could not save the password of {}: {}", machine, *failed);
               const std::string error = failed.value_or(std::string());
               const i18n::Arg args[] = {{"machine", machine}, {"error", error}};
               // The window may have closed during the write. Then no notification appears, and a
               // failure is found in the log alone.
               if (Window* w = a.window(window))
                   lorv::kit::push_notification(*w, a, failed ? lorv::kit::Notification::error(i18n::t_fmt(msg::PasswordNotSaved, args)) : lorv::kit::Notification::info(i18n::t_fmt(msg::PasswordSaved, args)));
               a.refresh_windows();
           })
        .detach();
}

// The saved host takes the name; a blank one leaves it as it is.
void rename_saved_host(App& app, const RemoteTarget& target, std::string name) {
    // Names live in the saved profiles, so a target of another kind has nothing to rename.
    const auto* p = std::get_if<RemoteTarget::Profile>(&target.kind);
    if (!p || name.empty()) return;
    lorv_app::config::change(app, [&](lorv_core::config::Config& c) {
        for (auto& host : c.ssh_profiles)
            if (host.id == p->id) host.name = name;
    });
    // The change is made first, then flushed, and the menus are set last so that they are built
    // from the new name.
    lorv_app::config::ConfigSaver::of(app).flush(app);
    lorv_app::hooks::Seams::of(app).looks.set_menus(app);
    app.refresh_windows();
}

// The state of a window of this computer's workspace to open the tab in:
// this one when it shows one, else the latest, else a new window's.
std::optional<std::pair<WindowId, lorv::ui::WeakEntity<LorvApp>>> local_window(App& app, WindowId window) {
    // The window's state must exist, still be alive and have no remote; a window showing another
    // machine's workspace falls through to the search below.
    if (const auto state = WindowRegistry::app_in(app, window))
        if (auto strong = state->upgrade())
            if (const LorvApp* l = strong->read(app); l && !l->remote) return std::pair(window, *state);
    // Finds the entry showing the most recent local workspace. It is a lambda because it runs
    // twice, before and after a window is opened.
    auto pick = [&]() -> std::optional<std::pair<WindowId, lorv::ui::WeakEntity<LorvApp>>> {
        const auto ws = WindowRegistry::most_recent_local(app);
        if (!ws) return std::nullopt;
        for (const auto& e : WindowRegistry::entries(app))
            if (e.workspace == *ws) return std::pair(e.window, e.app);
        return std::nullopt;
    };
    if (auto found = pick()) return found;
    // Nothing local was open, so a window is made and the search repeated. The result can still be
    // empty, which open_ssh_tab_to handles.
    lorv_app::window::registry::open_at(app, std::nullopt, std::nullopt);
    return pick();
}

}  // namespace

// The account is worked out before anything is shown: a target whose route has no password account
// opens no question, as there would be no entry to save under.
void ask_machine_password(App& app, WindowId window, RemoteTarget target, std::string machine) {
    auto account = lorv_app::servers::route_password_account(app, target);
    if (!account) return;
    put_ask(app, window, AskPage{AskPage::Kind::Password, std::move(target), std::move(machine), std::move(*account), {}, false}, {});
}

// Offered for saved profiles alone, matching what rename_saved_host can change. The current name
// is copied for the input before the original is moved into the page.
void ask_machine_name(App& app, WindowId window, RemoteTarget target, std::string machine) {
    if (!std::holds_alternative<RemoteTarget::Profile>(target.kind)) return;
    std::string initial = machine;
    put_ask(app, window, AskPage{AskPage::Kind::Name, std::move(target), std::move(machine), {}, {}, false}, std::move(initial));
}

// Ends the question, both when it is given up and when ask_commit has acted on it. The way back is
// read before the reset destroys the page. A question put from the lists returns the focus to the
// search field; one that opened the switcher itself closes it again.
void ask_cancel(App& app, WindowId window) {
    Switcher* s = switcher_of(app, window);
    if (!s || !s->ask) return;
    const bool back = s->ask->from_list;
    s->ask.reset();
    if (!back) return close_switcher(app, window);
    if (Window* w = app.window(window))
        if (const TextInput* t = s->search.read(app)) t->focus(*w);
    repaint(app, window);
}

void ask_commit(App& app, WindowId window) {
    AskPage* page = ask_of(app, window);
    if (!page) return;
    // The text is used as typed for a password, where spaces may count, but trimmed for a name: "
    // db  " is saved as "db".
    std::string typed = value_of(app, page->input);
    if (page->kind == AskPage::Kind::Password) {
        // Nothing to save: the question stays.
        if (typed.empty()) return;
        // This only starts the write. The question closes at once, and the outcome arrives later
        // as a notification.
        save_password(app, window, *page, std::move(typed));
    } else {
        // A name of nothing but spaces trims to empty and changes nothing, yet the question still
        // closes, unlike an empty password.
        rename_saved_host(app, page->target, std::string(btext::trim(typed)));
    }
    // Must come last: it destroys the page that the pointer above refers to.
    ask_cancel(app, window);
}

// True means that the key was used up here. With no question up it returns false, leaving the key
// to others. Enter commits with Shift held too, but not with Control, Alt or the platform key;
// other keys return false so that they can reach the input.
bool on_ask_key(App& app, WindowId window, const Keystroke& key) {
    if (!ask_of(app, window)) return false;
    const Modifiers& m = key.modifiers;
    if (key.key == "escape") {
        ask_cancel(app, window);
        return true;
    }
    if (key.key == "enter" && !m.control && !m.alt && !m.platform) {
        ask_commit(app, window);
        return true;
    }
    // The line is the page's one stop: Tab and the lists' keys stay here.
    return key.key == "tab" || key.key == "up" || key.key == "down";
}

// To be called only while a question is up, since the page is dereferenced without a check.
AnyElement render_ask_card(App& app, WindowId window, float viewport_width) {
    AskPage& page = *ask_of(app, window);
    const auto& t = lorv::kit::Theme::of(app);
    const Hsla border = t.color(Slot::Border);
    const Hsla muted = t.color(Slot::MutedForeground);
    const bool password = page.kind == AskPage::Kind::Password;
    const i18n::Arg args[] = {{"machine", page.machine}, {"account", page.account}};
    auto header = div()
                      .flex()
                      .flex_row()
                      .items_center()
                      .h(px(42))
                      .p_x(px(12))
                      .border_b(1)
                      .border_color(border)
                      .font_weight(500)
                      .text_sm()
                      .text_color(t.color(Slot::Foreground))
                      .child(div().min_w(px(0)).truncate().child(
                          text(i18n::t_fmt(password ? msg::SavePasswordTitle : msg::RenameMachineTitle, args))));
    auto body = div()
                    .flex()
                    .flex_col()
                    .p(px(12))
                    .gap(px(8))
                    .child(div().text_xs().text_color(muted).child(
                        text(i18n::t_fmt(password ? msg::SavePasswordDetail : msg::RenameMachineDetail, args))))
                    .child(field_box(t).id("switcher-ask-field").child(div().flex_grow(1).min_w(px(0)).child(AnyView(page.input))));
    auto footer = div()
                      .flex()
                      .flex_row()
                      .justify_end()
                      .gap(px(6))
                      .p_y(px(8))
                      .p_x(px(12))
                      .border_t(1)
                      .border_color(border)
                      .child(AnyElement(lorv::kit::button(ElementId("switcher-ask-cancel"))
                                            .label(txt(msg::Cancel))
                                            .ghost()
                                            .size(lorv::kit::ComponentSize::Small)
                                            .on_click([window](const ClickEvent&, Window&, App& a) { ask_cancel(a, window); })))
                      .child(AnyElement(lorv::kit::button(ElementId("switcher-ask-confirm"))
                                            .label(txt(password ? msg::SavePasswordConfirm : msg::RenameMachineConfirm))
                                            .primary()
                                            .size(lorv::kit::ComponentSize::Small)
                                            .on_click([window](const ClickEvent&, Window&, App& a) { ask_commit(a, window); })));
    // The card takes the viewport's width less 48, held between 320 and 440: 1000 gives 440, 400
    // gives 352, and 300 gives 320, as the lower bound is applied last.
    return AnyElement(card_box(t, std::max(std::min(viewport_width - 48, 440.f), 320.f))
                          .id("switcher-ask")
                          .child(std::move(header))
                          .child(std::move(body))
                          .child(std::move(footer)));
}

// The tab opens in a window of this computer, which need not be the one asked from. Targets that
// cannot open as an SSH tab are turned away before the switcher is closed.
void open_ssh_tab_to(App& app, WindowId window, const RemoteTarget& target) {
    if (!lorv_app::servers::opens_as_ssh_tab(target)) return;
    if (switcher_of(app, window)) close_switcher(app, window);
    auto host = local_window(app, window);
    if (!host) return log::warn(kAskLog, "no window of this computer could take an SSH tab");
    host->second.update(app, [&](LorvApp& l, Context<LorvApp>& cx) {
        namespace sp = lorv_core::config::ssh_profile;
        if (const auto* p = std::get_if<RemoteTarget::Profile>(&target.kind)) return l.connect_ssh_profile_at(p->id, false, cx);
        if (const auto* a = std::get_if<RemoteTarget::Alias>(&target.kind)) return l.open_typed_ssh_connect(a->alias, cx);
        // An empty user and port 22 are passed as not given. Host "db" with no user and port 22
        // becomes just "db", while port 2222 is passed on.
        if (const auto* d = std::get_if<RemoteTarget::Direct>(&target.kind))
            l.quick_connect(sp::QuickConnect{d->user.empty() ? std::nullopt : std::optional(d->user), d->host,
                                             d->port == 22 ? std::nullopt : std::optional(d->port)},
                            cx);
    });
    // The tab may have gone to a different or new window, so that one is brought forward.
    if (Window* w = app.window(host->first)) w->activate_window();
}

// Carries out the first offered action that has a target and is of the wanted sort: saving a
// password when save_password is set, otherwise opening an SSH tab. When none matches, nothing
// happens.
void sign_in_for_window(App& app, WindowId window, bool save_password) {
    std::optional<WorkspaceId> ws;
    with_window(app, window, [&](LorvApp& l, Context<LorvApp>&) { ws = l.workspace_id; });
    if (!ws) return;
    for (const auto& a : lorv_app::servers::offered_sign_in(app, window, *ws)) {
        if (!a.target) continue;
        const bool saves = a.kind == lorv_app::servers::StripAction::Kind::SavePassword;
        if (saves != save_password) continue;
        if (saves) return ask_machine_password(app, window, *a.target, a.machine);
        return open_ssh_tab_to(app, window, *a.target);
    }
}

// Works for a window on a remote workspace; without a remote reference it stops here, and
// ask_machine_name then turns away targets that are not saved profiles.
void rename_machine_for_window(App& app, WindowId window) {
    std::optional<WorkspaceId> ws;
    with_window(app, window, [&](LorvApp& l, Context<LorvApp>&) { ws = l.workspace_id; });
    if (!ws) return;
    const auto ref = lorv_app::workspaces::WorkspaceStore::remote_ref(app, *ws);
    if (!ref) return;
    ask_machine_name(app, window, ref->target, lorv_app::servers::remote_machine_label(app, *ws));
}

}  // namespace lorv_app::switcher
