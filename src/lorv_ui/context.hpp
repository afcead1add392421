#pragma once
// The context of an entity while it is updated: the application plus the
// entity's own handle, and the operations that belong to it (notify, emit,
// subscriptions that end with the entity, tasks that stop when it is gone,
// listeners for elements that re-enter it).

#include "lorv_ui/app.hpp"

namespace lorv::ui {

template <class T>
class Context {
public:
    Context(App& app, WeakEntity<T> self) : app_(app), self_(std::move(self)) {}

    App& app() { return app_; }
    operator App&() { return app_; }
    App* operator->() { return &app_; }

    EntityId entity_id() const { return self_.id(); }
    WeakEntity<T> weak_entity() const { return self_; }
    // The strong handle (while the entity is being updated it exists).
    Entity<T> entity() const { return self_.upgrade().value_or(Entity<T>()); }

    // Redraw the windows that show this entity; run its observers.
    void notify() { app_.notify(self_.id()); }
    // Redraw only what this entity painted as a region (Window::paint_region)
    // where a window can; elsewhere as notify. Observers are not run.
    void repaint() { app_.repaint(self_.id()); }
    template <class E>
    void emit(E event) {
        app_.emit<E>(self_.id(), std::move(event));
    }

    // `fn(self, emitter, event, cx)` for events of type E from `emitter`,
    // while this entity lives.
    template <class E, class U>
    Subscription subscribe(const Entity<U>& emitter,
                           std::type_identity_t<std::function<void(T&, const Entity<U>&, const E&, Context<T>&)>> fn) {
        WeakEntity<T> self = self_;
        return app_.subscribe<E, U>(emitter, [self, fn = std::move(fn)](const Entity<U>& e, const E& ev, App& app) {
            self.update(app, [&](T& v, Context<T>& cx) { fn(v, e, ev, cx); });
        });
    }
    // `fn(self, observed, cx)` after each notify of `observed`.
    template <class U>
    Subscription observe(const Entity<U>& observed, std::type_identity_t<std::function<void(T&, const Entity<U>&, Context<T>&)>> fn) {
        WeakEntity<T> self = self_;
        WeakEntity<U> weak = observed.downgrade();
        return app_.observe(observed.id(), [self, weak, fn = std::move(fn)](App& app) {
            auto o = weak.upgrade();
            if (!o) return;
            self.update(app, [&](T& v, Context<T>& cx) { fn(v, *o, cx); });
        });
    }
    template <class G>
    Subscription observe_global(std::function<void(T&, Context<T>&)> fn) {
        WeakEntity<T> self = self_;
        return app_.observe_global<G>([self, fn = std::move(fn)](App& app) {
            self.update(app, [&](T& v, Context<T>& cx) { fn(v, cx); });
        });
    }

    // An element handler that re-enters this entity: does nothing once the
    // entity is gone.
    template <class E, class W>
    std::function<void(const E&, W&, App&)> listener(std::function<void(T&, const E&, W&, Context<T>&)> fn) {
        WeakEntity<T> self = self_;
        return [self, fn = std::move(fn)](const E& e, W& w, App& app) {
            self.update(app, [&](T& v, Context<T>& cx) { fn(v, e, w, cx); });
        };
    }

    // Tasks that hold only a weak handle: they do nothing once the entity
    // is gone.
    Task spawn_after(Duration delay, std::function<void(T&, Context<T>&)> fn) {
        WeakEntity<T> self = self_;
        return app_.spawn_after(delay, [self, fn = std::move(fn)](App& app) {
            self.update(app, [&](T& v, Context<T>& cx) { fn(v, cx); });
        });
    }
    Task spawn_repeating(Duration interval, std::function<bool(T&, Context<T>&)> fn) {
        WeakEntity<T> self = self_;
        return app_.spawn_repeating(interval, [self, fn = std::move(fn)](App& app) {
            bool again = false;
            bool alive = self.update(app, [&](T& v, Context<T>& cx) { again = fn(v, cx); });
            return alive && again;
        });
    }
    template <class R>
    Task spawn_background(std::function<R()> work, std::function<void(T&, R, Context<T>&)> done) {
        WeakEntity<T> self = self_;
        return app_.spawn_background<R>(std::move(work), [self, done = std::move(done)](R r, App& app) {
            self.update(app, [&](T& v, Context<T>& cx) { done(v, std::move(r), cx); });
        });
    }
    void defer(std::function<void(T&, Context<T>&)> fn) {
        WeakEntity<T> self = self_;
        app_.defer([self, fn = std::move(fn)](App& app) { self.update(app, [&](T& v, Context<T>& cx) { fn(v, cx); }); });
    }

