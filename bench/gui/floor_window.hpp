#pragma once
// The measurement's floor: a bare X window that answers each key press by
// filling a cell at once, with nothing between the key and the pixels but
// the X server. Its key-to-pixel latency is what the probe itself adds.
// Run with a program, it is also the floor of the time to display a file:
// it reads the program's pseudo-terminal as fast as it fills, parses and
// draws nothing, answers the question for the terminal's attributes and
// fills itself with magenta when the program erases the screen in magenta.

namespace gui_probe {

// Opens the window on DISPLAY, marked with this process's id, and serves
// key presses until the connection ends; the exit status.
int run_floor_window();
// The same window, running `bash SCRIPT MODE DIR FILE` on a pseudo-terminal
// of 80x24 until the program ends or the connection does.
int run_floor_terminal(const char* script, const char* mode, const char* dir, const char* file);

}  // namespace gui_probe
