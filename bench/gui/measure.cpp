#include "measure.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <thread>

namespace gui_probe {

namespace {

bool grab(Desktop& desk, Window w, Image& out) {
    auto r = desk.frame(w);
    return r && desk.capture(*r, out);
}

bool magenta_half(const Image& img) {
    std::size_t hits = 0;
    for (auto p : img.px) {
        unsigned r = p >> 16 & 0xff, g = p >> 8 & 0xff, b = p & 0xff;
        if (r >= 200 && b >= 200 && g <= 60) ++hits;
    }
    return !img.px.empty() && hits * 2 >= img.px.size();
}

}  // namespace

bool settle(Desktop& desk, Window w, Millis quiet, Millis deadline) {
    const auto end = Clock::now() + deadline;
    Image last, now;
    if (!grab(desk, w, last)) return false;
    auto same_since = Clock::now();
    while (Clock::now() < end) {
        std::this_thread::sleep_for(Millis(5));
        if (!grab(desk, w, now)) return false;
        if (now != last) {
            std::swap(now, last);
            same_since = Clock::now();
        } else if (Clock::now() - same_since >= quiet) {
            return true;
        }
    }
    return false;
}

namespace {

// The sampling both latency figures share. `press(i)` readies the i-th
// sample and gives the rectangle to watch (none ends the run), `act(down)`
// presses or releases, and `after()` runs once a sample is taken. Each
// sample is the time from the press to the first read of the rectangle
// that differs from before it.
LatencyResult sample_changes(Desktop& desk, const LatencyOptions& options, const std::function<std::optional<Rect>(int)>& ready,
                             const std::function<void(bool)>& act, const std::function<void()>& after) {
    LatencyResult result;
    int misses_in_a_row = 0;
    int warm_up = std::max(options.warm_up, 0);
    Image before;
    for (int i = 0; static_cast<int>(result.samples_ms.size()) < options.samples &&
                    misses_in_a_row < options.give_up_after_misses;
         ++i) {
        // The rectangle is read once: polling asks the server for pixels only.
        const auto watched = ready(i);
        if (!watched || !desk.capture(*watched, before)) break;
        act(true);
        const auto pressed = Clock::now();
        const auto end = pressed + options.per_key_deadline;
        bool changed = false;
        while (Clock::now() < end) {
            const auto differs = desk.differs(*watched, before);
            if (!differs) break;
            if (*differs) {
                changed = true;
                break;
            }
        }
        const auto seen = Clock::now();
        act(false);
        if (warm_up > 0) {
            --warm_up;
        } else if (changed) {
            result.samples_ms.push_back(std::chrono::duration<double, std::milli>(seen - pressed).count());
            misses_in_a_row = 0;
        } else {
            ++result.misses;
            ++misses_in_a_row;
        }
        after();
    }
    return result;
}

// A click at spot(i) (window coordinates) for each sample, the pointer
// moved there and the window settled first (the hover look of what it went
// over is not the effect), each timed from the press to the first change of
// `watched` (screen coordinates). A click is a whole one (press and
// release), as a user makes it.
LatencyResult clicks_to_change(Desktop& desk, Window w, const Rect& frame, const std::function<Spot(int)>& spot,
                               const Rect& watched, const LatencyOptions& options) {
    Display* dpy = desk.display();
    return sample_changes(
        desk, options,
        [&](int i) -> std::optional<Rect> {
            const Spot at = spot(i);
            XTestFakeMotionEvent(dpy, -1, frame.x + at.x, frame.y + at.y, CurrentTime);
            XSync(dpy, False);
            settle(desk, w, Millis(150), Millis(3000));
            return watched;
        },
        [&](bool down) {
            if (!down) return;
            XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
            XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
            XSync(dpy, False);
        },
        [] {});
}

}  // namespace

LatencyResult key_to_pixel(Desktop& desk, Window w, const LatencyOptions& options) {
    Display* dpy = desk.display();
    const KeyCode key = XKeysymToKeycode(dpy, XK_a);
    std::minstd_rand random(42);
    std::uniform_int_distribution<int> pause_ms(10, 40);
    return sample_changes(
        desk, options, [&](int) { return desk.frame(w); },
        [&](bool down) {
            XTestFakeKeyEvent(dpy, key, down ? True : False, CurrentTime);
            XSync(dpy, False);
        },
        [&] {
            settle(desk, w, Millis(60), Millis(2000));
            std::this_thread::sleep_for(Millis(pause_ms(random)));
        });
}

LatencyResult click_to_pane_change(Desktop& desk, Window w, Spot a, Spot b, Spot corner, const LatencyOptions& options) {
    const auto frame = desk.frame(w);
    if (!frame || corner.x >= frame->w || corner.y >= frame->h) return {};
    const Rect pane{frame->x + corner.x, frame->y + corner.y, frame->w - corner.x, frame->h - corner.y};
    return clicks_to_change(
        desk, w, *frame, [&](int i) { return i % 2 == 0 ? b : a; }, pane, options);
}

LatencyResult chord_to_change(Desktop& desk, Window w, const std::vector<unsigned long>& keysyms, Rect area,
                              const LatencyOptions& options) {
    Display* dpy = desk.display();
    const auto frame = desk.frame(w);
    if (!frame || area.w <= 0 || area.h <= 0 || keysyms.empty()) return {};
    const Rect pane{frame->x + area.x, frame->y + area.y, area.w, area.h};
    std::vector<KeyCode> codes;
    for (auto sym : keysyms) codes.push_back(XKeysymToKeycode(dpy, sym));
    return sample_changes(
        desk, options,
        [&](int) -> std::optional<Rect> {
            settle(desk, w, Millis(150), Millis(5000));
            return pane;
        },
        // Released at once, as a user's quick chord: held while the change
        // is awaited, the key would repeat (a second tab, say) after the
        // server's autorepeat delay.
        [&](bool down) {
            if (!down) return;
            for (auto code : codes) XTestFakeKeyEvent(dpy, code, True, CurrentTime);
            for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(dpy, *it, False, CurrentTime);
            XSync(dpy, False);
        },
        [] {});
}

std::optional<double> click_to_change(Desktop& desk, Window w, Spot at, Rect area, Millis deadline) {
    const auto frame = desk.frame(w);
    if (!frame) return std::nullopt;
    const Rect watched{frame->x + area.x, frame->y + area.y, area.w, area.h};
    LatencyOptions o;
    o.samples = 1;
    o.warm_up = 0;
    o.per_key_deadline = deadline;
    o.give_up_after_misses = 1;
    auto r = clicks_to_change(
        desk, w, *frame, [&](int) { return at; }, watched, o);
    if (r.samples_ms.empty()) return std::nullopt;
    return r.samples_ms.front();
}

std::optional<long long> wait_for_magenta(Desktop& desk, Window w, Millis interval, Millis deadline) {
    const auto end = Clock::now() + deadline;
    Image img;
    while (Clock::now() < end) {
        if (!grab(desk, w, img)) return std::nullopt;
        if (magenta_half(img))
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        std::this_thread::sleep_for(interval);
    }
    return std::nullopt;
}

double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(samples.size())));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

}  // namespace gui_probe
