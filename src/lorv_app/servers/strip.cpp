/*
 * Ranks what is known about a workspace on another machine into one status and turns it into
 * words, buttons and a drawn strip. window_strip_status gathers the facts, strip_status picks the
 * one that counts, and strip_message, strip_action and sign_in_actions read the result without
 * touching the app. remote_strip joins these into an element whose buttons carry a StripAction to
 * run_strip_action, which calls the hooks kept as an app global or has RemoteLinks retry. Nothing
 * is cached here: the offered_* functions compute the status anew and apply the same rules as the
 * strip's buttons.
 */
#include "lorv_app/servers/strip.hpp"

#include <algorithm>

#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/hosts/server_fit.hpp"
#include "lorv_app/hosts/server_install.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/servers/connect.hpp"
#include "lorv_app/servers/host_choices.hpp"
#include "lorv_app/servers/msg_ids.hpp"
#include "lorv_app/servers/sign_in.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_core/wire/control_frames.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::servers {

namespace {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
namespace control = lorv_core::wire::control;
namespace phase = lorv_core::wire::install::phase;
using lorv_app::workspaces::WorkspaceStore;

std::string machine_text(i18n::L10nKey id, const std::string& machine) {
    return i18n::t_fmt(id, {{"machine", std::string_view(machine)}});
}

// A refusal whose server speaks a newer dialect than this build asks for
// a replacement; an older or unreadable one for an update.
bool refusal_is_newer(std::string_view detail) {
    // Text that does not parse gives no refusal and counts as not newer. Peer 5 against ours 4 is
    // true; 4 against 4 is false.
    auto r = control::parse_dialect_refusal(detail);
    return r && r->peer > r->ours;
}

}  // namespace

// The order of the tests is the ranking: the first fact that matches decides, so moving a line
// changes which of two facts true at once the user sees.
std::optional<StripStatus> strip_status(const StripFacts& f) {
    // Ahead of the resolvable test on purpose: a link that is online, or was taken over elsewhere,
    // keeps its status even when its saved host has since been deleted.
    if (f.supervisor && (std::holds_alternative<status::Online>(*f.supervisor) ||
                         std::holds_alternative<status::Preempted>(*f.supervisor)))
        return StripStatus(*f.supervisor);
    if (!f.resolvable) return StripStatus(ProfileGone{});
    // flow_connecting has three states: none for no attempt of this window, true for one under
    // way, false for one that failed. An attempt under way hides the missing or unfit server an
    // earlier route reported, since it may bring a new answer.
    if (f.flow_connecting && *f.flow_connecting) return StripStatus(RemoteStatus(status::Connecting{}));
    // Neither Install nor Update could help: the reason stands in their place.
    if (f.server_unfit && (f.flow_connecting || f.supervisor)) return StripStatus(ServerUnfit{*f.server_unfit});
    // A missing server is reported only once there is an attempt or a supervisor. Without either,
    // the function goes on to return none, whatever is recorded for the machine.
    if (f.server_missing && (f.flow_connecting || f.supervisor)) return StripStatus(NoServer{});
    // Only a failed attempt is left here, as true has returned above. It outranks the supervisor's
    // status, so a failure of the window's own attempt shows even while the supervisor says
    // Reconnecting.
    if (f.flow_connecting) {
        // A dialect refusal arrives as plain error text. Sorting it out as Refused is what makes
        // strip_action offer a new server instead of a retry that would meet the same refusal.
        if (control::parse_dialect_refusal(f.flow_error)) return StripStatus(RemoteStatus(status::Refused{f.flow_error}));
        return StripStatus(RemoteStatus(status::Failed{f.flow_error}));
    }
    if (!f.supervisor) return std::nullopt;
    return StripStatus(*f.supervisor);
}

