#pragma once
// The measurement's floor: a bare X window that answers each key press by
// filling a cell at once, with nothing between the key and the pixels but
// the X server. Its key-to-pixel latency is what the probe itself adds.

namespace gui_probe {

// Opens the window on DISPLAY, marked with this process's id, and serves
// key presses until the connection ends; the exit status.
int run_floor_window();

}  // namespace gui_probe
