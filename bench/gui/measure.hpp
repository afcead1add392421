#pragma once
// Measurements on a terminal's window: every wait has a deadline.

#include <chrono>
#include <optional>
#include <vector>

#include "x_screen.hpp"

namespace gui_probe {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Waits until the window's pixels stayed the same for `quiet`; false when
// they still changed at `deadline` or the window is gone.
bool settle(Desktop& desk, Window w, Millis quiet, Millis deadline);

struct LatencyResult {
    std::vector<double> samples_ms;  // key press to the first changed pixel
    int misses = 0;                  // presses after which nothing changed in time
};

struct LatencyOptions {
    int samples = 200;
    Millis per_key_deadline{1000};
    int give_up_after_misses = 5;  // in a row
    // Keys typed first and not counted: a fresh launch's first key meets
    // cold caches (glyphs not yet drawn, pages not yet touched).
    int warm_up = 1;
};

// Types a letter with XTest into the focused window, polls the window's
// pixels until they differ from before the press, and waits for the window
// to settle before the next press (a random pause of 10 to 40 ms after it, so
// that presses fall on every phase of a terminal's frame timer).
LatencyResult key_to_pixel(Desktop& desk, Window w, const LatencyOptions& options);

// Polls the window every `interval` until at least half of its pixels are
// close to pure magenta (#ff00ff); the wall-clock time of the first capture
// that showed it, in nanoseconds since 1970, or none at the deadline.
std::optional<long long> wait_for_magenta(Desktop& desk, Window w, Millis interval, Millis deadline);

// Clicks alternately at two points of the window (window coordinates, the
// pointer moved there and the window settled first), and times each press
// to the first change of the window's pixels right of and below `corner`
// (the pane area: the clicked row's own highlight is left out).
struct Spot {
    int x = 0;
    int y = 0;
};
LatencyResult click_to_pane_change(Desktop& desk, Window w, Spot a, Spot b, Spot corner, const LatencyOptions& options);

// Presses a chord of keys (modifiers first, "ctrl+shift+t" as keysyms) with
// XTest, the window settled for 150 ms before each, and times each press to
// the first change of `area` (window coordinates: the pane, say, so that a
// panel beside it refreshing is not taken for the effect); the chord is
// released at once, in reverse order.
LatencyResult chord_to_change(Desktop& desk, Window w, const std::vector<unsigned long>& keysyms, Rect area,
                              const LatencyOptions& options);

// Moves the pointer to `at` (window coordinates), waits until the window
// has not changed for 150 ms, clicks once and times the press to the first
// change of `area` (window coordinates); none when nothing changed before
// `deadline`.
std::optional<double> click_to_change(Desktop& desk, Window w, Spot at, Rect area, Millis deadline);

// The value at `fraction` (0 to 1) of the sorted samples, nearest rank.
double percentile(std::vector<double> samples, double fraction);

}  // namespace gui_probe
