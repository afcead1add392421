#include "lorv_kit/gallery/gallery_view.hpp"

namespace lorv::kit::gallery {

namespace {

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

ui::Div row() { return ui::div().flex().flex_row().items_center().gap(ui::px(8)); }

}  // namespace

GalleryView::GalleryView(ui::Context<GalleryView>& cx) {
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
}

ui::AnyElement GalleryView::inputs(ui::Window&, ui::Context<GalleryView>& cx) {
    const Theme& t = Theme::of(cx);
    auto field = [&](const char* label, ui::Entity<TextInput>& e) {
        return ui::div().flex_col().gap(ui::px(4)).w(ui::px(240)).child(
            ui::div().text_xs().text_color(t.color(Slot::MutedForeground)).child(ui::text(label))).child(e);
    };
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
    auto top = row().items_start().gap(ui::px(16)).child(field("Name", name)).child(field("Password", password)).child(
        ui::div().flex_col().gap(ui::px(4)).child(ui::div().text_xs().text_color(t.color(Slot::MutedForeground)).child(ui::text("Without frame"))).child(std::move(search_row)));
    auto bottom = row().items_start().gap(ui::px(16)).child(field("Notes (grows to six lines)", notes)).child(field("Extra small", small));
    return section(t, "Text inputs", ui::div().flex_col().gap(ui::px(12)).child(std::move(top)).child(std::move(bottom)));
}

ui::AnyElement GalleryView::buttons(ui::Window&, ui::Context<GalleryView>& cx) {
    const Theme& t = Theme::of(cx);
    auto variants = row();
    const std::pair<ButtonVariant, const char*> vs[] = {
        {ButtonVariant::Primary, "Primary"}, {ButtonVariant::Secondary, "Secondary"}, {ButtonVariant::Outline, "Outline"},
        {ButtonVariant::Ghost, "Ghost"},     {ButtonVariant::Danger, "Danger"},       {ButtonVariant::Success, "Success"},
        {ButtonVariant::Warning, "Warning"}, {ButtonVariant::Info, "Info"},           {ButtonVariant::Link, "Link"}};
    std::size_t i = 0;
    for (auto [v, name] : vs) variants.child(Button(ui::ElementId("variant", i++)).label(name).variant(v));
    auto sizes = row();
    const std::pair<ComponentSize, const char*> ss[] = {{ComponentSize::XSmall, "Extra small"},
                                                        {ComponentSize::Small, "Small"},
                                                        {ComponentSize::Medium, "Medium"},
                                                        {ComponentSize::Large, "Large"}};
    i = 0;
    for (auto [s, name] : ss) sizes.child(Button(ui::ElementId("size", i++)).label(name).size(s).outline());
    sizes.child(Button("with-icon").label("New Tab").icon(IconName::Plus).primary());
    sizes.child(Button("disabled").label("Disabled").disabled());
    sizes.child(Button("selected").label("Selected").selected());
    auto icons = row();
    const IconName names[] = {IconName::Search,    IconName::Plus,       IconName::Close,      IconName::Ellipsis,
                              IconName::Copy,      IconName::Folder,     IconName::File,       IconName::GitBranch,
                              IconName::PanelLeft, IconName::PanelRight, IconName::Globe,      IconName::Check,
                              IconName::ChevronDown, IconName::ChevronRight};
    i = 0;
    for (IconName n : names) icons.child(Button(ui::ElementId("icon", i++)).icon(n).ghost().custom_size(64.f / 3).width(28).height(28));
    ButtonColors tile{t.color(Slot::TitleBarBackground), t.color(Slot::MutedForeground), t.color(Slot::SecondaryHoverBackground),
                      t.color(Slot::SecondaryActiveBackground), ui::transparent_black(), false};
    icons.child(Divider::vertical());
    icons.child(Button("tile").icon(IconName::PanelRight).colors(tile).custom_size(64.f / 3).width(32).height(32).rounded(ui::rems(0.5f)));
    return section(t, "Buttons", ui::div().flex_col().gap(ui::px(10)).child(std::move(variants)).child(std::move(sizes)).child(std::move(icons)));
}

ui::AnyElement GalleryView::controls(ui::Window&, ui::Context<GalleryView>& cx) {
    const Theme& t = Theme::of(cx);
    auto toggle = [&](bool GalleryView::*field) {
        return [weak = cx.weak_entity(), field](bool v, ui::Window&, ui::App& app) {
            weak.update(app, [&](GalleryView& g, ui::Context<GalleryView>& c) {
                g.*field = v;
                c.notify();
            });
        };
    };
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
                     .child(RadioGroup("radios", {"Dock beside terminal", "Fill window", "Float"}).selected(radio).on_change(
                         [weak = cx.weak_entity()](std::size_t i, ui::Window&, ui::App& app) {
                             weak.update(app, [&](GalleryView& g, ui::Context<GalleryView>& c) {
                                 g.radio = i;
                                 c.notify();
                             });
                         }))
                     .child(Segmented("segments", {{"Unified", {}}, {"Split", {}}, {"Files", IconName::Folder}}).selected(segment).on_change(
                         [weak = cx.weak_entity()](std::size_t i, ui::Window&, ui::App& app) {
                             weak.update(app, [&](GalleryView& g, ui::Context<GalleryView>& c) {
                                 g.segment = i;
                                 c.notify();
                             });
                         }))
                     .child(row().text_sm().child(ui::text("Read the")).child(Link("docs", "documentation").href("https://example.invalid")).child(ui::text("first.")));
    return section(t, "Toggles and choices", row().items_start().gap(ui::px(40)).child(std::move(left)).child(std::move(right)));
}

ui::AnyElement GalleryView::indicators(ui::Window& window, ui::Context<GalleryView>& cx) {
    const Theme& t = Theme::of(cx);
    auto badges = row()
                      .child(KeyBadge(*ui::Keystroke::parse("ctrl-shift-t")))
                      .child(*KeyBadge::parse("ctrl-k ctrl-w"))
                      .child(KeyBadge(*ui::Keystroke::parse("alt-enter")));
    auto tips = row()
                    .items_start()
                    .gap(ui::px(12))
                    .child(tooltip("Plain tooltip")(window, cx))
                    .child(tooltip("Several lines\nof plain text")(window, cx))
                    .child(tooltip_with_keys("New Tab", format_binding("ctrl-shift-t"))(window, cx))
                    .child(tooltip_card([](ui::Window&, ui::App& app) {
                        const Theme& th = Theme::of(app);
                        return ui::AnyElement(ui::div()
                                                  .flex_col()
                                                  .gap(ui::px(4))
                                                  .child(ui::div().font_weight(600).child(ui::text("build")))
                                                  .child(ui::div().text_color(th.color(Slot::MutedForeground)).child(ui::text("~/src/lorv")))
                                                  .child(row().child(Icon(IconName::GitBranch).size(12)).child(ui::text("main"))));
                    })(window, cx));
    auto progress = ui::div()
                        .flex_col()
                        .gap(ui::px(8))
                        .w(ui::px(260))
                        .child(ProgressBar(35))
                        .child(ProgressBar(80).color(t.color(Slot::SuccessBackground)));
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

ui::AnyElement GalleryView::render(ui::Window& window, ui::Context<GalleryView>& cx) {
    const Theme& t = Theme::of(cx);
    window.set_rem_size(t.font_size);
    auto title = TitleBar().child(ui::div().flex_1().font_weight(600).child(ui::text("Widget kit"))).child(
        Button("theme-mode").icon(t.is_dark() ? IconName::Globe : IconName::Globe).ghost().custom_size(20).width(28).height(28).tooltip("Theme"));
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
                    .child(indicators(window, cx));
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

ui::WindowId open_gallery(ui::App& app, ui::Size size) {
    ui::WindowOptions o;
    o.size = size;
    o.title = "Widget kit";
    return app.open_window(o, [](ui::Window&, ui::App& a) {
        return ui::AnyView(a.new_entity<GalleryView>([](ui::Context<GalleryView>& cx) { return GalleryView(cx); }));
    });
}

}  // namespace lorv::kit::gallery
