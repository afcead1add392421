#pragma once
// Blur behind a translucent window on X11, where the window manager offers
// it: the `_KDE_NET_WM_BLUR_BEHIND_REGION` hint (an empty region: the whole
// window), when the root window's `_NET_SUPPORTED` lists it. Elsewhere the
// window is only transparent.

class QWindow;

namespace lorv::qt {

// Whether the running window manager offers the hint; false off X11.
bool x11_blur_offered();
// Sets or removes the hint on the window; nothing where it is not offered.
// True when the hint was set.
bool x11_set_blur_behind(QWindow& window, bool on);

}  // namespace lorv::qt
