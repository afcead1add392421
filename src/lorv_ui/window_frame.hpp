#pragma once
// What one frame of a window leaves behind for input: hitboxes, mouse
// listeners, the dispatch tree of focusable elements, key contexts and
// action listeners, cursor requests and the entities it drew.

#include "lorv_ui/element.hpp"
#include "lorv_ui/events.hpp"
#include "lorv_ui/focus.hpp"
#include "lorv_ui/keymap.hpp"
#include "lorv_ui/platform.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lorv::ui {

class App;
class Window;
using HitboxId = std::uint64_t;

enum class DispatchPhase : std::uint8_t {
    // Root to target, before anything else.
    Capture,
    // Target to root (for mouse events: topmost first).
    Bubble,
};

struct Hitbox {
    HitboxId id = 0;
    Bounds bounds;  // already clipped
    bool blocks_mouse = false;
};

using MouseListener = std::function<void(const InputEvent&, DispatchPhase, Window&, App&)>;
using KeyListener = std::function<void(const InputEvent&, DispatchPhase, Window&, App&)>;

struct ActionListener {
    std::type_index type{typeid(void)};
    DispatchPhase phase = DispatchPhase::Bubble;
    std::function<void(const Action&, Window&, App&)> fn;
};

struct DispatchNode {
    std::size_t parent = 0;  // the root is its own parent
    KeyContext context;
    bool has_context = false;
    FocusId focus = 0;
    std::vector<KeyListener> key_listeners;
    std::vector<ActionListener> action_listeners;
};

struct DeferredDraw {
    AnyElement element;
    Point origin;
    int priority = 0;
    std::size_t order = 0;
    // The element's surroundings at the time it was deferred.
    std::uint64_t global_id = 0;
    std::size_t dispatch_parent = 0;
    std::size_t text_style_depth = 0;
    // The layout tree it was laid out in (a kept part's own, or the window's).
    LayoutEngine* engine = nullptr;
};

struct FrameData {
    std::vector<Hitbox> hitboxes;
    // Hit at the pointer, topmost first, stopping after a blocking hitbox.
    std::vector<HitboxId> hovered;
    std::unordered_map<std::string, std::vector<HitboxId>> groups;
    std::vector<std::pair<HitboxId, CursorStyle>> cursors;
    std::vector<MouseListener> mouse_listeners;
    std::vector<DispatchNode> dispatch{DispatchNode{}};
    std::unordered_map<FocusId, std::size_t> focus_nodes;
    std::unordered_map<FocusId, FocusHandle> focus_handles;
    // Focus handles that Tab and Shift+Tab visit, in paint order.
    std::vector<FocusHandle> tab_stops;
    // Handles whose elements keep Tab inside them (an overlay over the window).
    std::unordered_set<FocusId> tab_traps;
    std::shared_ptr<InputHandler> input_handler;
    FocusId input_owner = 0;
    std::unordered_set<EntityId> deps;
    // Lists of entities depended on as a whole, each sorted: what a result
    // kept across frames read when it was made.
    std::vector<std::shared_ptr<const std::vector<EntityId>>> dep_lists;

    bool depends_on(EntityId id) const {
        if (deps.contains(id)) return true;
        for (const auto& l : dep_lists)
            if (std::binary_search(l->begin(), l->end(), id)) return true;
        return false;
    }

    void clear() {
        hitboxes.clear();
        hovered.clear();
        groups.clear();
        cursors.clear();
        mouse_listeners.clear();
        dispatch.assign(1, DispatchNode{});
        focus_nodes.clear();
        focus_handles.clear();
        tab_stops.clear();
        tab_traps.clear();
        input_handler.reset();
        input_owner = 0;
        deps.clear();
        dep_lists.clear();
    }
};

}  // namespace lorv::ui