std::optional<StripStatus> window_strip_status(App& app, WindowId window, const WorkspaceId& ws) {
    auto ref = WorkspaceStore::remote_ref(app, ws);
    if (!ref) return std::nullopt;
    StripFacts f;
    f.supervisor = RemoteLinks::status_of(app, ws);
    f.resolvable = route_resolvable(app, ref->target);
    // This and the unfit reason are looked up by host id, not by window, so workspaces on one host
    // share the answer.
    f.server_missing = lorv_app::hosts::server_missing(ref->target.host_id());
    f.server_unfit = lorv_app::hosts::server_unfit(ref->target.host_id(), remote_machine_label(app, ws));
    // The window's attempt counts only when it aims at this workspace's target; an attempt to
    // reach another machine must not show as this one's status. Otherwise flow_connecting stays
    // none.
    if (const WindowRemote* w = WindowRemote::find(app, window); w && w->flow && w->flow->choice.target == ref->target) {
        f.flow_connecting = w->flow->connecting();
        // Empty while no error is recorded; strip_status reads it only for a failed attempt.
        f.flow_error = w->flow->error.value_or(std::string());
    }
    return strip_status(f);
}

// Works from its arguments alone. A locked key replaces the error only when that error is a
// refused sign-in; other failures keep their own words.
std::optional<std::string> strip_message(const StripStatus& s, const std::string& machine,
                                         const std::optional<std::string>& locked_key) {
    if (std::holds_alternative<ProfileGone>(s)) return machine_text(msg::StripProfileGone, machine);
    if (std::holds_alternative<NoServer>(s)) return machine_text(msg::RemoteNotInstalled, machine);
    if (const auto* u = std::get_if<ServerUnfit>(&s)) return u->reason;
    // std::get throws on another alternative, so the three statuses that are not a RemoteStatus
    // have to return before this line.
    const RemoteStatus& r = std::get<RemoteStatus>(s);
    if (std::holds_alternative<status::NotConnected>(r)) return machine_text(msg::StripNotConnected, machine);
    if (std::holds_alternative<status::Connecting>(r)) return machine_text(msg::StripConnecting, machine);
    if (std::holds_alternative<status::Online>(r)) return std::nullopt;
    // ssh refused to sign in with a key it could not unlock: the key is
    // what the user can act on.
    const auto said = [&](const std::string& error) {
        if (!locked_key || !sign_in_refused(error)) return error;
        return i18n::t_fmt(msg::StripKeyNeedsPassphrase, {{"file", std::string_view(*locked_key)}});
    };
    if (const auto* re = std::get_if<status::Reconnecting>(&r)) {
        // The attempt counts from 0 and is shown from 1: attempt 2 reads as 3. Widening comes
        // before the addition, so a narrower counter at its maximum does not wrap to 0.
        const std::string count = std::to_string(std::uint64_t(re->attempt) + 1);
        const std::string error = said(re->last_failure.value_or(std::string()));
        const i18n::Arg args[] = {{"machine", machine}, {"count", count}, {"error", error}};
        // Attempt 0 has messages of its own, and each pair splits on whether a last failure is
        // known: attempt 0 with a failure takes StripReconnectingFailure, attempt 2 without one
        // takes StripReconnectingAttempt.
        if (re->attempt == 0)
            return i18n::t_fmt(re->last_failure ? msg::StripReconnectingFailure : msg::StripReconnecting, args);
        return i18n::t_fmt(re->last_failure ? msg::StripReconnectingAttemptFailure : msg::StripReconnectingAttempt, args);
    }
    if (const auto* p = std::get_if<status::Preempted>(&r)) return i18n::t_fmt(msg::StripOpenedOn, {{"by", std::string_view(p->by)}});
    // Points into `s`, not at a copy, and stays null for a status that carries no error.
    const std::string* error = nullptr;
    if (const auto* f = std::get_if<status::Failed>(&r)) error = &f->error;
    if (const auto* rf = std::get_if<status::Refused>(&r)) {
        // The complaint worded for the user goes first; the raw detail is shown only when none can
        // be made from it.
        if (auto complaint = dialect_complaint(rf->detail, machine)) return complaint;
        error = &rf->detail;
    }
    if (!error) return std::nullopt;
    const std::string words = said(*error);
    return i18n::t_fmt(msg::StripNotConnectedError, {{"machine", std::string_view(machine)}, {"error", std::string_view(words)}});
}

