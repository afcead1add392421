/*
 * Turns a palette model into a searchable list and its list events into palette events. An adapter
 * class lets the list query, select and draw rows straight from a PaletteModel it owns. The view
 * holds one such list at a time and builds a fresh one whenever the mode changes, so mode has to
 * be set before the list is replaced. Choosing a row either swaps the list in place or emits an
 * event for the window to carry out. Key and mouse handlers reach the view through a weak handle,
 * so a handler outliving the view does not keep it alive.
 */
#include "lorv_app/palette/view.hpp"
#include "lorv_app/i18n/msg_ids.hpp"

#include "lorv_app/actions/overrides.hpp"
#include "lorv_app/config/app_config.hpp"
#include "lorv_app/theme/background.hpp"
#include "lorv_app/theme/derived.hpp"
#include "lorv_app/theme/registry.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_ui/frame_trace.hpp"

namespace lorv_app::palette {

namespace msg = lorv_app::i18n::msg;

namespace {

using namespace lorv::ui;
using lorv::kit::IndexPath;
using lorv::kit::ListEvent;
using lorv::kit::SearchableList;
using lorv::kit::Slot;
namespace i18n = lorv_app::i18n;

// Sizes in pixels. The width gives way in a narrow window, where render caps the panel at 92
// percent of the backdrop: at 500 pixels the cap is 460, so 560 is not reached.
constexpr float kPanelWidth = 560;
constexpr float kListHeight = 364;
constexpr float kTopGap = 120;

// The model and the list each have their own position type with the same two numbers; these two
// functions are the crossing between them.
RowPosition position_of(IndexPath ix) { return RowPosition{ix.section, ix.row}; }
IndexPath index_of(RowPosition p) { return IndexPath{p.section, p.row}; }

// The tokens of a key stroke, each in a key cap.
AnyElement key_caps(const std::vector<std::string>& tokens, const lorv::kit::Theme& t) {
    auto row = div().flex().items_center().gap(rems(0.25f));
    for (const auto& token : tokens)
        row.child(div()
                      .flex()
                      .items_center()
                      .justify_center()
                      .h(px(20))
                      .min_w(px(20))
                      .p_x(rems(0.25f))
                      .border(1)
                      .border_color(t.color(Slot::Border))
                      .rounded(rems(0.375f))
                      .bg(t.color(Slot::MutedBackground).opacity(0.6f))
                      .text_xs()
                      .text_color(t.color(Slot::MutedForeground))
                      .child(text(token)));
    return AnyElement(std::move(row));
}

// The key stroke a row shows: the fixed clipboard strokes, else the first
// binding of its action.
std::optional<std::string> row_keys(const Command& c, App& app) {
    // Fixed strokes win over bindings, and a kind with neither yields nothing, so its row gets no
    // key caps. Without a config global the lookup runs against an empty set of overrides.
    const KindKeys keys = keys_of(c.kind);
    if (!keys.fixed.empty()) return std::string(keys.fixed);
    if (keys.action.empty()) return std::nullopt;
    static const actions::Overrides kNone;
    const auto* config = app.try_global<lorv_app::config::Config>();
    return actions::effective_key(keys.action, config ? config->keybindings : kNone);
}

// Owns the model and answers the list from it directly. The selection lives in the model alone, so
// what the list sets here is what edit_selected later reads.
class PaletteDelegate : public lorv::kit::ListDelegate {
public:
    explicit PaletteDelegate(PaletteModel model) : model_(std::move(model)) {}

    PaletteModel& model() { return model_; }
    const PaletteModel& model() const { return model_; }

