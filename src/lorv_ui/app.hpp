#pragma once
// The application context: entities, globals, windows, the keymap and
// application-wide action handlers, executors, and the platform's services.
// One per process, on the interface thread.
//
// Effects (notify, emitted events, released entities, changed globals) are
// queued while an update runs and flushed when the outermost update ends:
// after each action handler, each event listener, each task. Observers
// therefore run after the update that caused them.

#include "lorv_ui/action.hpp"
#include "lorv_ui/entity.hpp"
#include "lorv_ui/executor.hpp"
#include "lorv_ui/keymap.hpp"
#include "lorv_ui/log.hpp"
#include "lorv_ui/platform.hpp"
#include "lorv_ui/subscriber_set.hpp"

#include <any>
#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace lorv::text {
class TextSystem;
}

namespace lorv::ui {

class Window;
class AnyView;
class AnyElement;
template <class T>
class Context;
using WindowId = std::uint64_t;

// Whether typing in a pane hides the pointer until it next moves.
enum class PointerHiding : std::uint8_t { WhileTyping,
                                          Never };

// A keystroke on its way through a window, as keystroke interceptors see it.
struct KeystrokeEvent {
    Keystroke keystroke;
    // The action the keymap matched, if any.
    const Action* action = nullptr;
};

// An internal drag in progress: a typed payload, the view drawn under the
// pointer, and the pointer's offset inside the dragged element when the
// drag started.
struct ActiveDrag {
    std::type_index type{typeid(void)};
    std::shared_ptr<const void> value;
    // The drag view, drawn under the pointer every frame of the drag.
    std::function<AnyElement(Window&, App&)> view;
    Point cursor_offset;
    std::optional<CursorStyle> cursor;
    WindowId window = 0;

    template <class T>
    const T* get() const {
        return type == typeid(T) ? static_cast<const T*>(value.get()) : nullptr;
    }
};

// Paths dragged in from another application: the payload of a file drop.
struct ExternalPaths {
    std::vector<std::filesystem::path> paths;
};

class App {
public:
    explicit App(Platform& platform);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    Platform& platform() { return platform_; }
    Dispatcher& dispatcher() { return platform_.dispatcher(); }
    text::TextSystem& text_system() { return *text_system_; }
    Instant now() const { return platform_.dispatcher().now(); }

    // --- Entities ------------------------------------------------------

    template <class T, class... A>
    Entity<T> make_entity(A&&... args) {
        auto cell = std::make_shared<detail::EntityCell<T>>(++next_entity_id_, token_, std::in_place, std::forward<A>(args)...);
        return Entity<T>(std::move(cell));
    }
    // `build(cx)` returns the new value; it may already subscribe and
    // observe through the new entity's context.
    template <class T, class F>
    Entity<T> new_entity(F&& build);

    template <class T, class F>
    auto update(const Entity<T>& entity, F&& f);
    template <class T>
    const T* read(const Entity<T>& entity);

    // Queues the entity's observers and redraws the windows that drew it.
    void notify(EntityId id);
    // Only the entity's content changed: windows that painted it as a region
    // paint that region again, others that drew it redraw; no observer runs.
    void repaint(EntityId id);
    template <class E>
    void emit(EntityId emitter, E event);

    // `fn(emitter, event, app)` for every event of type E the entity emits.
    template <class E, class T>
    Subscription subscribe(const Entity<T>& emitter, std::type_identity_t<std::function<void(const Entity<T>&, const E&, App&)>> fn);
    // `fn(app)` after every notify of the entity.
    Subscription observe(EntityId id, std::function<void(App&)> fn);
    // `fn(app)` when the entity is released.
    Subscription on_release(EntityId id, std::function<void(App&)> fn);

    // --- Globals -------------------------------------------------------

    template <class G>
    void set_global(G value);
    template <class G>
    G* try_global();
    template <class G>
    bool has_global() { return try_global<G>() != nullptr; }
    template <class G, class F>
    void update_global(F&& f);
    Subscription observe_global(std::type_index type, std::function<void(App&)> fn);
    template <class G>
    Subscription observe_global(std::function<void(App&)> fn) { return observe_global(typeid(G), std::move(fn)); }

