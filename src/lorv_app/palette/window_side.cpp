/*
 * Connects the palette to its window: gathers the window's state into the command rows, keeps the
 * open view of each window, and carries out the events the views emit. Open palettes live in one
 * application global keyed by window id, and removing an entry releases the view handle and its
 * subscription together. Theme previews are a second global shared by the whole application. For a
 * chosen command the order is fixed: write a chosen theme, close the palette, count the use, then
 * run. Installation hangs these functions on the window's service and slot hooks.
 */
#include "lorv_app/palette/window_side.hpp"

#include <algorithm>
#include <map>

#include "lorv_app/actions/menus.hpp"
#include "lorv_app/config/app_config.hpp"
#include "lorv_app/palette/root_list.hpp"
#include "lorv_app/window/view/services.hpp"
#include "lorv_app/window/view/slots.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/servers/strip.hpp"
#include "lorv_app/tab_strip/tab_area.hpp"
#include "lorv_app/theme/background.hpp"
#include "lorv_app/theme/preset_choice.hpp"
#include "lorv_app/theme/registry.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_app/window/model/ssh_tabs.hpp"
#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::palette {

namespace {

using namespace lorv::ui;
using lorv_app::window::view::RootView;
using Cx = Context<RootView>;
namespace log = lorv_core::base::log;
constexpr std::string_view kLog = "lorv_app::palette";

// The subscription is kept beside the view so that both last exactly as long as the map entry;
// without it the view's events would go unheard.
struct OpenPalette {
    Entity<PaletteView> view;
    Subscription subscription;
};

// The open palette of each window.
struct OpenPalettes {
    std::map<WindowId, OpenPalette> by_window;
};

// Made on first use, so callers need no set-up step and can treat a window without a palette as a
// plain missing key.
OpenPalettes& open_palettes(App& app) {
    if (!app.has_global<OpenPalettes>()) app.set_global(OpenPalettes{});
    return *app.try_global<OpenPalettes>();
}

lorv_app::config::Config* config_of(App& app) { return app.try_global<lorv_app::config::Config>(); }

// Takes a snapshot of the window for the root list. The palette does not refresh it while open,
// and machine_entry_applies takes its own, so menus and palette judge by the same rules.
std::vector<Command> window_commands(const RootView& root, Window& window, App& app) {
    const lorv_app::window::model::LorvApp& s = root.app_state(app);
    RootInputs in;
    in.active = s.active;
    in.tab_labels = tab_strip::shown_labels(s, window, app);
    for (std::size_t i = 0; i < s.tabs.size(); ++i) {
        // A tab without a working directory adds an empty string instead of being skipped, which
        // keeps entry i belonging to tab i.
        in.tab_places.push_back(s.tabs[i].label_view(&window, app).cwd.value_or(""));
    }
    // Without a config there are no profile rows; with one they arrive already ordered by use.
    if (const auto* c = config_of(app))
        in.profiles = lorv_app::window::model::ssh_profiles_by_frecency(c->ssh_profiles, c->ssh_profile_frecency, lorv_core::config::unix_now());
    in.tab_bar_left = lorv_app::window::view::tab_bar_is_left(app);
    in.sidebar_collapsed = root.sidebar_collapsed;
    const auto* views = lorv_app::workspaces::WorkspaceStore::read(app);
    in.diff_shown = lorv_app::actions::MenuAvailability::of(app).applies(app, window, "lorv::ToggleDiffWrap");
    in.diff_cut = lorv_app::actions::MenuAvailability::of(app).applies(app, window, "lorv::ShowAllDiffLines");
    in.offer_server_install = lorv_app::servers::offered_install(app, window.id(), s.workspace_id).has_value();
    in.offer_server_update = lorv_app::servers::offered_update(app, window.id(), s.workspace_id).has_value();
    for (const auto& a : lorv_app::servers::offered_sign_in(app, window.id(), s.workspace_id)) {
        // Gathered with or over all offered actions, so one match is enough and a later action of
        // another kind does not clear it.
        in.offer_ssh_tab |= a.kind == lorv_app::servers::StripAction::Kind::OpenSshTab;
        in.offer_save_password |= a.kind == lorv_app::servers::StripAction::Kind::SavePassword;
    }
    // Only a remote workspace has a reference, and renaming is offered only if its target has a
    // saved host label.
    if (const auto ref = lorv_app::workspaces::WorkspaceStore::remote_ref(app, s.workspace_id))
        in.offer_rename_machine = lorv_app::servers::saved_host_label(app, ref->target).has_value();
    // Without a workspace store the slots are counted from an empty list of views.
    in.workspace_count = lorv_app::window::model::workspace_slots(views ? views->views : std::vector<lorv_core::config::session::WindowView>{}).size();
    return root_commands(in);
}

// The action a kind without data runs, by its registered name; empty for
// the kinds that run nothing here.
std::string action_of(const CommandKind& kind) {
    // Looks in three places in turn: the table of exceptions, the action behind the row's key,
    // then that action's registered name. An empty result tells run_command to do nothing.
    const auto id = kind.id();
    if (!id) return {};
    struct Special {
        std::string_view id;
        std::string_view action;
    };
    // Rows whose action is not the one their key stroke shows, or that the
    // pane answers.
    static constexpr Special kSpecial[] = {
        {"copy", "terminal::CopyText"},
        {"paste", "terminal::PasteText"},
        {"select-all", "terminal::SelectAll"},
        {"cut", ""},
        // A reconnect duplicates the tab as Copy Tab does.
        {"ssh-reconnect", "lorv::CopyTab"},
        {"restart-daemon", ""},
        {"code-panel", ""},
    };
    // A match ends the search even when its action is empty. So "cut" yields no action here,
    // whatever its key stroke would name, while "ssh-reconnect" yields "lorv::CopyTab".
    for (const auto& s : kSpecial)
        if (s.id == *id) return std::string(s.action);
    const KindKeys keys = keys_of(kind);
    if (keys.action.empty()) return {};
    // An action without a registered name is taken to be in the application's own namespace: a key
    // action "Example" would become "lorv::Example".
    return actions::registered_action(keys.action).value_or("lorv::" + std::string(keys.action));
}

// Makes a theme the lasting choice: written, saved, then applied. The index counts in the
// registry's order, as in the palette's theme list; the registry is read afresh here, so an index
// past its end is ignored.
void set_preset(std::uint64_t index, App& app) {
    const auto themes = lorv_app::theme::all(app);
    if (index >= themes.size()) return;
    auto* c = config_of(app);
    if (!c) return;
    lorv_app::theme::write_preset(app, themes[index].id);
    c->save();
    lorv_app::hooks::Seams::of(app).looks.apply_theme(app);
}

// Uses are counted under the command's id, so a kind without one, or a missing config, records
// nothing.
void record_use(const CommandKind& kind, App& app) {
    auto id = kind.id();
    auto* c = config_of(app);
    if (!id || !c) return;
    c->record_command_use(std::string(*id));
}

}  // namespace