// A default StripAction is a Retry without a target. The other kinds get a copy of the target, so
// they are built only after it is known to be there.
std::optional<std::pair<std::string, StripAction>> strip_action(const StripStatus& s, const std::optional<RemoteTarget>& target,
                                                                const std::string& machine) {
    // Without a target that resolves there is nothing to connect to, so the strip has words and no
    // button.
    if (std::holds_alternative<ProfileGone>(s)) return std::nullopt;
    if (std::holds_alternative<ServerUnfit>(s)) return std::pair(std::string(i18n::t(msg::StripRetry)), StripAction{});
    if (std::holds_alternative<NoServer>(s)) {
        // A local program is the user's own: there is nothing of ours to put there.
        if (!target || std::holds_alternative<RemoteTarget::LocalStdio>(target->kind))
            return std::pair(std::string(i18n::t(msg::StripRetry)), StripAction{});
        return std::pair(std::string(i18n::t(msg::InstallServerButton)),
                         StripAction{StripAction::Kind::InstallServer, *target, machine, false});
    }
    const RemoteStatus& r = std::get<RemoteStatus>(s);
    // The label follows the status while the action stays a plain Retry: connecting, retrying now
    // and taking back all run the same branch of run_strip_action.
    auto retry = [](i18n::L10nKey id) {
        return std::optional(std::pair(std::string(i18n::t(id)), StripAction{}));
    };
    if (std::holds_alternative<status::NotConnected>(r)) return retry(msg::StripConnect);
    if (std::holds_alternative<status::Reconnecting>(r)) return retry(msg::StripRetryNow);
    if (std::holds_alternative<status::Preempted>(r)) return retry(msg::StripTakeBack);
    if (std::holds_alternative<status::Failed>(r)) return retry(msg::StripRetry);
    if (const auto* rf = std::get_if<status::Refused>(&r)) {
        // A local program has no server of its own for the router to replace.
        if (!target || std::holds_alternative<RemoteTarget::LocalStdio>(target->kind)) return std::nullopt;
        // One flag sets both the button's wording and the action's `replace`, so the confirmation
        // is asked for what the button said.
        const bool replace = refusal_is_newer(rf->detail);
        StripAction a{StripAction::Kind::ReplaceServer, *target, machine, replace};
        return std::pair(std::string(i18n::t(replace ? msg::StripReplaceServer : msg::UpdateServer)), std::move(a));
    }
    // Connecting and Online end here, with nothing to press.
    return std::nullopt;
}

namespace {
// ssh's words for the status's failure, if it has one.
std::string_view failure_of(const StripStatus& s) {
    // The view points into `s`, which must outlive it. Reconnecting counts too, since the
    // supervisor can be refused between tries; a Refused status gives an empty view, as its detail
    // concerns the server's dialect and not signing in.
    const auto* r = std::get_if<RemoteStatus>(&s);
    if (!r) return {};
    if (const auto* f = std::get_if<status::Failed>(r)) return f->error;
    if (const auto* re = std::get_if<status::Reconnecting>(r); re && re->last_failure) return *re->last_failure;
    return {};
}

// The locked key to name, looked for only when ssh refused to sign in (the
// strip is drawn every frame; the key files are read only then).
std::optional<std::string> locked_key_of(App& app, const StripStatus& s, const std::optional<RemoteTarget>& target) {
    if (!target || !sign_in_refused(failure_of(s))) return std::nullopt;
    return route_locked_key(app, *target);
}
}  // namespace

