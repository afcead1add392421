// Renaming a tab, a group or the window's workspace in place: an input
// prefilled with the name and selected whole, committed by Enter or by
// moving the focus away, put away unchanged by Escape.

#include "lorv_app/workspaces/workspace_store.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/tab_strip/tab_area.hpp"
#include "lorv_app/kit/prefill.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::window::view {

namespace {

using namespace lorv::ui;
using lorv::kit::TextInput;
using lorv::kit::TextInputEvent;
namespace btext = lorv_core::base::text;
using lorv_app::workspaces::WorkspaceStore;

// Events that neither commit nor cancel leave the box open.
bool commits(const TextInputEvent& e) {
    return e.kind == TextInputEvent::Kind::PressEnter || e.kind == TextInputEvent::Kind::Blur;
}

bool cancels(const TextInputEvent& e) { return e.kind == TextInputEvent::Kind::Escape; }

// Ends a rename with nothing changed; the keyboard goes back to the pane.
template <class Rename>
void put_away(RootView& r, std::optional<Rename>& rename, Context<RootView>& rcx) {
    // Cleared before the focus moves: a Blur raised by that move then finds no rename and cannot
    // commit what Escape gave up.
    rename.reset();
    if (Window* w = rcx.app().window(r.window_id())) r.focus_active(*w, rcx);
    rcx.notify();
}

// The first view with this id decides: a display hint's name wins over the stored label. An
// unknown id, a missing store or a view without either gives an empty string, and the box starts
// empty.
std::string workspace_name(App& app, const WorkspaceId& id) {
    const auto* store = app.try_global<WorkspaceStore>();
    if (!store) return {};
    for (const auto& view : store->views.views) {
        if (view.id != id) continue;
        if (store->display_hint)
            if (auto hint = store->display_hint(app, view)) return hint->name;
        return view.label.value_or(std::string());
    }
    return {};
}

}  // namespace

// Shared by the three renames: makes the input, fills it, selects the text and focuses it. The
// caller subscribes to its events and keeps the input in its own record.
Entity<TextInput> RootView::rename_box(std::string initial, std::string access_name, Window& window, Context<RootView>& cx,
                                       lorv::kit::ComponentSize size) {
    lorv::kit::TextInputOptions options;
    options.size = size;
    auto input = cx.app().new_entity<TextInput>([&](Context<TextInput>& icx) {
        TextInput t(icx, options);
        t.set_access_name(std::move(access_name));
        return t;
    });
    // Noted now, since `initial` is moved from on the next line; an empty box has nothing to
    // select.
    const bool prefilled = !initial.empty();
    input.update(cx.app(), [&](TextInput& t, Context<TextInput>& icx) { t.set_value(std::move(initial), icx); });
    if (prefilled) lorv_app::kit::try_select(window, input, lorv_app::kit::kAttempts);
    if (const TextInput* t = input.read(cx.app())) t->focus(window);
    return input;
}

// Opens the box for the tab at `index`, replacing a tab rename already open. An index past the end
// does nothing.
void RootView::start_rename(std::size_t index, Window& window, Context<RootView>& cx) {
    const LorvApp& s = app_state(cx.app());
    if (index >= s.tabs.size()) return;
    // The box stands where the label was and starts from the same text.
    std::string label = tab_strip::shown_label(s, index, window, cx.app());
    // The id is kept, not the index, because tabs can move or close while the box is open.
    const TabId id = s.tabs[index].id;
    renaming.reset();
    auto input = rename_box(label, std::string(lorv_app::i18n::t(lorv_app::i18n::msg::TabNameAccessName)), window, cx, lorv::kit::ComponentSize::Small);
    auto sub = cx.subscribe<TextInputEvent>(input, [](RootView& r, const Entity<TextInput>& from, const TextInputEvent& e,
                                                      Context<RootView>& rcx) {
        // Drops events of a box that a newer rename has replaced, and the Blur that follows a
        // commit by Enter, so one rename commits at most once.
        if (!r.renaming || r.renaming->input.id() != from.id()) return;
        if (cancels(e)) return put_away(r, r.renaming, rcx);
        if (!commits(e)) return;
        // Taken out and cleared before `focus_active` below, for the same reason as in `put_away`.
        TabRename done = std::move(*r.renaming);
        r.renaming.reset();
        const TextInput* box = from.read(rcx.app());
        const std::string value(btext::trim(box ? box->value() : std::string()));
        Window* w = rcx.app().window(r.window_id());
        // An untouched label changes nothing, so a label that was not the tab's own name is not
        // turned into one by Enter. Starting from "zsh", " zsh " is no change, "logs" sets a name,
        // and an empty box clears the name.
        if (value != btext::trim(done.label_at_start)) {
            std::optional<std::string> name = value.empty() ? std::nullopt : std::optional<std::string>(value);
            r.with_state(rcx.app(), [&](LorvApp& st, Context<LorvApp>& scx) {
                // If the tab was closed meanwhile, no id matches and no name changes.
                for (auto& t : st.tabs)
                    if (t.id == done.tab_id) t.name = name;
                st.save_session(scx);
                scx.notify();
            });
            lorv_app::hooks::Seams::of(rcx.app()).looks.set_menus(rcx.app());
        }
        if (w) r.focus_active(*w, rcx);
        rcx.notify();
    });
    TabRename next{std::move(label), input, id, {}};
    // The subscription is stored with the input it listens to, so the record owns both and
    // clearing it lets go of both.
    next.subscriptions.push_back(std::move(sub));
    renaming = std::move(next);
    cx.notify();
}

