#pragma once
// A deterministic platform for tests: a fake clock that moves only when
// told, tasks and timers run on the calling thread, windows that record
// what they are asked to do and take synthetic input, an in-memory
// clipboard, and prompts and pickers answered by the test.
//
//   TestPlatform platform;
//   App app(platform);
//   auto id = app.open_window(options, build);
//   platform.run_until_parked();      // tasks, timers due, requested frames
//   platform.window(0).simulate(MouseDownEvent{...});
//   platform.advance_clock(70ms);     // timers and animation frames

#include "lorv_ui/platform.hpp"
#include "lorv_ui/scene.hpp"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lorv::ui {

class TestDispatcher : public Dispatcher {
public:
    bool is_main_thread() const override { return true; }
    // Any thread may post to the interface thread, as on a real platform.
    void post_main(Task0 task) override;
    void post_background(Task0 task) override { background_.push_back(std::move(task)); }
    std::uint64_t post_delayed(Duration delay, Task0 task) override;
    void cancel_delayed(std::uint64_t id) override { delayed_.erase(id); }
    Instant now() const override { return now_; }

    // Descriptors are watched only once a test asks for it (otherwise
    // `watch_readable` declines, as a platform without watches would);
    // `run_ready` then runs the task of every watched descriptor that is
    // readable.
    void enable_fd_watches() { watch_fds_ = true; }
    std::uint64_t watch_readable(int fd, Task0 on_readable) override;
    bool watches_fds() const override { return watch_fds_; }
    void unwatch(std::uint64_t id) override { watches_.erase(id); }
    std::size_t watches() const { return watches_.size(); }

    void advance(Duration d) { now_ += d; }
    // Runs every task that is ready (main, background, due timers); true
    // when it ran any.
    bool run_ready();
    bool idle() const;
    // Timers not yet run (a cancelled task's timer counts until it is due).
    std::size_t pending_timers() const { return delayed_.size(); }

private:
    struct Delayed {
        Instant when;
        Task0 task;
    };
    Instant now_{};
    mutable std::mutex main_mu_;
    std::deque<Task0> main_;
    std::deque<Task0> background_;
    std::map<std::uint64_t, Delayed> delayed_;
    std::uint64_t next_id_ = 0;
    struct Watch {
        int fd;
        Task0 task;
    };
    bool watch_fds_ = false;
    std::map<std::uint64_t, Watch> watches_;
    // Runs the task of one readable watched descriptor; true when it ran one.
    bool run_readable();
};

class TestPlatform;

class TestWindow : public PlatformWindow {
public:
    TestWindow(TestPlatform* platform, const WindowOptions& options);
    ~TestWindow() override;

    void set_callbacks(WindowCallbacks callbacks) override { callbacks_ = std::move(callbacks); }
    Bounds bounds() const override { return {origin_, size_}; }
    Size content_size() const override { return size_; }
    float scale_factor() const override { return scale_; }
    Appearance appearance() const override { return appearance_; }
    Point mouse_position() const override { return mouse_; }
    Modifiers modifiers() const override { return modifiers_; }
    bool is_active() const override { return active_; }
    bool is_maximized() const override { return maximized_; }
    bool is_fullscreen() const override { return fullscreen_; }
    bool is_minimized() const override { return minimized_; }
    void activate() override { simulate_active(true); }
    void set_title(const std::string& t) override {
        title_ = t;
        ++title_sets_;
    }
    void set_app_id(const std::string& a) override { app_id_ = a; }
    void set_background(WindowBackground b) override { background_ = b; }
    WindowBackground background() const { return background_; }
    void minimize() override { minimized_ = true; }
    void toggle_maximize() override { maximized_ = !maximized_; }
    void toggle_fullscreen() override { fullscreen_ = !fullscreen_; }
    void resize(Size s) override { simulate_resize(s); }
    void title_bar_double_click() override {
        ++double_clicks_;
        maximized_ = !maximized_;
    }
    void start_system_move() override { ++system_moves_; }
    void start_system_resize(ResizeEdge) override { ++system_resizes_; }
    void set_cursor_style(CursorStyle style) override { cursor_ = style; }
    void request_frame() override { frame_requested_ = true; }
    void present(const Scene& scene) override {
        last_scene_ = &scene;
        ++presents_;
        if (on_present_) on_present_();
    }
    void invalidate_input_method() override { ++ime_invalidations_; }
    void release_image(std::uint64_t id) override { released_images_.push_back(id); }
    void close() override;
    void accessibility_changed(const AccessTree&, const std::vector<AccessEvent>& changes) override {
        access_events_.insert(access_events_.end(), changes.begin(), changes.end());
        ++access_updates_;
    }

