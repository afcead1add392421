#pragma once
// Scroll bars over anything that scrolls: a handle reports the content's
// offset and size and takes a new offset (adapters exist for the
// framework's scroll handle and for virtual lists; a terminal brings its
// own). The bar spans the viewport it is placed beside; dragging its thumb
// or pressing its track scrolls. Scroll containers lay it over their
// content, inset from the ends.

#include "lorv_kit/component.hpp"
#include "lorv_kit/list_state.hpp"

#include <memory>

namespace lorv::kit {

class ScrollbarHandle {
public:
    virtual ~ScrollbarHandle() = default;
    // The content's displacement: (0, 0) at the top, negative scrolled down.
    virtual ui::Point offset() const = 0;
    virtual ui::Size content_size() const = 0;
    virtual void set_offset(ui::Point offset) = 0;
    // The size of what is in view; nothing: the bar's own length (a bar
    // that spans its viewport).
    virtual std::optional<ui::Size> viewport_size() const { return std::nullopt; }
};

std::shared_ptr<ScrollbarHandle> scrollbar_handle(ui::ScrollHandle handle);
std::shared_ptr<ScrollbarHandle> scrollbar_handle(ListState state);

// Thumb placement along a track (pure): top and length in track pixels.
struct Thumb {
    float top = 0;
    float length = 0;
};
std::optional<Thumb> thumb_for(float track, float viewport, float content, float offset);

class Scrollbar : public Component<Scrollbar> {
public:
    Scrollbar(ui::ElementId id, std::shared_ptr<ScrollbarHandle> handle) : id_(std::move(id)), handle_(std::move(handle)) {}
    // Shown only while this hover group is hovered (unless the theme shows
    // scroll bars always).
    Scrollbar&& group(std::string g) {
        group_ = std::move(g);
        return std::move(*this);
    }
    ui::AnyElement render(ui::Window& window, ui::App& app);

private:
    ui::ElementId id_;
    std::shared_ptr<ScrollbarHandle> handle_;
    std::string group_;
};

// Wraps a scrolling element in a box filling its parent, with the
// vertical scroll bar of `handle` laid over its right edge, `inset` from
// the top and bottom.
ui::AnyElement with_inset_vertical_scrollbar(ui::ElementId id, ui::AnyElement scrollable, std::shared_ptr<ScrollbarHandle> handle,
                                             float inset = 0);

// A vertically scrolling container with its scroll bar.
ui::AnyElement scroll_area(ui::ElementId id, const ui::ScrollHandle& handle, ui::AnyElement content);

}  // namespace lorv::kit
