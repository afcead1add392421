// The pane's find bar: its query field, the match count, the two switches
// and the step and close buttons, floating at the top right of the pane.

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/terminal/view/msg_ids.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/kit/prefill.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::terminal::view {

using namespace lorv::ui;
using lorv::kit::Button;
using lorv::kit::IconName;
using lorv::kit::Slot;
using lorv::kit::TextInput;
using lorv::kit::TextInputEvent;
namespace i18n = lorv_app::i18n;

namespace {

// The bar's sizes; its right offset adds 12 to the inset, so it sits 20 from the right edge and 8
// from the top.
constexpr float kBarWidth = 400;
constexpr float kBarHeight = 34;
constexpr float kBarInset = 8;
constexpr float kButton = 24;
namespace msg = lorv_app::i18n::msg;

// Worked out from the current cell height on every call and not stored, so the next search uses a
// changed cell size.
int margin_of(const TerminalView& v) { return lorv_app::terminal::text::find_bar_margin(v.cell_height); }

}  // namespace

// Opens the bar, or returns the focus to it if it is already open. An open bar keeps its field,
// and with it the text typed so far.
void TerminalView::open_search(Window& window, Context<TerminalView>& cx) {
    lorv_app::terminal::text::FindBar::Opened opened;
    {
        // The terminal is locked only for the search itself; the block ends the lock before the
        // field is built.
        auto term = terminal.term->lock();
        opened = search.open(*term, margin_of(*this));
    }
    // A missing field is built even if the search was already open, since the code below reads it
    // without a check.
    if (opened.newly || !search_field) {
        lorv::kit::TextInputOptions o;
        o.placeholder = std::string(i18n::t(msg::FindPlaceholder));
        o.frameless = true;
        o.size = lorv::kit::ComponentSize::Small;
        auto field = cx->new_entity<TextInput>([&](Context<TextInput>& c) {
            TextInput input(c, o);
            // Filled before the subscription below exists, with the query the search gave back on
            // opening.
            input.set_value(opened.query, c);
            return input;
        });
        // The subscription is held in a member so that it lasts as long as the bar; close_search
        // drops it.
        search_events_ = cx.subscribe<TextInputEvent, TextInput>(
            field, [](TerminalView& v, const Entity<TextInput>& input, const TextInputEvent& e, Context<TerminalView>& cx) {
                switch (e.kind) {
                    case TextInputEvent::Kind::Change:
                        if (const TextInput* t = input.read(cx.app())) {
                            // The search needs the locked terminal to run the new query. The lock
                            // ends with this block, before the view is notified.
                            auto term = v.terminal.term->lock();
                            v.search.set_query(*term, t->value(), margin_of(v));
                        }
                        break;
                    // Enter goes back through the output, from the newest match to older ones.
                    case TextInputEvent::Kind::PressEnter: v.step_match(false, cx); return;
                    case TextInputEvent::Kind::Escape:
                        // This callback is given no window, so it is looked up by id; if it is
                        // gone, nothing is closed.
                        if (auto* w = cx.app().window(v.window_id)) v.close_search(*w, cx);
                        return;
                    case TextInputEvent::Kind::Focus: v.search.set_focused(true); break;
                    case TextInputEvent::Kind::Blur: v.search.set_focused(false); break;
                }
                cx.notify();
            });
        search_field = field;
    }
    if (const TextInput* t = search_field->read(cx.app())) {
        t->focus(window);
        // Text already in the field is selected, so that typing replaces it. An empty field has
        // nothing to select.
        if (!t->value().empty()) lorv_app::kit::try_select(window, *search_field, lorv_app::kit::kAttempts);
    }
    // Set directly as well as by the field's Focus event, so the first drawing already has the
    // focused border.
    search.set_focused(true);
    cx.notify();
}

// Does nothing when the bar is closed, so a stray call cannot take the focus from elsewhere.
// Otherwise it ends the search, drops the field and gives the focus back to the pane.
void TerminalView::close_search(Window& window, Context<TerminalView>& cx) {
    if (!search.is_open()) return;
    search.close();
    search.set_focused(false);
    // The subscription goes before the field it listens to, and the next open makes both anew.
    search_events_ = {};
    search_field.reset();
    window.focus(focus_handle);
    cx.notify();
}

AnyElement TerminalView::render_find_bar(Window&, Context<TerminalView>& cx) {
    const auto& theme = lorv::kit::Theme::of(cx.app());
    // An invalid query outranks focus: while the field is focused with a broken pattern, the
    // border shows danger and not the ring.
    const Hsla border = search.invalid()   ? theme.color(Slot::DangerBackground)
                        : search.focused() ? theme.color(Slot::Ring)
                                           : theme.color(Slot::Border);
    auto weak = cx.weak_entity();
    // Turns a plain function into a click handler. The handler holds only a weak reference, so a
    // button does not keep the view alive. Because `f` is a function pointer, the lambdas passed
    // in cannot capture; they reach the view through their argument.
    auto click = [weak](void (*f)(TerminalView&, Window&, Context<TerminalView>&)) {
        return [weak, f](const ClickEvent&, Window& w, App& app) {
            weak.update(app, [&](TerminalView& v, Context<TerminalView>& cx) { f(v, w, cx); });
        };
    };
    // `on` is read when the bar is drawn, so a click shows only after the view is notified and
    // drawn again.
    auto toggle = [&](const char* id, const char* label, bool on, i18n::L10nKey tip,
                      void (*f)(TerminalView&, Window&, Context<TerminalView>&)) {
        return AnyElement(Button(id).label(label).ghost().size(lorv::kit::ComponentSize::Small).custom_size(kButton).selected(on).tooltip(std::string(i18n::t(tip))).on_click(click(f)));
    };
    auto icon = [&](const char* id, IconName name, i18n::L10nKey tip, void (*f)(TerminalView&, Window&, Context<TerminalView>&)) {
        return AnyElement(Button(id).icon(name).ghost().size(lorv::kit::ComponentSize::Small).custom_size(kButton).tooltip(std::string(i18n::t(tip))).on_click(click(f)));
    };

    auto bar = div()
                   .id("terminal-find-bar")
                   .position_absolute()
                   .top(px(kBarInset))
                   .right(px(kBarInset + 12))
                   .w(px(kBarWidth))
                   .h(px(kBarHeight))
                   .flex()
                   .items_center()
                   .gap(px(2))
                   .p_x(px(6))
                   .rounded(px(6))
                   .border(1)
                   .border_color(border)
                   .bg(theme.color(Slot::PopoverBackground))
                   .text_color(theme.color(Slot::PopoverForeground))
                   .shadow({BoxShadow{theme.color(Slot::Foreground).opacity(0.12f), {0, 2}, 8, 0}})
                   .occlude();
    // Shift+Enter in the field steps to newer matches; plain Enter is the field's own.
    bar.on_key_down(cx.listener<KeyDownEvent, Window>([](TerminalView& v, const KeyDownEvent& e, Window&, Context<TerminalView>& cx) {
        // Runs in the capture phase, ahead of the field. Shift must be the only one of the four
        // modifiers held: Ctrl+Shift+Enter passes through untouched.
        const auto& m = e.keystroke.modifiers;
        if (e.keystroke.key != "enter" || !m.shift || m.control || m.alt || m.platform) return;
        v.step_match(true, cx);
        // Without this the field would also see the Enter and could step the opposite way.
        cx.stop_propagation();
    }),
                    DispatchPhase::Capture);
    // The field lets Escape travel on after closing the bar; it must not
    // reach the program in the pane below.
    bar.on_key_down(cx.listener<KeyDownEvent, Window>([](TerminalView&, const KeyDownEvent& e, Window&, Context<TerminalView>& cx) {
        // Only a bare Escape stops here; with a modifier it travels on.
        if (e.keystroke.key == "escape" && !e.keystroke.modifiers.any()) cx.stop_propagation();
    }));
    // A minimum width of zero lets the field shrink below its content, so a long query does not
    // push the count and buttons out of the bar.
    if (search_field) bar.child(div().flex_1().min_w(px(0)).child(AnyView(*search_field)));
    // With no query there is nothing to count, so the label is left out and the field takes the
    // room.
    if (!search.query().empty()) {
        // Going round the end is said beside the count, until the next search.
        using Wrap = lorv_app::terminal::text::FindBar::Wrap;
        std::string count = search.count_label();
        if (search.wrapped() != Wrap::None)
            count += " · " + std::string(i18n::t(search.wrapped() == Wrap::ToNewest ? msg::FindWrappedToNewest : msg::FindWrappedToOldest));
        bar.child(div().flex_none().p_x(px(4)).text_xs().text_color(theme.color(Slot::MutedForeground)).child(lorv::ui::text(std::move(count))));
    }
    bar.child(toggle("search-case", "Aa", search.match_case(), msg::FindMatchCase, [](TerminalView& v, Window&, Context<TerminalView>& cx) {
        {
            // Toggling searches again under the new setting, which needs the terminal; the inner
            // block releases it before the redraw is asked for.
            auto term = v.terminal.term->lock();
            v.search.toggle_match_case(*term, margin_of(v));
        }
        cx.notify();
    }));
    bar.child(toggle("search-regex", ".*", search.regex(), msg::FindUseRegex, [](TerminalView& v, Window&, Context<TerminalView>& cx) {
        {
            // The same pattern as the case switch: change and search under the lock, then notify
            // outside it.
            auto term = v.terminal.term->lock();
            v.search.toggle_regex(*term, margin_of(v));
        }
        cx.notify();
    }));
    // Up steps to older matches, as Enter does in the field; the button after it steps to newer
    // ones, as Shift+Enter does.
    bar.child(icon("search-prev", IconName::ChevronUp, msg::FindPrevious,
                   [](TerminalView& v, Window&, Context<TerminalView>& cx) { v.step_match(false, cx); }));
    bar.child(icon("search-next", IconName::ChevronDown, msg::FindNext,
                   [](TerminalView& v, Window&, Context<TerminalView>& cx) { v.step_match(true, cx); }));
    // Takes the same path as Escape in the field, so the focus returns to the pane here too.
    bar.child(icon("search-close", IconName::Close, msg::Close,
                   [](TerminalView& v, Window& w, Context<TerminalView>& cx) { v.close_search(w, cx); }));
    return AnyElement(std::move(bar));
}

}  // namespace lorv_app::terminal::view