    // --- Test controls ---------------------------------------------------
    // Delivers an input event as the platform would (pointer position and
    // modifiers follow it). Returns whether the window handled it.
    bool simulate(const InputEvent& event);
    void simulate_resize(Size size, float scale = 1);
    void simulate_active(bool active);
    void simulate_appearance(Appearance a);
    // The user closes the window: asks should_close, closes when allowed.
    bool simulate_close_request();
    InputHandler* input_handler() const { return callbacks_.input_handler ? callbacks_.input_handler() : nullptr; }
    // Draws when a frame was requested; true when it drew.
    bool draw_if_requested();

    bool frame_requested() const { return frame_requested_; }
    const Scene* last_scene() const { return last_scene_; }
    std::uint64_t presents() const { return presents_; }
    // Runs at each frame handed over, for a test that looks at what the
    // program knew at that moment.
    void on_present(std::function<void()> fn) { on_present_ = std::move(fn); }
    const std::string& title() const { return title_; }
    int title_sets() const { return title_sets_; }
    CursorStyle cursor() const { return cursor_; }
    int system_moves() const { return system_moves_; }
    int double_clicks() const { return double_clicks_; }
    bool closed() const { return closed_; }
    const std::vector<std::uint64_t>& released_images() const { return released_images_; }
    // Every change of the accessibility tree told so far, and how many
    // trees were handed over.
    const std::vector<AccessEvent>& access_events() const { return access_events_; }
    void clear_access_events() { access_events_.clear(); }
    int access_updates() const { return access_updates_; }

private:
    TestPlatform* platform_;
    WindowCallbacks callbacks_;
    Point origin_;
    Size size_;
    float scale_ = 1;
    Appearance appearance_ = Appearance::Dark;
    Point mouse_;
    Modifiers modifiers_;
    bool active_ = true;
    bool maximized_ = false, fullscreen_ = false, minimized_ = false, closed_ = false;
    std::string title_, app_id_;
    std::vector<std::uint64_t> released_images_;
    int title_sets_ = 0;
    WindowBackground background_ = WindowBackground::Opaque;
    int double_clicks_ = 0, system_moves_ = 0, system_resizes_ = 0, ime_invalidations_ = 0;
    CursorStyle cursor_ = CursorStyle::Arrow;
    bool frame_requested_ = false;
    const Scene* last_scene_ = nullptr;
    std::uint64_t presents_ = 0;
    std::function<void()> on_present_;
    std::vector<AccessEvent> access_events_;
    int access_updates_ = 0;
};

// A status icon that records what it was given.
class TestStatusIcon : public StatusIcon {
public:
    explicit TestStatusIcon(std::function<void()> on_drop) : on_drop_(std::move(on_drop)) {}
    ~TestStatusIcon() override { on_drop_(); }
    void set_menu(const std::vector<StatusMenuItem>& m) override {
        menu = m;
        ++menu_sets;
    }
    void set_tooltip(const std::string& t) override { tooltip = t; }
    void set_image(const RgbaImage& i) override { image = i; }

    std::vector<StatusMenuItem> menu;
    int menu_sets = 0;
    std::string tooltip;
    RgbaImage image;

private:
    std::function<void()> on_drop_;
};

class TestPlatform : public Platform {
public:
    Dispatcher& dispatcher() override { return dispatcher_; }
    TestDispatcher& test_dispatcher() { return dispatcher_; }
    void run(std::function<void()> on_ready) override;
    void quit() override { quit_ = true; }
    std::unique_ptr<PlatformWindow> open_window(const WindowOptions& options) override;
    Bounds primary_display_bounds() const override { return {{0, 0}, {1920, 1080}}; }

