#pragma once
// Notifications (toasts) of a window: info, success, warning or error, in
// a column at the window's top right (below a title bar), each dismissed after its time or by
// its close button. They live in the kit's root view of the window:
//
//   open_window(options, [](Window&, App& app) { return AnyView(kit::Root::make(app, my_view)); });
//   kit::push_notification(window, app, "Copied");

#include "lorv_kit/component.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lorv::kit {

struct Notification {
    enum class Kind : std::uint8_t { Info,
                                     Success,
                                     Warning,
                                     Error };
    Kind kind = Kind::Info;
    std::string title;
    std::string text;
    // Zero keeps it until it is closed.
    ui::Duration duration = std::chrono::seconds(5);
    // Not empty: a newer notification with the same key takes its place.
    std::string key = {};
    // A button under the text (say, to see the whole of what the text
    // sums up); a click closes the notification and runs it.
    struct Action {
        std::string label;
        std::function<void(ui::Window&, ui::App&)> run;
    };
    std::optional<Action> action = {};

    static Notification info(std::string text) { return {Kind::Info, {}, std::move(text)}; }
    static Notification success(std::string text) { return {Kind::Success, {}, std::move(text)}; }
    static Notification warning(std::string text) { return {Kind::Warning, {}, std::move(text)}; }
    static Notification error(std::string text) { return {Kind::Error, {}, std::move(text)}; }
};

// What a notification's close button is called to a screen reader, in the
// interface's language: an application global the application sets.
struct NotificationTexts {
    std::string close;
};

// The root view the kit wraps around a window's own view: it sets the
// window's rem size and font from the theme and draws the notifications
// above everything.
class Root {
public:
    Root(ui::Context<Root>& cx, ui::AnyView child);
    static ui::Entity<Root> make(ui::App& app, ui::AnyView child);
    // The root of a window whose root view is the kit's.
    static std::optional<ui::Entity<Root>> of(ui::Window& window);

    void push(Notification n, ui::Context<Root>& cx);
    void dismiss(std::uint64_t id, ui::Context<Root>& cx);
    struct Shown {
        std::uint64_t id;
        Notification n;
        ui::Task timer;
    };
    const std::vector<Shown>& notifications() const { return shown_; }

    ui::AnyElement render(ui::Window& window, ui::Context<Root>& cx);

private:
    ui::AnyView child_;
    std::vector<Shown> shown_;
    std::uint64_t next_id_ = 0;
};

// Shows a notification in the window (its root view must be the kit's);
// false when it is not.
bool push_notification(ui::Window& window, ui::App& app, Notification n);
inline bool push_notification(ui::Window& window, ui::App& app, std::string text) {
    return push_notification(window, app, Notification::info(std::move(text)));
}

}  // namespace lorv::kit
