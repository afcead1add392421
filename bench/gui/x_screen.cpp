/*
 * Finds, places and reads windows over one X connection, taking pixels from the root window so
 * that they are what the screen really shows. A read first cuts its rectangle to the screen, then
 * has the server fill a shared-memory image that is kept for the next read of the same size.
 * capture copies the pixels out of it, while differs compares them in place. When the shared route
 * fails, capture switches it off for the rest of the object's life and uses XGetImage instead.
 */
#include "x_screen.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

namespace gui_probe {

// A shared-memory image of one size, reused for every capture of that size.
struct Desktop::Shm {
    XShmSegmentInfo info{};
    XImage* image = nullptr;
    int w = 0;
    int h = 0;
};

namespace {

// A window that went away between two requests is an ordinary event here,
// not a reason for Xlib's default handler to end the program.
int note_error(Display*, XErrorEvent*) { return 0; }

std::optional<int> window_pid(Display* dpy, Window w) {
    // Looked up once and kept, so later windows cost no extra round trip for the name.
    static const Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) !=
            Success ||
        !data)
        return std::nullopt;
    std::optional<int> pid;
    // Xlib hands over format 32 items as unsigned long, which is 8 bytes on 64-bit Linux, hence
    // the cast to that type and not to a 32-bit one.
    if (format == 32 && items == 1) pid = static_cast<int>(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
    return pid;
}

// Pixel `x` of image row `row`, its unused byte masked. The image lies in
// memory the X server has just written: read with plain loads, a pixel at
// a time, it is read ten times as fast as by a string copy, which made a
// look at the window cost 1.5 ms.
std::uint32_t pixel_at(const char* row, std::size_t x) {
    std::uint32_t p;
    std::memcpy(&p, row + x * 4, 4);
    return p & 0x00ffffffu;
}

// Rows are stepped by bytes_per_line because they may be padded beyond the width; the widening
// comes before the multiplication.
const char* row_of(const XImage* img, int y) { return img->data + static_cast<std::ptrdiff_t>(y) * img->bytes_per_line; }

void copy_pixels(const XImage* img, Image& out) {
    out.w = img->width;
    out.h = img->height;
    const auto w = static_cast<std::size_t>(out.w);
    out.px.resize(w * static_cast<std::size_t>(out.h));
    for (int y = 0; y < out.h; ++y) {
        std::uint32_t* to = out.px.data() + static_cast<std::size_t>(y) * w;
        const char* from = row_of(img, y);
        for (std::size_t x = 0; x < w; ++x) to[x] = pixel_at(from, x);
    }
}

}  // namespace

std::unique_ptr<Desktop> Desktop::open() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return nullptr;
    // The handler holds for the whole process. With it in place, a request on a vanished window
    // shows up as a zero result from the Xlib call, which the methods below check.
    XSetErrorHandler(note_error);
    int event = 0, error = 0, major = 0, minor = 0;
    // place() moves the pointer through XTest. No Desktop owns the connection yet, so it is closed
    // by hand here.
    if (!XTestQueryExtension(dpy, &event, &error, &major, &minor)) {
        XCloseDisplay(dpy);
        return nullptr;
    }
    return std::unique_ptr<Desktop>(new Desktop(dpy));
}

Desktop::Desktop(Display* dpy) : dpy_(dpy), root_(DefaultRootWindow(dpy)) {
    // 32 bits per pixel is what the copy assumes; Xvfb's 24-bit screen has it.
    shm_ = XShmQueryExtension(dpy_) && DefaultDepth(dpy_, DefaultScreen(dpy_)) == 24;
}

Desktop::~Desktop() {
    // Must come before the connection closes, since detaching is itself a request to the server.
    release_shm();
    XCloseDisplay(dpy_);
}

void Desktop::release_shm() {
    if (!shm_image_) return;
    XShmDetach(dpy_, &shm_image_->info);
    // Waits until the server has let go of the segment. It is already marked for removal, so the
    // shmdt below then frees it.
    XSync(dpy_, False);
    XDestroyImage(shm_image_->image);
    shmdt(shm_image_->info.shmaddr);
    shm_image_.reset();
}

std::optional<Window> Desktop::find_window(const std::set<int>& pids) {
    Window root_back = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy_, root_, &root_back, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> best;
    long best_area = 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        // The window may have gone since the tree was read; it is skipped and the search goes on.
        if (!XGetWindowAttributes(dpy_, children[i], &a)) continue;
        if (a.map_state != IsViewable || a.c_class != InputOutput) continue;
        auto pid = window_pid(dpy_, children[i]);
        if (!pid || !pids.contains(*pid)) continue;
        long area = long(a.width) * long(a.height);
        // Only a strictly larger area replaces the choice, so of equal windows the first one
        // listed stays, and a window of 800 x 600 beats one of 200 x 100.
        if (area > best_area) best = children[i], best_area = area;
    }
    if (children) XFree(children);
    return best;
}

std::optional<Rect> Desktop::frame(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, w, &a)) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    // The position in the attributes is relative to the parent window, so the window's own origin
    // is translated to root coordinates instead.
    if (!XTranslateCoordinates(dpy_, w, root_, 0, 0, &x, &y, &child)) return std::nullopt;
    return Rect{x, y, a.width, a.height};
}

