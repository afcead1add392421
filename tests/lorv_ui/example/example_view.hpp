#pragma once
// A small window built on the framework the way the interface modules use
// it: a tab strip with hover groups, tooltips, drag reordering and a
// sliding indicator; a scrolling sidebar under an interface-drawn title
// area that moves the window; a card showing every kind of paint; an
// editor line that takes keys and the input method; actions and a keymap
// with a two-stroke sequence; background work, prompts, the clipboard and
// the other platform services. Tests drive it through real events; the Qt
// layer renders it to pictures.

#include "lorv_ui/lorv_ui.hpp"

#include <memory>
#include <string>
#include <vector>

namespace lorv_example {
LORV_UI_ACTION(example, NewTab)
LORV_UI_ACTION(example, CloseTab)
LORV_UI_ACTION(example, CopyLine)
LORV_UI_ACTION(example, Quit)
}  // namespace lorv_example

namespace lorv::ui::example {

// The model: tabs, shared by the view and its tests.
struct Tabs {
    std::vector<std::string> names{"shell", "build", "logs"};
    std::size_t active = 0;
};
struct TabsChanged {
    std::size_t count = 0;
};

struct DragChip {
    std::size_t index = 0;
};

// A one-line editor's input-method handler: marked text and commits.
struct LineInput : InputHandler {
    std::string text;
    std::string marked;
    Bounds caret;
    std::optional<Utf16Range> selected_text_range() override;
    std::optional<Utf16Range> marked_text_range() override;
    std::optional<std::string> text_for_range(Utf16Range range) override;
    void replace_text_in_range(std::optional<Utf16Range> range, const std::string& t) override;
    void replace_and_mark_text_in_range(std::optional<Utf16Range> range, const std::string& t,
                                        std::optional<Utf16Range> selected) override;
    void unmark_text() override;
    std::optional<Bounds> bounds_for_range(Utf16Range range) override;
};

struct MoveArm {
    bool armed = false;
};

class ExampleView {
public:
    ExampleView(Context<ExampleView>& cx, Entity<Tabs> tabs);
    AnyElement render(Window& window, Context<ExampleView>& cx);

    // State the tests read.
    Entity<Tabs> tabs;
    FocusHandle focus = FocusHandle::make();
    FocusHandle editor_focus = FocusHandle::make();
    ScrollHandle sidebar_scroll;
    std::shared_ptr<LineInput> input = std::make_shared<LineInput>();
    std::vector<Bounds> chip_bounds;
    std::shared_ptr<bool> strip_hovered = std::make_shared<bool>(false);
    std::vector<std::string> log;
    std::optional<std::size_t> word_count;
    std::optional<std::size_t> quit_answer;
    bool menu_open = false;
    std::size_t slide_generation = 0;
    int events_seen = 0;

    // The default key bindings of the example.
    static std::vector<KeyBinding> bindings();
    void count_words(Context<ExampleView>& cx);

private:
    AnyElement title_bar(Window& window, Context<ExampleView>& cx);
    AnyElement sidebar(Window& window, Context<ExampleView>& cx);
    AnyElement card(Window& window, Context<ExampleView>& cx);
    AnyElement editor(Window& window, Context<ExampleView>& cx);
    void add_tab(Context<ExampleView>& cx);

    Subscription tabs_events_;
    Subscription tabs_observer_;
    Task background_;
};

// Opens the example in a window of `size`; returns the window and view.
struct Opened {
    WindowId window = 0;
    Entity<ExampleView> view;
};
Opened open_example(App& app, Size size = {760, 480});

}  // namespace lorv::ui::example
