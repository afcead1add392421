/*
 * Keeps the open switchers and a weak handle to each root view in one app-wide global, both keyed
 * by window. Putting a switcher up or taking it down also sets the flag in `WindowRemote`, so the
 * two must change together. Root views are noted separately and outlast the switcher; `with_root`
 * works while it is down.
 */
#include "lorv_app/switcher/state.hpp"

#include "lorv_app/servers/window_remote.hpp"
#include "lorv_app/switcher/model.hpp"
#include "lorv_app/window/view/root_view.hpp"

namespace lorv_app::switcher {

namespace {

struct OpenSwitchers {
    std::map<lorv::ui::WindowId, Switcher> by_window;
    std::map<lorv::ui::WindowId, lorv::ui::WeakEntity<lorv_app::window::view::RootView>> roots;
};

// Made on first use; `switcher_of` and `take_switcher` look without creating it.
OpenSwitchers& open_switchers(lorv::ui::App& app) {
    if (!app.has_global<OpenSwitchers>()) app.set_global(OpenSwitchers{});
    return *app.try_global<OpenSwitchers>();
}

}  // namespace

std::string Switcher::text(lorv::ui::App& app) const {
    const auto* input = search.read(app);
    return input ? normalise_query(input->value()) : std::string();
}

// The pointer holds until this window's entry is erased, by `put_switcher` or `take_switcher`;
// other windows' changes do not move map entries.
Switcher* switcher_of(lorv::ui::App& app, lorv::ui::WindowId window) {
    auto* open = app.try_global<OpenSwitchers>();
    if (!open) return nullptr;
    auto it = open->by_window.find(window);
    return it == open->by_window.end() ? nullptr : &it->second;
}

Switcher& put_switcher(lorv::ui::App& app, lorv::ui::WindowId window, Switcher s) {
    auto& map = open_switchers(app).by_window;
    // `emplace` would keep an existing entry, so the old one goes first.
    map.erase(window);
    lorv_app::servers::WindowRemote::of(app, window).switcher_open = true;
    return map.emplace(window, std::move(s)).first->second;
}

bool take_switcher(lorv::ui::App& app, lorv::ui::WindowId window) {
    auto* open = app.try_global<OpenSwitchers>();
    if (auto* w = lorv_app::servers::WindowRemote::find(app, window)) w->switcher_open = false;
    if (!open) return false;
    auto it = open->by_window.find(window);
    if (it == open->by_window.end()) return false;
    // Moved out first: dropping it may run code that looks the map up.
    Switcher gone = std::move(it->second);
    open->by_window.erase(it);
    return true;
}

void note_root(lorv::ui::App& app, lorv::ui::WindowId window, lorv::ui::WeakEntity<lorv_app::window::view::RootView> root) {
    open_switchers(app).roots.insert_or_assign(window, std::move(root));
}

bool with_root(lorv::ui::App& app, lorv::ui::WindowId window, const RootFn& f) {
    auto& roots = open_switchers(app).roots;
    auto it = roots.find(window);
    lorv::ui::Window* w = app.window(window);
    if (it == roots.end() || !w) return false;
    // Set inside the callback, so a root view that has gone yields false.
    bool ran = false;
    it->second.update(app, [&](lorv_app::window::view::RootView& r, lorv::ui::Context<lorv_app::window::view::RootView>& cx) {
        ran = true;
        f(r, *w, cx);
    });
    return ran;
}

}  // namespace lorv_app::switcher