    std::size_t sections_count() const override { return model_.sections.size(); }
    // A section index past the end counts as empty, so an index kept from before a search shrank
    // the sections reads no row.
    std::size_t items_count(std::size_t s) const override { return s < model_.sections.size() ? model_.sections[s].items.size() : 0; }
    std::optional<IndexPath> selected_index() const override {
        return model_.selected ? std::optional(index_of(*model_.selected)) : std::nullopt;
    }
    void set_selected_index(std::optional<IndexPath> ix) override {
        model_.selected = ix ? std::optional(position_of(*ix)) : std::nullopt;
    }
    void perform_search(const std::string& query) override {
        // The two marks bracket the search so that its share of a frame shows in the trace.
        lorv::ui::frame_trace::mark("search");
        model_.perform_search(query);
        lorv::ui::frame_trace::mark("searched");
    }

    AnyElement render_item(IndexPath ix, bool, Window&, App& app) override {
        // Remembered because item_access_description is handed no application, yet needs one to
        // look up the row's key.
        app_ = &app;
        const Command* c = model_.at(position_of(ix));
        // A position the model no longer has gives an empty element.
        if (!c) return {};
        const auto& t = lorv::kit::Theme::of(app);
        auto title = div().flex().items_center().gap(rems(0.5f)).min_w(px(0)).child(text(c->label));
        if (c->secondary)
            title.child(div().text_xs().text_color(t.color(Slot::MutedForeground)).child(text(*c->secondary)));
        auto row = div()
                       .id(ElementId("palette-row", ix.section * 1000 + ix.row))
                       .flex()
                       .w_full()
                       .items_center()
                       .justify_between()
                       .gap(rems(0.5f))
                       .child(std::move(title));
        // The same two kinds that edit_selected acts on; a kind added there needs adding here too,
        // or its row will not show the edit hint.
        const bool editable = c->kind.data == CommandKind::Data::OpenSshProfile ||
                              c->kind.data == CommandKind::Data::ConnectTarget;
        if (editable) {
            // Written as this desktop writes a chord in a line of text.
            const std::string hint = std::string(i18n::t(msg::Edit)) + " " + actions::key_text("secondary-e");
            row.child(div().text_xs().text_color(t.color(Slot::MutedForeground)).child(text(hint)));
        }
        if (auto keys = row_keys(*c, app)) row.child(key_caps(actions::key_tokens(*keys), t));
        return AnyElement(std::move(row));
    }

    std::string item_access_name(IndexPath ix) const override {
        const Command* c = model_.at(position_of(ix));
        if (!c) return {};
        // Label and secondary text are joined by a space into one name, so two rows with equal
        // labels still differ when their secondary texts do.
        return c->secondary ? c->label + " " + *c->secondary : c->label;
    }
    std::string item_access_description(IndexPath ix) const override {
        const Command* c = model_.at(position_of(ix));
        // Until a row has been rendered there is no application to ask, and the description stays
        // empty.
        if (!c || !app_) return {};
        const auto keys = row_keys(*c, *app_);
        if (!keys) return {};
        return actions::key_text(*keys);
    }
    AnyElement render_section_header(std::size_t s, Window&, App& app) override {
        // An untitled section, such as the single one of the theme list, gets no header.
        if (s >= model_.sections.size() || !model_.sections[s].title) return {};
        const auto& t = lorv::kit::Theme::of(app);
        return AnyElement(div()
                              .flex()
                              .items_center()
                              .h(px(30))
                              .p_x(px(17))
                              .text_xs()
                              .text_color(t.color(Slot::MutedForeground))
                              .child(text(*model_.sections[s].title)));
    }

