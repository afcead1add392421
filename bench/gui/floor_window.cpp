#include "floor_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

namespace gui_probe {

int run_floor_window() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "gui_probe: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(dpy);
    const Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 10, 10, 804, 460, 0, 0, WhitePixel(dpy, screen));
    const long pid = getpid();
    XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSelectInput(dpy, w, KeyPressMask);
    XMapWindow(dpy, w);
    const GC gc = XCreateGC(dpy, w, 0, nullptr);
    // A cell of an 80x24 grid of 10x19 pixels, one further on for each key
    // and black again on the next round, so that every press changes pixels.
    constexpr int kCells = 80 * 24;
    int typed = 0;
    for (;;) {
        XEvent e;
        if (XNextEvent(dpy, &e) != 0) break;
        if (e.type != KeyPress) continue;
        const int cell = typed % kCells;
        XSetForeground(dpy, gc, (typed / kCells) % 2 ? WhitePixel(dpy, screen) : BlackPixel(dpy, screen));
        XFillRectangle(dpy, w, gc, 2 + 10 * (cell % 80), 2 + 19 * (cell / 80), 9, 18);
        XFlush(dpy);
        ++typed;
    }
    XCloseDisplay(dpy);
    return 0;
}

}  // namespace gui_probe
