/*
 * Builds the window content of a small tabbed example and wires its input, actions and background
 * work. open_example creates the tab model and the view, binds the keys and opens a window whose
 * root is that view. Each render rebuilds the whole element tree from the view's fields, the Tabs
 * entity and the shared LineInput. Listeners change that state and then notify or refresh so a new
 * frame is drawn. Tab edits go through tabs.update, and the events emitted there come back to the
 * view through its subscription, which logs and counts them. Some values flow the other way: chip
 * bounds and the caret rectangle are recorded during painting, after layout is known.
 */
#include "lorv_ui/example/example_view.hpp"

#include <chrono>
#include <sstream>

namespace lorv::ui::example {

using namespace std::chrono_literals;
using namespace lorv_example;

namespace {
// Shared palette for the parts of the view. kBorder also serves as the hover background in the
// popup menu, and kAccent marks the focused editor, the tab indicator and a chip that a drag is
// over.
const Hsla kBg = rgb(0x18181b);
const Hsla kPanel = rgb(0x27272a);
const Hsla kBorder = rgb(0x3f3f46);
const Hsla kText = rgb(0xfafafa);
const Hsla kMuted = rgb(0x9ca3af);
const Hsla kAccent = rgb(0x3b82f6);

// Counts UTF-16 code units in UTF-8 text by reading only the lead byte of each sequence, which
// gives its byte length. The input must be well-formed UTF-8, since continuation bytes are skipped
// without a check. An empty string gives 0.
std::size_t utf16_length(const std::string& s) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2
                                     : c < 0xF0   ? 3
                                                  : 4;
        // Code points that take four UTF-8 bytes lie above U+FFFF and need a surrogate pair, so
        // they count as 2. For "a", "é" and one emoji the loop steps over 1 + 2 + 4 = 7 bytes and
        // returns 1 + 1 + 2 = 4 units.
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}
}  // namespace

// --- Input method -------------------------------------------------------------

std::optional<Utf16Range> LineInput::selected_text_range() {
    // The caret has no stored position: it is taken to be at the end of the committed text, so the
    // selection is an empty range there. The offset is in UTF-16 units, not bytes, hence the
    // conversion. Text still being composed is not counted.
    std::size_t end = utf16_length(text);
    return Utf16Range{end, end};
}
std::optional<Utf16Range> LineInput::marked_text_range() {
    // An empty marked string is the only sign that no composition is running, so it must map to
    // nullopt and not to an empty range.
    if (marked.empty()) return std::nullopt;
    return Utf16Range{0, utf16_length(marked)};
}
std::optional<std::string> LineInput::text_for_range(Utf16Range) { return text; }
// Commits text from the input method. The given range is ignored and the new text is appended, in
// step with the caret that selected_text_range reports at the end.
void LineInput::replace_text_in_range(std::optional<Utf16Range>, const std::string& t) {
    // The committed text takes the place of the composition. Without this clear, editor() would go
    // on drawing the old marked string after the new text.
    marked.clear();
    text += t;
}
// Holds the current composition apart from the committed text. Each call replaces the previous
// composition as a whole, so typing "k" and then "ka" leaves marked as "ka", while text stays
// unchanged until replace_text_in_range is called.
void LineInput::replace_and_mark_text_in_range(std::optional<Utf16Range>, const std::string& t, std::optional<Utf16Range>) {
    marked = t;
}
void LineInput::unmark_text() { marked.clear(); }
// Reports the rectangle that editor() stored during its last paint, whatever range is asked for.
// Until the line has been painted once, it is just the field's initial value.
std::optional<Bounds> LineInput::bounds_for_range(Utf16Range) { return caret; }

// --- The view --------------------------------------------------------------------

ExampleView::ExampleView(Context<ExampleView>& cx, Entity<Tabs> t) : tabs(std::move(t)) {
    // The one place where TabsChanged is recorded. Each emit adds a line such as "tabs:3" and
    // raises events_seen, then redraws the view, so code that emits need not notify the view
    // itself.
    tabs_events_ = cx.subscribe<TabsChanged, Tabs>(tabs, [](ExampleView& self, const Entity<Tabs>&, const TabsChanged& e, Context<ExampleView>& cx) {
        self.log.push_back("tabs:" + std::to_string(e.count));
        ++self.events_seen;
        cx.notify();
    });
    // Covers changes that notify without emitting, such as selecting another tab by clicking its
    // chip. Those redraw the view but leave log and events_seen alone.
    tabs_observer_ = cx.observe<Tabs>(tabs, [](ExampleView&, const Entity<Tabs>&, Context<ExampleView>& cx) { cx.notify(); });
}

