#pragma once
// A window's accessibility tree for Qt's accessibility bridge (AT-SPI on
// Linux). The framework hands over each frame's tree and what changed; the
// Qt window object answers as the tree's root (through the factory this
// installs), each node answers through an interface of its own, made when
// a client first asks for it and dropped when its element is no longer
// drawn, and the changes go out as Qt's accessibility events.
//
// Texts that change without a frame (a terminal's screen) are compared at
// most four times a second after something was presented, so that a flood
// of output is told as a few insertions and an idle window never wakes.

#include "lorv_ui/accessibility.hpp"

#include <QAccessible>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QWindow;

namespace lorv::qt {

class AccessBridge {
public:
    explicit AccessBridge(QWindow* surface);
    ~AccessBridge();
    AccessBridge(const AccessBridge&) = delete;
    AccessBridge& operator=(const AccessBridge&) = delete;

    void set_handlers(std::function<bool(std::uint64_t, std::string_view)> action, std::function<bool(std::uint64_t)> focus) {
        action_ = std::move(action);
        focus_ = std::move(focus);
    }
    // A frame's tree and its changes.
    void update(const ui::AccessTree& tree, const std::vector<ui::AccessEvent>& changes);
    // Something was presented: live texts may have changed.
    void presented();
    // The window has the keyboard again (a dialog over it closed, the
    // desktop switched back): the focused node is told as the focus anew,
    // as a reader says where the keys are now.
    void activated();
    // Compares the live texts now (the timer's work; tests call it).
    void compare_texts();

    QWindow* surface() const { return surface_; }
    const ui::AccessTree& tree() const { return tree_; }
    const ui::AccessNode* node(std::uint64_t key) const { return tree_.find(key); }
    // The interface of node `key` (made and registered on first use), or
    // the window's own for node 0; null when the tree holds no such node.
    QAccessibleInterface* interface_for(std::uint64_t key);
    QAccessibleInterface* window_interface() const;
    // Node `key`'s text as Qt counts it, read again only when its revision moved.
    const QString& text_of(std::uint64_t key);
    bool run_action(std::uint64_t key, std::string_view name) { return action_ && action_(key, name); }
    bool focus(std::uint64_t key) { return focus_ && focus_(key); }

private:
    void tell(const ui::AccessEvent& change);
    void drop_interface(std::uint64_t key);

    QWindow* surface_;
    ui::AccessTree tree_;
    std::unordered_map<std::uint64_t, QAccessible::Id> ids_;
    struct TextCache {
        std::uint64_t revision = 0;
        bool read = false;
        QString text;
    };
    std::unordered_map<std::uint64_t, TextCache> texts_;
    // What clients were last told of each live text.
    struct Told {
        std::uint64_t revision = 0;
        std::string text;
        int caret = -1;
    };
    std::unordered_map<std::uint64_t, Told> told_;
    std::unordered_map<std::uint64_t, std::uint32_t> old_states_;
    QTimer text_timer_;
    std::function<bool(std::uint64_t, std::string_view)> action_;
    std::function<bool(std::uint64_t)> focus_;
};

// Installs (once per process) the factory that finds a bridged window's
// root interface; from now on `changed` is called whenever Qt's
// accessibility turns on or off (an assistive client started or stopped
// listening), and at once when it is on already.
void listen_accessibility(std::function<void(bool)> changed);

// The windows the factory answers for (a window is tracked while it exists).
void track_window(QWindow* window, bool tracked);

// Where the events go instead of Qt's bridge (a platform without one, as
// offscreen, drops every event); none: to Qt's bridge.
void set_accessibility_sink(std::function<void(QAccessibleEvent*)> fn);

// UTF-16 offset (as Qt counts) of byte offset `bytes` of UTF-8 `text`.
int qt_offset(std::string_view text, int bytes);

}  // namespace lorv::qt
