/*
 * Builds a window that shows the kit's widgets in titled sections, most of them live. The
 * constructor creates the entities that must outlast a frame, the text inputs and the searchable
 * list; render then builds everything else anew from the view's fields, one method to a section. A
 * handler that changes the view holds a weak handle to it, writes a field and notifies, and the
 * next render shows the new value. A widget whose value isn't written back this way would return
 * to its old state. open_gallery puts the view inside a Root and opens the window.
 */
#include "lorv_kit/gallery/gallery_view.hpp"

namespace lorv::kit::gallery {

namespace {

// Wraps a section's body in a bordered card under a small title. The body is moved in, so the
// caller can't use it afterwards.
ui::AnyElement section(const Theme& t, std::string title, ui::AnyElement body) {
    return ui::div()
        .flex_col()
        .gap(ui::px(10))
        .p(ui::px(14))
        .rounded(ui::px(t.radius + 2))
        .border(1)
        .border_color(t.color(Slot::Border))
        .bg(t.color(Slot::GroupBoxBackground))
        .child(ui::div().text_xs().font_weight(600).text_color(t.color(Slot::MutedForeground)).child(ui::text(std::move(title))))
        .child(std::move(body));
}

// Returns the Div by value so that callers can go on chaining. A later setting replaces one made
// here, as where a section asks for a wider gap or for items_start.
ui::Div row() { return ui::div().flex().flex_row().items_center().gap(ui::px(8)); }

// Feeds the searchable list from two copies of the commands: the full set, which stays as it is,
// and the sections that match the current search. Every section and row index refers to the
// filtered copy, so an index taken before a search may name another command after it, or none.
class Commands : public ListDelegate {
public:
    std::vector<std::pair<std::string, std::vector<std::string>>> all{
        {"Recent", {"New Tab", "Split Right"}},
        {"Tabs and panes", {"Close Tab", "Close Other Tabs", "Rename Tab…", "Split Down", "Zoom Pane"}},
        {"View", {"Toggle Sidebar", "Change Theme…"}}};
    // Must stay below the full set: members are initialised in order of declaration, and this one
    // copies it. Before the first search everything is shown.
    decltype(all) shown = all;
    std::size_t sections_count() const override { return shown.size(); }
    // There is no range check here; the section has to be below sections_count().
    std::size_t items_count(std::size_t s) const override { return shown[s].second.size(); }
    // Builds only the content of a row. The flag and the window are left unnamed because nothing
    // here depends on them.
    ui::AnyElement render_item(IndexPath ix, bool, ui::Window&, ui::App& app) override {
        auto r = ui::div().flex().flex_1().items_center().justify_between().child(ui::text(shown[ix.section].second[ix.row]));
        if (ix.section == 0 && ix.row == 0) r.child(KeyBadge(*ui::Keystroke::parse("ctrl-shift-t")).plain());
        (void)app;
        return r;
    }
    ui::AnyElement render_section_header(std::size_t s, ui::Window&, ui::App& app) override {
        return ui::div().h(ui::px(26)).flex().items_center().p_x(ui::px(12)).text_xs().text_color(Theme::of(app).color(Slot::MutedForeground)).child(ui::text(shown[s].first));
    }
    // Rebuilds the filtered sections from the full set, not from the last result, so that
    // shortening the query brings commands back. Sections and commands keep their original order.
    void perform_search(const std::string& q) override {
        shown.clear();
        for (const auto& [title, items] : all) {
            std::vector<std::string> hits;
            // Each command goes to the filter as a list of one, so the result serves as a plain
            // yes or no and can't reorder the commands.
            for (const auto& i : items)
                if (!filter_options({i}, q).empty()) hits.push_back(i);
            // A section without hits is left out, so each one shown has at least one row. Titles
            // appear only while the query is empty. If just "Zoom Pane" matches, one untitled
            // section with one row remains.
            if (!hits.empty()) shown.push_back({q.empty() ? title : std::string(), hits});
        }
        // The old selection may point past the filtered rows, so it goes back to the first one.
        // That row exists whenever a section does; with no hits the selection is cleared.
        set_selected_index(shown.empty() ? std::nullopt : std::optional<IndexPath>(IndexPath{0, 0}));
    }
};

}  // namespace

// Creates the inputs and the list once. They hold what the user has typed and selected, which
// would be lost if render made them anew for each frame.
GalleryView::GalleryView(ui::Context<GalleryView>& cx) {
    // Creates a text input that already holds its value. The inner closure moves out of both
    // parameters, so it can run only once, and it has to run before make returns, as it captures
    // them by reference.
    auto make = [&](TextInputOptions o, std::string value) {
        auto e = cx->new_entity<TextInput>([&](ui::Context<TextInput>& c) {
            TextInput t(c, std::move(o));
            t.set_value(std::move(value), c);
            return t;
        });
        return e;
    };
    name = make({.placeholder = "Workspace name"}, "lorv");
    search = make({.placeholder = "Search tabs…", .size = ComponentSize::Small, .frameless = true}, "");
    password = make({.placeholder = "Password", .masked = true}, "hunter2");
    small = make({.placeholder = "Rename", .size = ComponentSize::XSmall}, "build");
    notes = make({.placeholder = "Notes", .multi_line = true}, "First line\nSecond line of a longer note");
    list = cx->new_entity<SearchableList>([](ui::Context<SearchableList>& c) {
        auto d = std::make_unique<Commands>();
        // Set before the delegate is moved into the list; after the move d is empty and can't be
        // used.
        d->set_selected_index(IndexPath{0, 0});
        return SearchableList(c, std::move(d), ListOptions{true, "Search commands…", 200});
    });
}

// Shows the command list, a plain scroll area, a virtual list, sliders and a select. What they
// show between frames comes from the view, not from the elements built here.
ui::AnyElement GalleryView::lists(ui::Window&, ui::Context<GalleryView>& cx) {
    const Theme& t = Theme::of(cx);
    auto weak = cx.weak_entity();
    // Makes a change handler for any float field, chosen by a pointer to member, so volume and
    // frequency share one piece of code. The handler ignores its second number, which only a range
    // slider needs.
    auto setter = [weak](float GalleryView::*field) {
        // The handle and the field pointer are captured by value because the handler is called
        // long after setter has returned.
        return [weak, field](float v, float, ui::Window&, ui::App& app) {
            weak.update(app, [&](GalleryView& g, ui::Context<GalleryView>& c) {
                g.*field = v;
                c.notify();
            });
        };
    };
    // A frame of fixed size that clips its content, which makes the content scroll inside it and
    // not stretch the section. It refers to t and is used only within this method.
    auto card = [&](ui::AnyElement body, float w, float h) {
        return ui::div().flex().flex_col().w(ui::px(w)).h(ui::px(h)).rounded(ui::px(t.radius + 2)).border(1).border_color(t.color(Slot::Border)).bg(t.color(Slot::PopoverBackground)).overflow_hidden().child(std::move(body));
    };
    // The list is an entity of the view, shown here through a handle, so its query and selection
    // last from frame to frame.
    auto palette = card(ui::AnyElement(ui::AnyView(list)), 300, 250);
    auto scrolled = ui::div().flex_col().p(ui::px(8));
    // Forty lines of 22 px make 880 px, well over the card's 250, so there is something to scroll.
    // flex_none keeps the lines from being squeezed to fit.
    for (int i = 1; i <= 40; ++i)
        scrolled.child(ui::div().h(ui::px(22)).flex_none().text_sm().child(ui::text("Output line " + std::to_string(i))));
    // The scroll state lives outside this method, so the position isn't lost when the elements are
    // rebuilt.
    auto scroll_card = card(scroll_area("scroll-demo", scroll, std::move(scrolled)), 180, 250);
    // The list and its scrollbar both work from the same lines state, which keeps the bar and the
    // rows in step.
    auto virtual_card = card(with_inset_vertical_scrollbar("virtual-demo",
                                                           ui::AnyElement(std::move(VirtualList(lines, [](std::size_t i, ui::Window&, ui::App& app) {
                                                                                        // The row closure captures nothing, so it finds the
                                                                                        // theme through the app it is given and not through
                                                                                        // t. Rows are built from their index alone and
                                                                                        // differ in height: index 5 is numbered 6, reads
                                                                                        // "Section start" and is 34 px high, while index 6
                                                                                        // is an ordinary row of 22 px.
                                                                                        const Theme& th = Theme::of(app);
                                                                                        return ui::AnyElement(ui::div().flex().items_center().gap(ui::px(8)).p_x(
                                                                                                                                                                ui::px(10))
                                                                                                                  .h(ui::px(i % 5 == 0 ? 34.f : 22.f))
                                                                                                                  .text_sm()
                                                                                                                  .child(
                                                                                                                      ui::div().w(ui::px(40)).text_color(th.color(Slot::MutedForeground)).child(ui::text(std::to_string(i + 1))))
                                                                                                                  .child(ui::text(i % 5 == 0 ? "Section start" : "Row of a long list")));
                                                                                    }).size_full())),
                                                           scrollbar_handle(lines), 2),
                             220, 250);
    // The labels cut the fraction off and don't round, so 440.7 reads 440. Volume and range run
    // evenly from 0 to 100. The frequency runs from 20 to 20000 on a logarithmic scale, where the
    // middle is the geometric mean, about 632, and not 10010.
    auto sliders = ui::div()
                       .flex_col()
                       .gap(ui::px(12))
                       .w(ui::px(220))
                       .text_sm()
                       .child(ui::div().child(ui::text("Volume " + std::to_string(static_cast<int>(volume)) + " %")))
                       .child(Slider("volume").scale({0, 100, false, 1}).value(volume).on_change(setter(&GalleryView::volume)))
                       .child(ui::div().child(ui::text("Frequency " + std::to_string(static_cast<int>(frequency)) + " Hz (log)")))
                       .child(Slider("frequency").scale({20, 20000, true, 0}).value(frequency).on_change(setter(&GalleryView::frequency)))
                       .child(ui::div().child(ui::text("Range " + std::to_string(static_cast<int>(low)) + "–" + std::to_string(static_cast<int>(high)))))
                       .child(Slider("range").scale({0, 100, false, 1}).range(low, high).on_change([weak](float l, float h, ui::Window&, ui::App& app) {
                           // Both ends are written in one update, so no frame shows a new low end
                           // beside an old high one. The inner closure takes l and h by reference,
                           // which requires it to run before the handler returns.
                           weak.update(app, [&](GalleryView& g, ui::Context<GalleryView>& c) {
                               g.low = l;
                               g.high = h;
                               c.notify();
                           });
                       }))
                       .child(Select("theme-select", {"Dark", "Light", "Solarized dark", "Nord"}).selected(theme_choice).searchable().width(220).on_change([weak](std::size_t i, ui::Window&, ui::App& app) {
                           weak.update(app, [&](GalleryView& g, ui::Context<GalleryView>& c) {
                               // The index follows the order of the names given to the select: 2
                               // is "Solarized dark".
                               g.theme_choice = i;
                               c.notify();
                           });
                       }));
    // items_start lines the cards up at the top, as the sliders' column has a height of its own.
    return section(t, "Lists, scrolling and sliders",
                   row().items_start().gap(ui::px(16)).child(std::move(palette)).child(std::move(scroll_card)).child(std::move(virtual_card)).child(std::move(sliders)));
}

// Shows what opens above the page. The menus and the popover are built by closures handed to their
// widgets, while the dialog depends on the view's modal flag.
ui::AnyElement GalleryView::overlays(ui::Window& window, ui::Context<GalleryView>& cx) {
    const Theme& t = Theme::of(cx);
    auto weak = cx.weak_entity();
    // A menu builder receives the menu by value, adds to it and has to return it, or the entries
    // would be lost. It captures nothing, so it doesn't depend on this frame.
    auto builder = [](PopupMenu m, ui::Window&, ui::App&) {
        m.min_width(200).heading("Tab");
        // The handlers in this menu are empty: its entries show how they look and change nothing
        // in the view.
        m.item(MenuItem("Rename Tab…").with_icon(IconName::File).on_select([](ui::Window&, ui::App&) {}));
        m.item(MenuItem("Mark as Unread").set_disabled());
        m.separator().separator();
        m.item(MenuItem("Show Sidebar").set_checked().on_select([](ui::Window&, ui::App&) {}));
        // A submenu is filled by a builder of the same form, which returns its own menu and not
        // the outer one.
        m.submenu("Move to Group", [](PopupMenu sub, ui::Window&, ui::App&) {
            sub.entry("Build", [](ui::Window&, ui::App&) {}).entry("Servers", [](ui::Window&, ui::App&) {}).separator().entry("New Group…", [](ui::Window&, ui::App&) {});
            return sub;
        });
        m.item(MenuItem("Copy Tab").with_icon(IconName::Copy).on_select([](ui::Window&, ui::App&) {}));
        m.separator();
        m.item(MenuItem("Close Tab").set_danger().on_select([](ui::Window&, ui::App&) {}));
        return m;
    };
    auto target = ContextMenu("context-demo").menu(builder).child(ui::div().id("context-target").flex().items_center().justify_center().w(ui::px(180)).h(ui::px(60)).rounded(ui::px(t.radius)).border(1).border_color(t.color(Slot::Border)).text_sm().text_color(t.color(Slot::MutedForeground)).child(ui::text("Right-click here")));
    // The content closure is given a handle to the popover. The Done button keeps a copy, since it
    // is pressed after the closure has returned, and dismisses the popover through it.
    auto pop = Popover("popover-demo").trigger(Button("popover-btn").label("Popover").outline()).content([](PopoverHandle h, ui::Window&, ui::App& app) {
        const Theme& th = Theme::of(app);
        return ui::AnyElement(ui::div().flex_col().gap(ui::px(8)).w(ui::px(220)).text_sm().child(ui::div().font_weight(600).child(ui::text("New tab on"))).child(ui::div().text_color(th.color(Slot::MutedForeground)).child(ui::text("Choose where the shell starts."))).child(Button("popover-close").label("Done").primary().size(ComponentSize::Small).on_click([h](const ui::ClickEvent&, ui::Window& w, ui::App& a) { h.dismiss(w, a); })));
    });
    auto drop = DropdownMenu("dropdown-demo").trigger(Button("dropdown-btn").icon(IconName::Ellipsis).outline().custom_size(32)).menu([](PopupMenu m, ui::Window&, ui::App&) {
        // An entry can carry out its choice in two ways: action takes the name of an action, entry
        // takes a handler.
        m.min_width(200).action("Command Palette…", "kit::FocusNext").entry("Settings…", [](ui::Window&, ui::App&) {});
        return m;
    });
    // Only sets the flag. The dialog itself appears when the next render finds the flag set and
    // adds it to the body.
    auto open_modal = Button("modal-btn").label("Open dialog").outline().on_click([weak](const ui::ClickEvent&, ui::Window&, ui::App& app) {
        weak.update(app, [](GalleryView& g, ui::Context<GalleryView>& c) {
            g.modal = true;
            c.notify();
        });
    });
    // Needs no handle to the view: the notification is pushed to the window and no field changes.
    auto toast = Button("toast-btn").label("Notify").outline().on_click([](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
        push_notification(w, app, Notification::success("Copied to the clipboard"));
    });
    auto body = row().gap(ui::px(12)).child(std::move(target)).child(std::move(pop)).child(std::move(drop)).child(std::move(open_modal)).child(std::move(toast));
    // The dialog is on screen just as long as each render adds it, so clearing the flag is what
    // closes it.
    if (modal) {
        // The one way to close the dialog, shared by its own close request and by both buttons. It
        // captures the weak handle by value, and each user gets its own copy.
        auto close = [weak](ui::Window&, ui::App& app) {
            weak.update(app, [](GalleryView& g, ui::Context<GalleryView>& c) {
                g.modal = false;
                c.notify();
            });
        };
        // The buttons wrap close in a closure because a click handler also receives the event,
        // which close doesn't take. Quit and Cancel do the same here: neither ends anything but
        // the dialog.
        body.child(Modal("modal-demo").width(380).on_close(close).child(ui::div().flex_col().gap(ui::px(12)).text_sm().child(ui::div().font_weight(600).text_base().child(ui::text("Quit and Stop Server?"))).child(ui::div().text_color(t.color(Slot::MutedForeground)).child(ui::text("Every running shell ends."))).child(row().justify_end().child(Button("modal-cancel").label("Cancel").outline().on_click([close](const ui::ClickEvent&, ui::Window& w, ui::App& a) { close(w, a); })).child(Button("modal-quit").label("Quit").danger().on_click([close](const ui::ClickEvent&, ui::Window& w, ui::App& a) { close(w, a); })))));
    }
    (void)window;
    return section(t, "Popovers, menus, dialogs and notifications", std::move(body));
}

// Lays out the inputs that the constructor made. Only labels and frames are new in each frame, so
// the text, kept in the entities, isn't touched.
ui::AnyElement GalleryView::inputs(ui::Window&, ui::Context<GalleryView>& cx) {
    const Theme& t = Theme::of(cx);
    // Puts a small label above an input in a column 240 px wide. The input is taken by reference
    // and has to be one of the view's own entities, not one made during the render.
    auto field = [&](const char* label, ui::Entity<TextInput>& e) {
        return ui::div().flex_col().gap(ui::px(4)).w(ui::px(240)).child(ui::div().text_xs().text_color(t.color(Slot::MutedForeground)).child(ui::text(label))).child(e);
    };
    // The search input was created without a frame, so this row supplies the background, the
    // rounded corners and the icon. The input sits in a flex_1 box and takes the width that the
    // icon, gap and padding leave.
    auto search_row = ui::div()
                          .flex()
                          .items_center()
                          .gap(ui::px(8))
                          .w(ui::px(240))
                          .h(ui::px(32))
                          .p_x(ui::px(8))
                          .rounded(ui::px(t.radius))
                          .bg(t.color(Slot::MutedBackground))
                          .child(Icon(IconName::Search).size(14).color(t.color(Slot::MutedForeground)))
                          .child(ui::div().flex().flex_1().child(search));
    auto top = row().items_start().gap(ui::px(16)).child(field("Name", name)).child(field("Password", password)).child(ui::div().flex_col().gap(ui::px(4)).child(ui::div().text_xs().text_color(t.color(Slot::MutedForeground)).child(ui::text("Without frame"))).child(std::move(search_row)));
    // Aligned at the top, because the notes input grows with its text and would otherwise shift
    // its neighbour.
    auto bottom = row().items_start().gap(ui::px(16)).child(field("Notes (grows to six lines)", notes)).child(field("Extra small", small));
    return section(t, "Text inputs", ui::div().flex_col().gap(ui::px(12)).child(std::move(top)).child(std::move(bottom)));
}

// Shows the button's variants, its sizes and states, and the icons. None of these buttons has a
// click handler.
ui::AnyElement GalleryView::buttons(ui::Window&, ui::Context<GalleryView>& cx) {
    const Theme& t = Theme::of(cx);
    auto variants = row();
    const std::pair<ButtonVariant, const char*> vs[] = {
        {ButtonVariant::Primary, "Primary"}, {ButtonVariant::Secondary, "Secondary"}, {ButtonVariant::Outline, "Outline"}, {ButtonVariant::Ghost, "Ghost"}, {ButtonVariant::Danger, "Danger"}, {ButtonVariant::Success, "Success"}, {ButtonVariant::Warning, "Warning"}, {ButtonVariant::Info, "Info"}, {ButtonVariant::Link, "Link"}};
    // Counts the buttons made in the loop. Name and number together form the id, here "variant" 0
    // to 8, so that no two buttons share one.
    std::size_t i = 0;
    // Within the loop, name is the label from the table and hides the view's input of the same
    // name.
    for (auto [v, name] : vs) variants.child(Button(ui::ElementId("variant", i++)).label(name).variant(v));
    auto sizes = row();
    const std::pair<ComponentSize, const char*> ss[] = {{ComponentSize::XSmall, "Extra small"},
                                                        {ComponentSize::Small, "Small"},
                                                        {ComponentSize::Medium, "Medium"},
                                                        {ComponentSize::Large, "Large"}};
    // Starting again from 0 causes no clash, as the ids that follow begin with "size" and not
    // "variant".
    i = 0;
    for (auto [s, name] : ss) sizes.child(Button(ui::ElementId("size", i++)).label(name).size(s).outline());
    sizes.child(Button("with-icon").label("New Tab").icon(IconName::Plus).primary());
    sizes.child(Button("disabled").label("Disabled").disabled());
    sizes.child(Button("selected").label("Selected").selected());
    auto icons = row();
    const IconName names[] = {IconName::Search, IconName::Plus, IconName::Close, IconName::Ellipsis,
                              IconName::Copy, IconName::Folder, IconName::File, IconName::GitBranch,
                              IconName::PanelLeft, IconName::PanelRight, IconName::Globe, IconName::Check,
                              IconName::ChevronDown, IconName::ChevronRight};
    i = 0;
    // An icon is drawn at three quarters of the custom size, so 64/3 gives 16 px in a 28 px
    // square. The float matters: whole-number division would give 21 and an icon of 15.75 px.
    for (IconName n : names) icons.child(Button(ui::ElementId("icon", i++)).icon(n).ghost().custom_size(64.f / 3).width(28).height(28));
    // Passed by position: fill at rest, icon colour, fill under the pointer, fill when selected,
    // and a border that is transparent here.
    ButtonColors tile{t.color(Slot::TitleBarBackground), t.color(Slot::MutedForeground), t.color(Slot::SecondaryHoverBackground),
                      t.color(Slot::SecondaryActiveBackground), ui::transparent_black(), false};
    icons.child(Divider::vertical());
    icons.child(Button("tile").icon(IconName::PanelRight).colors(tile).custom_size(64.f / 3).width(32).height(32).rounded(ui::rems(0.5f)));
    return section(t, "Buttons", ui::div().flex_col().gap(ui::px(10)).child(std::move(variants)).child(std::move(sizes)).child(std::move(icons)));
}

// Shows the widgets that hold a choice. Each gets its value from a field of the view, and its
// handler writes the new one back.
ui::AnyElement GalleryView::controls(ui::Window&, ui::Context<GalleryView>& cx) {
    const Theme& t = Theme::of(cx);
    // The bool counterpart of the setter used for the sliders: one handler for any switch or
    // checkbox, told by a pointer to member which field to write.
    auto toggle = [&](bool GalleryView::*field) {
        return [weak = cx.weak_entity(), field](bool v, ui::Window&, ui::App& app) {
            weak.update(app, [&](GalleryView& g, ui::Context<GalleryView>& c) {
                g.*field = v;
                c.notify();
            });
        };
    };
    // Two entries have no handler: the disabled switch and the last checkbox. The checkbox is
    // given true in every frame, so a click on it can't change what is shown.
    auto left = ui::div()
                    .flex_col()
                    .gap(ui::px(10))
                    .child(Toggle::switch_("wrap").label("Wrap long lines").checked(wrap).on_change(toggle(&GalleryView::wrap)))
                    .child(Toggle::switch_("notify").label("Notify when done").checked(notify).on_change(toggle(&GalleryView::notify)))
                    .child(Toggle::switch_("locked").label("Disabled switch").disabled())
                    .child(Toggle::checkbox("agree").label("Confirm before closing").checked(agree).on_change(toggle(&GalleryView::agree)))
                    .child(Toggle::checkbox("checked").label("Checked checkbox").checked(true));
    auto right = ui::div()
                     .flex_col()
                     .gap(ui::px(10))
                     .child(RadioGroup("radios", {"Dock beside terminal", "Fill window", "Float"}).selected(radio).on_change([weak = cx.weak_entity()](std::size_t i, ui::Window&, ui::App& app) {
                         weak.update(app, [&](GalleryView& g, ui::Context<GalleryView>& c) {
                             // The index counts the options in the order listed above, so 1 means
                             // "Fill window". Reordering them changes what a stored index refers
                             // to.
                             g.radio = i;
                             c.notify();
                         });
                     }))
                     .child(Segmented("segments", {{"Unified", {}}, {"Split", {}}, {"Files", IconName::Folder}}).selected(segment).on_change([weak = cx.weak_entity()](std::size_t i, ui::Window&, ui::App& app) {
                         weak.update(app, [&](GalleryView& g, ui::Context<GalleryView>& c) {
                             g.segment = i;
                             c.notify();
                         });
                     }))
                     .child(row().text_sm().child(ui::text("Read the")).child(Link("docs", "documentation").href("https://example.invalid")).child(ui::text("first.")));
    return section(t, "Toggles and choices", row().items_start().gap(ui::px(40)).child(std::move(left)).child(std::move(right)));
}

// Shows key badges, tooltips, progress bars and spinners. Nothing here changes the view's fields.
ui::AnyElement GalleryView::indicators(ui::Window& window, ui::Context<GalleryView>& cx) {
    const Theme& t = Theme::of(cx);
    // The parse results are dereferenced unchecked, so the literals must be valid bindings. A
    // sequence of strokes such as "ctrl-k ctrl-w" goes through KeyBadge::parse, as a keystroke is
    // a single one.
    auto badges = row()
                      .child(KeyBadge(*ui::Keystroke::parse("ctrl-shift-t")))
                      .child(*KeyBadge::parse("ctrl-k ctrl-w"))
                      .child(KeyBadge(*ui::Keystroke::parse("alt-enter")));
    // A tooltip function returns a builder, which a widget would normally call when hovered.
    // Calling it at once with the window and context gives the element itself, so these tooltips
    // stand in the page permanently.
    auto tips = row()
                    .items_start()
                    .gap(ui::px(12))
                    .child(tooltip("Plain tooltip")(window, cx))
                    .child(tooltip("Several lines\nof plain text")(window, cx))
                    .child(tooltip_with_keys("New Tab", format_binding("ctrl-shift-t"))(window, cx))
                    .child(tooltip_card([](ui::Window&, ui::App& app) {
                        // The card's content is built through a closure that captures nothing, so
                        // it looks the theme up itself.
                        const Theme& th = Theme::of(app);
                        return ui::AnyElement(ui::div()
                                                  .flex_col()
                                                  .gap(ui::px(4))
                                                  .child(ui::div().font_weight(600).child(ui::text("build")))
                                                  .child(ui::div().text_color(th.color(Slot::MutedForeground)).child(ui::text("~/src/lorv")))
                                                  .child(row().child(Icon(IconName::GitBranch).size(12)).child(ui::text("main"))));
                    })(window, cx));
    // The values are percentages: in a column 260 px wide, 35 fills 91 px and 80 fills 208 px.
    auto progress = ui::div()
                        .flex_col()
                        .gap(ui::px(8))
                        .w(ui::px(260))
                        .child(ProgressBar(35))
                        .child(ProgressBar(80).color(t.color(Slot::SuccessBackground)));
    // The two spinners have different ids, as elements that are animated side by side must not
    // share one.
    auto misc = row()
                    .gap(ui::px(16))
                    .child(Spinner("spinner").size(18))
                    .child(row().text_sm().text_color(t.color(Slot::MutedForeground)).child(Spinner("spinner-2").size(14)).child(ui::text("Connecting…")))
                    .child(std::move(progress));
    return section(t, "Indicators",
                   ui::div()
                       .flex_col()
                       .gap(ui::px(12))
                       .child(std::move(badges))
                       .child(std::move(tips))
                       .child(Divider::horizontal().label("or"))
                       .child(std::move(misc)));
}

// Rebuilds the whole window from the current fields and theme. It is run again after a handler
// notifies, which is how a changed field reaches the screen.
ui::AnyElement GalleryView::render(ui::Window& window, ui::Context<GalleryView>& cx) {
    const Theme& t = Theme::of(cx);
    // Sets what one rem means before the sections are built, so that sizes in rems follow the
    // theme: with a font size of 16, the text size of 0.875 rem below is 14 px.
    window.set_rem_size(t.font_size);
    auto title = TitleBar().child(ui::div().flex_1().font_weight(600).child(ui::text("Widget kit"))).child(Button("theme-mode").icon(t.is_dark() ? IconName::Globe : IconName::Globe).ghost().custom_size(20).width(28).height(28).tooltip("Theme"));
    // The page takes the height left under the title bar. Its minimum height of 0 lets it become
    // shorter than its content; without it the page would grow to fit all the sections and have
    // nothing to scroll.
    auto page = ui::div()
                    .id("gallery-page")
                    .flex_col()
                    .flex_1()
                    .min_h(ui::px(0))
                    .overflow_y_scroll()
                    .p(ui::px(16))
                    .gap(ui::px(14))
                    .child(buttons(window, cx))
                    .child(controls(window, cx))
                    .child(inputs(window, cx))
                    .child(lists(window, cx))
                    .child(overlays(window, cx))
                    .child(indicators(window, cx));
    // Colours, font and text size are set on the outermost element, so the sections inherit them
    // unless they set their own. The title bar stays outside the scrolling page and so remains in
    // place.
    return ui::div()
        .flex_col()
        .size_full()
        .bg(t.color(Slot::Background))
        .text_color(t.color(Slot::Foreground))
        .font_family(t.font_family)
        .text_size(ui::rems(0.875f))
        .child(std::move(title))
        .child(std::move(page));
}

// Opens the gallery in a window of the given size and returns that window's id.
ui::WindowId open_gallery(ui::App& app, ui::Size size) {
    ui::WindowOptions o;
    o.size = size;
    o.title = "Widget kit";
    return app.open_window(o, [](ui::Window&, ui::App& a) {
        // The view is created while the window is being built and is then handed to Root as its
        // content. The handlers hold only weak handles, so they don't keep the view alive.
        auto gallery = a.new_entity<GalleryView>([](ui::Context<GalleryView>& cx) { return GalleryView(cx); });
        return ui::AnyView(Root::make(a, ui::AnyView(gallery)));
    });
}

}  // namespace lorv::kit::gallery