// Works like `start_rename`, but the name belongs to the workspace store, so the commit hands it
// to `send_workspace_rename` instead of changing the window's state.
void RootView::start_workspace_rename(Window& window, Context<RootView>& cx) {
    workspace_rename.reset();
    auto input = rename_box(workspace_name(cx.app(), app_state(cx.app()).workspace_id), std::string(lorv_app::i18n::t(lorv_app::i18n::msg::WorkspaceNameAccessName)), window, cx);
    auto sub = cx.subscribe<TextInputEvent>(input, [](RootView& r, const Entity<TextInput>& from, const TextInputEvent& e,
                                                      Context<RootView>& rcx) {
        if (!r.workspace_rename || r.workspace_rename->input.id() != from.id()) return;
        if (cancels(e)) return put_away(r, r.workspace_rename, rcx);
        if (!commits(e)) return;
        r.workspace_rename.reset();
        // Read through the event's sender, as the record that held the input has just been
        // cleared.
        const TextInput* box = from.read(rcx.app());
        const std::string value(btext::trim(box ? box->value() : std::string()));
        // Every commit renames, an unchanged name too; an empty one clears it.
        r.send_workspace_rename(rcx.app(), r.app_state(rcx.app()).workspace_id, value);
        lorv_app::hooks::Seams::of(rcx.app()).looks.set_menus(rcx.app());
        if (Window* w = rcx.app().window(r.window_id())) r.focus_active(*w, rcx);
        rcx.notify();
    });
    WorkspaceRename next{input, {}};
    next.subscriptions.push_back(std::move(sub));
    workspace_rename = std::move(next);
    cx.notify();
}

// Only a custom group can be renamed; for no key or another kind of key nothing opens.
void RootView::start_group_rename(const std::optional<lorv_app::window::model::GroupKey>& key, Window& window, Context<RootView>& cx) {
    const auto* custom = key ? key->as_custom() : nullptr;
    if (!custom) return;
    group_rename.reset();
    auto input = rename_box(custom->name, std::string(lorv_app::i18n::t(lorv_app::i18n::msg::GroupNameAccessName)), window, cx);
    auto sub = cx.subscribe<TextInputEvent>(input, [](RootView& r, const Entity<TextInput>& from, const TextInputEvent& e,
                                                      Context<RootView>& rcx) {
        if (!r.group_rename || r.group_rename->input.id() != from.id()) return;
        if (cancels(e)) return put_away(r, r.group_rename, rcx);
        if (!commits(e)) return;
        // Moved out before the reset destroys the record; the old name is what finds the group's
        // tabs below.
        const std::string old = std::move(r.group_rename->name);
        r.group_rename.reset();
        const TextInput* box = from.read(rcx.app());
        // An empty name keeps the group as it was.
        auto renamed = lorv_app::window::model::GroupKey::custom(std::string(btext::trim(box ? box->value() : std::string())));
        if (renamed && renamed->as_custom()->name != old)
            r.with_state(rcx.app(), [&](LorvApp& st, Context<LorvApp>& scx) {
                // A group exists here only as the key its tabs carry, so renaming rewrites each
                // tab with the old name, including those that joined while the box was open.
                // Taking the name of another custom group leaves the tabs of both under one name.
                for (auto& t : st.tabs)
                    if (t.group && t.group->as_custom() && t.group->as_custom()->name == old) t.group = renamed;
                st.save_session(scx);
                scx.notify();
            });
        if (Window* w = rcx.app().window(r.window_id())) r.focus_active(*w, rcx);
        rcx.notify();
    });
    // `custom` points into the caller's `key`, so the record takes its own copy of the name for
    // the commit, which runs after this call has returned.
    GroupRename next{custom->name, input, {}};
    next.subscriptions.push_back(std::move(sub));
    group_rename = std::move(next);
    cx.notify();
}

}  // namespace lorv_app::window::view