// Hands out the view's entity handle, or nothing when this window has no palette open.
std::optional<Entity<PaletteView>> palette_of(App& app, WindowId window) {
    auto& open = open_palettes(app).by_window;
    auto it = open.find(window);
    if (it == open.end()) return std::nullopt;
    return it->second.view;
}

// Shows a theme without saving it: only the preview global changes, and the config keeps its
// choice. The global must be set before the looks are applied, since they are applied from it.
// Being application-wide, it calls for refreshing every window.
void preview_theme(std::uint64_t index, App& app) {
    const auto themes = lorv_app::theme::all(app);
    if (index >= themes.size()) return;
    app.set_global(lorv_app::theme::PresetPreview{themes[index].id});
    lorv_app::hooks::Seams::of(app).looks.apply_theme(app);
    lorv_app::hooks::Seams::of(app).looks.set_menus(app);
    app.refresh_windows();
}

void end_theme_preview(App& app) {
    const auto* p = app.try_global<lorv_app::theme::PresetPreview>();
    // An empty id means no preview is running. Returning early matters because close_palette calls
    // this each time, and most closings have nothing to undo or repaint.
    if (!p || p->id.empty()) return;
    app.set_global(lorv_app::theme::PresetPreview{});
    lorv_app::hooks::Seams::of(app).looks.apply_theme(app);
    lorv_app::hooks::Seams::of(app).looks.set_menus(app);
    app.refresh_windows();
}

