#include "lorv_app/settings/ssh/ssh_actions.hpp"

#include <algorithm>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/layout_sync/sync_state.hpp"
#include "lorv_app/settings/ssh/form_parts.hpp"
#include "lorv_app/settings/ssh/host_import.hpp"
#include "lorv_app/settings/ssh/msg_ids.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_app/window/registry/host_release.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/keychain.hpp"
#include "lorv_core/layout/tab_view.hpp"

namespace lorv_app::settings::ssh {

namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
namespace log = lorv_core::base::log;
namespace kc = lorv_core::config::keychain;
using namespace lorv::ui;

namespace {

constexpr std::string_view kSshActionsLog = "lorv_app::settings::ssh";
constexpr std::string_view kImportNotice = "ssh-config-import";

const lorv_app::config::Config* config(App& app) { return app.try_global<lorv_app::config::Config>(); }

void save_profiles(App& app, std::vector<SshProfile> profiles) {
    lorv_app::config::change(app, [&](lorv_core::config::Config& c) { c.ssh_profiles = std::move(profiles); });
    lorv_app::config::ConfigSaver::of(app).flush(app);
}

std::string route_endpoint(const SshProfile& p) {
    std::string out = p.user.empty() ? std::string() : p.user + "@";
    out += p.host;
    if (p.port != 22) out += ":" + std::to_string(p.port);
    return out;
}

}  // namespace

void import_ssh_config(RootView& root, Window& window, RootCx& cx) {
    App& app = cx.app();
    const auto* c = config(app);
    if (!c) return;
    const char* home = std::getenv("HOME");
    std::string shown = "~/.ssh/config";
    lorv_app::ssh::ParsedConfig parsed;
    if (home && *home) {
        const std::filesystem::path path = std::filesystem::path(home) / ".ssh" / "config";
        shown = lorv_core::base::text::lossy(path.string());
        parsed = lorv_app::ssh::parse_config(path, home);
    }
    auto profiles = c->ssh_profiles;
    ImportResult result;
    if (parsed.read_ok) result = merge_import(profiles, parsed.blocks);
    const bool proceed = parsed.read_ok && result.importable > 0;
    const bool not_saved = proceed && c->load_failed;
    if (proceed) {
        save_profiles(app, std::move(profiles));
        log::info(kSshActionsLog, "{}", import_log_line(result, shown, parsed.files.size()));
        run_in_background(app, root.window_id(), std::move(result.moves));
    }
    const ImportNotice n = import_notice(result, parsed.read_ok, shown, not_saved);
    const NoticeKind kind = n.kind == ImportNotice::Kind::Error     ? NoticeKind::Error
                            : n.kind == ImportNotice::Kind::Warning ? NoticeKind::Warning
                                                                    : NoticeKind::Success;
    notify(window, app, kind, n.title, n.message, std::string(kImportNotice));
    cx.notify();
}

void connect_profile(RootView& root, Window& window, RootCx& cx, const Uuid& id) {
    close_settings_checked(root, window, cx);
    root.with_state(cx.app(), [&](lorv_app::window::model::LorvApp& s, auto& scx) { s.connect_ssh_profile_at(id, false, scx); });
    cx.notify();
}

void duplicate_profile(RootView& root, Window& window, RootCx& cx, const Uuid& id) {
    App& app = cx.app();
    const auto* c = config(app);
    if (!c) return;
    const SshProfile* p = find_profile(c->ssh_profiles, id);
    if (!p) return;
    SshProfile copy = *p;
    copy.id = Uuid::new_v4();
    copy.name = i18n::fill_once(i18n::t(msg::SshCopyName), {{"name", p->name}});
    auto profiles = c->ssh_profiles;
    profiles.push_back(copy);
    save_profiles(app, std::move(profiles));
    load_host_form(root, window, cx, copy);
}

void ask_forget_password(RootView&, Window& window, RootCx& cx, const Uuid& id) {
    App& app = cx.app();
    const auto* c = config(app);
    const SshProfile* p = c ? find_profile(c->ssh_profiles, id) : nullptr;
    if (!p) return;
    const std::string endpoint = kc::endpoint_account(p->user, p->host, p->port);
    const std::size_t others = endpoint_sharers(c->ssh_profiles, id);
    std::string detail = others == 0 ? std::string(i18n::t(msg::SshForgetPasswordAlone))
                                     : i18n::t_plural(msg::SshForgetPasswordShared, others, {{"endpoint", endpoint}});
    const std::string forget(i18n::t(msg::SshForgetPassword));
    confirm(window, app, i18n::fill_once(i18n::t(msg::SshForgetPasswordAsk), {{"endpoint", endpoint}}), std::move(detail), forget,
            [weak = cx.weak_entity(), id](App& a) {
                weak.update(a, [&](RootView& r, RootCx& rcx) {
                    const auto* cfg = config(rcx.app());
                    auto step = cfg ? forget_step(cfg->ssh_profiles, id) : std::nullopt;
                    if (!step) return;
                    const std::string account = step->account;
                    auto store = credential_store(rcx.app());
                    const WindowId wid = r.window_id();
                    rcx.app().spawn_background<std::vector<std::string>>(
                                 [store, step = *step] { return run_secret_steps(*store, {step}); },
                                 [wid, account](std::vector<std::string> failed, App& app2) {
                                     Window* w = app2.window(wid);
                                     if (!w) return;
                                     if (failed.empty())
                                         notify(*w, app2, NoticeKind::Success, {},
                                                i18n::fill_once(i18n::t(msg::SshForgotPassword), {{"endpoint", account}}));
                                     for (auto& m : failed) notify(*w, app2, NoticeKind::Error, {}, std::move(m));
                                 })
                        .detach();
                });
            });
}

void ask_delete_profile(RootView&, Window& window, RootCx& cx, const Uuid& id) {
    App& app = cx.app();
    const auto* c = config(app);
    const SshProfile* p = c ? find_profile(c->ssh_profiles, id) : nullptr;
    if (!p) return;
    std::string detail(i18n::t(msg::SshDeleteDetail));
    const auto workspaces = lorv_app::window::registry::cascade_for_profile(app, id);
    if (!workspaces.empty())
        detail += " " + i18n::t_plural(msg::SshDeleteWorkspaces, workspaces.size(), {{"endpoint", route_endpoint(*p)}});
    if (const std::size_t deps = jump_dependents(c->ssh_profiles, id); deps > 0)
        detail += " " + i18n::t_plural(msg::SshDeleteJumpDependents, deps, {});
    confirm(window, app, i18n::fill_once(i18n::t(msg::DeletePrompt), {{"name", p->name}}), std::move(detail),
            std::string(i18n::t(msg::Delete)), [weak = cx.weak_entity(), id](App& a) {
                weak.update(a, [&](RootView& r, RootCx& rcx) {
                    if (Window* w = rcx.app().window(r.window_id())) delete_profile(r, *w, rcx, id);
                });
            });
}

void delete_profile(RootView& root, Window&, RootCx& cx, const Uuid& id) {
    App& app = cx.app();
    const auto* c = config(app);
    if (!c) return;
    auto plan = plan_delete(c->ssh_profiles, id);
    if (!plan) return;
    run_in_background(app, root.window_id(), std::move(plan->steps));
    for (const auto& ws : lorv_app::window::registry::cascade_for_profile(app, id)) {
        lorv_app::layout_sync::forget(app, ws);
        lorv_app::workspaces::WorkspaceStore::remove(app, ws);
        lorv_app::window::registry::release_unused_hosts(app);
        if (auto& set_menus = lorv_app::hooks::Seams::of(app).looks.set_menus) set_menus(app);
    }
    lorv_app::config::change(app, [&](lorv_core::config::Config& cfg) {
        cfg.ssh_profiles = std::move(plan->profiles);
        cfg.ssh_profile_frecency.erase(id);
    });
    lorv_app::config::ConfigSaver::of(app).flush(app);
    if (SettingsState* s = settings_of(app, root.window_id()); s && s->ssh_selection == SshSelection::Host && s->ssh_selected == id) {
        s->ssh_form.reset();
        s->ssh_selection = SshSelection::None;
    }
    log::info(kSshActionsLog, "deleted ssh host {}", id.to_string());
    cx.notify();
}

void copy_address(App& app, const Uuid& id) {
    const auto* c = config(app);
    const SshProfile* p = c ? find_profile(c->ssh_profiles, id) : nullptr;
    if (!p) return;
    app.write_to_clipboard(ClipboardItem{{ClipboardEntry::of_text(sp::to_connect_string(*p))}});
}

void unless_edits_kept(Window& window, App& app, WeakEntity<RootView> root, std::function<void(RootView&, Window&, RootCx&)> then) {
    auto run = [root, then](App& a) {
        root.update(a, [&](RootView& r, RootCx& rcx) {
            if (Window* w = a.window(r.window_id())) then(r, *w, rcx);
        });
    };
    if (!has_unsaved_edits(app, window.id())) {
        run(app);
        return;
    }
    ask(window, app, std::string(i18n::t(msg::DiscardUnsavedChanges)), std::string(i18n::t(msg::DiscardUnsavedDetail)),
        {std::string(i18n::t(msg::KeepEditing)), std::string(i18n::t(msg::Discard))},
        [run](std::optional<std::size_t> answer, App& a) {
            if (answer == 1) run(a);
        });
}

void select_defaults(RootView& root, RootCx& cx) {
    if (SettingsState* s = settings_of(cx.app(), root.window_id())) {
        s->ssh_form.reset();
        s->ssh_selection = SshSelection::Defaults;
    }
    cx.notify();
}

}  // namespace lorv_app::settings::ssh