    // --- Executors -----------------------------------------------------

    // Runs `fn` on the interface thread after `delay` (effects flushed).
    Task spawn_after(Duration delay, std::function<void(App&)> fn);
    // Runs `fn` every `interval` until it returns false or the task drops.
    Task spawn_repeating(Duration interval, std::function<bool(App&)> fn);
    // Runs `work` on the background pool; its result comes back to
    // `done` on the interface thread.
    template <class R>
    Task spawn_background(std::function<R()> work, std::function<void(R, App&)> done);
    // Runs `fn` on the interface thread soon, after the current effects.
    void defer(std::function<void(App&)> fn);

    // --- Windows -------------------------------------------------------

    // Opens a window whose root view `build` makes.
    WindowId open_window(const WindowOptions& options, std::function<AnyView(Window&, App&)> build);
    Window* window(WindowId id);
    std::vector<WindowId> window_ids() const;
    // Redraw every window on its next frame.
    void refresh_windows();
    // Whether an assistive client listens: the platform says so, and while
    // it does every window builds its accessibility tree.
    bool accessibility_active() const { return accessibility_active_; }
    void set_accessibility_active(bool active);
    void quit();

    // --- Actions, keymap, input ----------------------------------------

    Keymap& keymap() { return keymap_; }
    void bind_keys(std::vector<KeyBinding> bindings) { keymap_.add_all(std::move(bindings)); }
    // An application-wide handler; reached when no element of the focused
    // path stops the action.
    template <class A>
    void on_action(std::function<void(const A&, App&)> fn);
    // Runs the application-wide handler; false when there is none.
    bool dispatch_global_action(const Action& action);
    // Sees every keystroke of every window before the window dispatches it;
    // an interceptor that calls stop_propagation consumes it.
    Subscription intercept_keystrokes(std::function<void(const KeystrokeEvent&, Window&, App&)> fn);
    // The pointer-hiding mode of every window; turning it off shows a
    // hidden pointer at once.
    void set_pointer_hiding(PointerHiding mode);
    PointerHiding pointer_hiding() const { return pointer_hiding_; }

    // Event propagation: mouse and key listeners let an event go on unless
    // they stop it; action listeners stop an action unless they let it go on.
    void stop_propagation() { propagate_ = false; }
    void propagate() { propagate_ = true; }
    bool propagating() const { return propagate_; }

    bool has_active_drag() const { return active_drag_.has_value(); }
    const ActiveDrag* active_drag() const { return active_drag_ ? &*active_drag_ : nullptr; }
    void set_active_drag(std::optional<ActiveDrag> drag);

    // --- Platform services (forwarded) ----------------------------------

    void write_to_clipboard(const ClipboardItem& item) { platform_.write_clipboard(item); }
    std::optional<ClipboardItem> read_from_clipboard() { return platform_.read_clipboard(); }
    void write_to_primary_selection(const std::string& text) { platform_.write_primary_selection(text); }
    std::optional<std::string> read_from_primary_selection() { return platform_.read_primary_selection(); }
    void open_url(const std::string& url) { platform_.open_url(url); }
    void reveal_path(const std::filesystem::path& p) { platform_.reveal_path(p); }
    Appearance appearance() const { return platform_.appearance(); }

    // --- Internals used by windows, contexts and handles -----------------

