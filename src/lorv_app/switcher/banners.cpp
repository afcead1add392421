// The banners under the switcher's lists, one at most per machine: a
// server being installed, a profile that no longer exists, the last
// connection error, or a connection under way.

#include "lorv_app/switcher/switcher.hpp"

#include <algorithm>

#include "lorv_app/hosts/server_fit.hpp"
#include "lorv_app/hosts/server_install.hpp"

#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/servers/connect.hpp"
#include "lorv_app/servers/msg_ids.hpp"
#include "lorv_app/servers/sign_in.hpp"
#include "lorv_app/servers/strip.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_app/switcher/msg_ids.hpp"
#include "lorv_app/switcher/parts.hpp"
#include "lorv_app/window/registry/host_release.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_core/wire/control_frames.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::switcher {

namespace {

using namespace lorv::ui;
using lorv::kit::Slot;
using lorv_app::servers::WindowRemote;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
namespace control = lorv_core::wire::control;

// The handler outlives the render pass that builds the button, so what f captures must be held by
// value, as the callers below do.
AnyElement small_button(std::string id, std::string label, std::function<void(App&)> f) {
    return AnyElement(lorv::kit::button(ElementId(std::move(id)))
                          .label(std::move(label))
                          .size(lorv::kit::ComponentSize::XSmall)
                          .on_click([f = std::move(f)](const ClickEvent&, Window&, App& a) { f(a); }));
}

// Forgets the machine's error and its failed attempt (and what waited on it).
void dismiss(App& app, WindowId window, const std::string& key, const std::optional<RemoteTarget>& target, bool parked_too) {
    // The attempt is dropped only if it has failed and was for this machine, so one still under
    // way, or one to another machine, goes on. The waiting workspace is dropped only with
    // parked_too: the error banner passes true, the banner for a vanished profile false.
    WindowRemote& w = WindowRemote::of(app, window);
    w.connect_errors.erase(key);
    if (target && w.flow && w.flow->failed() && w.flow->choice.target == *target) w.flow.reset();
    if (parked_too && target && w.parked_create && w.parked_create->target == *target) w.parked_create.reset();
    repaint(app, window);
}

}  // namespace

// The order of the tests is the priority, as a machine gets one banner: a group that is
// reconnecting and has an error shows the error. A group without a remote target gets none. A
// dismissed vanished profile does not end the search; the error and connecting tests still follow.
// That banner also needs rows, since its button removes the workspaces they stand for.
BannerKind banner_kind(const Group& g, const std::set<std::string>& dismissed) {
    if (!g.remote_target) return BannerKind::None;
    if (g.install_progress) return BannerKind::Install;
    if (g.profile_gone && !dismissed.contains(g.machine_key) && !g.rows.empty()) return BannerKind::ProfileGone;
    if (g.connection_error) return BannerKind::Error;
    if (g.state == MachineState::Connecting || g.state == MachineState::Reconnecting) return BannerKind::Connecting;
    return BannerKind::None;
}

// Tells whether render_banners would draw an error or vanished-profile banner, the two kinds with
// buttons. Both functions must ask banner_kind with the same dismissed set, or the answer would
// not match what is drawn.
bool banners_have_buttons(const std::vector<Group>& groups, App& app, WindowId window) {
    const WindowRemote* wr = WindowRemote::find(app, window);
    // Stands in for the dismissed set when the window has no remote state yet.
    static const std::set<std::string> kNone;
    return std::ranges::any_of(groups, [&](const Group& g) {
        const BannerKind kind = banner_kind(g, wr ? wr->parked_dismissed : kNone);
        return kind == BannerKind::Error || kind == BannerKind::ProfileGone;
    });
}

