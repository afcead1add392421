#include "lorv_app/settings/triggers/triggers_page.hpp"

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/settings/placeholders.hpp"
#include "lorv_app/settings/ssh/form_parts.hpp"
#include "lorv_app/settings/ssh/host_form.hpp"
#include "lorv_app/settings/ssh/msg_ids.hpp"
#include "lorv_app/settings/triggers/msg_ids.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/keychain.hpp"
#include "lorv_kit/button.hpp"

namespace lorv_app::settings::triggers {

namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
namespace log = lorv_core::base::log;
namespace kc = lorv_core::config::keychain;
namespace ssh = lorv_app::settings::ssh;
using namespace lorv::ui;
using lorv::kit::Slot;
using lorv::kit::TextInput;
using lorv::kit::TextInputEvent;
using lorv_app::window::view::RootView;
using ssh::tr;

namespace {

constexpr std::string_view kLog = "lorv_app::settings::triggers";
using Weak = WeakEntity<RootView>;

const lorv_app::config::Config* config(App& app) { return app.try_global<lorv_app::config::Config>(); }

Input make_input(App& app, std::string value, std::string placeholder, bool masked = false) {
    lorv::kit::TextInputOptions o;
    o.placeholder = std::move(placeholder);
    o.size = lorv::kit::ComponentSize::Small;
    o.masked = masked;
    return app.new_entity<TextInput>([&](Context<TextInput>& icx) {
        TextInput t(icx, o);
        t.buffer_mut().set_text(std::move(value));
        return t;
    });
}

// The secret's placeholder says whether one is stored already.
std::string secret_placeholder(const TriggerForm* f) {
    return tr(f && f->has_secret ? msg::TriggerSecretKeepPlaceholder : msg::TriggerSecretNewPlaceholder);
}

std::shared_ptr<TriggerForm> form_of(App& app, WindowId window) {
    SettingsState* s = settings_of(app, window);
    return s ? s->trigger_form : nullptr;
}

void set_busy(TriggerForm& f, App& app, bool busy) {
    f.busy += busy ? 1 : -1;
    for (Input* i : {&f.name, &f.pattern, &f.credential, &f.secret, &f.cooldown})
        i->update(app, [&](TextInput& t, Context<TextInput>& icx) { t.set_disabled(f.busy > 0, icx); });
}

template <class F>
void with_root(App& app, Weak root, F f) {
    root.update(app, [&](RootView& r, RootCx& cx) {
        f(r, cx);
        cx.notify();
    });
}

void change_rules(App& app, const std::function<void(std::vector<PasswordTrigger>&)>& f) {
    lorv_app::config::change(app, [&](lorv_core::config::Config& c) { f(c.password_triggers); });
    lorv_app::config::ConfigSaver::of(app).flush(app);
}

// The form goes; the keyboard goes back to the search field (its input
// held it), so Escape and typing still reach the overlay.
void close_form(SettingsState& s, Window* w, App& app) {
    s.trigger_form.reset();
    if (const auto* input = s.search_input.read(app); input && w) input->focus(*w);
}

AnyElement list_view(PageScope& scope) {
    App& app = scope.app;
    const auto* c = config(app);
    auto col = div().flex().flex_col();
    Weak root = scope.root;
    const std::vector<PasswordTrigger> none;
    const auto& rules = c ? c->password_triggers : none;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const PasswordTrigger& r = rules[i];
        std::string description = tr(r.regex ? msg::TriggerRegex : msg::TriggerLiteral);
        if (r.send_enter) description += " · " + tr(msg::TriggerSendEnterShort);
        description += " · " + r.credential;
        auto controls = div().flex().flex_row().items_center().gap(rems(0.5f));
        controls.child(ssh::switch_control(
            "password-trigger-enabled-" + std::to_string(i), r.enabled, [i](bool on, Window&, App& a) {
                change_rules(a, [&](std::vector<PasswordTrigger>& all) {
                    if (i < all.size()) all[i].enabled = on;
                });
            },
            app));
        controls.child(AnyElement(lorv::kit::Button(ElementId("password-trigger-edit", i))
                                      .label(tr(msg::TriggerEdit))
                                      .size(lorv::kit::ComponentSize::Small)
                                      .on_click([root, i](const ClickEvent&, Window&, App& a) {
                                          with_root(a, root, [i](RootView& rv, RootCx& cx) { open_trigger_form(rv, cx, i); });
                                      })));
        controls.child(AnyElement(lorv::kit::Button(ElementId("password-trigger-delete", i))
                                      .label(tr(msg::Delete))
                                      .size(lorv::kit::ComponentSize::Small)
                                      .on_click([root, i](const ClickEvent&, Window& w, App& a) {
                                          const auto* cfg = config(a);
                                          if (!cfg || i >= cfg->password_triggers.size()) return;
                                          ssh::confirm(w, a,
                                                       i18n::fill_once(i18n::t(msg::TriggerDeleteAsk),
                                                                       {{"name", rule_label(cfg->password_triggers[i])}}),
                                                       tr(msg::TriggerDeleteDetail), tr(msg::Delete), [root, i](App& app2) {
                                                           with_root(app2, root, [i](RootView& rv, RootCx& cx) { delete_trigger(rv, cx, i); });
                                                       });
                                      })));
        col.child(settings_row(scope, rule_label(r), std::move(description), AnyElement(std::move(controls))));
    }
    if (rules.empty())
        col.child(AnyElement(div().p_y(rems(0.5f)).child(AnyElement(styled_text(tr(msg::TriggersEmpty), rems(0.8125f), 400, ssh::theme_color(app, Slot::MutedForeground))))));
    col.child(AnyElement(div().flex().flex_row().pt(rems(0.75f)).child(AnyElement(lorv::kit::Button("password-trigger-add").label(tr(msg::SshAddRule)).size(lorv::kit::ComponentSize::Small).on_click([root](const ClickEvent&, Window&, App& a) {
        with_root(a, root, [](RootView& rv, RootCx& cx) { open_trigger_form(rv, cx, std::nullopt); });
    })))));
    return AnyElement(std::move(col));
}

AnyElement form_view(PageScope& scope, TriggerForm& f) {
    App& app = scope.app;
    Weak root = scope.root;
    auto col = div().id("password-trigger-form").flex().flex_col();
    if (f.busy > 0) col.opacity(0.6f);
    col.child(section_header(scope, tr(f.editing ? msg::TriggerEditHeading : msg::TriggerNewHeading)));
    auto flip = [root](bool TriggerForm::*field) {
        return [root, field](bool on, Window&, App& a) {
            with_root(a, root, [&](RootView& r, RootCx&) {
                if (auto form = form_of(a, r.window_id())) form.get()->*field = on;
            });
        };
    };
    col.child(settings_row(scope, tr(msg::SshName), {}, ssh::boxed(f.name, 260)));
    col.child(settings_row(scope, tr(msg::TriggerPattern), tr(msg::TriggerPatternDescription), ssh::boxed(f.pattern, 260)));
    col.child(settings_row(scope, tr(msg::TriggerRegex), tr(msg::TriggerRegexDescription),
                           ssh::switch_control("password-trigger-regex", f.regex, flip(&TriggerForm::regex), app)));
    col.child(settings_row(scope, tr(msg::TriggerCredential), tr(msg::TriggerCredentialDescription), ssh::boxed(f.credential, 260)));
    col.child(settings_row(scope, tr(msg::SshPassword), tr(f.has_secret ? msg::TriggerSecretKeptDescription : msg::TriggerSecretNewDescription),
                           ssh::boxed(f.secret, 260)));
    col.child(settings_row(scope, tr(msg::SettingsSendEnter), tr(msg::TriggerSendEnterDescription),
                           ssh::switch_control("password-trigger-send-enter", f.send_enter, flip(&TriggerForm::send_enter), app)));
    col.child(settings_row(scope, tr(msg::TriggerEnabled), {},
                           ssh::switch_control("password-trigger-form-enabled", f.enabled, flip(&TriggerForm::enabled), app)));
    col.child(settings_row(scope, tr(msg::TriggerCooldown), tr(msg::TriggerCooldownDescription), ssh::boxed(f.cooldown, 260)));
    auto buttons = div().flex().flex_row().gap(rems(0.5f)).pt(rems(1));
    buttons.child(AnyElement(lorv::kit::Button("password-trigger-save")
                                 .label(tr(msg::EditorSave))
                                 .primary()
                                 .size(lorv::kit::ComponentSize::Small)
                                 .disabled(f.busy > 0)
                                 .on_click([root](const ClickEvent&, Window& w, App& a) {
                                     with_root(a, root, [&](RootView& r, RootCx& cx) { save_trigger_form(r, w, cx); });
                                 })));
    buttons.child(AnyElement(lorv::kit::Button("password-trigger-cancel")
                                 .label(tr(msg::Cancel))
                                 .size(lorv::kit::ComponentSize::Small)
                                 .on_click([root](const ClickEvent&, Window&, App& a) {
                                     with_root(a, root, [&](RootView& r, RootCx&) {
                                         if (SettingsState* s = settings_of(a, r.window_id())) close_form(*s, a.window(r.window_id()), a);
                                     });
                                 })));
    col.child(AnyElement(std::move(buttons)));
    return AnyElement(std::move(col));
}

}  // namespace