// Key map for the example. The result of make is dereferenced at once, so every keystroke string
// here must be one that it accepts. CopyLine is a two-stroke chord limited to the "Editor"
// context, the name that editor() gives to its line; the other bindings name no context.
std::vector<KeyBinding> ExampleView::bindings() {
    return {*KeyBinding::make("secondary-t", "example::NewTab"), *KeyBinding::make("secondary-w", "example::CloseTab"),
            *KeyBinding::make("ctrl-k ctrl-c", "example::CopyLine", "Editor"), *KeyBinding::make("secondary-q", "example::Quit")};
}

// Appends a tab and makes it active. Used by both the NewTab action and the plus button, so the
// two behave alike apart from the action's extra log entry.
void ExampleView::add_tab(Context<ExampleView>& cx) {
    App& app = cx;
    tabs.update(app, [](Tabs& t, Context<Tabs>& tcx) {
        // The number is the count before the append plus one: with two tabs open, the new one is
        // called "tab 3".
        t.names.push_back("tab " + std::to_string(t.names.size() + 1));
        // Must come after the push_back, so that size() - 1 is the index of the new tab.
        t.active = t.names.size() - 1;
        tcx.emit(TabsChanged{t.names.size()});
        tcx.notify();
    });
    // The counter is part of the tab indicator's ElementId in title_bar. A new value makes it a
    // new element, so its 140 ms animation starts from the beginning: halfway through the eased
    // progress it has opacity 0.5 and a left margin of 10 px.
    ++slide_generation;
}

// Counts words off the UI path and stores the result in word_count once it arrives. The total
// shown is therefore that of the last finished count and does not follow each edit.
void ExampleView::count_words(Context<ExampleView>& cx) {
    // A copy is taken here and captured by value, so the background job does not touch input->text
    // while the user goes on typing.
    std::string text = input->text;
    background_ = cx.spawn_background<std::size_t>(
        [text] {
            std::istringstream in(text);
            std::size_t n = 0;
            // Extraction with >> skips any run of whitespace, so "  one   two " counts as 2 and an
            // empty or blank line as 0.
            for (std::string w; in >> w;) ++n;
            return n;
        },
        [](ExampleView& self, std::size_t n, Context<ExampleView>& cx) {
            // This second callback receives the view and its context, so the view's state is
            // written here and not in the job above.
            self.word_count = n;
            cx.notify();
        });
}

