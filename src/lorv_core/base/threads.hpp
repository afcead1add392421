#pragma once
// Named threads. Every long-lived thread carries a logical name ("lorv-…")
// that logs and crash reports show; the kernel's copy is cut to what the
// platform allows (15 bytes on Linux).

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace lorv_core::base::threads {

// The logical name of the calling thread: "main" on the main thread, the
// name given to spawn_named, else "<unnamed>".
const std::string& current_name();

// Names the calling thread (logical and kernel name).
void set_current_name(std::string_view name);

// Starts `fn` on a new thread with the given name. The owner joins it.
template <class F>
std::thread spawn_named(std::string name, F&& fn) {
    return std::thread([name = std::move(name), fn = std::forward<F>(fn)]() mutable {
        set_current_name(name);
        fn();
    });
}

// A joinable named thread with a stack of its own size. A thread that waits
// most of its life (one per pane) then keeps resident only the pages it
// touched: with the default size it would take over the cached stack of an
// ended thread, whose deepest pages stay resident.
class SizedThread {
public:
    SizedThread() = default;
    SizedThread(SizedThread&& other) noexcept { *this = std::move(other); }
    SizedThread& operator=(SizedThread&& other) noexcept;
    SizedThread(const SizedThread&) = delete;
    SizedThread& operator=(const SizedThread&) = delete;
    // Like std::thread, ending the process when still joinable.
    ~SizedThread();

    // Throws std::system_error when the system refuses the thread.
    static SizedThread start(std::string name, std::size_t stack_bytes, std::function<void()> fn);
    bool joinable() const { return joinable_; }
    void join();
    void detach();

private:
    pthread_t id_{};
    bool joinable_ = false;
};

// Marks the calling thread as the process's main thread.
void mark_main_thread();

// Raises the calling thread to the user-interactive scheduling class, unless
// LORV_NO_QOS is set to a non-empty value other than "0".
void promote_to_user_interactive();
// Whether LORV_NO_QOS allows the promotion.
bool qos_allowed();

}  // namespace lorv_core::base::threads
