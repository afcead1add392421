#include "lorv_app/pane_transport/zmodem_pipe.hpp"

#include <utility>

namespace lorv_app::pane_transport {

void ZmodemPipe::push_inbound(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    std::lock_guard lock(inbound_mu_);
    if (bytes.size() >= kInboundLimit) {
        inbound_.assign(bytes.end() - std::ptrdiff_t(kInboundLimit), bytes.end());
        return;
    }
    std::size_t total = inbound_.size() + bytes.size();
    if (total > kInboundLimit) inbound_.erase(inbound_.begin(), inbound_.begin() + std::ptrdiff_t(total - kInboundLimit));
    inbound_.insert(inbound_.end(), bytes.begin(), bytes.end());
}

Bytes ZmodemPipe::take_inbound() {
    std::lock_guard lock(inbound_mu_);
    return std::exchange(inbound_, {});
}

void ZmodemPipe::end() {
    active.store(false);
    start_request.store(kNone);
    trailer.store(false);
    {
        std::lock_guard lock(inbound_mu_);
        inbound_.clear();
    }
    std::lock_guard lock(look_behind_mu_);
    look_behind_.clear();
}

Bytes ZmodemPipe::take_look_behind() {
    std::lock_guard lock(look_behind_mu_);
    return std::exchange(look_behind_, {});
}

void ZmodemPipe::set_look_behind(Bytes bytes) {
    std::lock_guard lock(look_behind_mu_);
    look_behind_ = std::move(bytes);
}

}  // namespace lorv_app::pane_transport