// "Permission denied" with a savable password gives two actions, the SSH tab first; "Host key
// verification failed" gives the SSH tab alone; an error with neither gives none.
std::vector<std::pair<std::string, StripAction>> sign_in_actions(const StripStatus& s, const std::optional<RemoteTarget>& target,
                                                                 const std::string& machine, bool password_savable) {
    // A local program is turned away here by opens_as_ssh_tab, so both actions below may copy the
    // target.
    if (!std::holds_alternative<RemoteStatus>(s) || !target || !opens_as_ssh_tab(*target)) return {};
    const std::string_view error = failure_of(s);
    const bool host_key = host_key_refused(error);
    if (!sign_in_refused(error) && !host_key) return {};
    std::vector<std::pair<std::string, StripAction>> out;
    out.emplace_back(std::string(i18n::t(msg::OpenSshTab)), StripAction{StripAction::Kind::OpenSshTab, *target, machine, false});
    // A password does not answer for a host key.
    if (password_savable && !host_key)
        out.emplace_back(std::string(i18n::t(msg::SavePasswordButton)),
                         StripAction{StripAction::Kind::SavePassword, *target, machine, false});
    return out;
}

std::vector<StripAction> offered_sign_in(App& app, WindowId window, const WorkspaceId& ws) {
    auto status = window_strip_status(app, window, ws);
    const auto ref = WorkspaceStore::remote_ref(app, ws);
    if (!status || !ref) return {};
    std::vector<StripAction> out;
    // A password is worth saving only when the route has an account to keep it under and no locked
    // key explains the refusal. remote_strip applies the same condition; the two must agree for
    // this list to match its buttons.
    const bool savable = route_password_account(app, ref->target) && !locked_key_of(app, *status, ref->target);
    for (auto& [label, action] : sign_in_actions(*status, ref->target, remote_machine_label(app, ws), savable))
        out.push_back(std::move(action));
    return out;
}

std::string remote_machine_label(App& app, const WorkspaceId& ws) {
    auto ref = WorkspaceStore::remote_ref(app, ws);
    if (!ref) return std::string(i18n::t(msg::ThisComputer));
    // A saved host is named as it is saved now: renaming it renames the machine.
    if (auto saved = saved_host_label(app, ref->target)) return *saved;
    return ref->route_label(i18n::t(msg::DeletedProfile));
}

std::optional<InstallPhase> remote_strip_progress(App& app, const WorkspaceId& ws) {
    auto ref = WorkspaceStore::remote_ref(app, ws);
    if (!ref) return std::nullopt;
    // Progress belongs to the host, so an installation started from one window shows in the strips
    // of other windows on that host.
    return lorv_app::hosts::install_progress_for(ref->target.host_id());
}

std::string install_phase_caption(const InstallPhase& p) {
    if (const auto* d = std::get_if<phase::Downloading>(&p)) {
        const std::string done = human_bytes(d->done);
        // The total may be unknown while downloading, and the caption then gives only the amount
        // done. An upload has its total from the start.
        if (!d->total) return i18n::t_fmt(msg::StripDownloading, {{"done", std::string_view(done)}});
        const std::string total = human_bytes(*d->total);
        return i18n::t_fmt(msg::StripDownloadingTotal, {{"done", std::string_view(done)}, {"total", std::string_view(total)}});
    }
    if (const auto* u = std::get_if<phase::Uploading>(&p)) {
        const std::string done = human_bytes(u->done);
        const std::string total = human_bytes(u->total);
        return i18n::t_fmt(msg::StripCopying, {{"done", std::string_view(done)}, {"total", std::string_view(total)}});
    }
    return std::string(i18n::t(msg::StripInstallStarting));
}

