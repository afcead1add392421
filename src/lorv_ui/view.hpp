#pragma once
// Views: entities that render. Any entity type with
//
//   AnyElement render(Window&, Context<T>&);
//
// can be the root of a window or a child element; rendering it makes the
// window depend on it, so that its notify redraws the window.

#include "lorv_ui/context.hpp"
#include "lorv_ui/element.hpp"

#include <functional>

namespace lorv::ui {

class Window;

template <class T>
concept Renders = requires(T& v, Window& w, Context<T>& cx) {
    { v.render(w, cx) } -> std::convertible_to<AnyElement>;
};

class AnyView : public Element {
public:
    AnyView() = default;
    AnyView(const AnyView& o) : entity_(o.entity_), render_(o.render_) {}
    AnyView& operator=(const AnyView& o) {
        entity_ = o.entity_;
        render_ = o.render_;
        child_ = AnyElement();
        return *this;
    }
    AnyView(AnyView&&) noexcept = default;
    AnyView& operator=(AnyView&&) noexcept = default;
    template <Renders T>
    AnyView(const Entity<T>& entity) : entity_(entity.any()) {
        render_ = [weak = entity.downgrade()](Window& w, App& app) -> AnyElement {
            auto e = weak.upgrade();
            if (!e) return AnyElement();
            return app.update(*e, [&](T& v, Context<T>& cx) -> AnyElement { return AnyElement(v.render(w, cx)); });
        };
    }

    const AnyEntity& entity() const { return entity_; }
    explicit operator bool() const { return static_cast<bool>(entity_); }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    AnyEntity entity_;
    std::function<AnyElement(Window&, App&)> render_;
    AnyElement child_;
    std::uint64_t global_id_ = 0;
};

}  // namespace lorv::ui
