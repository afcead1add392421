#include "lorv_ui/kept.hpp"

#include "lorv_ui/window.hpp"

namespace lorv::ui {

namespace {

// Builds the part's content into a layout tree of its own: built under
// `path` (the view's, as it would have been built in place), laid out under
// the part's parent, as its elements would have been.
std::shared_ptr<KeptContent> build_content(const KeptElement::Build& build, std::uint64_t path, Window& window, App& app) {
    auto content = std::make_shared<KeptContent>();
    content->engine.set_rem_size(window.rem_size());
    window.push_global_id(path);
    content->child = build ? build(window, app) : AnyElement();
    window.pop_element_id();
    LayoutEngine* outer = window.use_layout_engine(&content->engine);
    content->root = content->child.request_layout(window, app);
    window.use_layout_engine(outer);
    return content;
}

}  // namespace

KeptElement kept(const Window& window, ElementId id, KeptElement::Build build) {
    return KeptElement(std::move(id), window.current_global_id(), std::move(build));
}

Size KeptContent::measure(std::optional<float> kw, std::optional<float> kh, AvailableSpace aw, AvailableSpace ah) {
    for (const Answer& a : answers)
        if (a.known_width == kw && a.known_height == kh && a.width == aw && a.height == ah) return a.size;
    const Size size = engine.measure(root, kw, kh, aw, ah);
    answers.push_back({kw, kh, aw, ah, size});
    return size;
}

LayoutId KeptElement::request_layout(Window& window, App& app) {
    global_id_ = window.push_element_id(id_);
    if (global_id_) window.pop_element_id();
    kept_ = false;
    may_keep_ = false;
    content_.reset();
    LayoutId node = 0;
    if (!by_content_) {
        node = window.layout_engine().add_node(style_.layout, {});
    } else {
        // The last frame's tree answers for a part that may be kept; any
        // other is built now, for its size.
        content_ = window.kept_content(global_id_, inputs_);
        may_keep_ = content_ != nullptr;
        if (!content_) {
            const bool noted = window.begin_part_build(global_id_, inputs_);
            content_ = build_content(build_, path_, window, app);
            if (noted) window.end_part_build();
        }
        node = window.layout_engine().add_leaf(
            style_.layout, [content = content_](std::optional<float> kw, std::optional<float> kh, AvailableSpace aw,
                                                AvailableSpace ah) { return content->measure(kw, kh, aw, ah); });
    }
    return node;
}

// The part's id names it to the window only: its content is laid out and
// drawn under its parent's path, as in place.
void KeptElement::prepaint(Bounds bounds, Window& window, App& app) {
    if (style_.layout.display == Display::None) return;
    kept_ = (!by_content_ || may_keep_) && window.keep_part(global_id_, bounds, inputs_);
    if (!kept_) {
        const bool noted = window.begin_part_prepaint(global_id_, bounds, inputs_);
        if (!content_ || may_keep_) content_ = build_content(build_, path_, window, app);
        LayoutEngine* outer = window.use_layout_engine(&content_->engine);
        content_->engine.compute(content_->root, bounds.size);
        content_->child.prepaint_at(bounds.origin, window, app);
        window.use_layout_engine(outer);
        // A part sized by its content keeps the tree its size is asked of.
        if (noted) window.end_part_prepaint(by_content_ ? content_ : nullptr);
    }
}

void KeptElement::paint(Bounds, Window& window, App& app) {
    if (style_.layout.display == Display::None) return;
    if (kept_) {
        window.paint_kept_part(global_id_);
    } else if (content_) {
        const bool noted = window.begin_part_paint(global_id_);
        content_->child.paint(window, app);
        if (noted) window.end_part_paint();
    }
    content_.reset();
}

}  // namespace lorv::ui
