/*
 * Creates, watches and saves the host form of a settings window. load_host_form builds the inputs
 * from a profile, subscribes to them, puts the form in the window's SettingsState and then fetches
 * the stored secrets in the background. Enter in a field leads to save_host_form, which writes the
 * configuration first and leaves the keychain steps to run_in_background. The busy counter
 * disables the inputs and refuses a save while such work runs, and the baseline holds the secrets
 * that edits are measured against. Callbacks that arrive later hold the form weakly, since another
 * host may have been opened meanwhile.
 */
#include "lorv_app/settings/ssh/host_form.hpp"

#include "lorv_app/settings/ssh/form_parts.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/config/app_config.hpp"
#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/placeholders.hpp"
#include "lorv_app/settings/ssh/msg_ids.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_kit/notifications.hpp"

namespace lorv_app::settings::ssh {

namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
namespace log = lorv_core::base::log;
namespace base_text = lorv_core::base::text;
using namespace lorv::ui;
using lorv::kit::TextInput;
using lorv::kit::TextInputEvent;
using lorv_app::window::view::RootView;

namespace {

constexpr std::string_view kHostFormLog = "lorv_app::settings::ssh";

Input make_input(App& app, std::string value, std::string placeholder = {}, bool multi = false, bool masked = false) {
    lorv::kit::TextInputOptions o;
    o.placeholder = std::move(placeholder);
    o.size = lorv::kit::ComponentSize::Small;
    o.multi_line = multi;
    o.masked = masked;
    // Multi-line inputs start at two rows and grow to six at most.
    if (multi) {
        o.min_rows = 2;
        o.max_rows = 6;
    }
    // The text goes into the buffer while the entity is being built, when nothing can have
    // subscribed to it yet.
    return app.new_entity<TextInput>([&](Context<TextInput>& icx) {
        TextInput t(icx, o);
        t.buffer_mut().set_text(std::move(value));
        return t;
    });
}

void set_text(const Input& input, App& app, std::string value) {
    input.update(app, [&](TextInput& t, Context<TextInput>& icx) { t.set_value(std::move(value), icx); });
}

// The one list of the form's inputs. One left out here would stay enabled during keychain work and
// would neither repaint the form on a change nor save on Enter. The members themselves are passed,
// not copies, which refresh_disabled needs to recognise the passphrase.
template <class F>
void each_input(HostForm& f, F&& fn) {
    for (Input* i : {&f.name, &f.host, &f.port, &f.user, &f.jump_host, &f.jumper_user, &f.jumper_port, &f.jumper_keepalive,
                     &f.jumper_options, &f.hop_ready_prompt, &f.identity_files, &f.password, &f.passphrase,
                     &f.proxy_command, &f.socks_proxy, &f.http_proxy, &f.kex, &f.cipher, &f.mac, &f.hostkey,
                     &f.compression, &f.keepalive_interval, &f.keepalive_count, &f.connect_timeout, &f.login_scripts})
        fn(*i);
    for (auto& row : f.forwards)
        for (Input* i : {&row.bind_host, &row.listen_port, &row.target_host, &row.target_port, &row.description}) fn(*i);
}

// Everything is disabled while the keychain works; the passphrase also
// while there is no key to keep it for.
void refresh_disabled(HostForm& f, App& app) {
    const bool busy = f.busy > 0;
    // The passphrase is told apart by its address. It has its own counter because a change of key
    // reloads only the passphrase and the other fields stay usable.
    each_input(f, [&](Input& i) {
        const bool off = busy || (&i == &f.passphrase && (!f.baseline.passphrase_key || f.passphrase_loading > 0));
        i.update(app, [&](TextInput& t, Context<TextInput>& icx) { t.set_disabled(off, icx); });
    });
}

void set_busy(HostForm& f, App& app, bool busy) {
    // A counter, not a flag, so overlapping jobs don't enable the fields too early: two jobs take
    // it to 2, the first to finish leaves 1, and the inputs open again at 0. Each call with true
    // needs exactly one with false.
    f.busy += busy ? 1 : -1;
    refresh_disabled(f, app);
}

void repaint(App& app, WindowId window) {
    // The window may have closed since its id was stored, in which case nothing is done.
    if (Window* w = app.window(window)) w->refresh();
}

std::shared_ptr<HostForm> form_of(App& app, WindowId window) {
    // Null when the window has no settings state or no open form. Callbacks compare the result
    // with their own form to learn whether it is still the one shown.
    SettingsState* s = settings_of(app, window);
    return s ? s->ssh_form : nullptr;
}

std::optional<Uuid> save_form_of(RootView& root, RootCx& cx) {
    // A field's subscription is given no Window, so it is found by the root's id; if it is gone,
    // nothing is saved.
    Window* w = cx.app().window(root.window_id());
    return w ? save_host_form(root, *w, cx) : std::nullopt;
}

// A change repaints the form; Enter in a field saves it, as Save does.
void subscribe_field(HostForm& f, Input& input, RootCx& cx) {
    f.subscriptions.push_back(cx.subscribe<TextInputEvent>(
        input, [](RootView& r, const Input&, const TextInputEvent& e, RootCx& rcx) {
            // Enter with `secondary` set does not save.
            if (e.kind == TextInputEvent::Kind::Change)
                rcx.notify();
            else if (e.kind == TextInputEvent::Kind::PressEnter && !e.secondary)
                save_form_of(r, rcx);
        }));
}

ForwardRow make_row(App& app, const sp::ForwardRule& rule) {
    // The literal texts passed to make_input are placeholders, not values: a port left empty still
    // reads as empty, whatever hint it shows.
    const ForwardTexts t = seed_forward(rule);
    return {make_input(app, t.bind_host, "localhost"), make_input(app, t.listen_port, "8080"),
            make_input(app, t.target_host, "127.0.0.1"), make_input(app, t.target_port, "80"),
            make_input(app, t.description, std::string(i18n::t(msg::SshForwardDescriptionPlaceholder))), t.kind};
}

// The key whose passphrase the form shows follows the identity files, the
// host and the user; a passphrase the user typed stays.
void follow_readable_key(const std::shared_ptr<HostForm>& form, App& app, WindowId window) {
    // Runs on each change of the identity files, host or user, and reads all three afresh, since
    // any of them can decide which key is found.
    const auto files = split_lines(value_of(form->identity_files, app));
    auto key = first_readable_key_in(files, base_text::trim(value_of(form->host, app)), base_text::trim(value_of(form->user, app)));
    // Most keystrokes leave the key as it was; without this return each of them would start
    // another keychain read.
    if (key == form->baseline.passphrase_key) return;
    form->baseline.passphrase_key = key;
    if (!key) {
        // No key: nothing to show, and a typed passphrase stays for the
        // save to refuse.
        if (value_of(form->passphrase, app) == form->baseline.passphrase) set_text(form->passphrase, app, {});
        // Cleared only after the comparison above, which needs the old stored passphrase. A typed
        // passphrase now differs from the empty baseline and counts as an edit.
        form->baseline.passphrase.clear();
        refresh_disabled(*form, app);
        return;
    }
    // Typing elsewhere goes on meanwhile: only the passphrase waits.
    ++form->passphrase_loading;
    // Must follow the increment, because the disabled state is computed from the counter.
    refresh_disabled(*form, app);
    auto store = credential_store(app);
    std::weak_ptr<HostForm> weak = form;
    // The worker gets copies of the store handle and the key and doesn't touch the form. No
    // password account is passed, as only the passphrase follows the key.
    app.spawn_background<LoadedSecrets>([store, key] { return load_secrets(*store, std::nullopt, key); },
                                        [weak, window, key](LoadedSecrets got, App& a) {
                                            auto f = weak.lock();
                                            // The form may be gone, or the window may show another
                                            // one; either way the answer is dropped.
                                            if (!f || form_of(a, window) != f) return;
                                            // Counted down before the key is checked, so an
                                            // outdated answer also gives back its share. If the
                                            // key goes from A to B during a read, the counter is
                                            // 2; A's answer lowers it to 1 and stops at the check
                                            // below, and B's brings it to 0.
                                            --f->passphrase_loading;
                                            refresh_disabled(*f, a);
                                            if (f->baseline.passphrase_key != key) return;
                                            // The field is overwritten only while it still shows
                                            // the previous stored passphrase; anything else was
                                            // typed by the user and stays.
                                            if (value_of(f->passphrase, a) == f->baseline.passphrase)
                                                set_text(f->passphrase, a, got.passphrase);
                                            // Moves even when the field was left alone, so typed
                                            // text is compared with the passphrase of the new key.
                                            f->baseline.passphrase = got.passphrase;
                                            repaint(a, window);
                                        })
        .detach();
}

// The form's inputs whose placeholder the catalogue words.
void note_placeholders(SettingsState& s, const HostForm& f) {
    // Must match the catalogue texts that load_host_form and make_row pass to make_input. Literal
    // hints such as 8080 don't depend on the language and are not registered.
    note_placeholder(s, f.name, msg::SshOptionalLabel);
    note_placeholder(s, f.host, msg::SshHostnameOrIp);
    for (const Input* i : {&f.user, &f.jumper_user}) note_placeholder(s, *i, msg::SshResolvedAtConnect);
    note_placeholder(s, f.jumper_options, msg::SshJumperOptionsPlaceholder);
    note_placeholder(s, f.hop_ready_prompt, msg::SshReadyPromptPlaceholder);
    for (const Input* i : {&f.password, &f.passphrase}) note_placeholder(s, *i, msg::SshAskWhenConnecting);
    for (const ForwardRow& row : f.forwards) note_placeholder(s, row.description, msg::SshForwardDescriptionPlaceholder);
}

}  // namespace

void with_form(App& app, WeakEntity<RootView> root, const std::function<void(HostForm&, RootView&, RootCx&)>& f) {
    root.update(app, [&](RootView& r, RootCx& cx) {
        // The form is looked up at the time of the call, so a callback from an earlier paint acts
        // on the form open now. Without one, `f` isn't called and nothing is repainted.
        SettingsState* s = settings_of(app, r.window_id());
        if (!s || !s->ssh_form) return;
        f(*s->ssh_form, r, cx);
        cx.notify();
    });
}

void notify(Window& window, App& app, NoticeKind kind, std::string title, std::string body, std::string key) {
    lorv::kit::Notification n;
    // The cast carries the number over, so the enumerators of both kinds have to keep equal
    // values.
    n.kind = static_cast<lorv::kit::Notification::Kind>(kind);
    n.title = std::move(title);
    n.text = std::move(body);
    n.key = std::move(key);
    lorv::kit::push_notification(window, app, std::move(n));
}

HostTexts texts_of(const HostForm& f, App& app) {
    HostTexts t;
    // Texts are copied as typed, without trimming. An input added to the form has to be read here
    // as well, or what is typed into it never reaches collect.
    auto v = [&](const Input& i) { return value_of(i, app); };
    t.name = v(f.name), t.host = v(f.host), t.port = v(f.port), t.user = v(f.user);
    t.jump_host = v(f.jump_host), t.jumper_user = v(f.jumper_user), t.jumper_port = v(f.jumper_port);
    t.jumper_keepalive = v(f.jumper_keepalive), t.jumper_options = v(f.jumper_options);
    t.hop_ready_prompt = v(f.hop_ready_prompt), t.identity_files = v(f.identity_files);
    t.password = v(f.password), t.passphrase = v(f.passphrase);
    t.proxy_command = v(f.proxy_command), t.socks_proxy = v(f.socks_proxy), t.http_proxy = v(f.http_proxy);
    t.kex = v(f.kex), t.cipher = v(f.cipher), t.mac = v(f.mac), t.hostkey = v(f.hostkey), t.compression = v(f.compression);
    t.keepalive_interval = v(f.keepalive_interval), t.keepalive_count = v(f.keepalive_count);
    t.connect_timeout = v(f.connect_timeout), t.login_scripts = v(f.login_scripts);
    // The rows keep their order, and all of them are copied, incomplete and blank ones included.
    for (const auto& row : f.forwards)
        t.forwards.push_back({v(row.bind_host), v(row.listen_port), v(row.target_host), v(row.target_port),
                              v(row.description), row.kind});
    return t;
}

bool secrets_changed(const HostForm& f, App& app) {
    // An exact comparison: one added space in the password already counts as a change.
    return value_of(f.password, app) != f.baseline.password || value_of(f.passphrase, app) != f.baseline.passphrase;
}

std::optional<Collected> collect_form(App& app, WindowId window) {
    auto form = form_of(app, window);
    const auto* c = app.try_global<lorv_app::config::Config>();
    if (!form || !c) return std::nullopt;
    // The current flags and the profile as loaded go in beside the texts; nothing is stored, so
    // this can be called at any time.
    return collect(texts_of(*form, app), form->flags, form->id, form->loaded, c->ssh_profiles);
}

bool has_unsaved_edits(App& app, WindowId window) {
    auto form = form_of(app, window);
    const auto* c = app.try_global<lorv_app::config::Config>();
    if (!form || !c) return false;
    auto collected = collect_form(app, window);
    if (!collected) return false;
    // While the first keychain read is under way the inputs and the baseline are both empty, so
    // the secrets don't count as edited.
    const bool secrets = secrets_changed(*form, app);
    // A host not saved yet holds nothing of the user's until a field moved
    // from what the form opened with.
    if (!find_profile(c->ssh_profiles, form->id)) return secrets || !(collected->profile == form->loaded);
    // A saved host is compared with the profiles in the current configuration, not with the copy
    // the form was opened from.
    return form_changed(*collected, c->ssh_profiles, secrets);
}

void load_host_form(RootView& root, Window& window, RootCx& cx, const SshProfile& p) {
    App& app = cx.app();
    SettingsState* s = settings_of(app, root.window_id());
    const auto* c = app.try_global<lorv_app::config::Config>();
    // Without settings state or a Config no form can be built; the form already open, if there is
    // one, stays.
    if (!s || !c) {
        cx.notify();
        return;
    }
    const HostTexts t = texts_of(p, c->ssh_profiles);
    // Shared, so that the window's state owns the form and the callbacks below can watch it
    // weakly.
    auto f = std::make_shared<HostForm>();
    f->id = p.id;
    f->loaded = p;
    const std::string resolved(i18n::t(msg::SshResolvedAtConnect));
    const std::string ask(i18n::t(msg::SshAskWhenConnecting));
    f->name = make_input(app, t.name, std::string(i18n::t(msg::SshOptionalLabel)));
    f->host = make_input(app, t.host, std::string(i18n::t(msg::SshHostnameOrIp)));
    f->port = make_input(app, t.port);
    f->user = make_input(app, t.user, resolved);
    f->jump_host = make_input(app, t.jump_host);
    f->jumper_user = make_input(app, t.jumper_user, resolved);
    f->jumper_port = make_input(app, t.jumper_port);
    f->jumper_keepalive = make_input(app, t.jumper_keepalive);
    f->jumper_options = make_input(app, t.jumper_options, std::string(i18n::t(msg::SshJumperOptionsPlaceholder)), true);
    f->hop_ready_prompt = make_input(app, t.hop_ready_prompt, std::string(i18n::t(msg::SshReadyPromptPlaceholder)));
    for (const auto& rule : p.forwards) f->forwards.push_back(make_row(app, rule));
    f->identity_files = make_input(app, t.identity_files, "~/.ssh/id_ed25519", true);
    // Both secrets start empty and masked; the keychain read at the end of this function fills
    // them in.
    f->password = make_input(app, {}, ask, false, true);
    f->passphrase = make_input(app, {}, ask, false, true);
    f->proxy_command = make_input(app, t.proxy_command);
    f->socks_proxy = make_input(app, t.socks_proxy);
    f->http_proxy = make_input(app, t.http_proxy);
    f->kex = make_input(app, t.kex);
    f->cipher = make_input(app, t.cipher);
    f->mac = make_input(app, t.mac);
    f->hostkey = make_input(app, t.hostkey);
    f->compression = make_input(app, t.compression);
    f->keepalive_interval = make_input(app, t.keepalive_interval);
    f->keepalive_count = make_input(app, t.keepalive_count);
    f->connect_timeout = make_input(app, t.connect_timeout);
    f->login_scripts = make_input(app, t.login_scripts, {}, true);
    note_placeholders(*s, *f);
    f->flags = flags_of(p);
    // Filled by position: user, host, port, password, passphrase key, passphrase. The two secrets
    // stay empty until the keychain answers, but the key is needed at once to tell which
    // passphrase to read.
    f->baseline = {p.user, p.host, p.port, {}, first_readable_key_in(p.identity_files, p.host, p.user), {}};
    // The jump host and the forwards start expanded when the profile has them, so existing
    // settings aren't hidden.
    f->jump_open = p.jump_host.has_value();
    f->forwards_open = !p.forwards.empty();
    const WindowId window_id = root.window_id();
    std::weak_ptr<HostForm> weak = f;
    // The form stores these subscriptions itself, so their callbacks hold it weakly and not as a
    // second owner.
    for (Input* i : {&f->identity_files, &f->host, &f->user})
        f->subscriptions.push_back(cx.subscribe<TextInputEvent>(
            *i, [weak, window_id](RootView&, const Input&, const TextInputEvent& e, RootCx& rcx) {
                auto form = weak.lock();
                if (e.kind != TextInputEvent::Kind::Change || !form || form_of(rcx.app(), window_id) != form) return;
                follow_readable_key(form, rcx.app(), window_id);
            }));
    f->subscriptions.push_back(cx.subscribe<TextInputEvent>(
        f->jump_host, [weak, window_id](RootView&, const Input&, const TextInputEvent& e, RootCx& rcx) {
            auto form = weak.lock();
            App& a = rcx.app();
            if (e.kind != TextInputEvent::Kind::Change || !form || form_of(a, window_id) != form) return;
            // Only while the user has typed into none of the jumper fields.
            for (const Input* i : {&form->jumper_user, &form->jumper_port, &form->jumper_keepalive, &form->jumper_options})
                if (!base_text::is_blank(value_of(*i, a))) return;
            const auto* cfg = a.try_global<lorv_app::config::Config>();
            if (!cfg) return;
            // The four values are written by index, so `targets` must keep the order user, port,
            // keep-alive, options.
            auto values = jumper_texts(value_of(form->jump_host, a), form->id, cfg->ssh_profiles);
            const Input* targets[] = {&form->jumper_user, &form->jumper_port, &form->jumper_keepalive, &form->jumper_options};
            for (std::size_t k = 0; k < 4; ++k) set_text(*targets[k], a, values[k]);
        }));
    // Comes after all the inputs and forward rows exist, since it subscribes to each of them. Rows
    // added later are subscribed by add_forward_row.
    each_input(*f, [&](Input& i) { subscribe_field(*f, i, cx); });
    // Stored before the background read starts, because its callback compares the form with the
    // one found here.
    s->ssh_form = f;
    // Closing the overlay asks first while the form holds edits.
    s->has_unsaved_edits = [window_id](App& a) { return has_unsaved_edits(a, window_id); };
    s->ssh_selection = SshSelection::Host;
    s->ssh_selected = p.id;
    // The secrets stored for it come from the keychain, off this thread.
    set_busy(*f, app, true);
    // The account and the key are fixed now and copied into the task, so the worker reads neither
    // the form nor the configuration.
    auto store = credential_store(app);
    auto endpoint = password_account(p);
    auto key = f->baseline.passphrase_key;
    app.spawn_background<LoadedSecrets>([store, endpoint, key] { return load_secrets(*store, endpoint, key); },
                                        [weak, window_id](LoadedSecrets got, App& a) {
                                            auto form = weak.lock();
                                            // If another host was opened meanwhile, its form has
                                            // its own counter and its own read, so this answer
                                            // must not touch it.
                                            if (!form || form_of(a, window_id) != form) return;
                                            set_busy(*form, a, false);
                                            // The inputs were disabled up to this point, so the
                                            // texts are set without the check for typed text that
                                            // follow_readable_key makes.
                                            set_text(form->password, a, got.password);
                                            set_text(form->passphrase, a, got.passphrase);
                                            // The baseline takes the same values as the inputs;
                                            // otherwise a form just opened would ask about unsaved
                                            // edits.
                                            form->baseline.password = got.password;
                                            form->baseline.passphrase = got.passphrase;
                                            repaint(a, window_id);
                                        })
        .detach();
    (void)window;
    cx.notify();
}

void run_in_background(App& app, WindowId window, std::vector<SecretStep> steps, std::shared_ptr<HostForm> form) {
    // With no steps the keychain isn't opened and the fields aren't disabled, not even briefly.
    if (steps.empty()) return;
    if (form) set_busy(*form, app, true);
    auto store = credential_store(app);
    // The task holds the form weakly, so closing it during the work doesn't keep it alive. The
    // steps run to their end regardless, as they don't need it.
    std::weak_ptr<HostForm> weak = form;
    const bool had_form = form != nullptr;
    app.spawn_background<std::vector<std::string>>(
           [store, steps = std::move(steps)] { return run_secret_steps(*store, steps); },
           [weak, had_form, window](std::vector<std::string> failed, App& a) {
               if (auto f = weak.lock()) {
                   set_busy(*f, a, false);
                   // Only the first failure is shown in the form, while the loop below reports
                   // them all. It is copied here because that loop moves the messages out, and an
                   // empty list clears an earlier error.
                   f->keychain_error = failed.empty() ? std::nullopt : std::optional<std::string>(failed.front());
               } else if (had_form) {
                   // The form went meanwhile: the failures still show.
               }
               // If the window has closed, the failures are still written to the log.
               Window* w = a.window(window);
               for (auto& m : failed) {
                   log::warn(kHostFormLog, "{}", m);
                   if (w) notify(*w, a, NoticeKind::Error, {}, std::move(m));
               }
               repaint(a, window);
           })
        .detach();
}

void focus_host_form(Window& window) {
    // The form is looked up in the next frame and not now, so the focus goes to the name field of
    // whichever form is open by then.
    window.on_next_frame([](Window& w, App& a) {
        if (auto form = form_of(a, w.id()))
            if (const auto* name = form->name.read(a)) name->focus(w);
    });
}

std::optional<Uuid> save_host_form(RootView& root, Window& window, RootCx& cx) {
    App& app = cx.app();
    auto form = form_of(app, root.window_id());
    const auto* c = app.try_global<lorv_app::config::Config>();
    // During the first keychain read the password field is empty without the user having emptied
    // it; a save at that moment would take the blank as the new password.
    if (!form || !c || form->busy > 0) return std::nullopt;
    const HostTexts t = texts_of(*form, app);
    const Collected collected = collect(t, form->flags, form->id, form->loaded, c->ssh_profiles);
    // The plan is made before anything is written, from the texts, the old baseline and the
    // current profiles. No plan means no save, and the form stays as it is.
    auto plan = plan_save(collected, t, form->baseline, c->ssh_profiles);
    if (!plan) return std::nullopt;
    // From here on the code uses plan->profiles and no longer `c`, whose profiles are replaced by
    // this change.
    lorv_app::config::change(app, [&](lorv_core::config::Config& cfg) { cfg.ssh_profiles = plan->profiles; });
    lorv_app::config::ConfigSaver::of(app).flush(app);
    // Points into plan->profiles, which stays in place until the function returns; only the
    // messages and steps are moved out below.
    const SshProfile* saved = find_profile(plan->profiles, plan->saved_id);
    if (saved) form->loaded = *saved;
    // The baseline moves to what was saved, whatever the keychain answers.
    form->baseline = {saved ? saved->user : t.user, saved ? saved->host : t.host, saved ? saved->port : std::uint16_t{22},
                      t.password, plan->passphrase_key, t.passphrase};
    // Clears the error of an earlier save. If the steps started below fail, run_in_background sets
    // it again.
    form->keychain_error.reset();
    log::info(kHostFormLog, "saved ssh host {}", plan->saved_id.to_string());
    for (auto& m : plan->messages) notify(window, app, NoticeKind::Warning, {}, std::move(m));
    // Comes last because it marks the form busy and its steps were planned from the old baseline.
    // The fields stay disabled until the keychain has finished.
    run_in_background(app, root.window_id(), std::move(plan->steps), form);
    cx.notify();
    // An id means that the configuration holds the host; keychain failures are reported later and
    // don't change this result.
    return plan->saved_id;
}

void pick_identity_files(RootView& root, Window& shown_in, RootCx& cx) {
    App& app = cx.app();
    PathPickerOptions options;
    options.files = true;
    options.multiple = true;
    App* a = &app;
    const WindowId window = root.window_id();
    // The form is remembered before the picker opens, so files chosen for one host can't land in
    // the form of another opened meanwhile.
    std::weak_ptr<HostForm> weak = form_of(app, window);
    app.platform().pick_paths(&shown_in.platform_window(), options, [a, window, weak](std::optional<std::vector<std::filesystem::path>> paths) {
        auto form = weak.lock();
        // A cancelled picker gives no paths and leaves the field as it was.
        if (!paths || !form || form_of(*a, window) != form) return;
        add_identity_files(*form, *a, *paths);
        repaint(*a, window);
    });
}

void add_identity_files(HostForm& form, App& app, const std::vector<std::filesystem::path>& paths) {
    auto lines = split_lines(value_of(form.identity_files, app));
    const char* home_env = std::getenv("HOME");
    // An unset HOME becomes empty and turns the shortening off. Trailing separators are then
    // removed, so /home/u/ is treated like /home/u, and a HOME of / ends up empty too.
    std::string home = home_env ? home_env : "";
    while (!home.empty() && (home.back() == '/' || home.back() == '\\')) home.pop_back();
    for (const auto& p : paths) {
        std::string line = base_text::lossy(p.string());
        // The character after the prefix has to be a separator: with /home/u as home, /home/u/key
        // is shortened but /home/user2/key is not. The size test keeps that index inside the line.
        if (!home.empty() && line.size() > home.size() && line.starts_with(home) &&
            (line[home.size()] == '/' || line[home.size()] == '\\')) {
            // Skips repeated separators, so /home/u//.ssh/key becomes ~/.ssh/key.
            std::size_t rest = home.size();
            while (rest < line.size() && (line[rest] == '/' || line[rest] == '\\')) ++rest;
            line = "~/" + line.substr(rest);
        }
        // Compared as text after shortening, so picking a file again adds nothing if its line is
        // there in the same spelling. Existing lines keep their order and new ones follow.
        if (std::ranges::find(lines, line) == lines.end()) lines.push_back(std::move(line));
    }
    std::string joined;
    // The line break goes before each line but the first, so the text doesn't end in an empty
    // line.
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];
    set_text(form.identity_files, app, std::move(joined));
}

void add_forward_row(RootView& root, RootCx& cx, const sp::ForwardRule& rule) {
    auto form = form_of(cx.app(), root.window_id());
    if (!form) return;
    form->forwards.push_back(make_row(cx.app(), rule));
    // Taken after push_back, which may move the rows in memory; a reference from before could
    // point to freed storage.
    ForwardRow& row = form->forwards.back();
    if (SettingsState* s = settings_of(cx.app(), root.window_id()))
        note_placeholder(*s, row.description, msg::SshForwardDescriptionPlaceholder);
    // Does for the new row what load_host_form does for the first ones; without it, typing here
    // wouldn't repaint the form and Enter wouldn't save.
    for (Input* i : {&row.bind_host, &row.listen_port, &row.target_host, &row.target_port, &row.description})
        subscribe_field(*form, *i, cx);
    cx.notify();
}

}  // namespace lorv_app::settings::ssh