AnyElement render_triggers_page(PageScope& scope) {
    auto page = div().id("settings-page").flex().flex_col().w_full();
    page.child(section_intro(scope, tr(msg::SettingsPasswordTriggers), tr(msg::TriggersIntro)));
    if (scope.state.trigger_form)
        page.child(form_view(scope, *scope.state.trigger_form));
    else
        page.child(list_view(scope));
    return AnyElement(std::move(page));
}

void open_trigger_form(RootView& root, RootCx& cx, std::optional<std::size_t> index) {
    App& app = cx.app();
    SettingsState* s = settings_of(app, root.window_id());
    const auto* c = config(app);
    if (!s || !c) return;
    PasswordTrigger rule;
    if (index) {
        if (*index >= c->password_triggers.size()) return;
        rule = c->password_triggers[*index];
    }
    auto f = std::make_shared<TriggerForm>();
    f->editing = index;
    f->initial_credential = rule.credential;
    f->name = make_input(app, rule.name, tr(msg::SshOptionalLabel));
    f->pattern = make_input(app, rule.pattern, tr(msg::TriggerPatternPlaceholder));
    f->credential = make_input(app, rule.credential, tr(msg::TriggerCredentialPlaceholder));
    f->secret = make_input(app, {}, secret_placeholder(nullptr), true);
    f->cooldown = make_input(app, std::to_string(rule.cooldown_ms), "1500");
    std::weak_ptr<TriggerForm> worded = f;
    note_placeholder(*s, f->name, msg::SshOptionalLabel);
    note_placeholder(*s, f->pattern, msg::TriggerPatternPlaceholder);
    note_placeholder(*s, f->credential, msg::TriggerCredentialPlaceholder);
    note_placeholder(*s, f->secret, [worded] { return secret_placeholder(worded.lock().get()); });
    f->regex = rule.regex;
    f->send_enter = rule.send_enter;
    f->enabled = rule.enabled;
    for (Input* i : {&f->name, &f->pattern, &f->credential, &f->secret, &f->cooldown})
        f->subscriptions.push_back(cx.subscribe<TextInputEvent>(*i, [](RootView&, const Input&, const TextInputEvent& e, RootCx& rcx) {
            if (e.kind == TextInputEvent::Kind::Change) rcx.notify();
        }));
    s->trigger_form = f;
    s->section = SettingsSection::PasswordTriggers;
    if (lorv_core::base::text::is_blank(rule.credential)) return;
    // Whether a secret is stored is asked off this thread; the secret itself
    // is dropped there.
    set_busy(*f, app, true);
    auto store = ssh::credential_store(app);
    std::weak_ptr<TriggerForm> weak = f;
    const WindowId window = root.window_id();
    app.spawn_background<bool>(
           [store, account = rule.credential] {
               auto got = store->get(kc::kPasswordTriggerService, account);
               return got && got->has_value();
           },
           [weak, window](bool has, App& a) {
               auto form = weak.lock();
               if (!form || form_of(a, window) != form) return;
               set_busy(*form, a, false);
               form->has_secret = has;
               form->secret.update(a, [&](TextInput& t, Context<TextInput>& icx) {
                   t.set_placeholder(secret_placeholder(form.get()), icx);
               });
               if (Window* w = a.window(window)) w->refresh();
           })
        .detach();
}

