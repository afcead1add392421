/*
 * Gathers a set of threads on the processor where the last key was typed, and frees them again
 * when output pours in or when that processor turns out to be crowded. One mutex guards the member
 * lists and the times of the last look. The kept processor is an atomic written under that mutex,
 * so the quick checks can read it without locking. A thread enters through join_typing_path, and
 * its thread-local membership takes it out again when it ends.
 */
#include "lorv_core/platform/typing_path.hpp"

#include <algorithm>
#include <utility>

#include "lorv_core/base/threads.hpp"

namespace lorv_core::platform {

void TypingPath::join(ThreadId thread) {
    std::lock_guard lock(mu_);
    if (!member(thread)) members_.push_back(thread);
    const int kept = processor_.load(std::memory_order_relaxed);
    if (kept >= 0) (void)placement_.place(thread, kept);
}

void TypingPath::leave(ThreadId thread) {
    std::lock_guard lock(mu_);
    std::erase(members_, thread);
}

void TypingPath::join_named(std::string name) {
    std::lock_guard lock(mu_);
    if (std::find(named_.begin(), named_.end(), name) == named_.end()) named_.push_back(std::move(name));
}

void TypingPath::key_typed(std::chrono::steady_clock::time_point now) {
    const auto here = placement_.current_processor();
    if (!here) return;
    std::lock_guard lock(mu_);
    const int kept = processor_.load(std::memory_order_relaxed);
    if (kept < 0 && now < resting_until_) return;
    // While the threads are kept, looks are at least 250 ms apart, so a share of 0.02 means more
    // than 5 ms of added waiting in the shortest interval. While nothing is kept, a key past the
    // rest only refreshes both baselines, so the first look after a gathering does not count older
    // waiting.
    if (kept < 0 || now - looked_at_ >= kLookEvery) {
        const auto waited = placement_.waited_to_run();
        const auto before = std::exchange(waited_, waited);
        const auto since = now - std::exchange(looked_at_, now);
        if (kept >= 0 && waited && before) {
            const auto grew = *waited - *before;
            if (grew > kCrowdedAtLeast && double(grew.count()) > kCrowded * double(since.count())) {
                place_all(std::nullopt);
                return;
            }
        }
    }
    // This also covers the first gathering, since -1 never equals a real processor.
    if (*here != kept) place_all(here);
}

void TypingPath::let_go(std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(mu_);
    resting_until_ = now + kRest;
    if (processor_.load(std::memory_order_relaxed) >= 0) place_all(std::nullopt);
}

std::optional<int> TypingPath::processor() const {
    const int kept = processor_.load(std::memory_order_acquire);
    if (kept < 0) return std::nullopt;
    return kept;
}

void TypingPath::free_current_thread() {
    if (processor_.load(std::memory_order_acquire) < 0) return;
    (void)placement_.place(placement_.current_thread(), std::nullopt);
}

void TypingPath::place_all(std::optional<int> processor) {
    for (ThreadId t : members_) (void)placement_.place(t, processor);
    for (const auto& name : named_)
        for (ThreadId t : placement_.threads_named(name)) (void)placement_.place(t, processor);
    processor_.store(processor ? *processor : -1, std::memory_order_release);
}

bool TypingPath::member(ThreadId thread) const {
    return std::find(members_.begin(), members_.end(), thread) != members_.end();
}

TypingPath::LetGo::LetGo(TypingPath& path) : path_(path) {
    if (path_.processor_.load(std::memory_order_acquire) < 0) return;
    std::lock_guard lock(path_.mu_);
    thread_ = path_.placement_.current_thread();
    const int kept = path_.processor_.load(std::memory_order_relaxed);
    // The first check ran without the lock, so the others may have been let go since; only a
    // member that is still kept is freed and later put back.
    if (kept < 0 || !path_.member(thread_)) return;
    if (path_.placement_.place(thread_, std::nullopt)) kept_on_ = kept;
}

TypingPath::LetGo::~LetGo() {
    if (!kept_on_) return;
    std::lock_guard lock(path_.mu_);
    // Back with the others, wherever they are kept now; if they were let go
    // meanwhile, it stays free with them.
    const int kept = path_.processor_.load(std::memory_order_relaxed);
    if (path_.member(thread_) && kept >= 0) (void)path_.placement_.place(thread_, kept);
}

namespace {

struct Membership {
    ThreadId thread = 0;
    ~Membership() {
        if (thread) typing_path().leave(thread);
    }
};
thread_local Membership t_membership;

}  // namespace

TypingPath& typing_path() {
    // The object is never deleted, because a Membership destructor may still call leave while a
    // thread ends late in the process.
    static TypingPath* path = [] {
        auto* p = new TypingPath(system_thread_placement());
        base::threads::set_start_hook([] { typing_path().free_current_thread(); });
        return p;
    }();
    return *path;
}

void join_typing_path() {
    auto& path = typing_path();
    const ThreadId self = system_thread_placement().current_thread();
    path.join(self);
    t_membership.thread = self;
}

}  // namespace lorv_core::platform