AnyElement ExampleView::render(Window& window, Context<ExampleView>& cx) {
    // Sets the base for the rems() sizes used below. At 14, rems(1) is 14 px, and the 0.5 rem
    // corners of the tab chips come to 7 px.
    window.set_rem_size(14);
    // The zero minimum sizes on the body row and the right column matter: by flexbox rules an item
    // does not shrink below its content by default, which would stop the sidebar list from
    // scrolling and long text from being truncated.
    auto root = div()
                    .id("example-root")
                    .key_context("Example")
                    .track_focus(focus)
                    .flex_col()
                    .size_full()
                    .bg(kBg)
                    .text_color(kText)
                    .text_size(rems(1))
                    .child(title_bar(window, cx))
                    .child(div().flex().flex_1().min_h(px(0)).child(sidebar(window, cx)).child(div().flex_col().flex_1().min_w(px(0)).p(px(12)).gap(px(12)).child(card(window, cx)).child(editor(window, cx))));
    // The actions are handled on the root element, which tracks the view's focus handle. The log
    // entry is written before the change, so "action:NewTab" comes ahead of the "tabs:N" entry
    // that the change leads to.
    root.on_action<NewTab>(cx.listener<NewTab, Window>([](ExampleView& self, const NewTab&, Window&, Context<ExampleView>& cx) {
        self.log.push_back("action:NewTab");
        self.add_tab(cx);
    }));
    root.on_action<CloseTab>(cx.listener<CloseTab, Window>([](ExampleView& self, const CloseTab&, Window&, Context<ExampleView>& cx) {
        self.log.push_back("action:CloseTab");
        self.tabs.update(cx, [](Tabs& t, Context<Tabs>& tcx) {
            // The last tab is kept. With a single tab nothing is erased, yet the event below is
            // still emitted with a count of 1.
            if (t.names.size() > 1) t.names.erase(t.names.begin() + static_cast<long>(t.active));
            // Closing the final tab in the row leaves active one past the end, so it is clamped.
            // With three tabs and active 2, the erase leaves two and active becomes min(2, 1) = 1;
            // in the middle of the row the index stays and now names the next tab.
            t.active = std::min(t.active, t.names.size() - 1);
            tcx.emit(TabsChanged{t.names.size()});
        });
    }));
    // Asks for confirmation and records the answer. Nothing is ended here: the outcome goes only
    // into quit_answer and log.
    root.on_action<Quit>(cx.listener<Quit, Window>([](ExampleView& self, const Quit&, Window& w, Context<ExampleView>& cx) {
        self.log.push_back("action:Quit");
        // The order of the button labels gives the answer its meaning: index 0 is "Quit" and 1 is
        // "Cancel". Reordering them changes what a stored quit_answer stands for.
        Prompt p{PromptLevel::Warning, "Quit and Stop Server?", "Every running shell ends.", {"Quit", "Cancel"}};
        // The answer may come after the view has gone, so the callback holds a weak handle and
        // does not keep the view alive.
        WeakEntity<ExampleView> weak = cx.weak_entity();
        App& app = cx;
        app.platform().prompt(&w.platform_window(), p, [weak, &app](std::optional<std::size_t> answer) {
            weak.update(app, [&](ExampleView& v, Context<ExampleView>& c) {
                v.quit_answer = answer;
                // Choosing "Cancel" logs "quit:1", while closing the prompt without a choice gives
                // no index and logs "quit:dismissed".
                v.log.push_back(answer ? "quit:" + std::to_string(*answer) : "quit:dismissed");
                c.notify();
            });
        });
    }));
    // The popup's top right corner sits 12 px in from the window's right edge and at y 44, the
    // height of the title bar, so the two numbers must change together. In a window 800 px wide,
    // the 200 px menu spans x 588 to 788. Both entries clear menu_open themselves, as the menu is
    // drawn for as long as that flag is set.
    if (menu_open) {
        // A popover in the top layer, anchored under the menu button.
        root.child(deferred(anchored().position({window.viewport_size().width - 12, 44}).anchor(Corner::TopRight).child(div().id("app-menu").occlude().flex_col().w(px(200)).p(px(4)).bg(kPanel).border(1).border_color(kBorder).rounded(px(6)).shadow({BoxShadow{rgba(0x00000066), {0, 4}, 12, 0}}).child(div().id("menu-copy").p(px(6)).rounded(px(4)).hover([](Style& s) { s.background = kBorder; }).cursor_pointer().on_click(cx.listener<ClickEvent, Window>([](ExampleView& self, const ClickEvent&, Window&, Context<ExampleView>& cx) {
                                                                                                                                                                                                                                                                                                                                                                                                                             App& app = cx;
                                                                                                                                                                                                                                                                                                                                                                                                                             // Copies the committed text only, not a running
                                                                                                                                                                                                                                                                                                                                                                                                                             // composition. Unlike the CopyLine action, this path
                                                                                                                                                                                                                                                                                                                                                                                                                             // writes no log entry and starts no word count.
                                                                                                                                                                                                                                                                                                                                                                                                                             app.write_to_clipboard(ClipboardItem{{ClipboardEntry::of_text(self.input->text)}});
                                                                                                                                                                                                                                                                                                                                                                                                                             self.menu_open = false;
                                                                                                                                                                                                                                                                                                                                                                                                                             cx.notify();
                                                                                                                                                                                                                                                                                                                                                                                                                         }))
                                                                                                                                                                                                                                                                                                               .child(text("Copy Line")))
                                                                                                                            .child(div().id("menu-docs").p(px(6)).rounded(px(4)).hover([](Style& s) { s.background = kBorder; }).cursor_pointer().on_click(cx.listener<ClickEvent, Window>([](ExampleView& self, const ClickEvent&, Window&, Context<ExampleView>& cx) {
                                                                                                                                                                                                                                                     cx.open_url("https://example.invalid/docs");
                                                                                                                                                                                                                                                     self.menu_open = false;
                                                                                                                                                                                                                                                     cx.notify();
                                                                                                                                                                                                                                                 }))
                                                                                                                                       .child(text("Documentation")))))
                       .priority(1));
    }
    return root;
}

