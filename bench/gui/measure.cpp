#include "measure.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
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

LatencyResult key_to_pixel(Desktop& desk, Window w, const LatencyOptions& options) {
    LatencyResult result;
    Display* dpy = desk.display();
    const KeyCode key = XKeysymToKeycode(dpy, XK_a);
    std::minstd_rand random(42);
    std::uniform_int_distribution<int> pause_ms(10, 40);
    int misses_in_a_row = 0;
    int warm_up = std::max(options.warm_up, 0);
    Image before, now;
    while (static_cast<int>(result.samples_ms.size()) < options.samples &&
           misses_in_a_row < options.give_up_after_misses) {
        // The frame is read once: polling asks the server for pixels only.
        auto frame = desk.frame(w);
        if (!frame || !desk.capture(*frame, before)) break;
        XTestFakeKeyEvent(dpy, key, True, CurrentTime);
        XSync(dpy, False);
        const auto pressed = Clock::now();
        const auto end = pressed + options.per_key_deadline;
        bool changed = false;
        while (Clock::now() < end) {
            if (!desk.capture(*frame, now)) break;
            if (now != before) {
                changed = true;
                break;
            }
        }
        const auto seen = Clock::now();
        XTestFakeKeyEvent(dpy, key, False, CurrentTime);
        XSync(dpy, False);
        if (warm_up > 0) {
            --warm_up;
        } else if (changed) {
            result.samples_ms.push_back(std::chrono::duration<double, std::milli>(seen - pressed).count());
            misses_in_a_row = 0;
        } else {
            ++result.misses;
            ++misses_in_a_row;
        }
        settle(desk, w, Millis(60), Millis(2000));
        std::this_thread::sleep_for(Millis(pause_ms(random)));
    }
    return result;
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