float install_fill(const InstallPhase& p) {
    auto share = [](std::uint64_t done, std::uint64_t total) {
        // 30 of 120 gives 0.25 and 150 of 120 is held at 1. The zero test keeps 0 / 0 from
        // becoming a NaN width.
        return total == 0 ? 0.f : std::min(1.f, float(done) / float(total));
    };
    if (const auto* d = std::get_if<phase::Downloading>(&p)) return d->total ? share(d->done, *d->total) : 0.f;
    if (const auto* u = std::get_if<phase::Uploading>(&p)) return share(u->done, u->total);
    return 0.f;
}

AnyElement install_progress_bar(const InstallPhase& p, App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    return AnyElement(div()
                          .id("install-progress")
                          .w_full()
                          .h(px(3))
                          .rounded_full()
                          .overflow_hidden()
                          .bg(t.color(Slot::Border))
                          .child(div().h_full().rounded_full().w(percent(install_fill(p) * 100)).bg(t.color(Slot::WarningBackground))));
}

AnyElement status_message(std::string text) {
    // The zero minimum width lets long text shrink and wrap instead of pushing the button out of
    // the row.
    return AnyElement(div().flex_grow(1).flex_shrink(1).min_w(px(0)).child(lorv::ui::text(std::move(text))));
}

StripHooks& StripHooks::of(App& app) {
    // Created empty on first use, so the pointer below is not null. The reference is to the app's
    // own copy: hooks assigned through it are the ones run_strip_action finds.
    if (!app.has_global<StripHooks>()) app.set_global(StripHooks{});
    return *app.try_global<StripHooks>();
}

// Each kind but Retry returns from its own branch even when its target or hook is absent. It then
// does nothing, and must not fall through to the retry at the end.
void run_strip_action(App& app, WindowId window, const WorkspaceId& ws, const StripAction& action) {
    StripHooks& hooks = StripHooks::of(app);
    if (action.kind == StripAction::Kind::InstallServer) {
        if (action.target && hooks.confirm_install) hooks.confirm_install(app, window, *action.target, action.machine);
        return;
    }
    if (action.kind == StripAction::Kind::OpenSshTab) {
        if (action.target && hooks.open_ssh_tab) hooks.open_ssh_tab(app, window, *action.target);
        return;
    }
    if (action.kind == StripAction::Kind::SavePassword) {
        if (action.target && hooks.ask_password) hooks.ask_password(app, window, *action.target, action.machine);
        return;
    }
    if (action.kind == StripAction::Kind::ReplaceServer) {
        if (action.target && hooks.confirm_replace) hooks.confirm_replace(app, window, *action.target, action.machine, action.replace);
        return;
    }
    const WindowRemote* w = WindowRemote::find(app, window);
    // A failed attempt of the window is run again with the choice it was made with; otherwise the
    // retry goes to the workspace's supervisor.
    if (w && w->flow && w->flow->failed()) {
        if (hooks.connect) hooks.connect(app, window, w->flow->choice);
    } else {
        RemoteLinks::retry_now(app, ws);
    }
    // The window is looked up again and may be gone by now. The refresh makes the strip repaint
    // from the new status.
    if (Window* win = app.window(window)) win->refresh();
}

namespace {

std::optional<StripAction> offered(App& app, WindowId window, const WorkspaceId& ws, StripAction::Kind kind) {
    auto status = window_strip_status(app, window, ws);
    if (!status) return std::nullopt;
    const auto ref = WorkspaceStore::remote_ref(app, ws);
    auto action = strip_action(*status, ref.transform([](const auto& r) { return r.target; }), remote_machine_label(app, ws));
    // The action is returned only when it is the kind asked for: a status that offers Retry gives
    // none to both callers.
    if (!action || action->second.kind != kind) return std::nullopt;
    return action->second;
}

}  // namespace

std::optional<StripAction> offered_install(App& app, WindowId window, const WorkspaceId& ws) {
    return offered(app, window, ws, StripAction::Kind::InstallServer);
}

