#pragma once
// Where a frame's time goes, for measuring: with LORV_FRAME_TRACE naming a
// file, each mark appends one line "WALL NAME CPU" to it: the monotonic
// clock and the calling thread's processor time, in microseconds, so that
// a span that took long on the wall but not on the processor shows a
// thread that waited (for a processor, a lock, the X server). Read once per
// process; off, a mark costs one read of a flag. The interface thread's
// marks: "key" (a key press reaches the window), "frame" (a frame starts),
// "built" (the element tree is built), "laid-out", "prepainted",
// "painted" (the scene is complete), "presented" (its pixels are handed to
// the X server), "region" and "region-presented" (the same for a frame
// that paints only regions again, a pane's strip of output); other layers
// add their own around their work ("pane-read" when a pane's link is read,
// "pane-events" when the interface thread takes a pane's events).

#include <string_view>

namespace lorv::ui::frame_trace {

bool enabled();
void mark(std::string_view name);

}  // namespace lorv::ui::frame_trace
