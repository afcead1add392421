#pragma once
// The platform seam: everything the framework asks of the operating system,
// as abstract classes. The Linux implementation lives in the Qt layer; tests
// use the deterministic test platform. The framework itself never includes a
// toolkit header.
//
// Threading: every call here is made on the interface thread, except
// `Dispatcher::post_main`, `post_background` and `now`, which any thread may
// call. Callbacks the platform makes (window callbacks, answers of prompts
// and pickers, appearance changes) arrive on the interface thread.

#include "lorv_ui/accessibility.hpp"
#include "lorv_ui/color.hpp"
#include "lorv_ui/events.hpp"
#include "lorv_ui/geometry.hpp"
#include "lorv_ui/menu_bar.hpp"
#include "lorv_ui/status_icon.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorv::ui {

class Scene;

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = std::chrono::nanoseconds;
using Task0 = std::function<void()>;

// Where work runs. The interface thread drains `post_main` tasks in order;
// background tasks run on a pool; delayed tasks run on the interface thread
// once `now()` has passed their time.
class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    virtual bool is_main_thread() const = 0;
    virtual void post_main(Task0 task) = 0;
    virtual void post_background(Task0 task) = 0;
    // Returns an id for `cancel_delayed`; ids are never 0.
    virtual std::uint64_t post_delayed(Duration delay, Task0 task) = 0;
    virtual void cancel_delayed(std::uint64_t id) = 0;
    virtual Instant now() const = 0;
    // Runs `on_readable` on the interface thread, in the loop's own turn,
    // whenever `fd` has something to read, until `unwatch`; the task must
    // read (or unwatch), as the watch fires again while bytes wait. Returns
    // an id for `unwatch` (never 0), or 0 when this dispatcher watches no
    // descriptors: the caller then reads on a thread of its own.
    virtual std::uint64_t watch_readable(int /*fd*/, Task0 /*on_readable*/) { return 0; }
    // Whether `watch_readable` watches at all (asked before handing work
    // over to the loop that would then never come back for it).
    virtual bool watches_fds() const { return false; }
    // Safe from inside the watch's own task.
    virtual void unwatch(std::uint64_t /*id*/) {}
};

// --- Windows -------------------------------------------------------------

enum class WindowBackground : std::uint8_t {
    Opaque,
    Transparent,  // the window's alpha shows the desktop, where the compositor can
    Blurred,      // transparent with a blur behind, where the platform can
};

enum class Appearance : std::uint8_t { Light,
                                       Dark };

enum class ResizeEdge : std::uint8_t { Top,
                                       TopRight,
                                       Right,
                                       BottomRight,
                                       Bottom,
                                       BottomLeft,
                                       Left,
                                       TopLeft };

struct WindowOptions {
    // Content bounds in logical pixels; the platform centres the window
    // when no origin is given.
    std::optional<Point> origin;
    Size size{1024, 700};
    Size minimum_size{360, 240};
    std::string title;
    // The desktop's application id (Wayland app id, X11 WM_CLASS).
    std::string app_id;
    WindowBackground background = WindowBackground::Opaque;
    // The window draws its own title area (no system title bar); the
    // interface then provides move and resize through start_system_move and
    // start_system_resize.
    bool client_side_title = false;
    bool focus = true;
    bool show = true;
    bool maximized = false;
    bool fullscreen = false;
};

// The input-method protocol. Ranges are UTF-16 code-unit ranges.
struct Utf16Range {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const Utf16Range&) const = default;
};

class InputHandler {
public:
    virtual ~InputHandler() = default;
    virtual std::optional<Utf16Range> selected_text_range() = 0;
    virtual std::optional<Utf16Range> marked_text_range() = 0;
    virtual std::optional<std::string> text_for_range(Utf16Range range) = 0;
    // Commit: replace `range` (the marked text when none) with `text`.
    virtual void replace_text_in_range(std::optional<Utf16Range> range, const std::string& text) = 0;
    // Composition: replace `range` with `text` and mark it; `selected` is
    // the caret/selection inside the new marked text.
    virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range, const std::string& text,
                                                std::optional<Utf16Range> selected) = 0;
    virtual void unmark_text() = 0;
    // Window coordinates of the text in `range` (where the candidate window goes).
    virtual std::optional<Bounds> bounds_for_range(Utf16Range range) = 0;
};

