#pragma once
// A part of the window kept from the last frame while nothing it drew
// changed: the window under an overlay, which a keystroke in the overlay
// leaves as it was.
//
//   root.child(kept(window, "workspace", [weak](Window& w, App& a) { return ...; }).flex_grow(1).min_h(px(0)));
//
// The part takes the place its own style gives it in its parent; with
// `sized_by_content()` its content sizes it too (a page in a scrolling
// column), its content laid out in a tree of its own that a kept part
// keeps, so the parent's layout asks that tree instead of building it
// again. Each frame the window asks whether the part's last drawing still
// holds (see `Window::keep_part`): the same bounds and `inputs` (what
// `build` draws from besides entities, as a fingerprint), none of the
// entities it read changed, no refresh that names nothing, the same focus,
// pointer and activation. Then its hitboxes, listeners, dispatch nodes,
// tab stops and primitives are taken from the last frame and `build` is
// not called; otherwise `build` makes its content, which is laid out in
// the part's bounds and drawn as any other element.

#include "lorv_ui/element.hpp"
#include "lorv_ui/entity.hpp"
#include "lorv_ui/styled.hpp"
#include "lorv_ui/window_frame.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lorv::ui {

// A part's content laid out on its own: its elements and their layout
// tree, kept with the part.
struct KeptContent {
    LayoutEngine engine;
    AnyElement child;
    LayoutId root = 0;
    // Every size its parent's layout asked of it: the same content answers
    // the same questions alike in later frames.
    struct Answer {
        std::optional<float> known_width, known_height;
        AvailableSpace width, height;
        Size size;
    };
    std::vector<Answer> answers;
    Size measure(std::optional<float> kw, std::optional<float> kh, AvailableSpace aw, AvailableSpace ah);
};

class KeptElement : public Element, public Styled<KeptElement> {
public:
    using Build = std::function<AnyElement(Window&, App&)>;
    // `path`: the element path its content is built under (the view's that makes it).
    KeptElement(ElementId id, std::uint64_t path, Build build)
        : id_(std::move(id)), path_(path), build_(std::move(build)) {}
    KeptElement(KeptElement&&) noexcept = default;
    KeptElement& operator=(KeptElement&&) noexcept = default;
    Style& style_ref() { return style_; }
    KeptElement&& inputs(std::uint64_t fingerprint) {
        inputs_ = fingerprint;
        return std::move(*this);
    }
    KeptElement&& sized_by_content() {
        by_content_ = true;
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    ElementId id_;
    std::uint64_t path_ = 0;
    Build build_;
    Style style_;
    std::uint64_t inputs_ = 0;
    bool by_content_ = false;
    std::uint64_t global_id_ = 0;
    AnyElement child_;
    // Sized by content: the tree its node measures, the last frame's while
    // the part may be kept, else the one built this frame.
    std::shared_ptr<KeptContent> content_;
    bool may_keep_ = false;
    // Taken from the last frame (no child built), or drawn anew.
    bool kept_ = false;
};

// What a window keeps of a part between frames: what it was drawn under,
// what it read, and its share of the frame's lists and scene.
struct KeptSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};
struct KeptPart {
    // What it was drawn under.
    Bounds bounds;
    Bounds mask;
    float opacity = 1;
    Size viewport;
    float scale = 1;
    float rem = 16;
    FocusId focus = 0;
    Point mouse;
    bool hovered = false;
    bool active = false;
    std::uint64_t stamp = 0;
    std::uint64_t refreshes = 0;
    std::uint64_t inputs = 0;
    std::shared_ptr<KeptContent> content;  // of a part sized by its content
    // What it read, and the element states it used.
    std::shared_ptr<const std::vector<EntityId>> reads;
    std::vector<std::shared_ptr<const std::vector<EntityId>>> read_lists;
    std::vector<EntityId> reading;  // being gathered while drawn
    std::vector<std::uint64_t> states;
    // Its share of the frame that drew or kept it last.
    KeptSpan hitboxes, listeners, dispatch, tab_stops, scene, regions;
    std::size_t hitboxes_at_paint = 0;
    std::vector<std::pair<std::string, HitboxId>> groups;
    std::vector<std::pair<HitboxId, CursorStyle>> cursors;
    std::vector<std::pair<FocusHandle, std::size_t>> focuses;  // node index in its span
    std::vector<FocusId> traps;
    std::shared_ptr<InputHandler> input;
    FocusId input_owner = 0;
    std::optional<bool> painted_focus_whole;
    std::vector<HitboxId> hovered_boxes;
    // False when it drew something a later frame could not take over
    // (a deferred element, an animation, listeners on a node around it).
    bool keepable = true;
    bool reused = false;
};

// Made while a view renders: the content is built under that view's path,
// as if drawn in place, so state it keys is the state the view finds.
KeptElement kept(const Window& window, ElementId id, KeptElement::Build build);

}  // namespace lorv::ui
