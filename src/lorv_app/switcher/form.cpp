// The create-workspace form: a name (a fresh one stands in the field) and
// the machine it lives on, this computer or one of the offered machines;
// Enter creates it there, or, for a machine without a link, stores the
// request and starts the connection.

#include "lorv_app/switcher/switcher.hpp"

#include <algorithm>

#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/layout_sync/named.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/servers/window_remote.hpp"
#include "lorv_app/switcher/msg_ids.hpp"
#include "lorv_app/switcher/parts.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::switcher {

namespace {

using namespace lorv::ui;
using lorv::kit::Slot;
using lorv::kit::TextInput;
using lorv::kit::TextInputEvent;
using lorv_app::window::model::LorvApp;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
namespace sync = lorv_app::layout_sync;
namespace btext = lorv_core::base::text;
using lorv_app::servers::WindowRemote;

constexpr std::uint32_t kFormGreen = 0x22C55E;
constexpr std::uint32_t kFormGrey = 0x9AA0A6;

// Wraps the scorer in a type of its own, because the app's globals are looked up by type.
struct FormScorer {
    Scorer score;
};

// Null when the window has no switcher or its switcher is on the list page. The pointer goes into
// the switcher's own optional, so it must not be used once that form is reset or the switcher
// closed; look it up again instead.
FormPage* form_of(App& app, WindowId window) {
    Switcher* s = switcher_of(app, window);
    return s && s->form ? &*s->form : nullptr;
}

// This computer is an empty choice everywhere in the form, and stands as a default HostId where an
// id is needed.
HostId host_id_of(const std::optional<HostChoice>& host) { return host ? host->target.host_id() : HostId{}; }

void set_value(App& app, const Entity<TextInput>& input, std::string v) {
    input.update(app, [&](TextInput& t, Context<TextInput>& cx) { t.set_value(std::move(v), cx); });
}

// Does nothing when either the window or the input can no longer be found.
void focus(App& app, WindowId window, const Entity<TextInput>& input) {
    Window* w = app.window(window);
    if (const TextInput* t = input.read(app); t && w) t->focus(*w);
}

Entity<TextInput> input_with(App& app, std::string placeholder) {
    lorv::kit::TextInputOptions o;
    o.placeholder = std::move(placeholder);
    o.size = lorv::kit::ComponentSize::Small;
    o.frameless = true;
    return app.new_entity<TextInput>([&](Context<TextInput>& cx) { return TextInput(cx, o); });
}

// Builds the rows anew from the offered hosts and the filter text at each call. Drawing, picking
// and the arrow keys all go through here, so a row index means the same row to each of them as
// long as hosts and filter stay unchanged.
std::vector<HostItem> current_items(App& app, const FormPage& f) {
    return form_items(lorv_app::servers::available_hosts(app), value_of(app, f.filter_input), form_scorer(app));
}

// Leaves the filter text and the selected row as they are; switcher_form_open_hosts resets both
// when the list opens again.
void hide_hosts(App& app, WindowId window, FormPage& f) {
    f.hosts_open = false;
    focus(app, window, f.name_input);
    repaint(app, window);
}

AnyElement machine_glyph(App& app, const std::optional<HostChoice>& host) {
    const auto& t = lorv::kit::Theme::of(app);
    if (!host)
        return AnyElement(svg().path("icons/machine-local.svg").size(px(12)).flex_shrink_0().text_color(t.color(Slot::MutedForeground)));
    // The dot is green when HostLinks holds an entry for the machine and grey otherwise, looked up
    // at each drawing.
    const bool linked = lorv_app::hosts::HostLinks::of(app).hosts.contains(host->target.host_id());
    return AnyElement(div().size(px(6)).flex_shrink_0().rounded_full().bg(rgb(linked ? kFormGreen : kFormGrey)));
}

}  // namespace

// Creates an empty scorer on first use, so a caller gets a valid reference even before
// install_switcher has run. The reference goes to the stored global, and assigning through it
// replaces the scorer for the whole app.
Scorer& form_scorer(App& app) {
    if (!app.has_global<FormScorer>()) app.set_global(FormScorer{});
    return app.try_global<FormScorer>()->score;
}

