/*
 * Runs posted work, windows and desktop requests on the calling thread against a fake clock, so a
 * test decides when things happen. The dispatcher holds queues, timers and descriptor watches, and
 * its `run_ready` drains them. `run_until_parked` alternates that with drawing the windows that
 * asked for a frame, and the platform calls that stand for a user's or system's act end in it.
 * Windows belong to whoever opened them; the platform keeps plain pointers, so it must outlive
 * them.
 */
#include "lorv_ui/test_platform.hpp"

#include <poll.h>

#include <algorithm>
#include <stdexcept>

namespace lorv::ui {

// --- Dispatcher ---------------------------------------------------------------

std::uint64_t TestDispatcher::post_delayed(Duration delay, Task0 task) {
    // Timers and watches draw on one counter, and ids start at 1. The fake clock is read here, so
    // the delay counts from the moment of posting.
    std::uint64_t id = ++next_id_;
    delayed_.emplace(id, Delayed{now_ + delay, std::move(task)});
    return id;
}

// Of the queues here, only this one is locked; the others must be used from the test's thread.
void TestDispatcher::post_main(Task0 task) {
    std::lock_guard lock(main_mu_);
    main_.push_back(std::move(task));
}

// Returns 0 when watching is off, an id no real watch gets because the counter is incremented
// before use.
std::uint64_t TestDispatcher::watch_readable(int fd, Task0 on_readable) {
    if (!watch_fds_) return 0;
    std::uint64_t id = ++next_id_;
    watches_.emplace(id, Watch{fd, std::move(on_readable)});
    return id;
}

// Watches are tried in the order they were added. `run_ready` calls this again until no descriptor
// is readable, so a task has to drain its descriptor or unwatch it for that loop to end.
bool TestDispatcher::run_readable() {
    for (const auto& [id, watch] : watches_) {
        // A zero timeout makes this a check that never blocks the test.
        pollfd p{watch.fd, POLLIN, 0};
        if (::poll(&p, 1, 0) != 1) continue;
        // The task may unwatch itself or others.
        Task0 task = watch.task;
        task();
        // Stops after one task: it may have erased entries of the map, which would leave the
        // loop's iterator invalid.
        return true;
    }
    return false;
}

// Each turn runs one task and then starts over from the main queue. Main tasks thus go before
// background ones, those before due timers, and descriptors come last.
bool TestDispatcher::run_ready() {
    bool ran = false;
    for (;;) {
        Task0 next;
        {
            // The lock ends before the task runs, since a task that calls `post_main` would
            // otherwise block on the same mutex.
            std::lock_guard lock(main_mu_);
            if (!main_.empty()) {
                next = std::move(main_.front());
                main_.pop_front();
            }
        }
        if (next) {
            next();
            ran = true;
            continue;
        }
        if (!background_.empty()) {
            Task0 t = std::move(background_.front());
            background_.pop_front();
            t();
            ran = true;
            continue;
        }
        // The earliest due timer; ties in the order they were posted.
        auto due = delayed_.end();
        // The map is ordered by id and the comparison is strict, so the first of equal times wins.
        // At time 100, with timer 1 due at 70 and timers 2 and 3 due at 50, timer 2 is picked.
        for (auto it = delayed_.begin(); it != delayed_.end(); ++it)
            if (it->second.when <= now_ && (due == delayed_.end() || it->second.when < due->second.when)) due = it;
        if (due == delayed_.end()) {
            if (!run_readable()) return ran;
            ran = true;
            continue;
        }
        Task0 t = std::move(due->second.task);
        // Erased before it runs, so the task can post or cancel timers without disturbing this
        // iterator.
        delayed_.erase(due);
        t();
        ran = true;
    }
}

// Looks at queues and due timers only; a readable descriptor does not count.
bool TestDispatcher::idle() const {
    {
        std::lock_guard lock(main_mu_);
        if (!main_.empty()) return false;
    }
    if (!background_.empty()) return false;
    return std::none_of(delayed_.begin(), delayed_.end(), [&](const auto& d) { return d.second.when <= now_; });
}

// --- Windows ----------------------------------------------------------------------

TestWindow::TestWindow(TestPlatform* platform, const WindowOptions& options)
    : platform_(platform), origin_(options.origin.value_or(Point{100, 100})), size_(options.size), title_(options.title), app_id_(options.app_id), background_(options.background) {
    active_ = options.focus;
    maximized_ = options.maximized;
    fullscreen_ = options.fullscreen;
}

TestWindow::~TestWindow() {
    if (!platform_) return;
    // The slot is nulled, not removed, so the indexes of the other windows stay valid.
    for (auto& w : platform_->windows_)
        if (w == this) w = nullptr;
}

void TestWindow::close() {
    if (closed_) return;
    // Set before the callback, so a `close` called from inside it returns at once.
    closed_ = true;
    if (callbacks_.closed) callbacks_.closed();
}

bool TestWindow::simulate(const InputEvent& event) {
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            // Pointer and modifiers are stored before the input callback runs, so a handler that
            // asks the window sees the values of this event. Event types without these fields
            // leave the old ones.
            if constexpr (requires { e.position; }) mouse_ = e.position;
            if constexpr (requires { e.modifiers; }) modifiers_ = e.modifiers;
            // Key events carry their modifiers inside the keystroke.
            if constexpr (std::is_same_v<E, KeyDownEvent> || std::is_same_v<E, KeyUpEvent>) modifiers_ = e.keystroke.modifiers;
        },
        event);
    return callbacks_.input ? callbacks_.input(event) : false;
}