    void begin_update() { ++update_depth_; }
    void end_update();
    void flush_effects();
    void entity_released(EntityId id);
    void note_read(EntityId id);
    // What a cached result made of entities and globals needs to know it
    // still holds: a stamp taken when it was made, the entities it read
    // then (`reads` collects every entity read while it is set), and
    // whether any of them or any global changed (notify, repaint, a global
    // set or updated) after that stamp.
    std::uint64_t change_stamp() const { return changes_; }
    bool changed_since(EntityId id, std::uint64_t stamp) const {
        auto it = changed_at_.find(id);
        return it != changed_at_.end() && it->second > stamp;
    }
    bool globals_changed_since(std::uint64_t stamp) const { return globals_changed_at_ > stamp; }
    // Whether any entity of `sorted` (ascending) changed after `stamp`: asks
    // the few entities changed lately rather than each of a result's
    // thousands of reads, while the record of recent changes reaches back
    // that far.
    bool any_changed_since(const std::vector<EntityId>& sorted, std::uint64_t stamp) const;
    // Whether a notify or repaint of an entity of `sorted`, or a global's
    // change, waits among the effects not yet applied (made while a frame
    // is drawn, applied after it).
    bool change_pending(const std::vector<EntityId>& sorted) const;
    void set_read_log(std::vector<EntityId>* reads) { read_log_ = reads; }
    // `note_read` of each entity of `sorted` (ascending), the window
    // drawing taking them as one list.
    void note_reads(const std::shared_ptr<const std::vector<EntityId>>& sorted);
    Window* drawing_window() const { return drawing_window_; }
    void set_drawing_window(Window* w) { drawing_window_ = w; }
    void keystroke_intercept(const KeystrokeEvent& e, Window& w);
    std::weak_ptr<App*> token() const { return token_; }
    // Drops the window (after its platform window reported it closed).
    void close_window(WindowId id);

private:
    struct Effect {
        enum class Kind { Notify,
                          Repaint,
                          Emit,
                          Release,
                          GlobalChanged,
                          Defer };
        Kind kind = Kind::Notify;
        EntityId id = 0;
        std::type_index type{typeid(void)};
        std::shared_ptr<const void> payload;
        std::function<void(App&)> fn;
    };
    using EmitFn = std::function<void(const void* event, App&)>;
    struct EmitEntry {
        std::type_index type;
        EmitFn fn;
    };

    void queue(Effect e) { effects_.push_back(std::move(e)); }
    // Queues an effect on one entity; applied at once outside any update.
    void entity_effect(Effect::Kind kind, EntityId id);
    void apply(Effect& e);
    Subscription subscribe_raw(EntityId emitter, std::type_index type, EmitFn fn);

    Platform& platform_;
    std::unique_ptr<text::TextSystem> text_system_;
    std::shared_ptr<App*> token_;
    EntityId next_entity_id_ = 0;
    int update_depth_ = 0;
    bool flushing_ = false;
    std::deque<Effect> effects_;
    SubscriberSet<EntityId, std::function<void(App&)>> observers_;
    SubscriberSet<EntityId, std::function<void(App&)>> release_observers_;
    SubscriberSet<EntityId, EmitEntry> emit_subscribers_;
    SubscriberSet<std::type_index, std::function<void(App&)>> global_observers_;
    SubscriberSet<int, std::function<void(const KeystrokeEvent&, Window&, App&)>> interceptors_;
    std::unordered_map<std::type_index, std::any> globals_;
    std::unordered_map<std::type_index, std::function<void(const Action&, App&)>> global_actions_;
    std::vector<std::unique_ptr<Window>> windows_;
    WindowId next_window_id_ = 0;
    Keymap keymap_;
    bool propagate_ = true;
    PointerHiding pointer_hiding_ = PointerHiding::WhileTyping;
    std::optional<ActiveDrag> active_drag_;
    Window* drawing_window_ = nullptr;
    bool accessibility_active_ = false;
    std::uint64_t changes_ = 0;
    std::uint64_t globals_changed_at_ = 0;
    std::unordered_map<EntityId, std::uint64_t> changed_at_;
    // The latest changes in order (stamp, entity), and the newest stamp no
    // longer held.
    std::deque<std::pair<std::uint64_t, EntityId>> recent_changes_;
    std::uint64_t recent_dropped_ = 0;
    void record_change(EntityId id);
    std::vector<EntityId>* read_log_ = nullptr;
};

}  // namespace lorv::ui

#include "lorv_ui/context.hpp"