// What the platform calls on the framework for one window.
struct WindowCallbacks {
    // Time to draw: the framework builds a frame and calls `present`.
    std::function<void()> frame;
    // An input event; returns whether the interface handled it.
    std::function<bool(const InputEvent&)> input;
    std::function<void(bool active)> active_changed;
    std::function<void(Size content_size, float scale_factor)> resized;
    std::function<void()> moved;
    std::function<void(Appearance)> appearance_changed;
    // The user asked to close the window; false keeps it open.
    std::function<bool()> should_close;
    // The window is gone; the platform window must not be used afterwards.
    std::function<void()> closed;
    // The input handler of the focused element, if any (asked whenever the
    // input method needs it).
    std::function<InputHandler*()> input_handler;
    // An assistive client runs a node's action ("press") or focuses its
    // element; false when the last frame drew no such node or action.
    std::function<bool(std::uint64_t key, std::string_view action)> access_action;
    std::function<bool(std::uint64_t key)> access_focus;
};

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;

    virtual void set_callbacks(WindowCallbacks callbacks) = 0;

    // Outer bounds on the desktop and the size of the content area.
    virtual Bounds bounds() const = 0;
    virtual Size content_size() const = 0;
    virtual float scale_factor() const = 0;
    virtual Appearance appearance() const = 0;
    virtual Point mouse_position() const = 0;
    virtual Modifiers modifiers() const = 0;
    virtual bool is_active() const = 0;
    virtual bool is_maximized() const = 0;
    virtual bool is_fullscreen() const = 0;
    virtual bool is_minimized() const = 0;

    virtual void activate() = 0;
    virtual void set_title(const std::string& title) = 0;
    virtual void set_app_id(const std::string& app_id) = 0;
    virtual void set_background(WindowBackground background) = 0;
    virtual void minimize() = 0;
    // Maximised <-> normal.
    virtual void toggle_maximize() = 0;
    virtual void toggle_fullscreen() = 0;
    virtual void resize(Size content_size) = 0;
    // The title-bar double-click action of the desktop (on Linux: toggle
    // maximised).
    virtual void title_bar_double_click() = 0;
    // Hands an ongoing left-button drag to the window manager, which moves
    // (or resizes) the window with the pointer.
    virtual void start_system_move() = 0;
    virtual void start_system_resize(ResizeEdge edge) = 0;

    virtual void set_cursor_style(CursorStyle style) = 0;
    // Ask for a frame: the platform calls `WindowCallbacks::frame` soon
    // (once, however often this is called before it).
    virtual void request_frame() = 0;
    // Draw the scene now (called from inside the frame callback).
    virtual void present(const Scene& scene) = 0;
    // The input method should re-query the handler (caret moved, marked
    // text changed).
    virtual void invalidate_input_method() = 0;
    // An in-memory image (`RenderImage::id`) is no longer drawn: whatever
    // the backend keeps for its pixels can go.
    virtual void release_image(std::uint64_t) {}
    // Closes the window as the user would: should_close is not asked.
    virtual void close() = 0;
    // After a frame drawn while an assistive client listens: the window's
    // accessibility tree and what changed since the last one.
    virtual void accessibility_changed(const AccessTree& /*tree*/, const std::vector<AccessEvent>& /*changes*/) {}
};

// --- Services --------------------------------------------------------------

// One entry of the clipboard. A clipboard item holds one or more entries
// (text and the file paths of a file manager's copy, for instance).
struct ClipboardEntry {
    enum class Kind : std::uint8_t { Text,
                                     Paths,
                                     Image };
    Kind kind = Kind::Text;
    std::string text;
    std::vector<std::filesystem::path> paths;
    // An image with its original bytes and MIME type ("image/png").
    std::string mime_type;
    std::vector<std::uint8_t> bytes;

    static ClipboardEntry of_text(std::string t) { return {Kind::Text, std::move(t), {}, {}, {}}; }
    static ClipboardEntry of_paths(std::vector<std::filesystem::path> p) { return {Kind::Paths, {}, std::move(p), {}, {}}; }
    static ClipboardEntry of_image(std::string mime, std::vector<std::uint8_t> b) {
        return {Kind::Image, {}, {}, std::move(mime), std::move(b)};
    }
    bool operator==(const ClipboardEntry&) const = default;
};

struct ClipboardItem {
    std::vector<ClipboardEntry> entries;

    // The text of the first text entry.
    std::optional<std::string> text() const;
    bool operator==(const ClipboardItem&) const = default;
};

enum class PromptLevel : std::uint8_t { Info,
                                        Warning,
                                        Critical };

struct Prompt {
    PromptLevel level = PromptLevel::Info;
    std::string message;
    std::string detail;
    // In display order; the answer is an index into this list.
    std::vector<std::string> buttons;
};
// The index of the chosen button, or nothing when the prompt was dismissed.
using PromptAnswer = std::function<void(std::optional<std::size_t>)>;

