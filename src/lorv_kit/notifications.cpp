/*
 * Wraps a window's view in a root element and draws a column of notification cards over it. A push
 * from outside finds the root through the window, then adds an entry under a fresh id; the timer,
 * the close button and the action button all end in dismiss with that id. Both push and dismiss
 * notify the context, so the column is rebuilt from the stored entries, oldest at the top.
 */
#include "lorv_kit/notifications.hpp"

#include "lorv_kit/button.hpp"
#include "lorv_kit/popover.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_kit/title_bar.hpp"

namespace lorv::kit {

namespace {

// The cap on entries held at once; push drops the oldest beyond it.
constexpr std::size_t kMostShown = 5;

struct KindLook {
    IconName icon;
    Slot color;
};

KindLook look(Notification::Kind k) {
    switch (k) {
        case Notification::Kind::Info: return {IconName::Info, Slot::InfoBackground};
        case Notification::Kind::Success: return {IconName::CircleCheck, Slot::SuccessBackground};
        case Notification::Kind::Warning: return {IconName::TriangleAlert, Slot::WarningBackground};
        case Notification::Kind::Error: return {IconName::CircleX, Slot::DangerBackground};
    }
    return {IconName::Info, Slot::InfoBackground};
}

}  // namespace

Root::Root(ui::Context<Root>&, ui::AnyView child) : child_(std::move(child)) {}

ui::Entity<Root> Root::make(ui::App& app, ui::AnyView child) {
    return app.new_entity<Root>([&](ui::Context<Root>& cx) { return Root(cx, std::move(child)); });
}

std::optional<ui::Entity<Root>> Root::of(ui::Window& window) {
    const ui::AnyEntity& e = window.root().entity();
    // The type test is what makes the unchecked cast below valid; without it a foreign root view
    // would be read as a Root.
    if (!e || e.type() != typeid(Root)) return std::nullopt;
    return ui::Entity<Root>(std::static_pointer_cast<ui::detail::EntityCell<Root>>(e.cell()));
}

void Root::push(Notification n, ui::Context<Root>& cx) {
    // Replacing comes before the cap is applied: with five shown and one of them sharing the key,
    // four remain, the new one makes five and nothing else is pushed out. The replacement goes to
    // the end of the column, not to the old place.
    if (!n.key.empty()) std::erase_if(shown_, [&](const Shown& s) { return s.n.key == n.key; });
    // Ids count up from 1 and are not reused, so a late timer or click cannot hit a newer entry.
    std::uint64_t id = ++next_id_;
    ui::Task timer;
    // The timer holds the id and not a position, since positions shift as entries go.
    if (n.duration.count() > 0)
        timer = cx.spawn_after(n.duration, [id](Root& self, ui::Context<Root>& c) { self.dismiss(id, c); });
    shown_.push_back({id, std::move(n), std::move(timer)});
    // One entry is added per push, so erasing one is enough to hold the cap; the front is the
    // oldest.
    if (shown_.size() > kMostShown) shown_.erase(shown_.begin());
    cx.notify();
}

void Root::dismiss(std::uint64_t id, ui::Context<Root>& cx) {
    // An id that is already gone erases nothing.
    std::erase_if(shown_, [id](const Shown& s) { return s.id == id; });
    cx.notify();
}

bool push_notification(ui::Window& window, ui::App& app, Notification n) {
    auto root = Root::of(window);
    if (!root) {
        // The text is still whole here, as the notification is moved from only further down.
        ui::log_warn("notification \"{}\" dropped: the window's root view is not the kit's", n.text);
        return false;
    }
    root->update(app, [&](Root& r, ui::Context<Root>& cx) { r.push(std::move(n), cx); });
    return true;
}

ui::AnyElement Root::render(ui::Window& window, ui::Context<Root>& cx) {
    const Theme& t = Theme::of(cx);
    // Sizes in rems follow the theme's font size: at 16, the 0.875 below gives 14 pixels.
    window.set_rem_size(t.font_size);
    auto root = ui::div()
                    .flex_col()
                    .size_full()
                    .font_family(t.font_family)
                    .text_color(t.color(Slot::Foreground))
                    .text_size(ui::rems(0.875f))
                    .child(ui::div().flex().flex_col().flex_1().min_h(ui::px(0)).child(ui::AnyElement(ui::AnyView(child_))));
    if (shown_.empty()) return root;
    auto column = ui::div().flex_col().gap(ui::px(8)).w(ui::px(340));
    const auto* texts = cx.app().try_global<NotificationTexts>();
    // Stays empty when the application has set no texts.
    const std::string close_name = texts ? texts->close : std::string();
    for (const auto& s : shown_) {
        KindLook l = look(s.n.kind);
        auto body = ui::div().flex_col().flex_1().min_w(ui::px(0)).gap(ui::px(2));
        if (!s.n.title.empty()) body.child(ui::div().font_weight(600).child(ui::text(s.n.title)));
        // A text without a title is the card's main line and gets the full colour; under a title
        // it is muted.
        body.child(ui::div().text_color(s.n.title.empty() ? t.color(Slot::PopoverForeground) : t.color(Slot::MutedForeground)).child(ui::text(s.n.text)));
        std::uint64_t id = s.id;
        if (s.n.action)
            body.child(ui::div().pt(ui::px(4)).flex_row().child(
                Button(ui::ElementId("notification-action", id))
                    .label(s.n.action->label)
                    .size(ComponentSize::Small)
                    .on_click(cx.listener<ui::ClickEvent, ui::Window>(
                        [id, run = s.n.action->run](Root& self, const ui::ClickEvent&, ui::Window& w, ui::Context<Root>& c) {
                            // The entry goes first, so the action runs with its notification
                            // already closed. The function was copied into this listener and does
                            // not depend on the erased entry.
                            self.dismiss(id, c);
                            if (run) run(w, c.app());
                        }))));
        auto card = panel(cx);
        // The alert is named by its title and described by its text; without a title the text
        // becomes the name and the description stays empty, so it is not given twice.
        if (window.accessibility_active())
            card.accessible(ui::Accessible(ui::AccessRole::Alert, s.n.title.empty() ? s.n.text : s.n.title)
                                .describe(s.n.title.empty() ? std::string() : s.n.text));
        column.child(std::move(card)
                         .id(ui::ElementId("notification", id))
                         .occlude()
                         .flex_row()
                         .items_start()
                         .gap(ui::px(10))
                         .p(ui::px(12))
                         .child(ui::div().pt(ui::px(1)).child(Icon(l.icon).size(16).color(t.color(l.color))))
                         .child(std::move(body))
                         .child(Button(ui::ElementId("notification-close", id)).icon(IconName::Close).access_name(close_name).ghost().custom_size(16).width(20).height(20).on_click(cx.listener<ui::ClickEvent, ui::Window>([id](Root& self, const ui::ClickEvent&, ui::Window&, ui::Context<Root>& c) { self.dismiss(id, c); }))));
    }
    // The anchor is the column's top right corner: in a window 1000 wide it sits at x = 984, and
    // the 340 wide column starts at 644. Priority 40 puts it over modals, which use 30.
    root.child(ui::div().position_absolute().child(
        ui::deferred(ui::anchored().position({window.viewport_size().width - 16, kTitleBarHeight + 12}).anchor(ui::Corner::TopRight).child(std::move(column)))
            .priority(40)));
    return root;
}

}  // namespace lorv::kit
