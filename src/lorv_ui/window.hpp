#pragma once
// A window: its platform window, its root view, and the frames it draws.
//
// A window draws only when something it drew was notified, an animation
// asked for a frame, or input changed what it shows: an idle window costs
// nothing. Each frame renders the root view into elements, lays them out,
// prepaints (bounds, hitboxes), hit-tests the pointer, paints (scene,
// listeners, the focus path's dispatch tree) and presents the scene. The
// listeners of a frame serve input until the next frame replaces them.

#include "lorv_ui/accessibility.hpp"
#include "lorv_ui/app.hpp"
#include "lorv_ui/element.hpp"
#include "lorv_ui/focus.hpp"
#include "lorv_ui/frame_pacer.hpp"
#include "lorv_ui/kept.hpp"
#include "lorv_ui/scene.hpp"
#include "lorv_ui/style.hpp"
#include "lorv_ui/view.hpp"
#include "lorv_ui/window_frame.hpp"
#include "lorv_text/shaped_line.hpp"

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace lorv::ui {

struct ClickEvent;

class Window {
public:
    Window(App& app, WindowId id, std::unique_ptr<PlatformWindow> platform_window);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    WindowId id() const { return id_; }
    App& app() { return app_; }
    PlatformWindow& platform_window() { return *platform_; }

    // --- State of the platform window -----------------------------------

    Size viewport_size() const { return viewport_; }
    float scale_factor() const { return scale_; }
    float rem_size() const { return rem_size_; }
    // The rem size for the coming frames (the root view sets it every frame).
    void set_rem_size(float px) { rem_size_ = px > 0 ? px : rem_size_; }
    Point mouse_position() const { return mouse_position_; }
    Modifiers modifiers() const { return modifiers_; }
    bool is_window_active() const { return active_; }
    bool is_window_hovered() const { return hovered_; }
    Appearance appearance() const { return platform_->appearance(); }
    Bounds window_bounds() const { return platform_->bounds(); }
    bool is_fullscreen() const { return platform_->is_fullscreen(); }
    bool is_maximized() const { return platform_->is_maximized(); }

    void set_title(const std::string& title) {
        title_ = title;
        platform_->set_title(title);
    }
    const std::string& title() const { return title_; }
    void set_background(WindowBackground b) { platform_->set_background(b); }
    void minimize() { platform_->minimize(); }
    void zoom() { platform_->toggle_maximize(); }
    void toggle_fullscreen() { platform_->toggle_fullscreen(); }
    void start_window_move() { platform_->start_system_move(); }
    void start_window_resize(ResizeEdge edge) { platform_->start_system_resize(edge); }
    void titlebar_double_click() { platform_->title_bar_double_click(); }
    void activate_window() { platform_->activate(); }
    // Closes the window (the should-close hooks are not asked).
    void remove_window();

    // --- Frames ----------------------------------------------------------

    // Draw again on the next frame, every part anew (what changed is not
    // known: hover, focus, a scroll, a size).
    void refresh();
    // Draw again for a change that only what is drawn anew reads: an
    // entity's notify (a part kept from the last frame that read it is
    // drawn anew too), an overlay's own state. Parts that read nothing
    // changed stay as they were (`kept()`).
    void refresh_unkept();
    // Draw the next frame too (animations call this every frame they run).
    void request_animation_frame();
    // `fn` runs at the start of the next frame, which is requested.
    void on_next_frame(std::function<void(Window&, App&)> fn);
    bool is_dirty() const { return dirty_; }
    std::uint64_t frames_drawn() const { return frames_drawn_; }
    // Builds a frame and presents it (the platform's frame callback).
    void draw();
    const Scene& last_scene() const { return scene_; }
    void set_root(AnyView root);
    const AnyView& root() const { return root_; }
    // Whether the last frame drew the entity (a notify of it redraws).
    bool depends_on(EntityId id) const { return rendered_.depends_on(id); }

    // --- Observers and hooks --------------------------------------------

    Subscription observe_bounds(std::function<void(Window&, App&)> fn);
    Subscription observe_appearance(std::function<void(Window&, App&)> fn);
    Subscription observe_activation(std::function<void(Window&, App&)> fn);
    // Asked when the user closes the window; any false keeps it open.
    Subscription on_should_close(std::function<bool(Window&, App&)> fn);

    // --- Focus, actions, keys ---------------------------------------------

    // When the focused element stops being drawn (it vanished, or a
    // disabled control no longer takes the focus), the focus goes back to
    // the most recent earlier focus still drawn inside the nearest drawn
    // element around the lost one that tracks a handle, else to that
    // element itself; with no such element, to the most recent one drawn.
    void focus(const FocusHandle& handle);
    void blur();
    // Moves the focus to the next (previous) tab stop of the last frame,
    // wrapping around; from no focus, to the first (last). False when the
    // frame has no tab stop.
    // A press on a tab stop that the pointer does not focus makes it the
    // place the next Tab or Shift+Tab starts from, the focus staying put.
    bool focus_next();
    bool focus_prev();
    // Focuses `scope` now and, once a frame has drawn it, the first tab
    // stop inside it (a region's first control); while it holds none yet
    // (its contents still loading) the scope itself keeps the focus.
    void focus_first_inside(const FocusHandle& scope);
    void set_tab_origin(const FocusHandle& h) { tab_origin_ = h.id(); }
    // The boxes that scroll around the focused element move, in the next
    // frames, until it is fully on screen. Tab and Shift+Tab do it; so does
    // a control that moves the focus by its own keys (a list's arrows).
    void scroll_focus_into_view();
    FocusId focused_id() const { return focus_; }
    // The focused handle when the last frame drew its element (to give the
    // focus back after a menu or a dialog); empty otherwise.
    FocusHandle focused_handle() const;
    // Whether `outer`'s element is `inner`'s or one of its ancestors (last frame).
    bool focus_chain_contains(FocusId inner, FocusId outer) const;
    // `fn` when the handle gains / loses the focus itself, and when the
    // focus enters / leaves the handle's element (descendants included).
    Subscription on_focus(const FocusHandle& h, std::function<void(Window&, App&)> fn);
    Subscription on_blur(const FocusHandle& h, std::function<void(Window&, App&)> fn);
    Subscription on_focus_in(const FocusHandle& h, std::function<void(Window&, App&)> fn);
    Subscription on_focus_out(const FocusHandle& h, std::function<void(Window&, App&)> fn);

    // Dispatches along the path of `target` (the focused element when
    // none), then to the application-wide handler. Returns whether a
    // listener stopped it.
    bool dispatch_action(const Action& action, const FocusHandle* target = nullptr);
    bool has_pending_keystrokes() const { return !pending_keys_.empty(); }
    // Key contexts from the root to `target` (the focused element when none).
    std::vector<KeyContext> context_stack(const FocusHandle* target = nullptr) const;
    std::vector<const KeyBinding*> bindings_for_action(std::string_view action_name,
                                                       const FocusHandle* target = nullptr) const;
    // "Ctrl+Shift+T" of the strongest binding, for badges and menus.
    std::optional<std::string> keystroke_text_for(std::string_view action_name, const FocusHandle* target = nullptr) const;

    // An input event from the platform; returns whether it was handled.
    bool dispatch_event(const InputEvent& event);
    // The input handler the focused element registered in the last frame.
    // None while the focus has moved away from the element that registered
    // it: text meant for the new focus never reaches the old one.
    InputHandler* input_handler() const {
        return rendered_.input_owner == focus_ ? rendered_.input_handler.get() : nullptr;
    }

    // --- Accessibility -------------------------------------------------------

    bool accessibility_active() const { return app_.accessibility_active(); }
    // The last frame's tree (empty while no assistive client listens).
    const AccessTree& access_tree() const { return access_; }
    // Runs the action `name` of the node `key` as the user would; false
    // when the last frame drew no such node or action.
    bool run_access_action(std::uint64_t key, std::string_view name);
    // Focuses the element of node `key` when it takes the focus.
    bool focus_access_node(std::uint64_t key);

    // --- State kept across frames ----------------------------------------

    // State that lives while an element with this id keeps being rendered
    // under the current view; `init(app)` makes the value the first time.
    template <class T, class F>
    Entity<T> use_keyed_state(const ElementId& key, App& app, F&& init);
    // Per-element state of the framework (hover, clicks, scroll), by global id.
    template <class S>
    S& element_state(std::uint64_t global_id);

    // --- Element protocol (only while drawing) -------------------------------

    LayoutEngine& layout_engine() { return *engine_; }
    // The tree elements add their nodes to and read their boxes from (a
    // kept part's own); returns the one it replaces.
    LayoutEngine* use_layout_engine(LayoutEngine* engine) { return std::exchange(engine_, engine); }
    // Pushes an id; returns its global id, or 0 (nothing pushed) when the
    // same id was already used this frame under the same path.
    std::uint64_t push_element_id(const ElementId& id);
    void push_global_id(std::uint64_t global) { id_stack_.push_back(global); }
    void pop_element_id() { id_stack_.pop_back(); }
    std::uint64_t current_global_id() const { return id_stack_.empty() ? 0 : id_stack_.back(); }

    Point element_offset() const { return offsets_.empty() ? Point{} : offsets_.back(); }
    void push_offset(Point p) { offsets_.push_back(p); }
    void pop_offset() { offsets_.pop_back(); }

    void push_text_style(const TextStyleRefinement& r);
    void pop_text_style() { text_styles_.pop_back(); }
    const TextStyle& text_style() const { return text_styles_.back(); }

    void push_content_mask(Bounds b, CornerRadii radii = {});
    void pop_content_mask();
    Bounds content_mask() const { return masks_.back(); }
    void push_opacity(float o) { opacities_.push_back(opacities_.back() * o); }
    void pop_opacity() { opacities_.pop_back(); }
    float element_opacity() const { return opacities_.back(); }

    // Prepaint: a hit area, clipped to the current content mask. A hitbox
    // that blocks the mouse hides the hitboxes below it.
    HitboxId insert_hitbox(Bounds bounds, bool blocks_mouse);
    // In the frame being drawn: hit at the pointer. During input: hit at the
    // pointer in the frame that handles the input.
    bool is_hovered(HitboxId id) const;
    // Whether any hitbox of the frame was placed under this group name and is hovered.
    void set_group_hitbox(const std::string& group, HitboxId id);
    bool is_group_hovered(const std::string& group) const;
    void set_cursor_style(CursorStyle style, HitboxId id);
    // Typing in a pane hides the pointer until it next moves, while the
    // application's pointer-hiding mode says so.
    void hide_pointer_while_typing();
    bool pointer_hidden() const { return pointer_hidden_; }
    // Shows the pointer again (the pointer moved, or hiding was turned off).
    void show_pointer();

    // Paint: listeners for this frame. Mouse listeners run in paint order
    // in the capture phase and in reverse order in the bubble phase.
    template <class E>
    void on_mouse_event(std::function<void(const E&, DispatchPhase, Window&, App&)> fn);
    void on_mouse_listener(MouseListener l) { next_.mouse_listeners.push_back(std::move(l)); }
    void push_dispatch_node();
    void pop_dispatch_node();
    void set_key_context(KeyContext ctx);
    void set_focus_handle(const FocusHandle& h);
    // Where an element tracking `h` is painted: for the focused one, whether
    // it shows whole inside the boxes that clip it (the scene's words say so
    // for the sessions that check the keyboard's place is on screen).
    void note_painted_focus(const FocusHandle& h, Bounds b);
    // Makes the handle a stop of keyboard focus traversal (paint order).
    void register_tab_stop(const FocusHandle& h) {
        if (h && skipping_tab_stops_ == 0) next_.tab_stops.push_back(h);
    }
    // Between these, stops are drawn but not registered.
    void push_tab_skip() { ++skipping_tab_stops_; }
    void pop_tab_skip() { --skipping_tab_stops_; }
    // Tab and Shift+Tab from inside the handle's element stay inside it.
    void register_tab_trap(const FocusHandle& h) {
        if (!h) return;
        next_.tab_traps.insert(h.id());
        if (recording_) recording_->traps.push_back(h.id());
    }
    // Prepaint: a box tracking `id` was placed at `b` (window coordinates).
    void note_focus_bounds(FocusId id, Bounds b) {
        if (id && id == reveal_) reveal_bounds_ = b;
    }
    // Prepaint, for a scrolling box after its children: where the focus to
    // bring into view was placed inside it this frame; the box moves its
    // content and shifts these bounds by as much, for the boxes around it.
    std::optional<Bounds>& focus_to_reveal() { return reveal_bounds_; }
    void on_key_event(std::function<void(const InputEvent&, DispatchPhase, Window&, App&)> fn);
    template <class A>
    void on_action(std::function<void(const A&, Window&, App&)> fn, DispatchPhase phase = DispatchPhase::Bubble);
    void on_any_action(std::type_index type, DispatchPhase phase, std::function<void(const Action&, Window&, App&)> fn);
    // The focused element's input-method handler for this frame.
    void handle_input(const FocusHandle& h, std::shared_ptr<InputHandler> handler);
    // Draws `element` after everything else of the frame, at `origin`;
    // a higher priority draws later (on top).
    void defer_draw(AnyElement element, Point origin, int priority = 0);
    void show_tooltip(std::uint64_t owner, Point anchor, std::function<AnyElement(Window&, App&)> build);
    void hide_tooltip(std::uint64_t owner);
    bool tooltip_visible() const { return tooltip_.has_value(); }
    bool shows_tooltip(std::uint64_t owner) const { return tooltip_ && tooltip_->owner == owner; }
    // Whether `point` is over the tooltip `owner` shows, as last drawn.
    bool over_tooltip(std::uint64_t owner, Point point) const {
        return tooltip_ && tooltip_->owner == owner && tooltip_->placed && tooltip_->placed->contains(point);
    }
    // Paint: opens a node of the accessibility tree under the innermost open
    // one; the element's children go inside it until `pop_access`. Returns
    // false (nothing opened, nothing to pop) while no assistive client
    // listens.
    bool push_access(Accessible info, Bounds bounds, FocusId focus = 0);
    // The node of `branch` in the tree being built, made (with the
    // branches around it) where it is not yet there.
    int branch_node(const AccessBranch& branch, Bounds bounds);
    void pop_access() { access_stack_.pop_back(); }
    // Paint: the click of an element that is no node (a menu's trigger
    // around its button) is the press of the nodes just inside it that
    // have none of their own, until `pop_access_press`.
    void push_access_press(std::function<void(const ClickEvent&, Window&, App&)> click) {
        access_presses_.push_back({access_stack_.size(), std::move(click)});
    }
    void pop_access_press() { access_presses_.pop_back(); }
    // The click a node opened now takes from around it, or null.
    const std::function<void(const ClickEvent&, Window&, App&)>* inherited_access_press() const {
        return !access_presses_.empty() && access_presses_.back().depth == access_stack_.size() ? &access_presses_.back().click : nullptr;
    }
    // Paint: text drawn inside the innermost open node, which names a node
    // that was given no name of its own.
    void note_access_text(std::string_view text);
    // Records an entity as drawn by this frame.
    void note_dependency(EntityId id) { next_.deps.insert(id); }
    // Depends on every entity of a sorted list at once.
    void note_dependencies(std::shared_ptr<const std::vector<EntityId>> sorted) { next_.dep_lists.push_back(std::move(sorted)); }

    // --- Regions painted again on their own ---------------------------------
    // Paint: `paint` paints what depends on `entity`'s content and on nothing
    // else of the frame but its own inputs (a terminal's cells). It runs now,
    // and again for `App::repaint(entity)` in a frame that then rebuilds
    // nothing else: its primitives take the place of the ones it painted
    // before, under the same content mask and opacity. It only paints (no
    // hitboxes or listeners), and returns false when it cannot be painted
    // apart (its inputs changed): a whole frame is drawn instead.
    using RegionPaint = std::function<bool(Window&, App&)>;
    void paint_region(EntityId entity, RegionPaint paint);
    bool has_region(EntityId entity) const;
    void repaint_region(EntityId entity);
    // Draws the regions repainted since the last frame, once the update
    // that asked for them has ended: output on a still pane is shown in the
    // same turn of the event loop that read it. A window with anything else
    // due asks the platform for a whole frame instead.
    void draw_asked_regions();

    // --- Parts kept from the last frame (`kept()`, kept.hpp) ---------------
    // Prepaint: whether the part `key`, drawn by the last frame at
    // `bounds`, still holds: drawn under the same focus, pointer,
    // activation, size and clip, with no entity it read changed, no global
    // set and no `refresh()` since. Its hitboxes are then placed again, and
    // `paint_kept_part` takes the rest of its drawing from the last frame.
    bool keep_part(std::uint64_t key, Bounds bounds, std::uint64_t inputs);
    void paint_kept_part(std::uint64_t key);
    // Layout: the content tree of a part sized by its content when the
    // part may be kept (all holds but what only prepaint knows), else null.
    std::shared_ptr<KeptContent> kept_content(std::uint64_t key, std::uint64_t inputs);
    // A part drawn anew: what its build, its prepaint and its paint (each
    // between these) read, place and register is noted for the next frame.
    // False (no end to call) inside another part being noted, which holds it.
    bool begin_part_build(std::uint64_t key, std::uint64_t inputs);
    void end_part_build() { end_part_phase(); }
    bool begin_part_prepaint(std::uint64_t key, Bounds bounds, std::uint64_t inputs);
    void end_part_prepaint(std::shared_ptr<KeptContent> content);
    bool begin_part_paint(std::uint64_t key);
    void end_part_paint();
    // Parts taken from an earlier frame and parts drawn anew, since the window opened.
    std::uint64_t parts_kept() const { return parts_kept_; }
    std::uint64_t parts_drawn() const { return parts_drawn_; }

    void paint_quad(const Quad& q);
    void paint_shadows(Bounds bounds, CornerRadii radii, const std::vector<BoxShadow>& shadows);
    void paint_glyph_run(GlyphRun run);
    // A shaped line of the text system with its baseline start at
    // `origin`, in one colour; `text` is what recordings show.
    void paint_shaped_line(const text::ShapedLine& line, Point origin, Hsla color, std::string text);
    void paint_underline(Underline u);
    void paint_image(Image image);
    // Tells the backend that an in-memory image will not be drawn again.
    void release_image(std::uint64_t image_id);
    void paint_icon(Icon icon);
    void paint_path(Path path);

    // Where a tooltip of `size` goes for a pointer at `anchor`: below and
    // right of it, flipped above / left when it would leave the window,
    // and kept inside.
    static Bounds place_tooltip(Size size, Point anchor, Size window);
    // Where a popover of `size` goes beside `trigger`: below it, aligned by
    // `align_right`; above it when it does not fit below; kept inside.
    static Bounds place_popover(Size size, Bounds trigger, bool align_right, Size window);

private:
    friend class WindowInput;
    void handle_resize(Size size, float scale);
    void handle_active(bool active);
    bool handle_should_close();
    void handle_closed();
    void fire_focus_changes();
    // After a frame: the new tree's focus, compared with the last tree and
    // handed to the platform.
    void publish_access_tree();
    // After a frame: gives a focus whose element `before` drew and the new
    // frame does not to where it came from.
    void recover_lost_focus(const FrameData& before);
    void settle_first_inside();
    // The tab stops Tab moves among from `from`: those of the innermost
    // trap around it, else all.
    std::vector<FocusHandle> tab_stops_around(FocusId from) const;
    std::vector<FocusId> focus_path(const FrameData& frame, FocusId id) const;
    void run_hover_test(FrameData& frame);
    // Build, layout and prepaint of a frame, up to its hover test; with
    // `keep`, parts of the last frame that still hold are kept.
    void build_frame(bool keep);
    // After the hover test: whether every kept part's hitboxes are hovered
    // as when it was drawn (a box above it moved off the pointer or onto it).
    bool kept_parts_hovered_alike();
    void draw_top_layers();
    void gc_element_states();
    // The frame for regions due alone; false when a whole frame must be drawn.
    bool draw_regions();
    // Every frame's start (drawing, paced) and end (the next one asked for
    // when something is still due).
    void start_frame();
    void ask_for_next_frame();
    // An animation's next frame: now, or once the pacer allows one, so a
    // running animation draws at most the pacer's rate however fast the
    // platform could draw.
    void schedule_animation_frame();

    App& app_;
    WindowId id_;
    std::unique_ptr<PlatformWindow> platform_;
    std::weak_ptr<App*> app_token_;
    AnyView root_;
    Size viewport_;
    float scale_ = 1;
    float rem_size_ = 16;
    Point mouse_position_;
    Modifiers modifiers_;
    bool active_ = false;
    bool hovered_ = false;
    bool dirty_ = true;
    bool drawing_ = false;
    bool painting_ = false;
    bool in_region_ = false;
    bool animation_requested_ = false;
    std::uint64_t frames_drawn_ = 0;
    FramePacer pacer_;
    std::uint64_t paced_frame_ = 0;  // the delayed task of a paced frame, or 0
    std::vector<std::function<void(Window&, App&)>> next_frame_callbacks_;

    LayoutEngine layout_;
    LayoutEngine* engine_ = &layout_;
    Scene scene_;
    FrameData rendered_;  // serves input
    FrameData next_;      // being built
    struct Region {
        EntityId entity = 0;
        std::size_t begin = 0;  // its primitives in `scene_`
        std::size_t end = 0;
        Bounds mask;
        float opacity = 1;
        RegionPaint paint;
    };
    std::vector<Region> regions_;       // of the scene shown, in scene order
    std::vector<Region> next_regions_;  // of the frame being built
    std::vector<EntityId> regions_due_;
    std::vector<EntityId> frame_regions_due_;  // due when the whole frame being drawn began
    bool regions_asked_ = false;               // due outside a frame, drawn when the update ends
    // Both phases of a part drawn anew: the reads gathered apart from the frame's.
    void begin_part_phase(KeptPart& part);
    void end_part_phase();
    KeptPart* part_of(std::uint64_t key);
    // All that keeping `last` needs but its bounds and clip.
    bool part_may_hold(const KeptPart& last, std::uint64_t inputs) const;
    KeptPart& start_part(std::uint64_t key, std::uint64_t inputs);
    void note_outer_dispatch();
    std::unordered_map<std::uint64_t, KeptPart> kept_;       // of the frame shown
    std::unordered_map<std::uint64_t, KeptPart> next_kept_;  // of the frame being built
    KeptPart* recording_ = nullptr;
    std::unordered_set<EntityId> outer_deps_;
    std::size_t phase_lists_ = 0;
    std::size_t phase_deferred_ = 0;
    std::uint64_t phase_animations_ = 0;
    std::uint64_t animation_asks_ = 0;
    std::uint64_t refreshes_ = 0;        // of `refresh()`, since the window opened
    std::uint64_t frame_refreshes_ = 0;  // at the frame's start
    std::uint64_t parts_kept_ = 0;
    std::uint64_t parts_drawn_ = 0;
    Scene last_scene_;  // the scene shown, while the next one is drawn
    // The frame's elements between its build and its paint.
    AnyElement frame_root_, frame_tooltip_, frame_drag_;
    std::vector<std::uint64_t> id_stack_;
    std::unordered_set<std::uint64_t> ids_seen_;
    std::vector<Point> offsets_;
    std::vector<TextStyle> text_styles_;
    std::vector<Bounds> masks_;
    std::optional<bool> painted_focus_whole_;
    std::vector<float> opacities_;
    std::vector<std::size_t> dispatch_stack_;
    std::vector<DeferredDraw> deferred_;
    struct Tooltip {
        std::uint64_t owner;
        Point anchor;
        std::function<AnyElement(Window&, App&)> build;
        std::optional<Bounds> placed;
    };
    std::optional<Tooltip> tooltip_;

    struct StateEntry {
        std::shared_ptr<void> value;
        std::type_index type{typeid(void)};
        bool used = true;
    };
    std::unordered_map<std::uint64_t, StateEntry> states_;

    std::string title_;
    AccessTree access_;       // of the frame shown
    AccessTree next_access_;  // being built
    std::vector<int> access_stack_;
    struct AccessPress {
        std::size_t depth = 0;
        std::function<void(const ClickEvent&, Window&, App&)> click;
    };
    std::vector<AccessPress> access_presses_;

    FocusId focus_ = 0;
    // Earlier focuses, the most recent last, each once.
    std::vector<FocusId> focus_history_;
    FocusId tab_origin_ = 0;
    FocusId last_focus_ = 0;
    FocusId first_inside_ = 0;
    // The focus to scroll into view, and where this frame placed it.
    FocusId reveal_ = 0;
    int skipping_tab_stops_ = 0;
    std::optional<Bounds> reveal_bounds_;
    // The focus the last frame's listeners and text handler were drawn for.
    FocusId painted_focus_ = 0;
    std::vector<FocusId> last_focus_path_;
    CursorStyle cursor_ = CursorStyle::Arrow;
    bool pointer_hidden_ = false;
    std::vector<Keystroke> pending_keys_;
    Task pending_timeout_;

    SubscriberSet<int, std::function<void(Window&, App&)>> bounds_observers_;
    SubscriberSet<int, std::function<void(Window&, App&)>> appearance_observers_;
    SubscriberSet<int, std::function<void(Window&, App&)>> activation_observers_;
    SubscriberSet<int, std::function<bool(Window&, App&)>> should_close_;
    // Focus listeners by handle id and kind (0 focus, 1 blur, 2 in, 3 out).
    SubscriberSet<std::uint64_t, std::function<void(Window&, App&)>> focus_listeners_;
};

// --- Templates ---------------------------------------------------------------

template <class S>
S& Window::element_state(std::uint64_t global_id) {
    auto it = states_.find(global_id);
    if (it == states_.end() || it->second.type != typeid(S)) {
        StateEntry e;
        e.value = std::make_shared<S>();
        e.type = typeid(S);
        it = states_.insert_or_assign(global_id, std::move(e)).first;
    }
    it->second.used = true;
    if (recording_) recording_->states.push_back(global_id);
    return *static_cast<S*>(it->second.value.get());
}

template <class T, class F>
Entity<T> Window::use_keyed_state(const ElementId& key, App& app, F&& init) {
    std::uint64_t global = current_global_id() * 1099511628211ull ^ key.hash() ^ 0x6b657965ull;
    auto& slot = element_state<std::optional<Entity<T>>>(global);
    if (!slot) slot = app.new_entity<T>([&](Context<T>&) { return init(app); });
    return *slot;
}

template <class E>
void Window::on_mouse_event(std::function<void(const E&, DispatchPhase, Window&, App&)> fn) {
    next_.mouse_listeners.push_back([fn = std::move(fn)](const InputEvent& ev, DispatchPhase phase, Window& w, App& a) {
        if (const E* e = std::get_if<E>(&ev)) fn(*e, phase, w, a);
    });
}

template <class A>
void Window::on_action(std::function<void(const A&, Window&, App&)> fn, DispatchPhase phase) {
    on_any_action(typeid(A), phase,
                  [fn = std::move(fn)](const Action& a, Window& w, App& app) { fn(static_cast<const A&>(a), w, app); });
}

}  // namespace lorv::ui
