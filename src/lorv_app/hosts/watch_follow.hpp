#pragma once
// A watch followed from the interface thread: every batch the watch queues
// wakes the loop (the queue's waker posts one task), and that task takes
// every batch queued by then. Nothing looks at the queue in between, so a
// quiet watch costs the interface no wake-up.

#include <functional>
#include <memory>
#include <vector>

#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_core/host/host.hpp"

namespace lorv_app::hosts {

using lorv_core::host::PathBatch;
using lorv_core::host::WatchSub;

// `take` runs on the interface thread (through `post`) with the batches
// queued since it last ran, never with none. The wake holds the watch
// weakly: once the watch is dropped, or the app has gone (`post` drops
// tasks then), `take` runs no more.
void follow_batches(const Post& post, const std::shared_ptr<WatchSub>& sub,
                    std::function<void(std::vector<PathBatch>)> take);

}  // namespace lorv_app::hosts
