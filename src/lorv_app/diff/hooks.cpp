// Where the overlay enters the window: the active tab's document, the
// view-mode action, the sidebar's change counts, and a probe again when the
// panes' git status moves.

#include "lorv_app/diff/overlay.hpp"
#include "lorv_app/diff/overlay_view.hpp"
#include "lorv_app/actions/menus.hpp"
#include "lorv_app/window/model/registry.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/services.hpp"
#include "lorv_app/window/view/slots.hpp"
#include "lorv_app/terminal/view/pane_status.hpp"

namespace lorv_app::diff {

namespace {

using namespace lorv::ui;
using lorv_app::window::view::DocumentPlace;
using lorv_app::window::view::RootView;

struct Watches {
    Subscription git_status;
};

}  // namespace

void install_window_hooks(App& app) {
    lorv_app::window::view::Slots::of(app).document = [](RootView& r, Window&, Context<RootView>& cx) -> lorv_app::window::view::DocumentFn {
        if (!overlay_of(r.app_state(cx.app()))) return {};
        // A tab just shown, or a repository that moved on, probes again.
        r.with_state(cx.app(), [](LorvApp& s, Context<LorvApp>& scx) { maybe_refresh_diff_overlay(s, scx); });
        return [state = r.state.downgrade(), root = cx.weak_entity()](Window& w, App& a, DocumentPlace place) {
            return render_diff_overlay(state, root, place, w, a);
        };
    };
    auto& services = lorv_app::window::view::Services::of(app);
    services.toggle_diff_view_mode = [](RootView&, Window&, Context<RootView>& cx) { toggle_diff_view_mode(cx.app()); };
    services.toggle_diff_wrap = [](RootView& r, Window&, Context<RootView>& cx) {
        r.with_state(cx.app(), [](LorvApp& s, Context<LorvApp>& scx) {
            if (auto* o = overlay_of(s)) {
                set_wrap(*o, !o->wrap);
                scx.notify();
            }
        });
    };
    services.show_all_diff_lines = [](RootView& r, Window&, Context<RootView>& cx) {
        r.with_state(cx.app(), [](LorvApp& s, Context<LorvApp>& scx) { show_all_lines(s, scx); });
    };
    services.open_head_diff = [](RootView& r, Window&, Context<RootView>& cx, std::uint64_t host, std::string dir) {
        r.with_state(cx.app(), [&](LorvApp& s, Context<LorvApp>& scx) {
            open_diff_overlay(s, HostId{host}, std::move(dir), gd::DiffSource{gd::DiffSource::Head{}}, std::nullopt, scx);
        });
    };
    // Wrapping is the shown diff's, and showing every line needs a file of
    // it cut at the cap; without them the entries have nothing to do.
    lorv_app::actions::MenuAvailability::of(app).add([](App& a, Window& w, std::string_view action) {
        const bool wrap = action == "lorv::ToggleDiffWrap", show_all = action == "lorv::ShowAllDiffLines";
        if (!wrap && !show_all) return true;
        const auto state = lorv_app::window::model::WindowRegistry::app_in(a, w.id());
        const auto handle = state ? state->upgrade() : std::nullopt;
        const LorvApp* s = handle ? handle->read(a) : nullptr;
        const DiffOverlayState* d = s ? overlay_of(*s) : nullptr;
        return d && (wrap || has_cut_files(*d));
    });
    app.set_global(Watches{app.observe_global<terminal::view::GitStatusCache>([](App& a) { refresh_all(a); })});
}

}  // namespace lorv_app::diff
