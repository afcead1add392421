#pragma once
// A lock the reader thread and the interface share fairly: a waiter first
// takes the hand-over lock, so a thread queued there is served before the
// holder of the data lock can take it again.

#include <mutex>

namespace lorv_vt {

class FairMutex {
public:
    void lock() {
        std::lock_guard<std::mutex> next(next_);
        data_.lock();
    }
    void unlock() { data_.unlock(); }
    // Painter's try: never waits.
    bool try_lock() { return data_.try_lock(); }

private:
    std::mutex next_;
    std::mutex data_;
};

// The terminal (or anything else) behind a FairMutex.
template <class T>
class Fair {
public:
    template <class... Args>
    explicit Fair(Args&&... args) : value_(std::forward<Args>(args)...) {}

    class Guard {
    public:
        Guard(FairMutex& m, T& v, bool locked) : m_(locked ? &m : nullptr), v_(&v) {}
        Guard(Guard&& o) noexcept : m_(o.m_), v_(o.v_) { o.m_ = nullptr; }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (m_) m_->unlock();
        }
        explicit operator bool() const { return m_ != nullptr; }
        T& operator*() const { return *v_; }
        T* operator->() const { return v_; }

    private:
        FairMutex* m_;
        T* v_;
    };

    Guard lock() {
        mutex_.lock();
        return Guard(mutex_, value_, true);
    }
    // Empty guard when the lock is taken.
    Guard try_lock() { return Guard(mutex_, value_, mutex_.try_lock()); }

private:
    FairMutex mutex_;
    T value_;
};

}  // namespace lorv_vt