struct PathPickerOptions {
    bool files = true;
    bool directories = false;
    bool multiple = false;
    std::optional<std::filesystem::path> start_directory;
};
// The chosen paths, or nothing when cancelled.
using PathsAnswer = std::function<void(std::optional<std::vector<std::filesystem::path>>)>;

// A notice for the desktop's notification service.
struct DesktopNotification {
    std::string title;
    std::string body;
};

// Bytes of the application's bundled assets ("icons/close.svg").
class AssetSource {
public:
    virtual ~AssetSource() = default;
    virtual std::optional<std::vector<std::uint8_t>> load(const std::string& path) const = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    virtual Dispatcher& dispatcher() = 0;

    // Runs the event loop until `quit`; `on_ready` runs once inside it.
    virtual void run(std::function<void()> on_ready) = 0;
    virtual void quit() = 0;

    virtual std::unique_ptr<PlatformWindow> open_window(const WindowOptions& options) = 0;
    // Bounds of the display the pointer is on, in logical pixels.
    virtual Bounds primary_display_bounds() const = 0;

    virtual std::optional<ClipboardItem> read_clipboard() = 0;
    virtual void write_clipboard(const ClipboardItem& item) = 0;
    // The primary selection: the text last selected anywhere on the
    // desktop, pasted with the middle button. Nothing where the desktop
    // has none.
    virtual std::optional<std::string> read_primary_selection() = 0;
    virtual void write_primary_selection(const std::string& text) = 0;

    // A web address or a file, with the desktop's handler.
    virtual void open_url(const std::string& url) = 0;
    virtual void open_path(const std::filesystem::path& path) = 0;
    // Shows the file selected in the file manager (the freedesktop
    // FileManager1.ShowItems D-Bus call, else the parent folder opened).
    virtual void reveal_path(const std::filesystem::path& path) = 0;

    // Dialogs: non-modal; the answer arrives later on the interface thread,
    // exactly once. Each belongs to `window` and bears its title; without
    // one, to the focused window, else the last opened, and the
    // application's name only when no window is open.
    virtual void prompt(PlatformWindow* window, const Prompt& prompt, PromptAnswer answer) = 0;
    virtual void pick_paths(PlatformWindow* window, const PathPickerOptions& options, PathsAnswer answer) = 0;
    virtual void beep() = 0;
    // Shows a desktop notification. `on_activate`, when given, runs on the
    // interface thread if the user clicks the notice. Without a
    // notification service the notice is logged and dropped.
    virtual void show_notification(const DesktopNotification& notification, std::function<void()> on_activate) = 0;

    // The desktop's light/dark preference (the settings portal's
    // color-scheme, else the palette) and its changes.
    virtual Appearance appearance() const = 0;
    virtual void on_appearance_changed(std::function<void(Appearance)> callback) = 0;
    // The desktop's text scale (1.0 = 100 %) and double-click interval.
    virtual float text_scale_factor() const = 0;
    virtual Duration double_click_interval() const = 0;

    // Application visibility (no-ops where a desktop has no such thing).
    virtual void hide_application() = 0;
    virtual void hide_other_applications() = 0;
    virtual void show_all_applications() = 0;

    virtual const AssetSource* assets() const = 0;

    // Replaces the application's menu bar; `choose` runs on the interface
    // thread with the action name of the entry the user picked.
    virtual void set_menu_bar(const std::vector<MenuBarMenu>& menus, std::function<void(const std::string& action)> choose) = 0;
    // Whether the desktop shows the menu bar (a global menu); false: the
    // interface must offer the menus itself.
    virtual bool has_native_menu_bar() const = 0;

    // Every connected display's bounds, in logical pixels; the first is the
    // main one.
    virtual std::vector<Bounds> display_bounds() const { return {primary_display_bounds()}; }
    // An SVG asset drawn into a `size` x `size` alpha mask (aspect kept,
    // centred); none when it is missing or does not draw.
    virtual std::optional<std::vector<std::uint8_t>> svg_alpha_mask(const std::string&, int) const {
        return std::nullopt;
    }
    // A status icon in the desktop's tray, or why there is none.
    virtual std::expected<std::unique_ptr<StatusIcon>, std::string> create_status_icon(const RgbaImage&,
                                                                                       StatusMenuChosen) {
        return std::unexpected(std::string("this platform has no status icons"));
    }
    // Calls `appeared` on the interface thread whenever a tray host starts
    // answering, so a refused status icon is tried again only then; a
    // platform that cannot tell never calls it.
    virtual void on_status_host_appeared(std::function<void()> appeared) { (void)appeared; }
    // Calls `changed` on the interface thread whenever an assistive client
    // starts or stops listening, and once at once when one already does.
    virtual void on_accessibility_changed(std::function<void(bool active)> changed) { (void)changed; }
};

}  // namespace lorv::ui