AnyElement ExampleView::title_bar(Window& window, Context<ExampleView>& cx) {
    const Tabs* t = tabs.read(cx);
    // A null model is treated as having no tabs; the loop below tests t as well before it reads
    // active.
    std::size_t n = t ? t->names.size() : 0;
    // Resizes the list to the current tab count and clears old rectangles. The entries stay empty
    // until the paint callbacks below fill them, so the values are usable only after a frame has
    // been painted.
    chip_bounds.assign(n, Bounds{});
    auto row = div().id("tab-row").flex().items_center().gap(px(6)).flex_1().min_w(px(0)).overflow_hidden();
    for (std::size_t i = 0; t && i < n; ++i) {
        bool active = i == t->active;
        // The name is unique to each chip, so hovering one chip reveals its own close button and
        // not those of its neighbours.
        std::string group = "tab-chip-" + std::to_string(i);
        auto close = div().id(ElementId("tab-close", i)).position_absolute().top(px(3)).right(px(6)).size(px(24)).flex().items_center().justify_center().rounded(px(4)).opacity(0).occlude().cursor_pointer().child(svg().path("icons/close.svg").size(px(10)).text_color(kMuted));
        close.group_hover(group, [](Style& s) { s.opacity = 1; });
        // Stops the press on the close button from travelling on to the chip, where it could begin
        // a click or a drag of the tab.
        close.on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window&, App& a) { a.stop_propagation(); });
        // The index is captured when the frame is built, so it is checked again when the click
        // arrives.
        close.on_click(cx.listener<ClickEvent, Window>([i](ExampleView& self, const ClickEvent&, Window&, Context<ExampleView>& cx) {
            self.log.push_back("close:" + std::to_string(i));
            self.tabs.update(cx, [i](Tabs& t, Context<Tabs>& tcx) {
                // Skips the erase if this is the last tab or if the index no longer exists. The
                // clamp and the event follow in either case.
                if (t.names.size() > 1 && i < t.names.size()) t.names.erase(t.names.begin() + static_cast<long>(i));
                t.active = std::min(t.active, t.names.size() - 1);
                tcx.emit(TabsChanged{t.names.size()});
            });
        }));
        auto chip = div()
                        .id(ElementId("tab-chip", i))
                        .group(group)
                        .flex()
                        .items_center()
                        .flex_1()
                        .min_w(px(0))
                        .h(px(30))
                        .pl(rems(0.75f))
                        .pr(rems(0.375f))
                        .rounded(rems(0.5f))
                        .border(1)
                        .border_color(kBorder)
                        .cursor_pointer()
                        .text_sm()
                        .text_color(active ? kText : kMuted)
                        .when(active, [](Div& d) { d.bg(kPanel); })
                        .child(div().flex_1().min_w(px(0)).truncate().font_weight(active ? 500.f : 400.f).child(text(t->names[i])))
                        .child(std::move(close));
        // The active chip keeps its own panel background under the pointer. The flag is captured
        // by value and is right for this frame, since chips are rebuilt on each render.
        chip.hover([active](Style& s) {
            if (!active) s.background = rgb(0x1f1f23);
        });
        // The name is copied into the callback because the tooltip is built later, when t may no
        // longer point at the same list.
        chip.tooltip([name = t->names[i]](Window&, App&) {
            return AnyElement(div().p(px(6)).bg(kPanel).border(1).border_color(kBorder).rounded(px(4)).text_sm().child(text(name)));
        });
        chip.on_click(cx.listener<ClickEvent, Window>([i](ExampleView& self, const ClickEvent& e, Window& w, Context<ExampleView>& cx) {
            // A double click on a chip is passed to the window as a title bar double click, and
            // the early return keeps it from being handled as a tab selection too.
            if (e.click_count() >= 2) {
                w.titlebar_double_click();
                return;
            }
            self.tabs.update(cx, [i](Tabs& t, Context<Tabs>& tcx) {
                t.active = i;
                // Selecting a tab leaves the count as it was, so no TabsChanged is sent. The
                // observer set up in the constructor takes care of the redraw.
                tcx.notify();
            });
            ++self.slide_generation;
        }));
        // The payload is only the index of the dragged chip, which the drop target uses to find
        // the tab. The element built to follow the pointer is an empty div.
        chip.on_drag<DragChip>(
            DragChip{i}, [](const DragChip&, Point, Window&, App&) { return AnyElement(div()); }, CursorStyle::ClosedHand);
        chip.on_drop<DragChip>(cx.listener<DragChip, Window>([i](ExampleView& self, const DragChip& d, Window&, Context<ExampleView>& cx) {
            // Logged before the checks below, so a chip dropped on itself still leaves an entry
            // such as "drop:1->1".
            self.log.push_back("drop:" + std::to_string(d.index) + "->" + std::to_string(i));
            self.tabs.update(cx, [&](Tabs& t, Context<Tabs>& tcx) {
                // Rejects indices that the list no longer has, and a drop that would move nothing.
                // No event is sent in these cases.
                if (d.index >= t.names.size() || i >= t.names.size() || d.index == i) return;
                std::string moved = t.names[d.index];
                // The name has to be copied before this erase. The target index is not adjusted
                // afterwards: in A, B, C, dragging 0 onto 2 leaves B, C and then inserts at 2 for
                // B, C, A, while dragging 2 onto 0 gives C, A, B. The index stays valid because
                // the shortened list has at least i entries.
                t.names.erase(t.names.begin() + static_cast<long>(d.index));
                t.names.insert(t.names.begin() + static_cast<long>(i), moved);
                t.active = i;
                tcx.emit(TabsChanged{t.names.size()});
            });
        }));
        chip.drag_over<DragChip>([](Style& s) { s.border_color = kAccent; });
        // Paint callbacks use a weak handle, so the element tree does not hold a strong reference
        // to the view that builds it.
        WeakEntity<ExampleView> weak = cx.weak_entity();
        // Bounds as laid out, recorded while the frame paints.
        chip.on_paint_bounds([weak, i](Bounds b, Window&, App& app) {
            weak.update(app, [&](ExampleView& v, Context<ExampleView>&) {
                if (i < v.chip_bounds.size()) v.chip_bounds[i] = b;
            });
        });
        row.child(std::move(chip));
    }
    // The active tab's underline slides in whenever the active tab changes.
    auto indicator = with_animation<Div>(div().h(px(2)).w(px(40)).bg(kAccent).rounded_full(),
                                         ElementId("tab-indicator", slide_generation), Animation{140ms, ease_out_quint},
                                         [](Div&& d, float t) { return std::move(d).opacity(t).ml(px((1 - t) * 20)); });

    // The free stretch of the title area moves the window: keyed state arms
    // on a left press and the first movement hands over to the platform.
    Entity<MoveArm> arm = window.use_keyed_state<MoveArm>("title-drag", cx, [](App&) { return MoveArm{}; });
    // The armed flag lives in state that the window keeps under the "title-drag" key, so it
    // outlasts the elements, which are rebuilt each frame. The listeners reach it through weak
    // handles.
    WeakEntity<MoveArm> weak_arm = arm.downgrade();
    auto drag_area = div().id("title-drag").flex_1().h_full().min_w(px(40));
    drag_area.on_mouse_down(MouseButton::Left, [weak_arm](const MouseDownEvent&, Window&, App& a) {
        weak_arm.update(a, [](MoveArm& m, Context<MoveArm>&) { m.armed = true; });
    });
    // A press elsewhere cancels an arm left over from a press whose release did not reach this
    // area.
    drag_area.on_mouse_down_out([weak_arm](const MouseDownEvent&, Window&, App& a) {
        weak_arm.update(a, [](MoveArm& m, Context<MoveArm>&) { m.armed = false; });
    });
    // Reads and clears the flag in one update, so a press starts at most one window move however
    // many move events follow. The move itself is requested after the update has returned.
    drag_area.on_mouse_move([weak_arm](const MouseMoveEvent&, Window& w, App& a) {
        bool start = false;
        weak_arm.update(a, [&](MoveArm& m, Context<MoveArm>&) {
            start = m.armed;
            m.armed = false;
        });
        if (start) w.start_window_move();
    });
    // A press released without movement must disarm, or the next plain pointer movement over the
    // area would start dragging the window.
    drag_area.on_mouse_up(MouseButton::Left, [weak_arm](const MouseUpEvent&, Window&, App& a) {
        weak_arm.update(a, [](MoveArm& m, Context<MoveArm>&) { m.armed = false; });
    });

    // Toggles the popup that render() draws. The button is placed in a wrapper that is visible
    // only while strip_hovered is true.
    auto menu_button = div().id("titlebar-app-menu").occlude().size(px(32)).flex().items_center().justify_center().rounded(rems(0.5f)).cursor_pointer().hover([](Style& s) { s.background = kPanel; }).child(svg().path("icons/ellipsis.svg").size(px(13)).text_color(kText)).on_click(cx.listener<ClickEvent, Window>([](ExampleView& self, const ClickEvent&, Window&, Context<ExampleView>& cx) {
        self.menu_open = !self.menu_open;
        cx.notify();
    }));
    auto new_tab = div().id("tab-add").occlude().size(px(32)).flex().items_center().justify_center().rounded(rems(0.5f)).cursor_pointer().hover([](Style& s) { s.background = kPanel; }).child(svg().path("icons/plus.svg").size(px(13)).text_color(kText)).tooltip([](Window& w, App&) {
                                                                                                                                                                                                                                                               // The lookup uses the same action name as
                                                                                                                                                                                                                                                               // bindings(), so the badge follows the key map. With
                                                                                                                                                                                                                                                               // no keystroke to show, it is left empty.
                                                                                                                                                                                                                                                               std::string badge = w.keystroke_text_for("example::NewTab").value_or("");
                                                                                                                                                                                                                                                               return AnyElement(div().flex().gap(px(6)).p(px(6)).bg(kPanel).rounded(px(4)).text_sm().child(text("New Tab")).child(div().text_color(kMuted).child(text(badge))));
                                                                                                                                                                                                                                                           })
                       .on_click(cx.listener<ClickEvent, Window>([](ExampleView& self, const ClickEvent&, Window&, Context<ExampleView>& cx) {
                           self.add_tab(cx);
                       }));
    WeakEntity<ExampleView> weak_view = cx.weak_entity();
    // An absolutely placed layer that covers the whole title bar, so hover is tracked for the
    // strip as one area and not per child.
    auto hover_sheet = div().id("strip-hover").position_absolute().inset(px(0)).on_hover([weak_view](bool h, Window& w, App& a) {
        weak_view.update(a, [&](ExampleView& v, Context<ExampleView>&) {
            // Refreshes only when the value really changes, which avoids a new frame for a
            // repeated report of the same state.
            if (*v.strip_hovered != h) {
                *v.strip_hovered = h;
                w.refresh();
            }
        });
    });
    return div()
        .id("title-bar")
        .position_relative()
        .flex_col()
        .h(px(44))
        .border_b(1)
        .border_color(kBorder)
        .child(div().flex().items_center().gap(px(6)).flex_1().p_x(px(8)).child(std::move(row)).child(std::move(new_tab)).child(std::move(drag_area)).child(div().invisible().when(*strip_hovered, [](Div& d) { d.visible(true); }).child(std::move(menu_button))))
        .child(std::move(indicator))
        .child(std::move(hover_sheet));
}