// Gathers the commands, builds the view, subscribes to it, stores it, and only then moves the
// focus. Storing under an id already present replaces that window's earlier palette and its
// subscription.
void open_palette(RootView& root, Window& window, Cx& cx) {
    App& app = cx.app();
    auto commands = window_commands(root, window, app);
    const WindowId id = window.id();
    auto view = app.new_entity<PaletteView>(
        [&](Context<PaletteView>& pcx) { return PaletteView(pcx, std::move(commands), id); });
    auto weak_root = cx.weak_entity();
    // The callback holds the window's id and a weak root view, not the objects themselves. An
    // event arriving after the window has gone is dropped.
    auto sub = app.subscribe<PaletteEvent, PaletteView>(
        view, [weak_root, id](const Entity<PaletteView>&, const PaletteEvent& e, App& a) {
            Window* w = a.window(id);
            if (!w) return;
            weak_root.update(a, [&](RootView& r, Cx& c) { on_palette_event(e, r, *w, c); });
        });
    open_palettes(app).by_window[id] = OpenPalette{view, std::move(sub)};
    view.read(app)->focus(window, app);
}

// Erasing an absent id does nothing, so closing twice is harmless. The preview is ended here as
// well, so a palette closed from the theme list by a click on the backdrop does not leave its
// previewed theme on.
void close_palette(RootView&, Window& window, Cx& cx) {
    App& app = cx.app();
    open_palettes(app).by_window.erase(window.id());
    end_theme_preview(app);
}

// Receives what the view emits. Each case but Run is finished within the switch; Run goes on to
// the steps below.
void on_palette_event(const PaletteEvent& e, RootView& root, Window& window, Cx& cx) {
    switch (e.kind) {
        case PaletteEvent::Kind::Dismiss: root.close_palette(cx); return;
        case PaletteEvent::Kind::EndPreview: end_theme_preview(cx.app()); return;
        case PaletteEvent::Kind::PreviewTheme: preview_theme(e.theme, cx.app()); return;
        case PaletteEvent::Kind::Run: break;
    }
    // A copy of its own, so the steps after the closing do not lean on the event of a view that is
    // being released.
    const CommandKind kind = e.command;
    // A chosen theme is written before the preview ends, so the closing
    // does not flash the old one back.
    if (kind.data == CommandKind::Data::ApplyTheme) set_preset(kind.index, cx.app());
    // The palette closes before the command runs, so a command that opens something else does not
    // start with the palette still up. The use is counted whether or not the command then finds
    // anything to do.
    root.close_palette(cx);
    record_use(kind, cx.app());
    run_command(kind, root, window, cx);
}

