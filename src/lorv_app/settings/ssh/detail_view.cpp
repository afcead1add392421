// The detail column of the SSH page: the shared defaults with the import,
// the empty state with its quick connect, and the host form's header,
// connection and authentication rows and jump-host section.

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/settings/ssh/form_parts.hpp"
#include "lorv_app/settings/ssh/form_sections.hpp"
#include "lorv_app/settings/ssh/host_import.hpp"
#include "lorv_app/settings/ssh/host_list.hpp"
#include "lorv_app/settings/ssh/msg_ids.hpp"
#include "lorv_app/settings/ssh/ssh_actions.hpp"
#include "lorv_app/settings/ssh/ssh_page.hpp"
#include "lorv_app/ssh/ssh_config.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/select.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::settings::ssh {

namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
namespace base_text = lorv_core::base::text;
using namespace lorv::ui;
using lorv::kit::Slot;

namespace {

using Weak = WeakEntity<lorv_app::window::view::RootView>;
using lorv_app::window::view::RootView;

const lorv_app::config::Config* config(App& app) { return app.try_global<lorv_app::config::Config>(); }

template <class F>
auto with_root(Weak root, F f) {
    return [root, f](const ClickEvent&, Window& w, App& a) {
        root.update(a, [&](RootView& r, RootCx& cx) { f(r, w, cx); });
    };
}

void set_global_flag(App& app, bool lorv_core::config::Config::*field, bool on) {
    lorv_app::config::change(app, [&](lorv_core::config::Config& c) { c.*field = on; });
    lorv_app::config::ConfigSaver::of(app).flush(app);
}

AnyElement rule(App& app) {
    return AnyElement(div().h(px(1)).w_full().mt(rems(1.75f)).mb(rems(1.75f)).bg(theme_color(app, Slot::Border)));
}

AnyElement render_defaults(PageScope& scope) {
    App& app = scope.app;
    const auto* c = config(app);
    auto col = div().id("ssh-defaults").flex().flex_col().w_full();
    col.child(header_text(scope, tr(msg::SshDefaults)));
    col.child(AnyElement(div().pb(rems(1.25f)).child(AnyElement(styled_text(tr(msg::SshDefaultsIntro), rems(0.8125f), 400, theme_color(app, Slot::MutedForeground))))));
    col.child(section_intro(scope, tr(msg::SshSecurity), tr(msg::SshSecurityIntro)));
    col.child(settings_row(scope, tr(msg::SettingsVerifyHostKeys), tr(msg::SshVerifyHostKeysDescription),
                           switch_control(
                               "ssh-verify-host-keys", c && c->verify_host_keys,
                               [](bool on, Window&, App& a) { set_global_flag(a, &lorv_core::config::Config::verify_host_keys, on); },
                               app)));
    col.child(settings_row(scope, tr(msg::SettingsWarnBeforeClosing), tr(msg::SshWarnOnCloseDescription),
                           switch_control(
                               "ssh-warn-on-close", c && c->ssh_warn_on_close,
                               [](bool on, Window&, App& a) { set_global_flag(a, &lorv_core::config::Config::ssh_warn_on_close, on); },
                               app)));
    col.child(rule(app));
    std::size_t linked = 0;
    if (c)
        for (const auto& p : c->ssh_profiles) linked += p.group && *p.group == lorv_app::ssh::kImportedGroup ? 1 : 0;
    col.child(section_intro(scope, "~/.ssh/config", i18n::t_plural(msg::SshAliasesLinked, linked, {})));
    col.child(settings_row(scope, tr(msg::SshImportAliases), tr(msg::SshImportAliasesDescription),
                           AnyElement(lorv::kit::Button("ssh-defaults-import")
                                          .label(tr(msg::SshImportNow))
                                          .size(lorv::kit::ComponentSize::Small)
                                          .on_click(with_root(scope.root, [](RootView& r, Window& w, RootCx& cx) { import_ssh_config(r, w, cx); })))));
    return AnyElement(std::move(col));
}

AnyElement render_empty(PageScope& scope) {
    App& app = scope.app;
    const auto* c = config(app);
    const Hsla muted = theme_color(app, Slot::MutedForeground);
    auto col = div().id("ssh-empty").flex().flex_col().gap(rems(0.75f)).w_full();
    col.child(header_text(scope, tr(c && !c->ssh_profiles.empty() ? msg::SshNothingSelected : msg::SshNoHostsYet)));
    col.child(AnyElement(styled_text(tr(msg::SshTypeAnAddress), rems(0.8125f), 400, muted)));
    const std::string typed = value_of(scope.state.ssh_quick_connect, app);
    const bool parses = sp::parse_quick_connect(base_text::trim(typed)).has_value();
    auto row = div().flex().flex_row().items_center().gap(rems(0.5f));
    row.child(AnyElement(div().flex_grow(1).min_w(px(0)).max_w(px(360)).child(scope.state.ssh_quick_connect)));
    row.child(AnyElement(lorv::kit::Button("ssh-quick-connect")
                             .label(tr(msg::SshConnect))
                             .primary()
                             .size(lorv::kit::ComponentSize::Small)
                             .disabled(!parses)
                             .on_click(with_root(scope.root, [](RootView& r, Window& w, RootCx& cx) {
                                 SettingsState* s = settings_of(cx.app(), r.window_id());
                                 if (!s) return;
                                 auto target = sp::parse_quick_connect(base_text::trim(value_of(s->ssh_quick_connect, cx.app())));
                                 if (!target) return;
                                 close_settings_checked(r, w, cx);
                                 r.with_state(cx.app(), [&](lorv_app::window::model::LorvApp& st, auto& scx) { st.quick_connect(*target, scx); });
                             }))));
    col.child(AnyElement(std::move(row)));
    // Re-read only when one of the configuration's files changed.
    const auto unlinked = c ? unlinked_aliases(lorv_app::ssh::concrete_aliases_cached(), c->ssh_profiles) : std::vector<std::string>{};
    if (!unlinked.empty()) {
        std::string names;
        for (std::size_t i = 0; i < unlinked.size(); ++i) names += (i ? ", " : "") + unlinked[i];
        auto card = div()
                        .id("ssh-unlinked-card")
                        .flex()
                        .flex_row()
                        .items_center()
                        .gap(rems(0.75f))
                        .mt(rems(0.75f))
                        .p(rems(0.75f))
                        .border(1)
                        .border_color(theme_color(app, Slot::Border))
                        .rounded(rems(0.5f));
        auto words = div().flex().flex_col().gap(rems(0.25f)).flex_grow(1).min_w(px(0));
        words.child(AnyElement(styled_text(i18n::t_plural(msg::SshMoreInConfig, unlinked.size(), {}), rems(0.875f), 500, theme_color(app, Slot::Foreground))));
        words.child(AnyElement(div().truncate().child(AnyElement(styled_text(names, rems(0.75f), 400, muted)))));
        card.child(AnyElement(std::move(words)));
        card.child(AnyElement(lorv::kit::Button("ssh-empty-import")
                                  .label(tr(msg::SshLink))
                                  .size(lorv::kit::ComponentSize::Small)
                                  .on_click(with_root(scope.root, [](RootView& r, Window& w, RootCx& cx) { import_ssh_config(r, w, cx); }))));
        col.child(AnyElement(std::move(card)));
    }
    return AnyElement(std::move(col));
}

std::vector<std::string> auth_labels() {
    return {tr(msg::SshAuthAuto), "GSSAPI", tr(msg::SshAuthPassword), tr(msg::SshAuthKey), tr(msg::SshAuthAgent), tr(msg::SshAuth2fa)};
}

// Runs `f` on the form while the settings and their form are there.
AnyElement form_header(PageScope& scope, HostForm& f, const Collected& collected, bool changed) {
    App& app = scope.app;
    const Hsla muted = theme_color(app, Slot::MutedForeground);
    std::string title(base_text::trim(value_of(f.name, app)));
    if (title.empty()) title = std::string(base_text::trim(value_of(f.host, app)));
    if (title.empty()) title = tr(msg::SshNewHost);
    auto lines = div().flex().flex_col().gap(px(2)).flex_grow(1).min_w(px(0));
    lines.child(AnyElement(div().truncate().child(AnyElement(styled_text(title, rems(1.125f), 600, theme_color(app, Slot::Foreground))))));
    auto second = div().flex().flex_row().gap(px(4)).min_w(px(0)).truncate();
    std::string address = collected.profile.host.empty() ? std::string() : sp::to_connect_string(collected.profile);
    if (const std::string jump(base_text::trim(value_of(f.jump_host, app))); !jump.empty())
        address += (address.empty() ? "" : " ") + i18n::fill_once(i18n::t(msg::SshVia), {{"jump_name", jump}});
    second.child(AnyElement(styled_text(address, rems(0.75f), 400, muted)));
    if (scope.window_state)
        if (live_profiles(*scope.window_state, app).contains(f.id))
            second.child(AnyElement(styled_text("· " + tr(msg::SshConnected), rems(0.75f), 500, theme_color(app, Slot::SuccessBackground))));
    lines.child(AnyElement(std::move(second)));
    const bool errors = collected.errors.any();
    const bool busy = f.busy > 0;
    Weak root = scope.root;
    auto buttons = div().flex().flex_row().flex_none().gap(rems(0.5f));
    buttons.child(AnyElement(lorv::kit::Button("ssh-form-save")
                                 .label(tr(msg::EditorSave))
                                 .size(lorv::kit::ComponentSize::Small)
                                 .disabled(!changed || errors || busy)
                                 .on_click(with_root(root, [](RootView& r, Window& w, RootCx& cx) { save_host_form(r, w, cx); }))));
    buttons.child(AnyElement(lorv::kit::Button("ssh-form-connect")
                                 .label(tr(msg::SshConnect))
                                 .primary()
                                 .size(lorv::kit::ComponentSize::Small)
                                 .disabled(errors || busy)
                                 .on_click(with_root(root, [](RootView& r, Window& w, RootCx& cx) {
                                     if (auto id = save_host_form(r, w, cx)) connect_profile(r, w, cx, *id);
                                 }))));
    auto row = div().flex().flex_row().items_start().gap(rems(1)).pb(rems(1));
    row.child(AnyElement(std::move(lines)));
    row.child(AnyElement(std::move(buttons)));
    return AnyElement(std::move(row));
}

AnyElement jump_section(PageScope& scope, HostForm& f, const FormErrors& errors) {
    App& app = scope.app;
    const std::string jump(base_text::trim(value_of(f.jump_host, app)));
    const std::string summary = jump.empty() ? tr(msg::SshNoneParenthesised)
                                             : jump + " · " + tr(f.flags.proxy_jump ? msg::SshProxyJump : msg::SshInteractive);
    const bool open = f.jump_open || errors.jump || errors.jumper_user;
    Weak root = scope.root;
    auto col = div().flex().flex_col();
    col.child(disclosure_header(
        "ssh-sec-jump", open, tr(msg::SshJumpHost), summary,
        [root](Window&, App& a) { with_form(a, root, [](HostForm& form, RootView&, RootCx&) { form.jump_open = !form.jump_open; }); },
        app));
    if (!open) return AnyElement(std::move(col));
    std::vector<AnyElement> jump_notes;
    if (errors.jump) jump_notes.push_back(field_error(errors.jump->message(), app));
    col.child(settings_row(scope, tr(msg::SshJumpHost), tr(msg::SshJumpHostDescription), boxed(f.jump_host, 260, std::move(jump_notes))));
    col.child(settings_row(scope, tr(msg::SshProxyJump), tr(msg::SshProxyJumpDescription),
                           switch_control(
                               "ssh-form-proxy-jump", f.flags.proxy_jump, [root](bool on, Window&, App& a) {
                                   with_form(a, root, [on](HostForm& form, RootView&, RootCx&) { form.flags.proxy_jump = on; });
                               },
                               app)));
    if (!f.flags.proxy_jump && !jump.empty()) {
        std::vector<AnyElement> user_notes;
        if (errors.jumper_user) user_notes.push_back(field_error(errors.jumper_user->message(), app));
        col.child(settings_row(scope, tr(msg::SshJumperUser), tr(msg::SshJumperUserDescription), boxed(f.jumper_user, 260, std::move(user_notes))));
        col.child(settings_row(scope, tr(msg::SshJumperPort), tr(msg::SshJumperPortDescription), boxed(f.jumper_port, 260)));
        col.child(settings_row(scope, tr(msg::SshJumperKeepalive), tr(msg::SshJumperKeepaliveDescription), boxed(f.jumper_keepalive, 260)));
        col.child(settings_row(scope, tr(msg::SshJumperOptions), tr(msg::SshJumperOptionsDescription), boxed(f.jumper_options, 260)));
    }
    return AnyElement(std::move(col));
}

AnyElement render_form(PageScope& scope, HostForm& f) {
    App& app = scope.app;
    const auto* c = config(app);
    const std::vector<SshProfile> none;
    const auto& saved = c ? c->ssh_profiles : none;
    const Collected collected = collect(texts_of(f, app), f.flags, f.id, f.loaded, saved);
    const bool changed = form_changed(collected, saved, secrets_changed(f, app));
    const FormErrors& e = collected.errors;
    const float s = ui_scale(app);
    Weak root = scope.root;
    auto col = div().id("ssh-form").flex().flex_col().w_full();
    if (f.busy > 0) col.opacity(0.6f);
    col.child(form_header(scope, f, collected, changed));
    if (f.busy > 0) col.child(field_note(tr(msg::SshKeychainBusy), app));
    if (f.keychain_error) col.child(field_error(*f.keychain_error, app));
    col.child(ssh_field_row(scope, tr(msg::SshName), AnyElement(div().w_full().child(f.name)), {}));
    // A fresh blank form does not open with an error.
    const bool typed = !base_text::is_blank(value_of(f.name, app)) || !base_text::is_blank(value_of(f.host, app)) ||
                       !base_text::is_blank(value_of(f.user, app));
    std::vector<AnyElement> host_notes;
    if (e.host && typed) host_notes.push_back(field_error(e.host->message(), app));
    if (e.port) host_notes.push_back(field_error(e.port->message(), app));
    auto host_port = div().flex().flex_row().gap(rems(0.5f)).w_full();
    host_port.child(AnyElement(div().flex_grow(1).min_w(px(0)).child(f.host)));
    host_port.child(AnyElement(div().flex_none().w(px(64 * s)).child(f.port)));
    col.child(ssh_field_row(scope, tr(msg::SshHost), AnyElement(std::move(host_port)), std::move(host_notes)));
    std::vector<AnyElement> user_notes;
    if (e.user) user_notes.push_back(field_error(e.user->message(), app));
    col.child(ssh_field_row(scope, tr(msg::SshUser), AnyElement(div().w_full().child(f.user)), std::move(user_notes)));
    col.child(subgroup_header(tr(msg::SshAuthentication), app));
    const auto auth = static_cast<std::size_t>(f.flags.auth);
    std::vector<AnyElement> auth_notes;
    auth_notes.push_back(field_note(tr(msg::SshAuthNote), app));
    col.child(ssh_field_row(scope, tr(msg::SshAuth),
                            AnyElement(lorv::kit::Select("ssh-form-auth", auth_labels())
                                           .selected(auth)
                                           .size(lorv::kit::ComponentSize::Small)
                                           .width(320 * s)
                                           .on_change([root](std::size_t i, Window&, App& a) {
                                               with_form(a, root, [i](HostForm& form, RootView&, RootCx&) {
                                                   if (i < 6) form.flags.auth = static_cast<sp::AuthMode>(i);
                                               });
                                           })),
                            std::move(auth_notes)));
    const bool auto_mode = f.flags.auth == sp::AuthMode::Auto;
    if (auto_mode || f.flags.auth == sp::AuthMode::Password) {
        std::vector<AnyElement> notes;
        notes.push_back(field_note(tr(msg::SshPasswordNote), app));
        col.child(ssh_field_row(scope, tr(msg::SshPassword), AnyElement(div().w_full().child(f.password)), std::move(notes)));
    }
    if (auto_mode || f.flags.auth == sp::AuthMode::PublicKey) {
        std::vector<AnyElement> notes;
        notes.push_back(field_note(tr(msg::SshIdentityFilesNote), app));
        auto files = div().flex().flex_row().items_start().gap(rems(0.5f)).w_full();
        files.child(AnyElement(div().flex_grow(1).min_w(px(0)).child(f.identity_files)));
        files.child(AnyElement(lorv::kit::Button("ssh-form-browse-key")
                                   .label(tr(msg::SshBrowse))
                                   .size(lorv::kit::ComponentSize::Small)
                                   .on_click(with_root(root, [](RootView& r, Window& w, RootCx& cx) { pick_identity_files(r, w, cx); }))));
        col.child(ssh_field_row(scope, tr(msg::SshIdentityFiles), AnyElement(std::move(files)), std::move(notes)));
        const bool has_key = f.baseline.passphrase_key.has_value();
        std::vector<AnyElement> pass_notes;
        pass_notes.push_back(field_note(tr(has_key ? msg::SshPassphraseNote : msg::SshNameAKeyFirst), app));
        col.child(ssh_field_row(scope, tr(msg::SshKeyPassphrase), AnyElement(div().w_full().child(f.passphrase)), std::move(pass_notes)));
    }
    col.child(jump_section(scope, f, e));
    if (base_text::trim(value_of(f.jump_host, app)).empty())
        col.child(settings_row(scope, tr(msg::SshReadyPrompt), tr(msg::SshReadyPromptDescription), boxed(f.hop_ready_prompt, 260)));
    col.child(forwards_section(scope, f));
    col.child(advanced_section(scope, f, e));
    return AnyElement(std::move(col));
}

}  // namespace

AnyElement render_ssh_detail(PageScope& scope) {
    SettingsState& s = scope.state;
    if (s.ssh_selection == SshSelection::Host && s.ssh_form) return render_form(scope, *s.ssh_form);
    if (s.ssh_selection == SshSelection::Defaults) return render_defaults(scope);
    return render_empty(scope);
}

}  // namespace lorv_app::settings::ssh
