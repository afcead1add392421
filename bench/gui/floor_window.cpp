#include "floor_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace gui_probe {

namespace {

// The window on DISPLAY, marked with this process's id; null (said why)
// when there is no display.
Display* open_window(Window& w) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "gui_probe: cannot open the display\n");
        return nullptr;
    }
    const int screen = DefaultScreen(dpy);
    w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 10, 10, 804, 460, 0, 0, WhitePixel(dpy, screen));
    const long pid = getpid();
    XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSelectInput(dpy, w, KeyPressMask);
    XMapWindow(dpy, w);
    return dpy;
}

}  // namespace

int run_floor_window() {
    Window w = 0;
    Display* dpy = open_window(w);
    if (!dpy) return 1;
    const int screen = DefaultScreen(dpy);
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

int run_floor_terminal(const char* script, const char* mode, const char* dir, const char* file) {
    Window w = 0;
    Display* dpy = open_window(w);
    if (!dpy) return 1;
    XFlush(dpy);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        std::fprintf(stderr, "gui_probe: cannot open a pseudo-terminal\n");
        return 1;
    }
    if (child == 0) {
        ::execl("/bin/bash", "bash", script, mode, dir, file, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const GC gc = XCreateGC(dpy, w, 0, nullptr);
    // What the script asks and how it ends the stream; a match may span two
    // reads, so the last few bytes of each are kept for the next.
    constexpr std::string_view kAttributes = "\x1b[c";
    constexpr std::string_view kMagenta = "\x1b[48;5;201m\x1b[2J";
    constexpr std::string_view kAnswer = "\x1b[?62;22c";
    std::string scan;
    std::vector<char> buf(1 << 16);
    pollfd fds[2] = {{master, POLLIN, 0}, {ConnectionNumber(dpy), POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) continue;
        // Key presses and the like are read and dropped.
        while (XPending(dpy) > 0) {
            XEvent e;
            XNextEvent(dpy, &e);
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
        const ssize_t n = ::read(master, buf.data(), buf.size());
        if (n <= 0) break;
        scan.append(buf.data(), std::size_t(n));
        for (auto at = scan.find(kAttributes); at != std::string::npos; at = scan.find(kAttributes)) {
            (void)!::write(master, kAnswer.data(), kAnswer.size());
            scan.erase(0, at + kAttributes.size());
        }
        if (const auto at = scan.find(kMagenta); at != std::string::npos) {
            XSetForeground(dpy, gc, 0xff00ffUL);
            XFillRectangle(dpy, w, gc, 0, 0, 804, 460);
            XFlush(dpy);
            scan.erase(0, at + kMagenta.size());
        }
        scan.erase(0, scan.size() > kMagenta.size() ? scan.size() - kMagenta.size() : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    XCloseDisplay(dpy);
    return 0;
}

}  // namespace gui_probe
