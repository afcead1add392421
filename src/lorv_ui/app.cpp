/*
 * Applies the effects that updates queue, in order, as observer calls, window redraws and change
 * stamps. Tasks, global actions and interceptors run between begin_update and end_update, and the
 * end that brings the depth back to zero drains the queue through flush_effects and apply. Entity
 * and global changes take stamps from one rising counter, which lets a cached result ask what
 * changed since it was made. Delayed calls reach the application through a weak token and do
 * nothing once the destructor has reset it.
 */
#include "lorv_ui/app.hpp"

#include "lorv_text/text_system.hpp"
#include "lorv_ui/window.hpp"

#include <algorithm>

namespace lorv::ui {

namespace detail {
EntityCellBase::~EntityCellBase() {
    // A cell may outlive the application; the lock then fails and no effect is queued through a
    // dangling pointer.
    if (auto t = app.lock()) (*t)->entity_released(id);
}
}  // namespace detail

App::App(Platform& platform)
    : platform_(platform), text_system_(std::make_unique<text::TextSystem>()), token_(std::make_shared<App*>(this)) {
    std::weak_ptr<App*> token = token_;
    platform_.on_accessibility_changed([token](bool active) {
        if (auto app = token.lock()) (*app)->set_accessibility_active(active);
    });
}

App::~App() {
    // Entities released from here on find no application to tell.
    token_.reset();
    effects_.clear();
    auto windows = std::move(windows_);
    windows.clear();
    globals_.clear();
    active_drag_.reset();
}

// --- Effects -------------------------------------------------------------------

void App::end_update() {
    if (--update_depth_ == 0) flush_effects();
}

void App::entity_effect(Effect::Kind kind, EntityId id) {
    Effect e;
    e.kind = kind;
    e.id = id;
    queue(std::move(e));
    if (update_depth_ == 0) flush_effects();
}

void App::notify(EntityId id) { entity_effect(Effect::Kind::Notify, id); }

void App::repaint(EntityId id) { entity_effect(Effect::Kind::Repaint, id); }

void App::entity_released(EntityId id) { entity_effect(Effect::Kind::Release, id); }

void App::note_read(EntityId id) {
    if (read_log_) read_log_->push_back(id);
    if (drawing_window_) drawing_window_->note_dependency(id);
}

void App::note_reads(const std::shared_ptr<const std::vector<EntityId>>& sorted) {
    if (!sorted) return;
    // Appended as they come, so the log may hold duplicates and is not sorted as a whole, while
    // any_changed_since and change_pending need an ascending list.
    if (read_log_) read_log_->insert(read_log_->end(), sorted->begin(), sorted->end());
    if (drawing_window_) drawing_window_->note_dependencies(sorted);
}

namespace {
constexpr std::size_t kRecentChanges = 1024;
}  // namespace

// The map keeps the latest stamp of an entity; the deque keeps the recent run, where an entity can
// occur repeatedly. If the first 1025 changes are all of entities, the last pushes out stamp 1 and
// recent_dropped_ becomes 1: the deque can then answer for stamp 1 but not for stamp 0.
void App::record_change(EntityId id) {
    changed_at_[id] = ++changes_;
    recent_changes_.emplace_back(changes_, id);
    if (recent_changes_.size() > kRecentChanges) {
        recent_dropped_ = recent_changes_.front().first;
        recent_changes_.pop_front();
    }
}

bool App::any_changed_since(const std::vector<EntityId>& sorted, std::uint64_t stamp) const {
    // True when every entity change after the stamp is still in the deque. The walk from the
    // newest can stop at the first entry not later than the stamp, because stamps only rise.
    // Globals are not recorded here; globals_changed_since answers for them.
    if (recent_dropped_ <= stamp) {
        for (auto it = recent_changes_.rbegin(); it != recent_changes_.rend() && it->first > stamp; ++it)
            if (std::binary_search(sorted.begin(), sorted.end(), it->second)) return true;
        return false;
    }
    for (EntityId id : sorted)
        if (changed_since(id, stamp)) return true;
    return false;
}

bool App::change_pending(const std::vector<EntityId>& sorted) const {
    for (const Effect& e : effects_) {
        // Reads of globals are not logged by id, so a waiting global change counts against any
        // list, even an empty one.
        if (e.kind == Effect::Kind::GlobalChanged) return true;
        if ((e.kind == Effect::Kind::Notify || e.kind == Effect::Kind::Repaint) &&
            std::binary_search(sorted.begin(), sorted.end(), e.id))
            return true;
    }
    return false;
}

void App::flush_effects() {
    if (flushing_) return;
    flushing_ = true;
    // Observers run as updates of their own; the effects they queue are
    // taken by this same loop.
    ++update_depth_;
    while (!effects_.empty()) {
        Effect e = std::move(effects_.front());
        effects_.pop_front();
        apply(e);
    }
    --update_depth_;
    // Cleared before the drawing, so the guard above does not hold back a flush started there. The
    // loop goes by index because windows_ may change while a window draws.
    flushing_ = false;
    // Regions are drawn once everything the update changed has been applied.
    for (std::size_t i = 0; i < windows_.size(); ++i) windows_[i]->draw_asked_regions();
}

void App::apply(Effect& e) {
    switch (e.kind) {
        case Effect::Kind::Notify: {
            record_change(e.id);
            for (auto& w : windows_)
                if (w->depends_on(e.id)) w->refresh_unkept();
            // Alive is tested just before each call, because an earlier observer can end the
            // subscription of a later one.
            for (auto& slot : observers_.snapshot(e.id))
                if (slot->alive) slot->fn(*this);
            break;
        }
        // The region test comes first: a window that has the region and also depends on the entity
        // gets repaint_region and not refresh_unkept.
        case Effect::Kind::Repaint: {
            record_change(e.id);
            for (auto& w : windows_) {
                if (w->has_region(e.id))
                    w->repaint_region(e.id);
                else if (w->depends_on(e.id))
                    w->refresh_unkept();
            }
            break;
        }
        // One list holds the emitter's subscribers for all event types. The exact type match makes
        // the cast of the untyped payload in subscribe valid; a subscriber to a base class is not
        // called for a derived event.
        case Effect::Kind::Emit: {
            for (auto& slot : emit_subscribers_.snapshot(e.id))
                if (slot->alive && slot->fn.type == e.type) slot->fn.fn(e.payload.get(), *this);
            break;
        }
        case Effect::Kind::Release: {
            for (auto& slot : release_observers_.snapshot(e.id))
                if (slot->alive) slot->fn(*this);
            release_observers_.remove_key(e.id);
            changed_at_.erase(e.id);
            observers_.remove_key(e.id);
            emit_subscribers_.remove_key(e.id);
            break;
        }
        // Takes a stamp but no entry in recent_changes_. Which window read the global is not
        // known, so all are refreshed, after the observers have run.
        case Effect::Kind::GlobalChanged: {
            globals_changed_at_ = ++changes_;
            for (auto& slot : global_observers_.snapshot(e.type))
                if (slot->alive) slot->fn(*this);
            refresh_windows();
            break;
        }
        case Effect::Kind::Defer: {
            if (e.fn) e.fn(*this);
            break;
        }
    }
}

Subscription App::observe(EntityId id, std::function<void(App&)> fn) { return observers_.insert(id, std::move(fn)); }

Subscription App::on_release(EntityId id, std::function<void(App&)> fn) {
    return release_observers_.insert(id, std::move(fn));
}

Subscription App::observe_global(std::type_index type, std::function<void(App&)> fn) {
    return global_observers_.insert(type, std::move(fn));
}

Subscription App::subscribe_raw(EntityId emitter, std::type_index type, EmitFn fn) {
    return emit_subscribers_.insert(emitter, EmitEntry{type, std::move(fn)});
}

// --- Executors -----------------------------------------------------------------

Task App::spawn_after(Duration delay, std::function<void(App&)> fn) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<App*> token = token_;
    // The flag is shared with the returned Task. Both it and the token are tested when the delay
    // has passed, not when the call is posted.
    dispatcher().post_delayed(delay, [cancelled, token, fn = std::move(fn)] {
        auto t = token.lock();
        if (!t || cancelled->load()) return;
        App& app = **t;
        app.begin_update();
        fn(app);
        app.end_update();
    });
    return Task(cancelled);
}