std::optional<StripAction> offered_update(App& app, WindowId window, const WorkspaceId& ws) {
    // Covers both wordings; the action's `replace` tells "Replace Server" from "Update Server".
    return offered(app, window, ws, StripAction::Kind::ReplaceServer);
}

std::optional<AnyElement> remote_strip(App& app, WindowId window, const WorkspaceId& ws, std::string_view action_id) {
    auto status = window_strip_status(app, window, ws);
    if (!status) return std::nullopt;
    const std::string machine = remote_machine_label(app, ws);
    const auto target = WorkspaceStore::remote_ref(app, ws).transform([](const auto& r) { return r.target; });
    // Found once and used twice: for the message, and to hold back the password button without
    // reading the key files again.
    const auto locked = locked_key_of(app, *status, target);
    auto message = strip_message(*status, machine, locked);
    // Comes before the progress is read, so an Online workspace shows no strip even during an
    // installation.
    if (!message) return std::nullopt;
    const auto& t = lorv::kit::Theme::of(app);
    auto progress = remote_strip_progress(app, ws);
    std::optional<std::pair<std::string, StripAction>> action;
    std::vector<std::pair<std::string, StripAction>> sign_in;
    // While an installation runs its caption takes the place of the message, and both action lists
    // stay empty, so the strip has no button to start something else meanwhile.
    if (progress) {
        message = machine + " — " + install_phase_caption(*progress);
    } else {
        action = strip_action(*status, target, machine);
        if (target) sign_in = sign_in_actions(*status, target, machine, route_password_account(app, *target) && !locked);
    }
    auto first = div().flex().flex_row().items_center().gap(rems(0.5f)).w_full();
    first.child(AnyElement(lorv::kit::icon(lorv::kit::IconName::TriangleAlert).size(14).color(t.color(Slot::MutedForeground))));
    first.child(status_message(std::move(*message)));
    auto button = [&](std::string id, std::pair<std::string, StripAction> a) {
        return AnyElement(lorv::kit::button(ElementId(std::move(id)))
                              .label(std::move(a.first))
                              .size(lorv::kit::ComponentSize::Small)
                              .on_click([window, ws, act = std::move(a.second)](const ClickEvent&, Window&, App& app2) {
                                  run_strip_action(app2, window, ws, act);
                              }));
    };
    if (action) first.child(button(std::string(action_id), std::move(*action)));
    // Where to sign in before trying again, on a row of their own under it.
    std::optional<Div> second;
    if (!sign_in.empty()) second = div().flex().flex_row().justify_end().gap(rems(0.5f)).w_full();
    for (auto& a : sign_in) {
        // sign_in_actions yields just these two kinds. The suffixes keep element ids apart: "x"
        // for the main button, then "x-ssh-tab" and "x-save-password".
        const char* suffix = a.second.kind == StripAction::Kind::OpenSshTab ? "-ssh-tab" : "-save-password";
        second->child(button(std::string(action_id) + suffix, std::move(a)));
    }
    auto strip = div()
                     .id("remote-status-strip")
                     .flex()
                     .flex_col()
                     .w(px(560))
                     .max_w(percent(92))
                     .p_y(px(6))
                     .p_x(px(12))
                     .gap(px(6))
                     .rounded(px(10))
                     .bg(t.color(Slot::PopoverBackground))
                     .border(1)
                     .border_color(t.color(Slot::Border))
                     .text_xs()
                     .text_color(t.color(Slot::MutedForeground))
                     // A press on the strip (its button among it) is the
                     // strip's: the page around it opens no tab for it.
                     .on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window&, App& a) { a.stop_propagation(); });
    // `first` is moved from here, so whatever belongs in that row has to be added above. The rows
    // follow in order: message, sign-in buttons, progress bar.
    strip.child(AnyElement(std::move(first)));
    if (second) strip.child(AnyElement(std::move(*second)));
    if (progress) strip.child(install_progress_bar(*progress, app));
    return AnyElement(std::move(strip));
}

}  // namespace lorv_app::servers