void TestWindow::simulate_resize(Size size, float scale) {
    size_ = size;
    scale_ = scale;
    if (callbacks_.resized) callbacks_.resized(size, scale);
}

void TestWindow::simulate_active(bool active) {
    active_ = active;
    if (callbacks_.active_changed) callbacks_.active_changed(active);
}

void TestWindow::simulate_appearance(Appearance a) {
    appearance_ = a;
    if (callbacks_.appearance_changed) callbacks_.appearance_changed(a);
}

bool TestWindow::simulate_close_request() {
    // Without a `should_close` callback the window may close.
    bool close_it = callbacks_.should_close ? callbacks_.should_close() : true;
    if (close_it) close();
    return close_it;
}

bool TestWindow::draw_if_requested() {
    if (!frame_requested_ || closed_) return false;
    // Cleared before drawing, so a frame requested while drawing stays pending for a later call.
    frame_requested_ = false;
    if (callbacks_.frame) callbacks_.frame();
    return true;
}

// --- Platform ----------------------------------------------------------------------

void TestPlatform::run(std::function<void()> on_ready) {
    if (on_ready) on_ready();
    run_until_parked();
}

std::unique_ptr<PlatformWindow> TestPlatform::open_window(const WindowOptions& options) {
    auto w = std::make_unique<TestWindow>(this, options);
    windows_.push_back(w.get());
    return w;
}

void TestPlatform::prompt(PlatformWindow* window, const Prompt& prompt, PromptAnswer answer) {
    dialog_windows_.push_back(window);
    prompt_log_.push_back(prompt);
    open_prompts_.push_back(std::move(answer));
}

void TestPlatform::pick_paths(PlatformWindow* window, const PathPickerOptions&, PathsAnswer answer) {
    dialog_windows_.push_back(window);
    open_pickers_.push_back(std::move(answer));
}

bool TestPlatform::answer_prompt(std::optional<std::size_t> button) {
    if (open_prompts_.empty()) return false;
    PromptAnswer a = std::move(open_prompts_.front());
    // Taken off the queue before it runs, so a prompt opened by the answer waits for its own call.
    open_prompts_.pop_front();
    dispatcher_.post_main([a, button] { a(button); });
    run_until_parked();
    return true;
}

bool TestPlatform::answer_picker(std::optional<std::vector<std::filesystem::path>> paths) {
    if (open_pickers_.empty()) return false;
    PathsAnswer a = std::move(open_pickers_.front());
    open_pickers_.pop_front();
    dispatcher_.post_main([a, paths] { a(paths); });
    run_until_parked();
    return true;
}

std::expected<std::unique_ptr<StatusIcon>, std::string> TestPlatform::create_status_icon(const RgbaImage& image,
                                                                                         StatusMenuChosen chosen) {
    // Counted before the error check, so failed attempts show too.
    ++status_icon_attempts;
    if (status_icon_error) return std::unexpected(*status_icon_error);
    auto icon = std::make_unique<TestStatusIcon>([this] { live_icon_ = nullptr; });
    icon->image = image;
    live_icon_ = icon.get();
    status_chosen_ = std::move(chosen);
    return icon;
}

void TestPlatform::set_appearance(Appearance a) {
    // Sets the platform's own value; windows keep theirs until `simulate_appearance`.
    appearance_ = a;
    for (auto& cb : appearance_callbacks_) cb(a);
    run_until_parked();
}

void TestPlatform::run_until_parked() {
    std::vector<TestWindow*> drawn;
    // Bounds the rounds, so tasks that keep posting or windows that keep opening cannot loop here
    // without end between rounds.
    for (int guard = 0; guard < 10000; ++guard) {
        bool ran = dispatcher_.run_ready();
        bool drew = false;
        // Goes by index because a frame callback may open a window and reallocate the vector.
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            TestWindow* w = windows_[i];
            // A window that asks for a new frame in each frame draws once here, and its next
            // request waits for the next call.
            if (!w || std::find(drawn.begin(), drawn.end(), w) != drawn.end()) continue;
            if (w->draw_if_requested()) {
                drawn.push_back(w);
                drew = true;
            }
        }
        // Drawing may have posted tasks, so a round that drew is followed by another.
        if (!ran && !drew) return;
    }
}

void TestPlatform::advance_clock(Duration d) {
    // The clock jumps in one step. From 0, a timer due at 30 that reposts itself with a delay of
    // 30 runs once on an advance of 100, as its next time is 130.
    dispatcher_.advance(d);
    run_until_parked();
}

}  // namespace lorv::ui
