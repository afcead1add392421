#pragma once
// The pixels a window's frames are painted into before they are put into
// its X11 window. A frame of a few rows (a key's echo, a line of output)
// paints into a buffer kept for good. A larger one (a whole repaint, a
// screen that scrolls) paints into a mapping that is kept while frames
// keep coming, so that a burst of output faults its pages in once and not
// again for each of its frames (a fresh 1.5 MB mapping cost about a
// millisecond a frame, a tenth of a frame of new glyphs), and is returned
// to the system when the window rests: at rest the window holds no more
// than before.

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace lorv::qt {

class FrameBuffers {
public:
    using Clock = std::chrono::steady_clock;
    // Buffers up to this size are kept between frames for good.
    static constexpr std::size_t kKeptBytes = 256u << 10;
    // The large mapping goes once no frame needed it for this long.
    static constexpr std::chrono::milliseconds kRestAfter{250};

    FrameBuffers() = default;
    ~FrameBuffers();
    FrameBuffers(const FrameBuffers&) = delete;
    FrameBuffers& operator=(const FrameBuffers&) = delete;

    // Room for `bytes` for a frame painted at `now`, valid until the next
    // call; null when the system has no memory for it.
    unsigned char* take(std::size_t bytes, Clock::time_point now);
    // At `now`: the large mapping goes back to the system when no frame
    // needed it for kRestAfter (nothing is left to wait for), or how long
    // to wait before asking again.
    std::optional<std::chrono::milliseconds> rest_if_due(Clock::time_point now);
    // The bytes of the large mapping held now (0 at rest).
    std::size_t mapped() const { return mapped_; }

private:
    void unmap();

    std::vector<unsigned char> small_;
    unsigned char* large_ = nullptr;
    std::size_t mapped_ = 0;
    Clock::time_point last_large_{};
};

}  // namespace lorv::qt
