#include "lorv_app/pane_transport/image_store.hpp"

namespace lorv_app::pane_transport {

std::uint64_t RenderImage::next_id() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void StoreInner::remove_at(std::size_t i) {
    auto& p = placements[i];
    if (p.painted && p.painted->load()) retired.push_back(std::move(p.image));
    placements.erase(placements.begin() + std::ptrdiff_t(i));
}

void ImageStore::clear() {
    std::lock_guard lock(mu_);
    while (!inner_.placements.empty()) inner_.remove_at(inner_.placements.size() - 1);
}

}  // namespace lorv_app::pane_transport