// Builds a fixed list of 30 rows. The scroll position is tracked through sidebar_scroll, a member
// of the view, so it is not tied to the elements rebuilt on each render.
AnyElement ExampleView::sidebar(Window&, Context<ExampleView>& cx) {
    auto list = div().id("sidebar-list").flex_col().flex_1().min_h(px(0)).overflow_y_scroll().track_scroll(sidebar_scroll).p_y(px(4));
    for (std::size_t i = 0; i < 30; ++i) {
        // flex_shrink_0 keeps each row at 28 px. The rows then need 30 * 28 = 840 px plus padding,
        // and the list scrolls when the window is shorter; if they could shrink, they would be
        // squeezed to fit. The dot colour repeats every three rows, so rows 0, 3 and 6 match.
        auto r = div().id(ElementId("sidebar-row", i)).flex().items_center().gap(px(8)).h(px(28)).flex_shrink_0().p_x(px(10)).cursor_pointer().hover([](Style& s) { s.background = kPanel; }).child(div().size(px(8)).rounded_full().bg(i % 3 == 0 ? rgb(0x22c55e) : i % 3 == 1 ? rgb(0x3b82f6)
                                                                                                                                                                                                                                                                                : rgb(0xf59e0b)))
                     .child(div().flex_1().min_w(px(0)).truncate().text_sm().child(text("~/work/project-" + std::to_string(i) + "/src/components")));
        // A click only adds an entry such as "row:4" to the log. Nothing on screen depends on it,
        // so no redraw is requested.
        r.on_click(cx.listener<ClickEvent, Window>([i](ExampleView& self, const ClickEvent&, Window&, Context<ExampleView>&) {
            self.log.push_back("row:" + std::to_string(i));
        }));
        list.child(std::move(r));
    }
    return div().flex_col().w(px(220)).h_full().border_r(1).border_color(kBorder).child(
                                                                                     div().p(px(8)).text_xs().text_color(kMuted).child(text("SESSIONS")))
        .child(std::move(list));
}

