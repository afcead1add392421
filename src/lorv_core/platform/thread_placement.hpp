#pragma once
// Which processor a thread of this process runs on. On Linux this is the
// scheduler's affinity; a backend for a system without it keeps nothing in
// place and reports no processor, and the callers then do nothing.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace lorv_core::platform {

// The kernel's id of a thread.
using ThreadId = std::int64_t;

class ThreadPlacement {
public:
    virtual ~ThreadPlacement() = default;
    virtual ThreadId current_thread() = 0;
    // The processor the calling thread runs on now; none where unknown.
    virtual std::optional<int> current_processor() = 0;
    // Keeps `thread` (of this process) on `processor`, or with none lets it
    // run on every processor the process started with. False when refused.
    virtual bool place(ThreadId thread, std::optional<int> processor) = 0;
    // How long the calling thread has waited, ready to run, for a processor
    // since it started; none where unknown.
    virtual std::optional<std::chrono::nanoseconds> waited_to_run() = 0;
    // The threads of this process whose kernel name is `name`.
    virtual std::vector<ThreadId> threads_named(std::string_view name) = 0;
};

// The system's placement; the processors the process may use are read the
// first time this is called.
ThreadPlacement& system_thread_placement();

}  // namespace lorv_core::platform
