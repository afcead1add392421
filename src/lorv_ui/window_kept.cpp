// Parts of a window kept from the last frame (`kept()`): the window under an
// overlay is drawn once, and each keystroke in the overlay takes its
// hitboxes, listeners, dispatch nodes, tab stops and primitives from the
// frame before instead of building, laying out and painting it again.
//
// A part drawn anew notes its share of the frame (spans of the frame's
// lists and of the scene, the element states it used, the entities it
// read); the next frame that keeps it takes those spans over from the
// frame shown, which lives on until the new one replaces it. Hitboxes are
// copied at prepaint; what paint takes (primitives, listeners, dispatch
// nodes, tab stops) is moved, since the frame shown answers no event
// while a frame is painted and is replaced right after. Its dispatch nodes
// point at each other by index: they move by the difference of where the
// span starts, and the node around the part is the one around it now.

#include "lorv_ui/frame_trace.hpp"
#include "lorv_ui/window.hpp"

#include "lorv_text/text_system.hpp"

#include <algorithm>
#include <iterator>

namespace lorv::ui {

KeptPart* Window::part_of(std::uint64_t key) {
    auto it = next_kept_.find(key);
    return it == next_kept_.end() ? nullptr : &it->second;
}

bool Window::part_may_hold(const KeptPart& last, std::uint64_t inputs) const {
    if (recording_ || reveal_ || accessibility_active() || app_.active_drag()) return false;
    if (!last.keepable || last.inputs != inputs || last.viewport != viewport_ || last.scale != scale_ ||
        last.rem != rem_size_ || last.focus != focus_ || last.mouse != mouse_position_ || last.hovered != hovered_ ||
        last.active != active_ || last.refreshes != frame_refreshes_)
        return false;
    if (!last.reads || app_.globals_changed_since(last.stamp) || app_.any_changed_since(*last.reads, last.stamp) ||
        app_.change_pending(*last.reads))
        return false;
    // A region due in this frame is painted by it, not taken from the last.
    for (std::size_t i = last.regions.begin; i < last.regions.end && i < regions_.size(); ++i)
        if (std::find(frame_regions_due_.begin(), frame_regions_due_.end(), regions_[i].entity) != frame_regions_due_.end())
            return false;
    for (const auto& list : last.read_lists)
        if (app_.any_changed_since(*list, last.stamp)) return false;
    return true;
}

std::shared_ptr<KeptContent> Window::kept_content(std::uint64_t key, std::uint64_t inputs) {
    if (!key || next_kept_.contains(key)) return nullptr;
    auto it = kept_.find(key);
    if (it == kept_.end() || !it->second.content || !part_may_hold(it->second, inputs)) return nullptr;
    return it->second.content;
}

bool Window::keep_part(std::uint64_t key, Bounds bounds, std::uint64_t inputs) {
    if (!key || next_kept_.contains(key)) return false;
    auto it = kept_.find(key);
    if (it == kept_.end()) return false;
    const KeptPart& last = it->second;
    if (last.bounds != bounds || last.mask != masks_.back() || last.opacity != opacities_.back() ||
        !part_may_hold(last, inputs))
        return false;

    KeptPart& part = next_kept_[key];
    part = last;
    part.reused = true;
    part.refreshes = frame_refreshes_;
    // Still what it read as of now: a later change of any of them redraws it.
    part.stamp = app_.change_stamp();
    if (part.reads) note_dependencies(part.reads);
    for (const auto& list : part.read_lists) note_dependencies(list);
    for (std::uint64_t state : part.states)
        if (auto s = states_.find(state); s != states_.end()) s->second.used = true;
    const std::size_t at = next_.hitboxes.size();
    next_.hitboxes.insert(next_.hitboxes.end(), rendered_.hitboxes.begin() + std::ptrdiff_t(last.hitboxes.begin),
                          rendered_.hitboxes.begin() + std::ptrdiff_t(last.hitboxes.end));
    part.hitboxes = {at, next_.hitboxes.size()};
    for (const auto& [group, id] : part.groups) next_.groups[group].push_back(id);
    ++parts_kept_;
    return true;
}

void Window::paint_kept_part(std::uint64_t key) {
    KeptPart* part = part_of(key);
    if (!part || !part->reused) return;
    const KeptPart& last = kept_.at(key);
    frame_trace::mark("part-kept");

    const std::size_t scene_at = scene_.size();
    // Moved, not copied: the scene shown is not drawn from again.
    for (std::size_t i = last.scene.begin; i < last.scene.end && i < last_scene_.size(); ++i) {
        Primitive p = last_scene_.take(i);
        // The atlas keeps the tiles these glyphs point at.
        if (const auto* run = std::get_if<GlyphRun>(&p)) {
            std::uint32_t seen = ~0u;
            for (const auto& g : run->glyphs)
                if (g.tile.texture != seen) app_.text_system().keep_texture(seen = g.tile.texture);
        }
        scene_.push(std::move(p));
    }
    part->scene = {scene_at, scene_.size()};

    const std::size_t listeners_at = next_.mouse_listeners.size();
    next_.mouse_listeners.insert(next_.mouse_listeners.end(),
                                 std::make_move_iterator(rendered_.mouse_listeners.begin() + std::ptrdiff_t(last.listeners.begin)),
                                 std::make_move_iterator(rendered_.mouse_listeners.begin() + std::ptrdiff_t(last.listeners.end)));
    part->listeners = {listeners_at, next_.mouse_listeners.size()};
    next_.cursors.insert(next_.cursors.end(), part->cursors.begin(), part->cursors.end());

    const std::size_t outer = dispatch_stack_.back();
    const std::size_t nodes_at = next_.dispatch.size();
    for (std::size_t i = last.dispatch.begin; i < last.dispatch.end; ++i) {
        DispatchNode node = std::move(rendered_.dispatch[i]);
        node.parent = node.parent < last.dispatch.begin ? outer : node.parent - last.dispatch.begin + nodes_at;
        next_.dispatch.push_back(std::move(node));
    }
    part->dispatch = {nodes_at, next_.dispatch.size()};
    for (const auto& [handle, node] : part->focuses) {
        next_.focus_handles.emplace(handle.id(), handle);
        next_.focus_nodes[handle.id()] = nodes_at + node;
    }

    const std::size_t stops_at = next_.tab_stops.size();
    next_.tab_stops.insert(next_.tab_stops.end(),
                           std::make_move_iterator(rendered_.tab_stops.begin() + std::ptrdiff_t(last.tab_stops.begin)),
                           std::make_move_iterator(rendered_.tab_stops.begin() + std::ptrdiff_t(last.tab_stops.end)));
    part->tab_stops = {stops_at, next_.tab_stops.size()};
    for (FocusId trap : part->traps) next_.tab_traps.insert(trap);
    if (part->input && part->input_owner == focus_) {
        next_.input_handler = part->input;
        next_.input_owner = part->input_owner;
    }
    if (part->painted_focus_whole) painted_focus_whole_ = part->painted_focus_whole;

    const std::size_t regions_at = next_regions_.size();
    const std::ptrdiff_t moved = std::ptrdiff_t(scene_at) - std::ptrdiff_t(last.scene.begin);
    for (std::size_t i = last.regions.begin; i < last.regions.end; ++i) {
        Region r = regions_[i];
        r.begin = std::size_t(std::ptrdiff_t(r.begin) + moved);
        r.end = std::size_t(std::ptrdiff_t(r.end) + moved);
        next_regions_.push_back(std::move(r));
    }
    part->regions = {regions_at, next_regions_.size()};
}

void Window::begin_part_phase(KeptPart& part) {
    recording_ = &part;
    std::swap(outer_deps_, next_.deps);
    next_.deps.clear();
    phase_lists_ = next_.dep_lists.size();
    phase_deferred_ = deferred_.size();
    phase_animations_ = animation_asks_;
}

void Window::end_part_phase() {
    KeptPart& part = *recording_;
    recording_ = nullptr;
    part.reading.insert(part.reading.end(), next_.deps.begin(), next_.deps.end());
    outer_deps_.merge(next_.deps);
    std::swap(outer_deps_, next_.deps);
    outer_deps_.clear();
    part.read_lists.insert(part.read_lists.end(), next_.dep_lists.begin() + std::ptrdiff_t(phase_lists_),
                           next_.dep_lists.end());
    if (deferred_.size() != phase_deferred_ || animation_asks_ != phase_animations_) part.keepable = false;
}

KeptPart& Window::start_part(std::uint64_t key, std::uint64_t inputs) {
    KeptPart& part = next_kept_[key];
    part = KeptPart{};
    part.inputs = inputs;
    part.viewport = viewport_;
    part.scale = scale_;
    part.rem = rem_size_;
    part.focus = focus_;
    part.mouse = mouse_position_;
    part.hovered = hovered_;
    part.active = active_;
    part.stamp = app_.change_stamp();
    part.refreshes = frame_refreshes_;
    part.keepable = !accessibility_active() && !app_.active_drag();
    return part;
}

bool Window::begin_part_build(std::uint64_t key, std::uint64_t inputs) {
    if (!key || recording_ || next_kept_.contains(key)) return false;
    begin_part_phase(start_part(key, inputs));
    return true;
}

bool Window::begin_part_prepaint(std::uint64_t key, Bounds bounds, std::uint64_t inputs) {
    if (!key || recording_) return false;
    // Built at layout (sized by its content), or not yet.
    KeptPart* begun = part_of(key);
    KeptPart& part = begun && !begun->reused ? *begun : start_part(key, inputs);
    part.bounds = bounds;
    part.mask = masks_.back();
    part.opacity = opacities_.back();
    part.hitboxes.begin = next_.hitboxes.size();
    part.listeners.begin = next_.mouse_listeners.size();
    part.tab_stops.begin = next_.tab_stops.size();
    part.dispatch.begin = next_.dispatch.size();
    begin_part_phase(part);
    return true;
}

void Window::end_part_prepaint(std::shared_ptr<KeptContent> content) {
    if (!recording_) return;
    KeptPart& part = *recording_;
    part.content = std::move(content);
    part.hitboxes.end = next_.hitboxes.size();
    // What only paint registers stays with paint.
    if (next_.mouse_listeners.size() != part.listeners.begin || next_.tab_stops.size() != part.tab_stops.begin ||
        next_.dispatch.size() != part.dispatch.begin)
        part.keepable = false;
    end_part_phase();
}

bool Window::begin_part_paint(std::uint64_t key) {
    KeptPart* part = key ? part_of(key) : nullptr;
    if (!part || part->reused || recording_) return false;
    part->scene.begin = scene_.size();
    part->listeners.begin = next_.mouse_listeners.size();
    part->tab_stops.begin = next_.tab_stops.size();
    part->dispatch.begin = next_.dispatch.size();
    part->regions.begin = next_regions_.size();
    part->hitboxes_at_paint = next_.hitboxes.size();
    begin_part_phase(*part);
    return true;
}

void Window::end_part_paint() {
    if (!recording_) return;
    KeptPart& part = *recording_;
    part.scene.end = scene_.size();
    part.listeners.end = next_.mouse_listeners.size();
    part.tab_stops.end = next_.tab_stops.size();
    part.dispatch.end = next_.dispatch.size();
    part.regions.end = next_regions_.size();
    if (next_.hitboxes.size() != part.hitboxes_at_paint) part.keepable = false;
    end_part_phase();
    std::sort(part.reading.begin(), part.reading.end());
    part.reading.erase(std::unique(part.reading.begin(), part.reading.end()), part.reading.end());
    part.reads = std::make_shared<const std::vector<EntityId>>(std::move(part.reading));
    part.reading = {};
    ++parts_drawn_;
}

bool Window::kept_parts_hovered_alike() {
    bool alike = true;
    for (auto& [key, part] : next_kept_) {
        std::vector<HitboxId> now;
        for (HitboxId id : next_.hovered)
            for (std::size_t i = part.hitboxes.begin; i < part.hitboxes.end; ++i)
                if (next_.hitboxes[i].id == id) now.push_back(id);
        if (part.reused && now != part.hovered_boxes) alike = false;
        part.hovered_boxes = std::move(now);
    }
    return alike;
}

}  // namespace lorv::ui