namespace {

// A bare word is a filter, not an address: only one naming a user or a
// port is offered as a machine of its own.
std::optional<HostChoice> typed_address(std::string_view q) {
    auto qc = lorv_core::config::ssh_profile::parse_quick_connect(q);
    if (!qc || (!qc->user && !qc->port)) return std::nullopt;
    // A missing user becomes an empty string and a missing port becomes 22, so an address that
    // names only a user still gives a complete target. The target's own display text serves as
    // both label and detail.
    RemoteTarget target{RemoteTarget::Direct{qc->user.value_or(""), qc->host, qc->port.value_or(22)}};
    std::string shown = target.display();
    return HostChoice{shown, shown, std::move(target)};
}

}  // namespace

// Builds the rows in a fixed order: a typed address, this computer, the matching hosts, then the
// row that adds an SSH host. That last row is added whatever the filter says, so the result is
// never empty; the drawing code relies on this when it computes size() - 1.
std::vector<HostItem> form_items(const std::vector<HostChoice>& hosts, std::string_view filter, const Scorer& score) {
    const std::string q(btext::trim(filter));
    std::vector<HostItem> out;
    if (auto typed = typed_address(q)) out.push_back({HostItem::Kind::TypedAddress, std::move(typed)});
    // With no scorer set, nothing matches a filter: a non-empty text then leaves only the typed
    // address, if there is one, and the last row.
    auto scored = [&](std::string_view candidate) -> std::optional<std::int32_t> {
        return score ? score(q, candidate) : std::nullopt;
    };
    if (q.empty() || scored(i18n::t(msg::SwitcherThisComputer))) out.push_back({HostItem::Kind::ThisComputer, std::nullopt});
    if (q.empty()) {
        for (const auto& h : hosts) out.push_back({HostItem::Kind::Host, h});
    } else {
        // Holds pointers into `hosts`, which outlives this vector, so only the hosts that end up
        // in the list are copied.
        std::vector<std::pair<std::int32_t, const HostChoice*>> kept;
        for (const auto& h : hosts) {
            const auto label = scored(h.label);
            auto detail = scored(h.detail);
            // A match in the detail counts 3 less than one in the label: label 10 and detail 12
            // become 10 and 9, so the label's score is used. A host that matches in one of the two
            // only gets INT32_MIN for the other, which the maximum then ignores.
            if (detail) *detail -= 3;
            if (!label && !detail) continue;
            kept.emplace_back(std::max(label.value_or(INT32_MIN), detail.value_or(INT32_MIN)), &h);
        }
        // Best score first; the stable sort keeps hosts with equal scores in the order they were
        // offered.
        std::ranges::stable_sort(kept, [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [s, h] : kept) out.push_back({HostItem::Kind::Host, *h});
    }
    out.push_back({HostItem::Kind::AddSshHost, std::nullopt});
    return out;
}

// Opens the form page with `host` preselected, or this computer when it is empty. The page is
// built completely in a local and moved into the switcher at the end, replacing any form that was
// there.
void switcher_to_form(App& app, WindowId window, std::optional<HostChoice> host) {
    const std::string fresh = sync::fresh_workspace_name(app, host_id_of(host));
    Switcher* s = switcher_of(app, window);
    if (!s) return repaint(app, window);
    FormPage f;
    // Kept beside the field's text so that switcher_form_choose can later tell an untouched
    // suggestion from a name the user typed.
    f.generated_name = fresh;
    f.host = std::move(host);
    f.name_input = input_with(app, txt(msg::SwitcherFormOptional));
    // Called by its label, as drawn beside it, rather than its placeholder.
    f.name_input.update(app, [](TextInput& t, Context<TextInput>&) { t.set_access_name(txt(msg::SwitcherFormName)); });
    set_value(app, f.name_input, fresh);
    f.filter_input = input_with(app, txt(msg::SettingsFilterHosts));
    // The handler captures the window id and looks the form up at each change, rather than holding
    // a pointer to it: a change that arrives after the page is gone finds null and is ignored.
    // Selection returns to the first row because the old index may mean another row in the new
    // list.
    s->subscriptions.push_back(app.subscribe<TextInputEvent, TextInput>(
        f.filter_input, [window](const Entity<TextInput>&, const TextInputEvent& e, App& a) {
            if (e.kind != TextInputEvent::Kind::Change) return;
            if (FormPage* form = form_of(a, window)) {
                form->selected = 0;
                repaint(a, window);
            }
        }));
    // Copied before `f` is moved away, since the focus is set only once the form is stored.
    const Entity<TextInput> name = f.name_input;
    s->form = std::move(f);
    focus(app, window, name);
    repaint(app, window);
}

// Each opening starts from an empty filter and the first row, so the full list shows whatever was
// typed last time.
void switcher_form_open_hosts(App& app, WindowId window) {
    FormPage* f = form_of(app, window);
    if (!f) return repaint(app, window);
    f->hosts_open = true;
    f->selected = 0;
    set_value(app, f->filter_input, std::string());
    focus(app, window, f->filter_input);
    repaint(app, window);
}

// Carries out the row at `index` of the list as it is now, for both a click and Enter. The list
// may have become shorter since it was drawn, so an index past its end is ignored.
void switcher_form_pick(App& app, WindowId window, std::size_t index) {
    FormPage* f = form_of(app, window);
    if (!f) return;
    const auto items = current_items(app, *f);
    if (index >= items.size()) return;
    switch (items[index].kind) {
        case HostItem::Kind::ThisComputer: return switcher_form_choose(app, window, std::nullopt);
        case HostItem::Kind::Host:
        // `items` is a local copy, so the host handed on does not depend on the form, which
        // switcher_form_choose changes.
        case HostItem::Kind::TypedAddress: return switcher_form_choose(app, window, items[index].host);
        case HostItem::Kind::AddSshHost: {
            // The new host's form starts from what was typed.
            const std::string typed(btext::trim(value_of(app, f->filter_input)));
            // `f` is not touched from here on: the typed text was copied out first, and the root's
            // callback owns its own copy.
            close_switcher(app, window);
            with_root(app, window, [typed](auto& r, Window& w, auto& cx) { r.open_ssh_profile_new_from_target(typed, w, cx); });
            return;
        }
    }
}

// Sets the machine and folds the list away, with focus back on the name. The suggested name is
// asked for again, because fresh_workspace_name takes the machine's id and its answer for one
// machine need not suit another.
void switcher_form_choose(App& app, WindowId window, std::optional<HostChoice> host) {
    const std::string fresh = sync::fresh_workspace_name(app, host_id_of(host));
    FormPage* f = form_of(app, window);
    if (!f) return repaint(app, window);
    f->host = std::move(host);
    f->selected = 0;
    f->hosts_open = false;
    const std::string typed(btext::trim(value_of(app, f->name_input)));
    // An empty field or an untouched suggestion takes the new machine's suggestion; a name the
    // user typed stays. For example, if the field holds the generated "one" it is replaced, but
    // after an edit to "api" it remains "api" through any change of machine.
    if (typed.empty() || typed == f->generated_name) {
        f->generated_name = fresh;
        set_value(app, f->name_input, fresh);
    }
    set_value(app, f->filter_input, std::string());
    focus(app, window, f->name_input);
    repaint(app, window);
}

void switcher_back_to_list(App& app, WindowId window) {
    if (Switcher* s = switcher_of(app, window)) {
        // Destroys the page with its inputs, so a FormPage pointer taken earlier dangles after
        // this; form_of returns null from here on.
        s->form.reset();
        focus(app, window, s->search);
    }
    repaint(app, window);
}

// Returns true when the form has used the key, and false to let it go on to others, such as plain
// letters meant for the text field. While the host list is open, Escape, Tab and Enter act on the
// list instead of the form.
bool on_form_key(App& app, WindowId window, const Keystroke& key) {
    FormPage* f = form_of(app, window);
    if (!f) return false;
    const Modifiers& m = key.modifiers;
    // Shift is left out on purpose of the test, so Shift+Tab below is still taken by the form.
    const bool command = m.control || m.alt || m.platform || m.function;
    if (key.key == "escape") {
        // Escape goes back one level at a time: first it closes the open list, and only the next
        // press leaves the form. It is tested before the modifiers are, so it works with any of
        // them held.
        f->hosts_open ? hide_hosts(app, window, *f) : switcher_back_to_list(app, window);
        return true;
    }
    // There are just two places to move between, the name and the host list, so Tab and Shift+Tab
    // do the same thing.
    if (key.key == "tab" && (!command || m.shift)) {
        f->hosts_open ? hide_hosts(app, window, *f) : switcher_form_open_hosts(app, window);
        return true;
    }
    if (command) return false;
    if (key.key == "enter") {
        f->hosts_open ? switcher_form_pick(app, window, f->selected) : form_create(app, window);
        return true;
    }
    if (key.key == "up" || key.key == "down") {
        const bool down = key.key == "down";
        // With the list closed, Down opens it, while Up does nothing but still counts as used and
        // so does not reach the text field.
        if (!f->hosts_open) {
            if (down) switcher_form_open_hosts(app, window);
            return true;
        }
        // The count is at least 1, as the list always has its last row.
        const std::size_t n = current_items(app, *f).size();
        f->selected = step_index(n, f->selected, down);
        repaint(app, window);
        return true;
    }
    return false;
}

namespace {

// Where the window's focused pane is, as a new tab beside it asks.
std::optional<lorv_app::window::model::LiveCwd> focused_cwd(LorvApp& l, Context<LorvApp>& cx) {
    // Each step may come up empty: no window, no active tab, or a slot that is not a terminal. The
    // result is then nullopt and the new tab starts without a directory from here.
    Window* w = l.window(cx.app());
    if (auto* tab = l.active_tab(); tab && w)
        if (auto slot = tab->focused_or_first_slot(*w, cx.app()); slot && slot->as_terminal())
            if (const auto* v = slot->as_terminal()->read(cx.app())) return lorv_app::window::model::LiveCwd::of(*v);
    return std::nullopt;
}

}  // namespace

// Takes one of three paths: a machine without a known home stores the request and connects, a
// linked machine gets the workspace at once, and otherwise it is made on this computer. The form
// is gone after any of them, so what is needed later is copied out of `f` first.
void form_create(App& app, WindowId window) {
    FormPage* f = form_of(app, window);
    if (!f) return;
    const std::string typed(btext::trim(value_of(app, f->name_input)));
    // An emptied field means no name at all. The suggestion left standing is not empty, so it
    // counts as a chosen name like one typed by hand.
    std::optional<std::string> name = typed.empty() ? std::nullopt : std::optional(typed);
    if (f->host) {
        // A copy, because both switcher_back_to_list and close_switcher come before the last use
        // of the host.
        const HostChoice host = *f->host;
        auto home = lorv_app::hosts::HostLinks::home(app, host.target.host_id());
        if (!home) {
            // Stored before the connection starts, so the request is already in place whenever the
            // attempt finishes. No workspace is made on this path.
            WindowRemote::of(app, window).pending_create = lorv_app::servers::PendingCreate{name, host.target};
            switcher_back_to_list(app, window);
            return connect_to_host(app, window, host);
        }
        close_switcher(app, window);
        create_remote_workspace(app, window, host.target, *home);
        // Must follow the creation: name_fresh_workspace is given no workspace and names whichever
        // one the window shows when it is called.
        return name_fresh_workspace(app, window, std::move(name));
    }
    close_switcher(app, window);
    with_window(app, window, [&](LorvApp& l, Context<LorvApp>& cx) {
        // A workspace the user names is one to work in: it starts with a
        // tab where the focused pane is.
        std::optional<lorv_app::window::model::LiveCwd> here = name ? focused_cwd(l, cx) : std::nullopt;
        // The focused pane's place was read above, before this switch, because focused_cwd asks
        // for the tab that is active at the moment of the call.
        l.switch_workspace(std::nullopt, cx);
        if (!name) return;
        // Copied out before `here` is reset or moved. The reported directory is passed on in
        // either case, while `here` itself goes along only when its `ask` is set.
        std::optional<std::string> reported = here ? here->reported : std::nullopt;
        if (here && !here->ask) here.reset();
        l.new_tab_with_cwd(std::move(reported), std::nullopt, cx, std::move(here));
    });
    name_fresh_workspace(app, window, std::move(name));
}

// Names the workspace the window shows now, so call it only after the new one has been switched
// to. Without a name it returns at once, and the workspace is not marked as named.
void name_fresh_workspace(App& app, WindowId window, std::optional<std::string> name) {
    if (!name) return;
    WorkspaceId ws;
    // If the window is gone, `ws` was never filled in and there is nothing to name.
    if (!with_window(app, window, [&](LorvApp& l, Context<LorvApp>&) { ws = l.workspace_id; })) return;
    sync::WsState& st = sync::get_or_insert(app, ws);
    sync::mark_named(app, ws);
    // With a mirror the workspace can be renamed directly. Without one the name is kept in the
    // state, together with the workspace's tree id.
    if (!st.mirror)
        st.chosen_name = sync::ChosenName{*name, sync::tree_workspace_id(app, ws)};
    else
        sync::rename_workspace(app, ws, *name);
    // Comes after the name is stored, so the menus are set with the new name already in place.
    lorv_app::hooks::Seams::of(app).looks.set_menus(app);
    with_window(app, window, [](LorvApp& l, Context<LorvApp>& cx) { l.focus_active(cx); });
}

// Needs an open form page, since the result of form_of is dereferenced directly: check for the
// form before calling. The handlers capture the window id and row index by value, as they run long
// after this function has returned.
AnyElement render_create_card(App& app, WindowId window, float viewport_width) {
    FormPage& f = *form_of(app, window);
    const auto& t = lorv::kit::Theme::of(app);
    const Hsla border = t.color(Slot::Border);
    const Hsla muted = t.color(Slot::MutedForeground);
    const Hsla fg = t.color(Slot::Foreground);
    auto header = div()
                      .flex()
                      .flex_row()
                      .items_center()
                      .h(px(42))
                      .p_x(px(8))
                      .gap(px(6))
                      .border_b(1)
                      .border_color(border)
                      .child(AnyElement(lorv::kit::button(ElementId("switcher-form-back"))
                                            .icon(lorv::kit::IconName::ChevronLeft)
                                            .label(txt(msg::SwitcherFormBack))
                                            .ghost()
                                            .size(lorv::kit::ComponentSize::Small)
                                            .on_click([window](const ClickEvent&, Window&, App& a) { switcher_back_to_list(a, window); })))
                      .child(div().font_weight(500).text_sm().text_color(fg).child(text(txt(msg::NewWorkspace))));
    auto label = [&](i18n::L10nKey id) {
        return AnyElement(div().w(px(52)).h(px(30)).flex_shrink_0().flex().items_center().text_sm().text_color(muted).child(text(txt(id))));
    };
    auto name_row = div().flex().flex_row().items_center().gap(px(8)).child(label(msg::SwitcherFormName)).child(field_box(t).child(div().flex_grow(1).min_w(px(0)).child(AnyView(f.name_input))));
    auto host_col = div().flex().flex_col().flex_grow(1).min_w(px(0)).gap(px(4));
    // The one text serves both the closed box and the value given to assistive tools, so the two
    // cannot differ.
    const std::string host = f.host ? f.host->label : txt(msg::SwitcherThisComputer);
    if (app.accessibility_active())
        host_col.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::Select, txt(msg::SwitcherFormHost))
                                .with_value({0, 0, 0, 0, host})
                                .with_text(lorv::ui::fixed_access_text(host))
                                .state(lorv::ui::access_state::Expandable)
                                .state(lorv::ui::access_state::Expanded, f.hosts_open));
    if (!f.hosts_open) {
        host_col.child(field_box(t)
                           .id("switcher-form-host")
                           .cursor_pointer()
                           .hover([bg = t.color(Slot::ListHoverBackground)](Style& st) { st.background = bg; })
                           .on_click([window](const ClickEvent&, Window&, App& a) { switcher_form_open_hosts(a, window); })
                           .child(machine_glyph(app, f.host))
                           .child(div().flex_grow(1).min_w(px(0)).truncate().text_sm().text_color(fg).child(text(host)))
                           .child(AnyElement(lorv::kit::icon(lorv::kit::IconName::ChevronDown).size(16).color(muted))));
    } else {
        host_col.child(field_box(t)
                           .child(AnyElement(lorv::kit::icon(lorv::kit::IconName::Search).size(14).color(muted)))
                           .child(div().flex_grow(1).min_w(px(0)).child(AnyView(f.filter_input))));
        auto list = div().flex().flex_col().p(px(4)).gap(px(1));
        if (app.accessibility_active()) list.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::List, txt(msg::SwitcherFormHost)));
        // The same list that switcher_form_pick builds again on a click, which is why passing the
        // row's index is enough.
        const auto items = current_items(app, f);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const HostItem& item = items[i];
            // The highlight is held to the last row if the list has become shorter than the
            // selection: with 3 rows and a selection of 4, row 2 is lit.
            auto row = list_row(ElementId("switcher-form-item", i), t, i == std::min(f.selected, items.size() - 1))
                           .rounded(px(item.kind == HostItem::Kind::AddSshHost ? 0 : 6))
                           .on_click([window, i](const ClickEvent&, Window&, App& a) { switcher_form_pick(a, window, i); });
            switch (item.kind) {
                case HostItem::Kind::ThisComputer:
                    row.child(machine_glyph(app, std::nullopt))
                        .child(div().flex_grow(1).min_w(px(0)).truncate().text_sm().text_color(fg).child(text(txt(msg::SwitcherThisComputer))));
                    break;
                case HostItem::Kind::Host:
                    row.child(machine_glyph(app, item.host))
                        .child(div().flex_shrink_0().max_w(px(180)).truncate().text_sm().text_color(fg).child(text(item.host->label)))
                        .child(div().flex_grow(1).min_w(px(0)).truncate().text_xs().text_color(muted).child(text(item.host->detail)));
                    break;
                case HostItem::Kind::TypedAddress:
                    row.child(machine_glyph(app, item.host))
                        .child(div().flex_grow(1).min_w(px(0)).truncate().text_sm().text_color(fg).child(
                            text(i18n::fill_once(i18n::t(msg::SwitcherConnectToAddress), {{"address", item.host->label}}))));
                    break;
                case HostItem::Kind::AddSshHost:
                    row.border_t(1).border_color(border).child(AnyElement(lorv::kit::icon(lorv::kit::IconName::Plus).size(14).color(muted))).child(div().text_sm().text_color(muted).child(text(txt(msg::AddSshHost))));
                    break;
            }
            list.child(std::move(row));
        }
        host_col.child(div().rounded(px(6)).border(1).border_color(border).child(
            div().id("switcher-form-hosts").max_h(px(340)).overflow_y_scroll().child(std::move(list))));
    }
    auto host_row = div().flex().flex_row().items_start().gap(px(8)).child(label(msg::SwitcherFormHost)).child(std::move(host_col));
    auto body = div().flex().flex_col().p(px(12)).gap(px(10)).child(std::move(name_row)).child(std::move(host_row));
    auto footer = div()
                      .flex()
                      .flex_row()
                      .items_center()
                      .p_y(px(8))
                      .p_x(px(12))
                      .border_t(1)
                      .border_color(border)
                      .text_xs()
                      .text_color(muted)
                      .child(text(txt(f.hosts_open ? msg::SwitcherFormListFooter : msg::SwitcherFormFooter)));
    // Leaves 48 of the viewport free, up to a width of 480 and never under 320: a viewport of 1000
    // gives 480, 500 gives 452, and 340 gives 320 rather than 292.
    return AnyElement(card_box(t, std::max(std::min(viewport_width - 48, 480.f), 320.f))
                          .child(std::move(header))
                          .child(std::move(body))
                          .child(std::move(footer)));
}

}  // namespace lorv_app::switcher