Task App::spawn_repeating(Duration interval, std::function<bool(App&)> fn) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<App*> token = token_;
    auto tick = std::make_shared<std::function<void()>>();
    Dispatcher* disp = &dispatcher();
    std::weak_ptr<std::function<void()>> weak_tick = tick;
    // Only the pending delayed call owns the tick: a call the dispatcher
    // drops unrun (the platform shutting down) frees it.
    *tick = [cancelled, token, fn = std::move(fn), disp, interval, weak_tick]() mutable {
        auto t = token.lock();
        if (!t || cancelled->load()) return;
        App& app = **t;
        app.begin_update();
        bool again = fn(app);
        app.end_update();
        // Tested again because fn, or an observer run by end_update, may have cancelled the task.
        // The next delay starts only here: with a 100 ms interval and 20 ms of work, runs start
        // about 120 ms apart.
        if (!again || cancelled->load()) return;
        if (auto self = weak_tick.lock()) disp->post_delayed(interval, [self] { (*self)(); });
    };
    disp->post_delayed(interval, [tick] { (*tick)(); });
    return Task(cancelled);
}

void App::defer(std::function<void(App&)> fn) {
    // Within an update the call joins the effects and runs in the same flush, behind those already
    // queued; otherwise it is posted as an update of its own.
    if (update_depth_ > 0) {
        Effect e;
        e.kind = Effect::Kind::Defer;
        e.fn = std::move(fn);
        queue(std::move(e));
        return;
    }
    std::weak_ptr<App*> token = token_;
    dispatcher().post_main([token, fn = std::move(fn)] {
        auto t = token.lock();
        if (!t) return;
        App& app = **t;
        app.begin_update();
        fn(app);
        app.end_update();
    });
}

