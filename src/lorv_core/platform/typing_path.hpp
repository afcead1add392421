#pragma once
// The threads a typed key and its echo pass through: the interface thread,
// the toolkit's thread that reads the display's events, and, for a server
// inside the interface, the threads that write the key to the pane and read
// its echo back, with the interface's reader of that pane. While the user
// types they are kept on the processor the interface thread runs on, so
// each hand-over from one to the next finds a processor that is already
// awake instead of waking an idle one (on a virtual machine that can cost
// milliseconds). A pane pouring out output lets them run anywhere again
// for a while, so reading, parsing and painting share the machine.
//
// A thread started by a thread kept in place, and a process started from
// one, would inherit its processor: named threads are let go as they start
// (`threads::begin_thread`), and a process is started under `LetGo`.

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lorv_core/platform/thread_placement.hpp"

namespace lorv_core::platform {

class TypingPath {
public:
    explicit TypingPath(ThreadPlacement& placement) : placement_(placement) {}

    // Joins a thread; one that joins while the others are kept in place is
    // kept with them at once.
    void join(ThreadId thread);
    void leave(ThreadId thread);
    // A thread this process does not start (the toolkit's), found by its
    // kernel name whenever the path moves.
    void join_named(std::string name);

    // A key was typed on the calling thread: every member moves to its
    // processor, unless they are there already. When the calling thread
    // spent more than `kCrowded` of the time since the last look (and at
    // least `kCrowdedAtLeast`) waiting for its processor, something else is
    // busy there: every member runs anywhere until the next key, which
    // finds the processor the scheduler chose meanwhile. A crowd lasts, so
    // the wait is looked at once in `kLookEvery` at most, not at every key.
    // `now` is the steady clock's.
    void key_typed(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    static constexpr double kCrowded = 0.02;
    static constexpr std::chrono::microseconds kCrowdedAtLeast{500};
    static constexpr std::chrono::milliseconds kLookEvery{250};
    // Output pours into a pane: every member may run anywhere until a key
    // typed `kRest` later or after (output that keeps pouring while the
    // user types does not gather and scatter them at every key).
    void let_go(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    static constexpr std::chrono::milliseconds kRest{500};
    // The processor the members are kept on, if any.
    std::optional<int> processor() const;
    // The calling thread runs anywhere (a thread just started by a member).
    void free_current_thread();

    // While it lives the calling thread, if kept in place, runs anywhere: a
    // process started meanwhile inherits no processor.
    class LetGo {
    public:
        explicit LetGo(TypingPath& path);
        LetGo(const LetGo&) = delete;
        LetGo& operator=(const LetGo&) = delete;
        ~LetGo();

    private:
        TypingPath& path_;
        ThreadId thread_ = 0;
        std::optional<int> kept_on_;
    };

private:
    void place_all(std::optional<int> processor);
    bool member(ThreadId thread) const;

    ThreadPlacement& placement_;
    mutable std::mutex mu_;
    std::vector<ThreadId> members_;
    std::vector<std::string> named_;
    // At the last look: how long the typing thread had waited, and when.
    std::optional<std::chrono::nanoseconds> waited_;
    std::chrono::steady_clock::time_point looked_at_{};
    std::chrono::steady_clock::time_point resting_until_{};
    // -1 while nothing is kept in place; read without the lock first.
    std::atomic<int> processor_{-1};
};

// The process's path over the system's placement. The first call also lets
// every named thread started later go from its creator's processor.
TypingPath& typing_path();

// Joins the calling thread to the process's path until the thread ends.
void join_typing_path();

}  // namespace lorv_core::platform
