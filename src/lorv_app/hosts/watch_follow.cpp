#include "lorv_app/hosts/watch_follow.hpp"

#include <atomic>

namespace lorv_app::hosts {

void follow_batches(const Post& post, const std::shared_ptr<WatchSub>& sub,
                    std::function<void(std::vector<PathBatch>)> take) {
    if (!sub) return;
    // Set while a drain is posted and has not yet begun: a burst of batches
    // rides on one task instead of queuing one each.
    auto posted = std::make_shared<std::atomic<bool>>(false);
    auto drain = std::make_shared<std::function<void()>>(
        [weak = std::weak_ptr<WatchSub>(sub), posted, take = std::move(take)] {
            // Cleared before the queue is read, so that a batch queued while
            // this runs posts a drain of its own.
            posted->store(false);
            std::vector<PathBatch> got;
            if (auto live = weak.lock())
                while (auto batch = live->batches.try_recv()) got.push_back(std::move(*batch));
            // The watch is let go of before `take`, which may drop it.
            if (!got.empty()) take(std::move(got));
        });
    sub->batches.set_waker([post, posted, drain] {
        if (!posted->exchange(true)) post([drain] { (*drain)(); });
    });
}

}  // namespace lorv_app::hosts