    // Forwarded application services used inside handlers.
    void stop_propagation() { app_.stop_propagation(); }
    void propagate() { app_.propagate(); }
    bool has_active_drag() const { return app_.has_active_drag(); }
    template <class G>
    G* try_global() {
        return app_.try_global<G>();
    }
    void write_to_clipboard(const ClipboardItem& item) { app_.write_to_clipboard(item); }
    void open_url(const std::string& url) { app_.open_url(url); }

private:
    App& app_;
    WeakEntity<T> self_;
};

// --- App templates -----------------------------------------------------------

template <class T, class F>
Entity<T> App::new_entity(F&& build) {
    auto cell = std::make_shared<detail::EntityCell<T>>(++next_entity_id_, token_, detail::EmptyCell{});
    Entity<T> handle(cell);
    Context<T> cx(*this, handle.downgrade());
    begin_update();
    cell->value.emplace(build(cx));
    end_update();
    return handle;
}

template <class T, class F>
auto App::update(const Entity<T>& entity, F&& f) {
    using R = std::invoke_result_t<F, T&, Context<T>&>;
    // A strong copy: `f` may drop the last handle of the entity it updates,
    // and the cell must outlive the call and the release below.
    auto cell = entity.cell();  // NOLINT(performance-unnecessary-copy-initialization): kept alive on purpose
    if (!cell || !cell->value || cell->leased) {
        log_warn("update of entity {} skipped: it is {}", entity.id(), cell && cell->leased ? "already being updated" : "gone");
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R{};
    }
    cell->leased = true;
    begin_update();
    Context<T> cx(*this, entity.downgrade());
    struct Release {
        App& app;
        detail::EntityCell<T>& cell;
        ~Release() {
            cell.leased = false;
            app.end_update();
        }
    } release{*this, *cell};
    note_read(entity.id());
    return f(*cell->value, cx);
}

template <class T>
const T* App::read(const Entity<T>& entity) {
    auto& cell = entity.cell();
    if (!cell || !cell->value || cell->leased) return nullptr;
    note_read(entity.id());
    return &*cell->value;
}

template <class T>
const T* Entity<T>::read(App& app) const {
    return app.read(*this);
}

template <class T>
template <class F>
auto Entity<T>::update(App& app, F&& f) const {
    return app.update(*this, std::forward<F>(f));
}

template <class T>
template <class F>
bool WeakEntity<T>::update(App& app, F&& f) const {
    auto e = upgrade();
    if (!e) return false;
    app.update(*e, std::forward<F>(f));
    return true;
}

template <class E>
void App::emit(EntityId emitter, E event) {
    Effect e;
    e.kind = Effect::Kind::Emit;
    e.id = emitter;
    e.type = typeid(E);
    e.payload = std::make_shared<const E>(std::move(event));
    queue(std::move(e));
    if (update_depth_ == 0) flush_effects();
}

template <class E, class T>
Subscription App::subscribe(const Entity<T>& emitter, std::type_identity_t<std::function<void(const Entity<T>&, const E&, App&)>> fn) {
    WeakEntity<T> weak = emitter.downgrade();
    return subscribe_raw(emitter.id(), typeid(E), [weak, fn = std::move(fn)](const void* ev, App& app) {
        auto e = weak.upgrade();
        if (!e) return;
        fn(*e, *static_cast<const E*>(ev), app);
    });
}

template <class G>
void App::set_global(G value) {
    globals_[typeid(G)] = std::make_shared<G>(std::move(value));
    Effect e;
    e.kind = Effect::Kind::GlobalChanged;
    e.type = typeid(G);
    queue(std::move(e));
    if (update_depth_ == 0) flush_effects();
}

template <class G>
G* App::try_global() {
    auto it = globals_.find(typeid(G));
    if (it == globals_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<G>&>(it->second).get();
}

template <class G, class F>
void App::update_global(F&& f) {
    G* g = try_global<G>();
    if (!g) {
        log_warn("update of a global that is not set: {}", typeid(G).name());
        return;
    }
    begin_update();
    f(*g, *this);
    Effect e;
    e.kind = Effect::Kind::GlobalChanged;
    e.type = typeid(G);
    queue(std::move(e));
    end_update();
}

template <class R>
Task App::spawn_background(std::function<R()> work, std::function<void(R, App&)> done) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    Dispatcher* disp = &dispatcher();
    std::weak_ptr<App*> token = token_;
    disp->post_background([cancelled, disp, token, work = std::move(work), done = std::move(done)]() mutable {
        if (cancelled->load()) return;
        auto result = std::make_shared<R>(work());
        disp->post_main([cancelled, token, result, done = std::move(done)] {
            auto t = token.lock();
            if (!t || cancelled->load()) return;
            App& app = **t;
            app.begin_update();
            done(std::move(*result), app);
            app.end_update();
        });
    });
    return Task(cancelled);
}

template <class A>
void App::on_action(std::function<void(const A&, App&)> fn) {
    global_actions_[typeid(A)] = [fn = std::move(fn)](const Action& a, App& app) { fn(static_cast<const A&>(a), app); };
}

}  // namespace lorv::ui