// A fixed sample of styling: it reads no state from the view and registers no listeners, so its
// content is the same on every render.
AnyElement ExampleView::card(Window&, Context<ExampleView>&) {
    // Gives every swatch the same size and rounding. It returns the div, so single swatches can
    // add a border, opacity or visibility of their own.
    auto swatch = [](Fill f) { return div().size(px(36)).rounded(px(6)).bg(std::move(f)); };
    return div()
        .id("card")
        .flex_col()
        .gap(px(10))
        .p(px(14))
        .bg(kPanel)
        .rounded_tl(px(12))
        .rounded_tr(px(12))
        .rounded_br(px(2))
        .rounded_bl(px(12))
        .border(1)
        .border_l(3)
        .border_color(kBorder)
        .shadow({BoxShadow{rgba(0x00000080), {0, 6}, 18, 0}})
        .child(div().flex().gap(px(8)).items_center().child(swatch(rgb(0xd97757))).child(swatch(linear_gradient(90, {rgb(0x3b82f6), 0}, {rgb(0x22c55e), 1}))).child(swatch(hsla(0.08f, 0.85f, 0.52f, 0.22f)).border(1).border_color(hsla(0.08f, 0.85f, 0.45f, 1))).child(swatch(rgb(0xfafafa)).opacity(0.4f)).child(swatch(rgb(0xff0000)).invisible()).child(img(std::filesystem::path("assets/background.png")).size(px(36)).rounded(px(6)).object_fit(ObjectFit::Cover)).child(svg().path("icons/git-branch.svg").size(px(16)).text_color(rgb(0x22c55e))).child(canvas([](Bounds b, Window& w, App&) {
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                      // The points come from the bounds passed in at paint
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                      // time, so the curve follows the canvas wherever
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                      // layout places it.
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                      Path p;
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                      p.color = kAccent;
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                      p.stroke_width = 2;
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                      p.move_to({b.left(), b.bottom()}).quad_to({b.center().x, b.top()}, {b.right(), b.bottom()});
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                      w.paint_path(std::move(p));
                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                  }).size(px(36))))
        .child(div().text_sm().child(text("A card with per-corner radii, a thicker left border, a shadow, swatches and "
                                          "text that wraps at word boundaries when the card is narrow.")))
        .child(div().w(px(220)).truncate().text_xs().text_color(kMuted).child(text("/home/user/a/very/long/path/that/is/cut/with/an/ellipsis")));
}

