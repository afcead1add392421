#pragma once
// A value behind its own mutex, for the small records a pane's reader thread
// and the interface share: each access takes the one lock for the time of a
// copy or an update, and never another lock meanwhile.

#include <mutex>
#include <utility>

namespace lorv_app::terminal::link {

template <class T>
class Locked {
public:
    Locked() = default;
    explicit Locked(T value) : value_(std::move(value)) {}

    T get() const {
        std::lock_guard lock(mu_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mu_);
        value_ = std::move(value);
    }
    // Runs `f` on the value under the lock and returns what it returns.
    template <class F>
    decltype(auto) with(F&& f) {
        std::lock_guard lock(mu_);
        return std::forward<F>(f)(value_);
    }
    template <class F>
    decltype(auto) with(F&& f) const {
        std::lock_guard lock(mu_);
        return std::forward<F>(f)(value_);
    }

private:
    mutable std::mutex mu_;
    T value_{};
};

}  // namespace lorv_app::terminal::link