    AnyElement render_empty(Window&, App& app) override {
        // The second line depends on the model: the root list suggests typing a user and host,
        // since such a query produces rows of its own, while the other lists suggest another
        // search.
        const auto& t = lorv::kit::Theme::of(app);
        return AnyElement(div()
                              .flex_col()
                              .items_center()
                              .p_y(rems(2))
                              .gap(rems(0.25f))
                              .text_sm()
                              .text_color(t.color(Slot::MutedForeground))
                              .child(text(std::string(i18n::t(msg::NoMatchingCommands))))
                              .child(text(std::string(i18n::t(model_.root ? msg::TypeUserHostToConnectOver : msg::TryADifferentSearch)))));
    }

private:
    PaletteModel model_;
    // The application the rows' keys are read from (the last render's).
    App* app_ = nullptr;
};

// The cast is unchecked and holds because replace_list, where the lists of this view are made,
// gives each a PaletteDelegate. Null when the list entity cannot be read.
const PaletteDelegate* delegate_of(const Entity<SearchableList>& list, App& app) {
    const SearchableList* l = list.read(app);
    return l ? static_cast<const PaletteDelegate*>(&l->delegate()) : nullptr;
}

std::string placeholder_of(PaletteMode mode) {
    switch (mode) {
        case PaletteMode::Commands: return std::string(i18n::t(msg::SearchOrTypeUserHostTo));
        case PaletteMode::ThemeList: return std::string(i18n::t(msg::Search));
        case PaletteMode::SshConnect: break;
    }
    // The connect list shows a sample of the accepted syntax, which is the same in each language
    // and so does not go through the translations.
    return "user@host [-p 2222 -J jump]";
}

// Builds the model of the root list in its first state. The search for an empty query comes last,
// because it reads the root flag, the usage table and the time set before it. The usage table is
// borrowed from the config global, not copied, so the config must outlive the model; without a
// config the pointer stays null and no usage counts.
PaletteModel root_model(const std::vector<Command>& commands, App& app) {
    PaletteModel m(commands);
    m.root = true;
    if (const auto* config = app.try_global<lorv_app::config::Config>()) m.frecency = &config->command_frecency;
    m.now = lorv_core::config::unix_now();
    m.perform_search("");
    return m;
}

}  // namespace

// The commands are kept as a member so that leaving a sub-list can rebuild the root list without
// gathering them again. The window is held by id and looked up when needed, as it may be gone by
// then.
PaletteView::PaletteView(Context<PaletteView>& cx, std::vector<Command> list_commands, WindowId window)
    : commands(std::move(list_commands)), window_(window) {
    build_root_list(cx);
}

// Needs a readable list. The reference points into the current delegate, so it must not be held
// across a change of list.
const PaletteModel& PaletteView::model(App& app) const { return delegate_of(list, app)->model(); }

void PaletteView::focus(Window& window, App& app) const {
    if (const SearchableList* l = list.read(app)) l->focus(window, app);
}

// Swaps in a new list for the current mode. The caller sets mode first, because the placeholder is
// chosen from it. Taking the model by value lets it move into the delegate, after which only the
// delegate's copy counts.
void PaletteView::replace_list(PaletteModel m, std::optional<RowPosition> select, Context<PaletteView>& cx) {
    // Without a requested row the model's own selection stands.
    if (select) m.selected = select;
    lorv::kit::ListOptions options{true, placeholder_of(mode), kListHeight};
    list = cx->new_entity<SearchableList>([&](Context<SearchableList>& lcx) {
        return SearchableList(lcx, std::make_unique<PaletteDelegate>(std::move(m)), options);
    });
    // Assigning over the old subscription drops it, so events of the replaced list no longer reach
    // this view.
    list_subscription_ = cx.subscribe<ListEvent, SearchableList>(
        list, [](PaletteView& self, const Entity<SearchableList>&, const ListEvent& e, Context<PaletteView>& c) {
            self.on_list_event(e, c);
        });
    // The model already holds the selection; selecting through the list as well brings the widget
    // in step with it. For the theme list, preview already equals this row, so a Select event
    // arising from it would be ignored by on_list_event.
    if (select)
        list.update(cx.app(), [&](SearchableList& l, Context<SearchableList>& lcx) {
            l.select(index_of(*select), lcx);
        });
    // The focus was in the list just replaced, so it is moved to the new one, if the window still
    // exists.
    if (Window* w = cx.app().window(window_)) focus(*w, cx.app());
    cx.notify();
}

void PaletteView::build_root_list(Context<PaletteView>& cx) {
    mode = PaletteMode::Commands;
    replace_list(root_model(commands, cx.app()), std::nullopt, cx);
}

// Lists the themes with the one in force marked and selected. Row i and the stored number i both
// refer to the registry's order; after a search the rows may move, but the number still names the
// theme.
void PaletteView::open_theme_list(Context<PaletteView>& cx) {
    mode = PaletteMode::ThemeList;
    const auto themes = lorv_app::theme::all(cx.app());
    const std::string current = lorv_app::theme::effective_preset_id(cx.app());
    std::vector<Command> rows;
    std::optional<RowPosition> found;
    for (std::size_t i = 0; i < themes.size(); ++i) {
        const bool in_force = themes[i].id == current;
        rows.push_back(Command::make(in_force ? themes[i].name + "  ✓" : themes[i].name,
                                     CommandKind::numbered(CommandKind::Data::ApplyTheme, i)));
        if (in_force) found = RowPosition{0, i};
    }
    // Starts from the theme in force, so that landing on its row asks for no preview. With theme 3
    // in force, moving to 4 emits a preview of 4, and moving back emits one of 3. If no id
    // matches, preview is empty and the model keeps its own first selection.
    preview = found ? std::optional<std::uint64_t>(found->row) : std::nullopt;
    replace_list(PaletteModel(std::move(rows)), found, cx);
}

void PaletteView::open_connect_list(Context<PaletteView>& cx) {
    mode = PaletteMode::SshConnect;
    // There are no commands to list; in this mode the search itself makes the row from the typed
    // text. The flag must therefore be set before the first search.
    PaletteModel m({});
    m.ssh_mode = true;
    m.perform_search("");
    replace_list(std::move(m), std::nullopt, cx);
}

// Turns the edit key into a Run event carrying the editing counterpart of the selected row: a
// profile is opened for editing, a typed target is saved as a new profile. The result tells the
// key handler whether to swallow the key.
bool PaletteView::edit_selected(Context<PaletteView>& cx) {
    const auto* d = delegate_of(list, cx.app());
    const Command* c = d && d->model().selected ? d->model().at(*d->model().selected) : nullptr;
    if (!c) return false;
    if (c->kind.data == CommandKind::Data::OpenSshProfile) {
        cx.emit(PaletteEvent{PaletteEvent::Kind::Run, CommandKind::for_profile(CommandKind::Data::EditSshProfile, c->kind.profile)});
        return true;
    }
    if (c->kind.data == CommandKind::Data::ConnectTarget) {
        cx.emit(PaletteEvent{PaletteEvent::Kind::Run, CommandKind::typed(CommandKind::Data::SaveTargetAsProfile, c->kind.text)});
        return true;
    }
    return false;
}

// Handles the list's three events. An event may come without an index, or with one the model no
// longer has; both leave c null, which each case has to allow for.
void PaletteView::on_list_event(const ListEvent& e, Context<PaletteView>& cx) {
    const auto* d = delegate_of(list, cx.app());
    if (!d) return;
    const Command* c = e.index ? d->model().at(position_of(*e.index)) : nullptr;
    switch (e.kind) {
        case ListEvent::Kind::Select:
            // Only a change of theme is reported, since each preview makes the whole application
            // apply a theme. The comparison uses the stored theme number, not the row, which a
            // search can shift.
            if (mode == PaletteMode::ThemeList && c && c->kind.data == CommandKind::Data::ApplyTheme &&
                preview != c->kind.index) {
                preview = c->kind.index;
                cx.emit(PaletteEvent{PaletteEvent::Kind::PreviewTheme, {}, c->kind.index});
            }
            return;
        case ListEvent::Kind::Confirm: {
            // Confirming with no row, as when nothing matched, closes the palette.
            if (!c) {
                cx.emit(PaletteEvent{PaletteEvent::Kind::Dismiss});
                return;
            }
            // Copied, because c points into the current list's model, and opening another list
            // replaces that model.
            const CommandKind kind = c->kind;
            // These two commands are answered inside the palette. They emit no Run event, so the
            // window neither closes the palette nor counts a use for them.
            if (kind.id() == "ssh-add-connection") return open_connect_list(cx);
            if (kind.id() == "change-theme") return open_theme_list(cx);
            // A connect row with blank text does nothing and leaves the palette open for typing.
            if (kind.data == CommandKind::Data::ConnectTyped && lorv_core::base::text::trim(kind.text).empty()) return;
            cx.emit(PaletteEvent{PaletteEvent::Kind::Run, kind});
            return;
        }
        case ListEvent::Kind::Cancel:
            // Cancel goes back one level: from the root list it closes the palette, from a
            // sub-list it returns to the root list.
            if (mode == PaletteMode::Commands) {
                cx.emit(PaletteEvent{PaletteEvent::Kind::Dismiss});
                return;
            }
            if (mode == PaletteMode::ThemeList) {
                // The remembered theme is cleared along with the preview itself, so both agree
                // that none is shown.
                preview.reset();
                cx.emit(PaletteEvent{PaletteEvent::Kind::EndPreview});
            }
            build_root_list(cx);
            return;
    }
}

AnyElement PaletteView::render(Window& window, Context<PaletteView>& cx) {
    App& app = cx.app();
    const auto& t = lorv::kit::Theme::of(app);
    // Shared by the key and mouse handlers below, whose updates do nothing harmful to the view's
    // lifetime since they hold no strong handle.
    auto weak = cx.weak_entity();
    auto panel = div()
                     .id("palette-panel")
                     .occlude()
                     .flex_col()
                     .w(px(kPanelWidth))
                     .max_w(percent(92))
                     .border(1)
                     .border_color(t.color(Slot::Border))
                     .rounded(px(10))
                     .bg(t.color(Slot::PopoverBackground))
                     .shadow(t.shadow_xl())
                     .overflow_hidden()
                     .pb(rems(0.25f))
                     .child(list);
    if (window.accessibility_active()) panel.accessible(lorv::ui::Accessible(lorv::ui::AccessRole::Dialog, std::string(i18n::t(msg::PaletteAccessName))));
    // The edit key: Ctrl+Shift+E on a profile or target row.
    panel.on_key_down(
        [weak](const KeyDownEvent& e, Window&, App& a) {
            // Control and Shift must both be down and Alt up; further modifiers are not looked at.
            const auto& m = e.keystroke.modifiers;
            if (e.keystroke.key != "e" || !m.control || !m.shift || m.alt) return;
            bool handled = false;
            weak.update(a, [&](PaletteView& v, Context<PaletteView>& c) { handled = v.edit_selected(c); });
            // The capture phase runs on the way down to the focused query field, so stopping here
            // keeps a handled chord from it. On a row that cannot be edited the key travels on.
            if (handled) a.stop_propagation();
        },
        DispatchPhase::Capture);
    // Sized from the viewport on each render, so it covers the window after a resize as well. The
    // panel is its child, set below the top by the padding.
    auto backdrop = div()
                        .id("palette-backdrop")
                        .occlude()
                        .position_absolute()
                        .top(px(0))
                        .left(px(0))
                        .w(px(window.viewport_size().width))
                        .h(px(window.viewport_size().height))
                        .bg(lorv_app::theme::scrim_fill(app))
                        .key_context("Palette")
                        .flex()
                        .justify_center()
                        .items_start()
                        .pt(px(kTopGap))
                        .child(std::move(panel));
    backdrop.on_mouse_down(MouseButton::Left, [weak](const MouseDownEvent&, Window&, App& a) {
        // A press only emits the event; closing is left to the subscriber.
        weak.update(a, [](PaletteView&, Context<PaletteView>& c) { c.emit(PaletteEvent{PaletteEvent::Kind::Dismiss}); });
    });
    return AnyElement(std::move(backdrop));
}

}  // namespace lorv_app::palette