// Draws the input line with the word count below it, and connects the line to the LineInput that
// receives text from the input method.
AnyElement ExampleView::editor(Window& window, Context<ExampleView>& cx) {
    // The composition is joined on for display only. While there is one, the whole line is
    // underlined, committed part included, because both are drawn as one text element.
    std::string shown = input->text + input->marked;
    bool focused = editor_focus.is_focused(window);
    auto line = div()
                    .id("editor")
                    .key_context("Editor")
                    .track_focus(editor_focus)
                    .flex()
                    .items_center()
                    .h(px(30))
                    .p_x(px(8))
                    .bg(kBg)
                    .border(1)
                    .border_color(focused ? kAccent : kBorder)
                    .rounded(px(4))
                    .cursor(CursorStyle::IBeam)
                    .font_family("DejaVu Sans Mono")
                    .child(text(shown.empty() ? std::string(" ") : shown))
                    .when(!input->marked.empty(), [](Div& d) { d.underline(); });
    // The paint callback shares ownership of the input and has its own copy of the focus handle,
    // so it does not need to reach back into the view.
    std::shared_ptr<LineInput> handler = input;
    FocusHandle h = editor_focus;
    line.on_paint_bounds([handler, h](Bounds b, Window& w, App&) {
        // The caret rectangle is set from the box, not from the width of the text: 1 px wide, as
        // high as the box and 8 px in from its right edge, the same as the padding. For a box from
        // x 100 to 400 it lies at 392.
        handler->caret = {{b.right() - 8, b.top()}, {1, b.size.height}};
        // Called on each paint, after the caret is set, so that bounds_for_range already has this
        // frame's value when the handler is passed on.
        w.handle_input(h, handler);
    });
    // Copies the committed text and then starts a count of the same line; this is the only place
    // that calls count_words.
    line.on_action<CopyLine>(cx.listener<CopyLine, Window>([](ExampleView& self, const CopyLine&, Window&, Context<ExampleView>& cx) {
        self.log.push_back("action:CopyLine");
        cx.write_to_clipboard(ClipboardItem{{ClipboardEntry::of_text(self.input->text)}});
        self.count_words(cx);
    }));
    line.on_key_down(cx.listener<KeyDownEvent, Window>([](ExampleView& self, const KeyDownEvent& e, Window&, Context<ExampleView>& cx) {
        // Handles backspace only while there is committed text. Other keys, and backspace on an
        // empty line, are left to propagate.
        if (e.keystroke.key == "backspace" && !self.input->text.empty()) {
            self.input->text.pop_back();
            cx.stop_propagation();
            cx.notify();
        }
    }));
    // A dash stands in until the first count has arrived. A count of zero is a real result and
    // reads "0 words".
    auto count = word_count ? std::to_string(*word_count) + " words" : std::string("—");
    return div().flex_col().gap(px(6)).child(std::move(line)).child(div().text_xs().text_color(kMuted).child(text(count)));
}

// Creates everything in order of need: the view's constructor subscribes to the tab model, so the
// model must exist first, and the window needs the finished view. The caller gets handles to both
// the view and the window.
Opened open_example(App& app, Size size) {
    Opened o;
    auto tabs = app.make_entity<Tabs>();
    o.view = app.new_entity<ExampleView>([&](Context<ExampleView>& cx) { return ExampleView(cx, tabs); });
    app.bind_keys(ExampleView::bindings());
    WindowOptions options;
    options.size = size;
    options.title = "lorv example";
    options.app_id = "lorv";
    // The view draws its own title area in title_bar, including the part that moves the window, so
    // this option belongs together with that code.
    options.client_side_title = true;
    // A separate handle is captured by value, so the window callback does not refer to the local
    // result object.
    Entity<ExampleView> view = o.view;
    o.window = app.open_window(options, [view](Window& w, App&) {
        // Focus starts on the view's root, where NewTab, CloseTab and Quit are handled, so their
        // keys have a target before the user clicks anything. CopyLine still needs focus in the
        // editor line.
        w.focus(view.read(w.app())->focus);
        return AnyView(view);
    });
    return o;
}

}  // namespace lorv::ui::example
