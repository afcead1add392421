#pragma once
// Entities: the application's views and models, owned by the application
// and reached through handles. A strong handle (`Entity<T>`) keeps its
// entity alive; a weak one (`WeakEntity<T>`) does not, and `upgrade` fails
// once the last strong handle is gone. Entities live on the interface thread.
//
// Reading an entity goes through the application (`read`), changing it
// through `App::update`, which gives the entity's `Context` (notify, emit,
// subscribe, spawn). An entity is never updated while it is being updated:
// such a nested update is reported and skipped.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <utility>

namespace lorv::ui {

class App;
using EntityId = std::uint64_t;

namespace detail {

struct EntityCellBase {
    EntityId id = 0;
    std::weak_ptr<App*> app;
    std::type_index type{typeid(void)};
    bool leased = false;
    EntityCellBase(EntityId i, std::weak_ptr<App*> a, std::type_index t) : id(i), app(std::move(a)), type(t) {}
    virtual ~EntityCellBase();
};

struct EmptyCell {};

template <class T>
struct EntityCell : EntityCellBase {
    std::optional<T> value;
    EntityCell(EntityId i, std::weak_ptr<App*> a, EmptyCell) : EntityCellBase(i, std::move(a), typeid(T)) {}
    template <class... A>
    EntityCell(EntityId i, std::weak_ptr<App*> a, std::in_place_t, A&&... args)
        : EntityCellBase(i, std::move(a), typeid(T)), value(std::in_place, std::forward<A>(args)...) {}
};

}  // namespace detail

template <class T>
class WeakEntity;

// A strong handle of any type.
class AnyEntity {
public:
    AnyEntity() = default;
    explicit AnyEntity(std::shared_ptr<detail::EntityCellBase> cell) : cell_(std::move(cell)) {}
    EntityId id() const { return cell_ ? cell_->id : 0; }
    std::type_index type() const { return cell_ ? cell_->type : std::type_index(typeid(void)); }
    explicit operator bool() const { return cell_ != nullptr; }
    const std::shared_ptr<detail::EntityCellBase>& cell() const { return cell_; }
    bool operator==(const AnyEntity& o) const { return id() == o.id(); }

private:
    std::shared_ptr<detail::EntityCellBase> cell_;
};

template <class T>
class Entity {
public:
    Entity() = default;
    explicit Entity(std::shared_ptr<detail::EntityCell<T>> cell) : cell_(std::move(cell)) {}

    EntityId id() const { return cell_ ? cell_->id : 0; }
    explicit operator bool() const { return cell_ != nullptr; }
    WeakEntity<T> downgrade() const;
    AnyEntity any() const { return AnyEntity(cell_); }
    bool operator==(const Entity& o) const { return id() == o.id(); }

    // Read access; counts as a dependency of the window being drawn, so
    // that a notify of this entity redraws it. Null while the entity is
    // being updated.
    const T* read(App& app) const;
    // Runs `f(value, cx)` with the entity's context and flushes the
    // effects afterwards. See App::update.
    template <class F>
    auto update(App& app, F&& f) const;

    const std::shared_ptr<detail::EntityCell<T>>& cell() const { return cell_; }

private:
    std::shared_ptr<detail::EntityCell<T>> cell_;
};

template <class T>
class WeakEntity {
public:
    WeakEntity() = default;
    explicit WeakEntity(std::weak_ptr<detail::EntityCell<T>> cell, EntityId id) : cell_(std::move(cell)), id_(id) {}

    EntityId id() const { return id_; }
    // The entity when it still exists.
    std::optional<Entity<T>> upgrade() const {
        if (auto c = cell_.lock()) return Entity<T>(std::move(c));
        return std::nullopt;
    }
    bool expired() const { return cell_.expired(); }
    // Runs `f` on the entity when it still exists; returns whether it did.
    template <class F>
    bool update(App& app, F&& f) const;

private:
    std::weak_ptr<detail::EntityCell<T>> cell_;
    EntityId id_ = 0;
};

template <class T>
WeakEntity<T> Entity<T>::downgrade() const {
    return WeakEntity<T>(cell_, id());
}

// Ends a subscription, an observer or a listener when dropped, unless
// detached.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> unsubscribe) : unsubscribe_(std::move(unsubscribe)) {}
    Subscription(Subscription&& o) noexcept : unsubscribe_(std::exchange(o.unsubscribe_, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            reset();
            unsubscribe_ = std::exchange(o.unsubscribe_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    // Keeps the subscription for as long as the application lives.
    void detach() { unsubscribe_ = nullptr; }
    void reset() {
        if (auto f = std::exchange(unsubscribe_, nullptr)) f();
    }

private:
    std::function<void()> unsubscribe_;
};

}  // namespace lorv::ui
