#include "lorv_qt/frame_buffers.hpp"

#include <sys/mman.h>

namespace lorv::qt {

FrameBuffers::~FrameBuffers() { unmap(); }

unsigned char* FrameBuffers::take(std::size_t bytes, Clock::time_point now) {
    if (bytes <= kKeptBytes) {
        if (small_.size() < bytes) small_.resize(bytes);
        return small_.data();
    }
    last_large_ = now;
    if (bytes <= mapped_) return large_;
    unmap();
    // Every byte is painted before the put: its pages are faulted in at
    // once rather than one by one as the paint reaches them.
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    large_ = static_cast<unsigned char*>(p);
    mapped_ = bytes;
    return large_;
}

std::optional<std::chrono::milliseconds> FrameBuffers::rest_if_due(Clock::time_point now) {
    if (!mapped_) return std::nullopt;
    const auto since = now - last_large_;
    if (since < kRestAfter) return std::chrono::ceil<std::chrono::milliseconds>(kRestAfter - since);
    unmap();
    return std::nullopt;
}

void FrameBuffers::unmap() {
    if (mapped_) munmap(large_, mapped_);
    large_ = nullptr;
    mapped_ = 0;
}

}  // namespace lorv::qt
