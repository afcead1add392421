#pragma once
// Elements: the tree a view's render returns, rebuilt every frame and
// dropped after it. Each element goes through three passes:
//
//   request_layout  builds its layout node (children first) and returns it;
//   prepaint        learns its bounds, places hitboxes, asks for tooltips;
//   paint           draws into the scene and registers its listeners.
//
// Custom elements (a terminal grid, a canvas) implement `Element`; the
// common ones are `div`, text, images, icons and views.

#include "lorv_ui/geometry.hpp"
#include "lorv_ui/layout.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace lorv::ui {

class App;
class Window;

// An element's id: a name, or a name and an index ("tab-chip", 3). Ids give
// elements state that lasts across frames (hover, clicks, scrolling,
// animations, keyed state); they must be unique among siblings' paths.
struct ElementId {
    std::string name;
    std::optional<std::size_t> index;

    ElementId() = default;
    ElementId(const char* n) : name(n) {}
    ElementId(std::string n) : name(std::move(n)) {}
    ElementId(std::string_view n) : name(n) {}
    ElementId(std::string n, std::size_t i) : name(std::move(n)), index(i) {}
    ElementId(const char* n, std::size_t i) : name(n), index(i) {}

    std::uint64_t hash() const;
    std::string to_string() const;
    bool operator==(const ElementId&) const = default;
};

class Element {
public:
    virtual ~Element() = default;
    virtual LayoutId request_layout(Window& window, App& app) = 0;
    virtual void prepaint(Bounds bounds, Window& window, App& app) = 0;
    virtual void paint(Bounds bounds, Window& window, App& app) = 0;
};

// An owned element of any kind. Strings become text elements.
class AnyElement {
public:
    AnyElement() = default;
    template <class E>
    requires std::is_base_of_v<Element, std::remove_cvref_t<E>> &&(!std::is_lvalue_reference_v<E>)
        AnyElement(E&& e) : element_(std::make_unique<std::remove_cvref_t<E>>(std::move(e))) {}
    AnyElement(std::unique_ptr<Element> e) : element_(std::move(e)) {}
    AnyElement(std::string text);
    AnyElement(const char* text);
    AnyElement(AnyElement&&) noexcept = default;
    AnyElement& operator=(AnyElement&&) noexcept = default;

    explicit operator bool() const { return element_ != nullptr; }
    Element* get() const { return element_.get(); }

    LayoutId request_layout(Window& window, App& app);
    // Bounds from the layout, placed at the window's current element offset.
    void prepaint(Window& window, App& app);
    // Prepaint with the border box's top-left at `origin` (window coordinates).
    void prepaint_at(Point origin, Window& window, App& app);
    void paint(Window& window, App& app);
    LayoutId layout_id() const { return layout_; }
    const Bounds& bounds() const { return bounds_; }

private:
    std::unique_ptr<Element> element_;
    LayoutId layout_ = 0;
    Bounds bounds_;
    bool laid_out_ = false;
};

}  // namespace lorv::ui