// --- Windows -------------------------------------------------------------------

WindowId App::open_window(const WindowOptions& options, std::function<AnyView(Window&, App&)> build) {
    auto pw = platform_.open_window(options);
    if (!pw) {
        log_error("the platform could not open a window");
        return 0;
    }
    WindowId id = ++next_window_id_;
    // Listed before build runs, so build can look the window up by id. The reference below stays
    // valid even if build opens another window and the vector grows.
    windows_.push_back(std::make_unique<Window>(*this, id, std::move(pw)));
    Window& w = *windows_.back();
    begin_update();
    AnyView root = build(w, *this);
    w.set_root(std::move(root));
    end_update();
    w.refresh();
    return id;
}

Window* App::window(WindowId id) {
    for (auto& w : windows_)
        if (w->id() == id) return w.get();
    return nullptr;
}

std::vector<WindowId> App::window_ids() const {
    std::vector<WindowId> out;
    for (const auto& w : windows_) out.push_back(w->id());
    return out;
}

void App::close_window(WindowId id) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [id](const auto& w) { return w->id() == id; });
    if (it == windows_.end()) return;
    std::unique_ptr<Window> gone = std::move(*it);
    windows_.erase(it);
    // Dropped outside any callback of its own platform window.
    std::shared_ptr<Window> holder(std::move(gone));
    dispatcher().post_main([holder] {});
}

void App::refresh_windows() {
    for (auto& w : windows_) w->refresh();
}

void App::set_accessibility_active(bool active) {
    if (active == accessibility_active_) return;
    accessibility_active_ = active;
    refresh_windows();
}

void App::quit() { platform_.quit(); }

// --- Actions and input -----------------------------------------------------------

bool App::dispatch_global_action(const Action& action) {
    auto it = global_actions_.find(action.type());
    if (it == global_actions_.end()) return false;
    // Copied, since the handler may register a new one for the same action and replace the stored
    // function while it runs.
    auto fn = it->second;
    begin_update();
    fn(action, *this);
    end_update();
    return true;
}

Subscription App::intercept_keystrokes(std::function<void(const KeystrokeEvent&, Window&, App&)> fn) {
    return interceptors_.insert(0, std::move(fn));
}

void App::set_pointer_hiding(PointerHiding mode) {
    pointer_hiding_ = mode;
    if (mode == PointerHiding::Never)
        for (auto& w : windows_) w->show_pointer();
}

void App::keystroke_intercept(const KeystrokeEvent& e, Window& w) {
    for (auto& slot : interceptors_.snapshot(0)) {
        if (!slot->alive) continue;
        begin_update();
        slot->fn(e, w, *this);
        end_update();
        // The flag is only read here: the caller must set it to true beforehand, or the first live
        // interceptor would end the loop.
        if (!propagate_) return;
    }
}

void App::set_active_drag(std::optional<ActiveDrag> drag) {
    active_drag_ = std::move(drag);
    refresh_windows();
}

}  // namespace lorv::ui
