/*
 * Derives ids from names and passes the three frame passes on to the element or view held inside.
 * Layout comes first: it stores the node id that prepaint turns into bounds, and paint reuses
 * those stored bounds. A view renders its child during layout and keeps it for the later passes.
 */
#include "lorv_ui/element.hpp"

#include "lorv_ui/text_element.hpp"
#include "lorv_ui/view.hpp"
#include "lorv_ui/window.hpp"

namespace lorv::ui {

std::uint64_t ElementId::hash() const {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    // Tests the optional, not the number, so index 0 still gets its own mixing step and differs
    // from having no index.
    if (index) h = (h ^ (*index + 0x51ed27ull)) * 1099511628211ull;
    return h;
}

std::string ElementId::to_string() const { return index ? name + "#" + std::to_string(*index) : name; }

AnyElement::AnyElement(std::string text) : element_(std::make_unique<TextElement>(std::move(text))) {}
AnyElement::AnyElement(const char* text) : element_(std::make_unique<TextElement>(std::string(text))) {}

LayoutId AnyElement::request_layout(Window& window, App& app) {
    if (!element_) {
        layout_ = window.layout_engine().add_node(LayoutStyle{}, {});
    } else {
        layout_ = element_->request_layout(window, app);
    }
    laid_out_ = true;
    return layout_;
}

void AnyElement::prepaint(Window& window, App& app) {
    // Before layout, `layout_` is still 0 and would be looked up as if it were this element's
    // node.
    if (!laid_out_) return;
    Bounds rel = window.layout_engine().bounds(layout_);
    prepaint_at(window.element_offset() + rel.origin, window, app);
}

void AnyElement::prepaint_at(Point origin, Window& window, App& app) {
    if (!laid_out_) return;
    // The layout supplies just the size here; its origin is ignored in favour of the caller's.
    bounds_ = {origin, window.layout_engine().bounds(layout_).size};
    if (element_) element_->prepaint(bounds_, window, app);
}

void AnyElement::paint(Window& window, App& app) {
    if (!laid_out_ || !element_) return;
    element_->paint(bounds_, window, app);
}

// --- Views ----------------------------------------------------------------------

LayoutId AnyView::request_layout(Window& window, App& app) {
    global_id_ = 0;
    if (!render_) return window.layout_engine().add_node(LayoutStyle{}, {});
    window.note_dependency(entity_.id());
    // Pushed before rendering, so ids pushed by the child nest under the view's. The result is
    // kept to re-enter the same scope in prepaint and paint.
    global_id_ = window.push_element_id(ElementId("view", static_cast<std::size_t>(entity_.id())));
    child_ = render_(window, app);
    LayoutId id = child_.request_layout(window, app);
    if (global_id_) window.pop_element_id();
    return id;
}

void AnyView::prepaint(Bounds bounds, Window& window, App& app) {
    if (global_id_) window.push_global_id(global_id_);
    child_.prepaint_at(bounds.origin, window, app);
    if (global_id_) window.pop_element_id();
}

void AnyView::paint(Bounds, Window& window, App& app) {
    if (global_id_) window.push_global_id(global_id_);
    child_.paint(window, app);
    if (global_id_) window.pop_element_id();
}

}  // namespace lorv::ui