std::vector<AnyElement> render_banners(const std::vector<Group>& groups, App& app, WindowId window) {
    std::vector<AnyElement> out;
    const auto& t = lorv::kit::Theme::of(app);
    const Hsla border = t.color(Slot::Border);
    const Hsla muted = t.color(Slot::MutedForeground);
    const WindowRemote* wr = WindowRemote::find(app, window);
    static const std::set<std::string> kNone;
    for (const auto& g : groups) {
        const BannerKind kind = banner_kind(g, wr ? wr->parked_dismissed : kNone);
        if (kind == BannerKind::None) continue;
        // The key and target are copied because the button handlers run later, when the groups
        // passed in may be gone.
        const std::string key = g.machine_key;
        const std::optional<RemoteTarget> target = g.remote_target;
        auto first_line = [&](std::string text) {
            return AnyElement(div().text_xs().text_color(muted).child(lorv::ui::text(std::move(text))));
        };
        switch (kind) {
            case BannerKind::Install:
                // The progress can be dereferenced: banner_kind gives Install only when it is set.
                // The same holds for the error text in the Error case.
                out.push_back(AnyElement(banner_column(border, 6)
                                             .child(first_line(g.label + " — " + lorv_app::servers::install_phase_caption(*g.install_progress)))
                                             .child(lorv_app::servers::install_progress_bar(*g.install_progress, app))));
                break;
            case BannerKind::Connecting:
                out.push_back(AnyElement(div()
                                             .flex()
                                             .flex_row()
                                             .items_center()
                                             .p_y(px(6))
                                             .p_x(px(12))
                                             .gap(px(6))
                                             .border_t(1)
                                             .border_color(border)
                                             .child(div().size(px(6)).flex_shrink_0().rounded_full().bg(t.color(Slot::WarningBackground)))
                                             .child(div().min_w(px(0)).truncate().text_xs().text_color(muted).child(
                                                 text(i18n::t_fmt(msg::SwitcherConnectingBanner, {{"machine", std::string_view(g.label)}}))))));
                break;
            case BannerKind::Error: {
                const std::string& error = *g.connection_error;
                const auto refusal = control::parse_dialect_refusal(error);
                // A refusal over the protocol dialect gets a sentence of its own; other errors are
                // shown as they came after the label, as in "db: timed out".
                std::string line = refusal ? *lorv_app::servers::dialect_complaint(error, g.label) : g.label + ": " + error;
                auto buttons = div().flex().flex_row().gap(px(4));
                const std::string label = g.label;
                // ssh cannot ask here: where it can, or what it is to be told.
                const bool host_key = lorv_app::servers::host_key_refused(error);
                // A refused sign-in or host key offers an SSH tab, provided that the target can
                // open as one.
                if (target && (lorv_app::servers::sign_in_refused(error) || host_key) &&
                    lorv_app::servers::opens_as_ssh_tab(*target)) {
                    buttons.child(small_button("switcher-ssh-tab:" + key, txt(msg::OpenSshTab),
                                               [window, target](App& a) { open_ssh_tab_to(a, window, *target); }));
                    // A password does not answer a refused host key, so this button is left out
                    // then. It also needs an account, without which ask_machine_password would do
                    // nothing.
                    if (!host_key && lorv_app::servers::route_password_account(app, *target))
                        buttons.child(small_button("switcher-save-password:" + key, txt(msg::SavePasswordButton),
                                                   [window, target, label](App& a) { ask_machine_password(a, window, *target, label); }));
                }
                // Starts a fresh attempt with a new generation, so a late result of the earlier
                // one is ignored. A workspace still parked for this machine is created if the new
                // attempt succeeds.
                buttons.child(small_button("switcher-retry:" + key, txt(msg::TryAgain), [window, key, target, label](App& a) {
                    WindowRemote::of(a, window).connect_errors.erase(key);
                    if (target) connect_to_host(a, window, HostChoice{label, std::string(), *target});
                }));
                if (refusal && target && !std::holds_alternative<RemoteTarget::LocalStdio>(target->kind)) {
                    // A peer with the higher number is offered as a replacement, otherwise as an
                    // update: peer 5 against 4 here reads as replace, peer 3 against 4 as update.
                    const bool replace = refusal->peer > refusal->ours;
                    buttons.child(small_button("switcher-replace:" + key, txt(replace ? msg::StripReplaceServer : msg::UpdateServer),
                                               [window, key, target, label, replace](App& a) {
                                                   WindowRemote::of(a, window).connect_errors.erase(key);
                                                   confirm_replace_remote_server(a, window, *target, label, replace);
                                               }));
                }
                // Offered when the server is known to be missing on that host and the host is not
                // marked as unfit for it. Local stdio targets are left out, as for the replace
                // button.
                if (target && !std::holds_alternative<RemoteTarget::LocalStdio>(target->kind) &&
                    lorv_app::hosts::server_missing(target->host_id()) &&
                    !lorv_app::hosts::server_unfit(target->host_id(), label))
                    buttons.child(small_button("switcher-install:" + key, txt(msg::InstallServerButton),
                                               [window, target, label](App& a) { confirm_install_server(a, window, *target, label); }));
                buttons.child(small_button("switcher-dismiss:" + key, txt(msg::SwitcherDismiss),
                                           [window, key, target](App& a) { dismiss(a, window, key, target, true); }));
                // The border uses the danger colour at 40% of its opacity, so an alpha of 1.0
                // becomes 0.4.
                Hsla danger = t.color(Slot::DangerBackground);
                danger.a *= 0.4f;
                out.push_back(AnyElement(banner_column(danger, 4)
                                             .child(first_line(std::move(line)))
                                             .child(std::move(buttons))));
                break;
            }
            case BannerKind::ProfileGone: {
                // The ids are collected now, because the click removes the very workspaces that
                // the rows describe. One click removes all of the group's workspaces.
                std::vector<WorkspaceId> ids;
                for (const auto& r : g.rows) ids.push_back(r.workspace_id);
                auto buttons = div().flex().flex_row().gap(px(4));
                buttons.child(small_button("switcher-forget:" + key, txt(msg::SwitcherRemoveEntry), [window, key, ids](App& a) {
                    for (const auto& ws : ids) {
                        // The layout is forgotten and the workspace removed before the unused
                        // hosts are released, so that the host no longer counts as used by it. The
                        // menus come last and so no longer list it.
                        lorv_app::layout_sync::forget(a, ws);
                        lorv_app::workspaces::WorkspaceStore::remove(a, ws);
                        lorv_app::window::registry::release_unused_hosts(a);
                        lorv_app::hooks::Seams::of(a).looks.set_menus(a);
                    }
                    WindowRemote& w = WindowRemote::of(a, window);
                    w.connect_errors.erase(key);
                    // The dismissal goes with the entries; left behind, it would hide this banner
                    // if the same machine key came up again.
                    w.parked_dismissed.erase(key);
                    repaint(a, window);
                }));
                buttons.child(small_button("switcher-parked-dismiss:" + key, txt(msg::SwitcherDismiss), [window, key, target](App& a) {
                    // The insertion silences this banner alone. The call after it clears the error
                    // too, which banner_kind would otherwise go on to, and keeps a workspace that
                    // is waiting to be created.
                    WindowRemote::of(a, window).parked_dismissed.insert(key);
                    dismiss(a, window, key, target, false);
                }));
                out.push_back(AnyElement(banner_column(border, 4)
                                             .child(first_line(g.label + " — " + txt(msg::SwitcherProfileGoneNotice)))
                                             .child(std::move(buttons))));
                break;
            }
            // Not reached, since such groups are skipped at the top of the loop.
            case BannerKind::None: break;
        }
    }
    return out;
}

}  // namespace lorv_app::switcher