void save_trigger_form(RootView& root, Window& window, RootCx& cx) {
    App& app = cx.app();
    auto f = form_of(app, root.window_id());
    const auto* c = config(app);
    if (!f || !c || f->busy > 0) return;
    TriggerTexts t{ssh::value_of(f->name, app), ssh::value_of(f->pattern, app), ssh::value_of(f->credential, app),
                   ssh::value_of(f->secret, app), ssh::value_of(f->cooldown, app), f->regex, f->send_enter, f->enabled};
    const bool editing = f->editing && *f->editing < c->password_triggers.size();
    TriggerCheck checked = check_trigger(t, f->editing.has_value(), f->has_secret);
    if (!checked.rule) {
        ssh::notify(window, app, ssh::NoticeKind::Error, {}, *checked.error);
        return;
    }
    auto steps = save_steps(*checked.rule, t.secret, f->initial_credential, f->has_secret, c->password_triggers,
                            editing ? f->editing : std::nullopt);
    set_busy(*f, app, true);
    auto store = ssh::credential_store(app);
    std::weak_ptr<TriggerForm> weak = f;
    const WindowId wid = root.window_id();
    app.spawn_background<std::vector<std::string>>(
           [store, steps = std::move(steps)] { return ssh::run_secret_steps(*store, steps, true); },
           [weak, wid, rule = *checked.rule](std::vector<std::string> failed, App& a) {
               auto form = weak.lock();
               if (form) set_busy(*form, a, false);
               Window* w = a.window(wid);
               if (!failed.empty()) {
                   if (w) ssh::notify(*w, a, ssh::NoticeKind::Error, {}, failed.front());
                   return;
               }
               const auto index = form ? form->editing : std::nullopt;
               change_rules(a, [&](std::vector<PasswordTrigger>& all) {
                   if (index && *index < all.size())
                       all[*index] = rule;
                   else
                       all.push_back(rule);
               });
               log::info(kLog, "saved password trigger for credential {}", rule.credential);
               if (SettingsState* s = settings_of(a, wid); s && s->trigger_form == form) close_form(*s, w, a);
               if (w) w->refresh();
           })
        .detach();
    cx.notify();
}

void delete_trigger(RootView& root, RootCx& cx, std::size_t index) {
    App& app = cx.app();
    const auto* c = config(app);
    if (!c || index >= c->password_triggers.size()) return;
    auto step = delete_step(c->password_triggers, index);
    change_rules(app, [&](std::vector<PasswordTrigger>& all) {
        if (index < all.size()) all.erase(all.begin() + static_cast<std::ptrdiff_t>(index));
    });
    if (step) ssh::run_in_background(app, root.window_id(), {*step});
    if (SettingsState* s = settings_of(app, root.window_id()); s && s->trigger_form && s->trigger_form->editing) {
        auto& editing = *s->trigger_form->editing;
        if (editing == index)
            s->trigger_form.reset();
        else if (editing > index)
            --editing;
    }
    cx.notify();
}

}  // namespace lorv_app::settings::triggers