// Carries out one command. Kinds with data act on the window's state or root view directly; kinds
// without data go by their id to a hook or a registered action.
void run_command(const CommandKind& kind, RootView& root, Window& window, Cx& cx) {
    using D = CommandKind::Data;
    App& app = cx.app();
    // Wraps a state change so that each case below only names the call to make on the application
    // state and its context.
    auto on_state = [&](auto&& f) {
        root.with_state(app, [&](lorv_app::window::model::LorvApp& s, Context<lorv_app::window::model::LorvApp>& scx) { f(s, scx); });
    };
    switch (kind.data) {
        case D::None: {
            // The agent rows run no action of their own.
            auto& services = lorv_app::window::view::Services::of(app);
            // The hooks are held by pointer, so the one set at this moment is used. A matching id
            // returns even when its hook is empty, and never falls through to the action lookup.
            for (auto [id, hook] : {std::pair{"agent-send-selection", &services.send_selection_to_agent},
                                    std::pair{"agent-send-diff", &services.send_git_diff_to_agent}})
                if (kind.id() == std::string_view(id)) {
                    if (*hook) (*hook)(root, window, cx);
                    return;
                }
            const std::string action = action_of(kind);
            // Rows that run nothing here, such as "restart-daemon", stop at this point without a
            // warning; the warning below is for a name the registry cannot build.
            if (action.empty()) return;
            std::shared_ptr<Action> built = ActionRegistry::global().build(action);
            if (!built) return log::warn(kLog, "palette command {} names no registered action {}", *kind.id(), action);
            // Dispatched once this update is over: the window's listeners
            // update this root view themselves.
            const WindowId id = window.id();
            // The deferred call shares ownership of the action, keeping it alive until then, and
            // finds the window again by id because it may have closed in between.
            app.defer([id, built](App& a) {
                if (Window* w = a.window(id)) w->dispatch_action(*built);
            });
            return;
        }
        case D::ConnectTyped:
            return on_state([&](auto& s, auto& scx) { s.open_typed_ssh_connect(kind.text, scx); });
        case D::ApplyTheme: return;  // written before the palette closed
        case D::SwitchToTab: return on_state([&](auto& s, auto& scx) { s.activate(kind.index, scx); });
        case D::OpenSshProfile:
            return on_state([&](auto& s, auto& scx) { s.connect_ssh_profile_at(kind.profile, false, scx); });
        case D::EditSshProfile: return root.open_ssh_profile_in_settings(kind.profile, window, cx);
        case D::ConnectTarget:
            // Text that does not parse as a quick-connect target starts no connection.
            if (auto qc = lorv_core::config::ssh_profile::parse_quick_connect(kind.text))
                on_state([&](auto& s, auto& scx) { s.quick_connect(*qc, scx); });
            return;
        case D::SaveTargetAsProfile: return root.open_ssh_profile_new_from_target(kind.text, window, cx);
    }
}

namespace {

// The menus' entries for the window's machine apply where the palette
// offers their rows: a workspace of this computer has none of them.
constexpr std::pair<std::string_view, std::string_view> kMachineEntries[] = {
    {"lorv::InstallRemoteServer", "install-remote-server"},
    {"lorv::UpdateRemoteServer", "update-remote-server"},
    {"lorv::OpenMachineSshTab", "machine-ssh-tab"},
    {"lorv::SaveMachinePassword", "machine-save-password"},
    {"lorv::RenameMachine", "rename-machine"},
};

// Decides whether a menu entry applies by asking whether the palette would offer the matching row
// now. "lorv::RenameMachine" maps to "rename-machine" and applies only if the window's commands
// contain that id. A window without a root view offers none of these entries.
bool machine_entry_applies(App& app, Window& window, std::string_view action) {
    const auto entry = std::ranges::find(kMachineEntries, action, &std::pair<std::string_view, std::string_view>::first);
    // Actions outside the table pass untouched. This must come before window_commands, which
    // itself asks the menu availability about two diff actions and so can lead back here. Those
    // two are not in the table and return at once; listing either would make the calls circle
    // without end.
    if (entry == std::end(kMachineEntries)) return true;
    const auto view = lorv_app::window::view::root_view_of(app, window.id());
    const RootView* root = view ? view->read(app) : nullptr;
    if (!root) return false;
    const auto commands = window_commands(*root, window, app);
    return std::ranges::any_of(commands, [&](const Command& c) { return c.kind.id() == entry->second; });
}

}  // namespace

void install_palette(App& app) {
    lorv_app::actions::MenuAvailability::of(app).add(machine_entry_applies);
    auto& services = lorv_app::window::view::Services::of(app);
    // A hook is filled only when still empty, so one set earlier stays in place.
    if (!services.open_palette) services.open_palette = open_palette;
    if (!services.close_palette) services.close_palette = close_palette;
    auto& slots = lorv_app::window::view::Slots::of(app);
    // The slot is asked for the palette's element and answers with nothing while this window has
    // none open, so the layer is drawn only for the window that opened it.
    if (!slots.palette)
        slots.palette = [](RootView&, Window& window, Cx& cx) -> std::optional<AnyElement> {
            auto view = palette_of(cx.app(), window.id());
            if (!view) return std::nullopt;
            return AnyElement(AnyView(*view));
        };
}

}  // namespace lorv_app::palette
