/*
 * Takes placements out of the store, one by one or all together, always through the same retiring
 * step.
 */
#include "lorv_app/terminal/images/image_store.hpp"

namespace lorv_app::terminal::images {

void StoreInner::remove_at(std::size_t i) {
    auto& p = placements[i];
    // Moved out before the erase destroys the placement.
    if (p.painted && p.painted->load()) retired.push_back(std::move(p.image));
    placements.erase(placements.begin() + std::ptrdiff_t(i));
}

void ImageStore::clear() {
    std::lock_guard lock(mu_);
    while (!inner_.placements.empty()) inner_.remove_at(inner_.placements.size() - 1);
}

}  // namespace lorv_app::terminal::images