void Desktop::place(Window w, const Rect& r) {
    XMoveResizeWindow(dpy_, w, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
    XRaiseWindow(dpy_, w);
    XSetInputFocus(dpy_, w, RevertToPointerRoot, CurrentTime);
    // For a window of 800 x 600 at (10, 20) the pointer goes to (410, 320). The last argument is a
    // delay, and CurrentTime is 0 there.
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), r.x + r.w / 2, r.y + r.h / 2, CurrentTime);
    // Returns once the server has handled the requests; the program may still have to redraw its
    // window.
    XSync(dpy_, False);
}

bool Desktop::capture_shm(const Rect& r, Image& out) {
    if (!grab_shm(r)) return false;
    copy_pixels(shm_image_->image, out);
    return true;
}

bool Desktop::grab_shm(const Rect& r) {
    // Only the size matters: a rectangle that merely moved reuses the image, because the position
    // is given with each XShmGetImage.
    if (!shm_image_ || shm_image_->w != r.w || shm_image_->h != r.h) {
        release_shm();
        // The image keeps the address of info, so the struct is on the heap before the image is
        // made; moving the pointer into shm_image_ later leaves that address valid.
        auto s = std::make_unique<Shm>();
        int screen = DefaultScreen(dpy_);
        s->image = XShmCreateImage(dpy_, DefaultVisual(dpy_, screen), 24, ZPixmap, nullptr, &s->info,
                                   static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
        if (!s->image) return false;
        s->info.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(s->image->bytes_per_line) * s->image->height,
                               IPC_CREAT | 0600);
        if (s->info.shmid < 0) {
            XDestroyImage(s->image);
            return false;
        }
        s->info.shmaddr = s->image->data = static_cast<char*>(shmat(s->info.shmid, nullptr, 0));
        s->info.readOnly = False;
        // shmat reports failure as -1 and not as null, and in that case the server is not asked to
        // attach.
        bool attached = s->info.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(dpy_, &s->info);
        // The server must have handled the attach before the segment is marked for removal below.
        XSync(dpy_, False);
        // Marked for removal now: the segment goes away with the last detach.
        shmctl(s->info.shmid, IPC_RMID, nullptr);
        if (!attached) {
            if (s->info.shmaddr != reinterpret_cast<char*>(-1)) shmdt(s->info.shmaddr);
            s->image->data = nullptr;
            XDestroyImage(s->image);
            return false;
        }
        s->w = r.w;
        s->h = r.h;
        // Stored only after attaching, so release_shm can rely on a complete image whenever the
        // pointer is set.
        shm_image_ = std::move(s);
    }
    return XShmGetImage(dpy_, root_, shm_image_->image, r.x, r.y, AllPlanes);
}

std::optional<Rect> Desktop::on_screen(const Rect& asked) const {
    // Only what lies on the screen can be read back.
    int screen = DefaultScreen(dpy_);
    Rect r = asked;
    // Width and height are worked out from the uncut x and y, so these are changed only
    // afterwards. With x = -10 and w = 100 on a wider screen, the width becomes 90 - 0 = 90 and
    // then x becomes 0.
    r.w = std::min(r.x + r.w, DisplayWidth(dpy_, screen)) - std::max(r.x, 0);
    r.h = std::min(r.y + r.h, DisplayHeight(dpy_, screen)) - std::max(r.y, 0);
    r.x = std::max(r.x, 0);
    r.y = std::max(r.y, 0);
    if (r.w <= 0 || r.h <= 0) return std::nullopt;
    return r;
}

std::optional<bool> Desktop::differs(const Rect& asked, const Image& before) {
    const auto r = on_screen(asked);
    if (!r) return std::nullopt;
    if (shm_ && grab_shm(*r)) {
        const XImage* img = shm_image_->image;
        // Another size counts as a difference, and leaving here keeps the loop below from indexing
        // past the earlier capture.
        if (img->width != before.w || img->height != before.h) return true;
        const auto w = static_cast<std::size_t>(before.w);
        for (int y = 0; y < before.h; ++y) {
            const std::uint32_t* was = before.px.data() + static_cast<std::size_t>(y) * w;
            const char* from = row_of(img, y);
            // A whole row at a time, so that the loop stays one of plain loads.
            std::uint32_t diff = 0;
            // XOR leaves 0 for equal pixels and OR gathers the rest, so diff is nonzero exactly
            // when some pixel of the row changed.
            for (std::size_t x = 0; x < w; ++x) diff |= pixel_at(from, x) ^ was[x];
            if (diff) return true;
        }
        return false;
    }
    Image now;
    // Gets the uncut rectangle, since capture cuts it again in the same way.
    if (!capture(asked, now)) return std::nullopt;
    return now != before;
}

bool Desktop::capture(const Rect& asked, Image& out) {
    const auto on = on_screen(asked);
    if (!on) return false;
    const Rect r = *on;
    if (shm_ && capture_shm(r, out)) return true;
    // Reached when the shared route was off already or has just failed; from now on neither
    // capture nor differs tries it.
    shm_ = false;
    XImage* img = XGetImage(dpy_, root_, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), AllPlanes,
                            ZPixmap);
    if (!img) return false;
    copy_pixels(img, out);
    XDestroyImage(img);
    return true;
}

}  // namespace gui_probe
