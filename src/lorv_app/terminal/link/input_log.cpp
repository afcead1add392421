#include "lorv_app/terminal/link/input_log.hpp"

#include <algorithm>

namespace lorv_app::terminal::link {

void InputLog::restart() {
    kept_.clear();
    sent_ = 0;
}

void InputLog::note(std::span<const std::uint8_t> bytes) {
    sent_ += bytes.size();
    kept_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Trimmed now and then rather than at every key.
    if (kept_.size() > 2 * kKept) kept_.erase(0, kept_.size() - kKept);
}

InputLog::Resume InputLog::resume(std::optional<std::uint64_t> taken) {
    Resume out;
    if (!taken) {
        out.unknown = sent_ > 0;
        restart();
        return out;
    }
    // More taken than sent: not this log's count; it follows the server's.
    if (*taken > sent_) {
        out.unknown = true;
        kept_.clear();
        sent_ = *taken;
        return out;
    }
    const std::uint64_t gap = sent_ - *taken;
    if (gap > std::min<std::uint64_t>(kept_.size(), kKept)) {
        out.lost = true;
        kept_.clear();
        sent_ = *taken;
        return out;
    }
    out.again = kept_.substr(kept_.size() - gap);
    return out;
}

}  // namespace lorv_app::terminal::link