    std::optional<ClipboardItem> read_clipboard() override { return clipboard_; }
    void write_clipboard(const ClipboardItem& item) override { clipboard_ = item; }
    std::optional<std::string> read_primary_selection() override { return primary_; }
    void write_primary_selection(const std::string& text) override { primary_ = text; }
    void open_url(const std::string& url) override { opened_urls_.push_back(url); }
    void open_path(const std::filesystem::path& p) override { opened_paths_.push_back(p); }
    void reveal_path(const std::filesystem::path& p) override { revealed_paths_.push_back(p); }
    // What was handed to the desktop to open or show, in order.
    const std::vector<std::string>& opened_urls() const { return opened_urls_; }
    const std::vector<std::filesystem::path>& opened_paths() const { return opened_paths_; }
    const std::vector<std::filesystem::path>& revealed_paths() const { return revealed_paths_; }
    void prompt(PlatformWindow*, const Prompt& prompt, PromptAnswer answer) override;
    void pick_paths(PlatformWindow* window, const PathPickerOptions& options, PathsAnswer answer) override;
    void beep() override { ++beeps_; }
    int beeps() const { return beeps_; }
    bool quit_requested() const { return quit_; }
    void show_notification(const DesktopNotification& n, std::function<void()> on_activate) override {
        notifications_.push_back({n, std::move(on_activate)});
    }
    void set_menu_bar(const std::vector<MenuBarMenu>& menus, std::function<void(const std::string&)> choose) override {
        menus_ = menus;
        choose_menu_ = std::move(choose);
    }
    bool has_native_menu_bar() const override { return native_menu_bar_; }
    std::vector<Bounds> display_bounds() const override { return displays_; }
    // Every asset but `missing_svg` draws as a mask of `svg_mask_alpha`.
    std::optional<std::vector<std::uint8_t>> svg_alpha_mask(const std::string& asset, int size) const override {
        if (asset == missing_svg) return std::nullopt;
        return std::vector<std::uint8_t>(static_cast<std::size_t>(size * size), svg_mask_alpha);
    }
    std::string missing_svg;
    std::uint8_t svg_mask_alpha = 255;
    std::expected<std::unique_ptr<StatusIcon>, std::string> create_status_icon(const RgbaImage& image,
                                                                               StatusMenuChosen chosen) override;
    void on_status_host_appeared(std::function<void()> appeared) override { host_watchers_.push_back(std::move(appeared)); }
    // The installed menus, and picking one of their entries as the user would.
    const std::vector<MenuBarMenu>& menus() const { return menus_; }
    void choose_menu_entry(const std::string& action) {
        if (choose_menu_) choose_menu_(action);
    }
    void set_native_menu_bar(bool native) { native_menu_bar_ = native; }
    Appearance appearance() const override { return appearance_; }
    void on_appearance_changed(std::function<void(Appearance)> cb) override { appearance_callbacks_.push_back(std::move(cb)); }
    float text_scale_factor() const override { return 1; }
    Duration double_click_interval() const override { return std::chrono::milliseconds(400); }
    void hide_application() override {}
    void hide_other_applications() override {}
    void show_all_applications() override {}
    const AssetSource* assets() const override { return nullptr; }

    // --- Test controls ---------------------------------------------------
    // Runs tasks and due timers and draws every window that asked for a
    // frame (each at most once per call), until nothing is left to do.
    void run_until_parked();
    // Moves the fake clock on, then runs until parked.
    void advance_clock(Duration d);
    // The windows opened so far, in order (closed ones included).
    TestWindow& window(std::size_t index) { return *windows_.at(index); }
    std::size_t window_count() const { return windows_.size(); }
    // Answers the oldest open prompt / picker (the answer arrives as a task).
    bool answer_prompt(std::optional<std::size_t> button);
    bool answer_picker(std::optional<std::vector<std::filesystem::path>> paths);
    const std::vector<Prompt>& prompts() const { return prompt_log_; }
    // The window each prompt and picker was given, in the order asked (null
    // for none).
    const std::vector<PlatformWindow*>& dialog_windows() const { return dialog_windows_; }
    void set_appearance(Appearance a);
    // The connected displays (one 1920 x 1080 display to start).
    void set_displays(std::vector<Bounds> displays) { displays_ = std::move(displays); }
    // Status icons: creation fails while `status_icon_error` is set; the
    // live icon (null when none) and choosing one of its menu entries.
    std::optional<std::string> status_icon_error;
    int status_icon_attempts = 0;
    TestStatusIcon* status_icon() const { return live_icon_; }
    // A tray host starts answering: the watchers hear of it.
    void announce_status_host() {
        for (auto& w : host_watchers_) w();
        run_until_parked();
    }
    std::size_t status_host_watchers() const { return host_watchers_.size(); }
    void choose_status_entry(const std::string& id) {
        if (status_chosen_) status_chosen_(id);
    }

    std::vector<std::string> opened_urls_;
    std::vector<std::filesystem::path> opened_paths_, revealed_paths_;
    int beeps_ = 0;
    struct ShownNotification {
        DesktopNotification notification;
        std::function<void()> on_activate;
    };
    std::vector<ShownNotification> notifications_;

private:
    friend class TestWindow;
    TestDispatcher dispatcher_;
    // Null once the application dropped the window.
    std::vector<TestWindow*> windows_;
    std::optional<ClipboardItem> clipboard_;
    std::optional<std::string> primary_;
    std::deque<PromptAnswer> open_prompts_;
    std::vector<Prompt> prompt_log_;
    std::vector<PlatformWindow*> dialog_windows_;
    std::deque<PathsAnswer> open_pickers_;
    Appearance appearance_ = Appearance::Dark;
    std::vector<std::function<void(Appearance)>> appearance_callbacks_;
    std::vector<MenuBarMenu> menus_;
    std::function<void(const std::string&)> choose_menu_;
    bool native_menu_bar_ = false;
    bool quit_ = false;
    std::vector<Bounds> displays_{Bounds{{0, 0}, {1920, 1080}}};
    TestStatusIcon* live_icon_ = nullptr;
    std::vector<std::function<void()>> host_watchers_;
    StatusMenuChosen status_chosen_;
};

}  // namespace lorv::ui
