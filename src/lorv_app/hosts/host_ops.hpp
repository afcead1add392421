#pragma once
// Running host work off the interface thread: a process-wide pool of at most
// 64 "lorv-host-op" workers (idle ones end after 30 s), the ways a result
// lands back on the interface thread, the wording of failed host work, and
// two small containers views keep beside them: `ByHost`, a cache keyed by
// host and path, and `InFlight`, requests whose answers may have gone stale.

#include <chrono>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "lorv_core/base/error.hpp"
#include "lorv_core/base/worker_pool.hpp"
#include "lorv_core/host/host.hpp"

namespace lorv_app::hosts {

using lorv_core::base::Error;
using lorv_core::base::Result;
using lorv_core::host::HostId;

namespace blocking {

// Run once, on a worker; whatever it throws is caught and logged there.
using Job = lorv_core::base::workers::Job;
// Starts a detached thread running the body; false (with the reason) when it cannot.
using ThreadStarter = lorv_core::base::workers::ThreadStarter;

struct Options {
    std::size_t max_workers = 64;
    std::chrono::milliseconds idle_exit = std::chrono::seconds(30);
    // Default: a detached thread named "lorv-host-op".
    ThreadStarter start_thread{};
};

// The worker pool with the host operations' names and rules: no queue
// limit, and a job that no worker can take runs in `submit`.
class Pool {
public:
    explicit Pool(Options options = {});

    // Queues the job and makes sure a worker will take it; never waits for it.
    void submit(Job job);

    std::size_t threads() const { return pool_.counts().workers; }
    std::size_t idle() const { return pool_.counts().idle; }
    std::size_t queued() const { return pool_.counts().queued; }

private:
    lorv_core::base::workers::Pool pool_;
};

// The process's pool, created on first use and never dropped.
Pool& pool();
inline void submit(Job job) { pool().submit(std::move(job)); }

}  // namespace blocking

// What an operation of type `Op` delivers: its Result, or its value wrapped
// in one; a throwing operation delivers the exception as the error.
template <class T>
struct Delivered {
    using type = Result<T>;
};
template <class T>
struct Delivered<Result<T>> {
    using type = Result<T>;
};
template <class Op>
using DeliveredOf = typename Delivered<std::invoke_result_t<Op&>>::type;

// The error for an operation that ended by throwing.
Error thrown_error(std::exception_ptr e);

template <class Op>
DeliveredOf<Op> run_caught(Op& op) {
    try {
        return op();
    } catch (...) {
        return std::unexpected(thrown_error(std::current_exception()));
    }
}

// The interface thread's task queue: posts a task to run there.
using Post = std::function<void(std::function<void()>)>;

// Runs `op` on the pool and hands its result to `receive` on the interface
// thread (through `post`), exactly once.
template <class Op, class Receive>
void off_thread(const Post& post, Op op, Receive receive) {
    blocking::submit([post, op = std::move(op), receive = std::move(receive)]() mutable {
        auto value = std::make_shared<DeliveredOf<Op>>(run_caught(op));
        post([receive = std::move(receive), value]() mutable { receive(std::move(*value)); });
    });
}

// Where a window shows plain notifications.
class Notifications {
public:
    virtual ~Notifications() = default;
    virtual void notify(std::string text) = 0;
};

// The user's words for a failure of host work: "{context}: {error}", the
// error said plainly for the common kinds.
std::string error_text(const Error& error);
std::string notification_text(std::string_view context, const Error& error);

struct HostOps {
    // The landing runs with the view only if the view still exists.
    template <class View, class Op, class Landing>
    static void run(const Post& post, std::weak_ptr<View> view, Op op, Landing landing) {
        off_thread(post, std::move(op), [view = std::move(view), landing = std::move(landing)](auto value) mutable {
            if (auto v = view.lock()) landing(*v, std::move(value));
        });
    }

    // As run, and only while the window exists too; the landing gets both.
    template <class Window, class View, class Op, class Landing>
    static void run_in(const Post& post, std::weak_ptr<Window> window, std::weak_ptr<View> view, Op op,
                       Landing landing) {
        off_thread(post, std::move(op),
                   [window = std::move(window), view = std::move(view), landing = std::move(landing)](auto value) mutable {
                       auto w = window.lock();
                       auto v = view.lock();
                       if (w && v) landing(*w, *v, std::move(value));
                   });
    }

    // The landing runs whether or not the view that asked still exists: for
    // answers that feed application-wide stores.
    template <class Op, class Landing>
    static void run_detached(const Post& post, Op op, Landing landing) {
        off_thread(post, std::move(op), std::move(landing));
    }

    static void notify_err(Notifications& window, std::string_view context, const Error& error) {
        window.notify(notification_text(context, error));
    }
};

// A cache keyed by host, then by path (compared component by component).
template <class V>
class ByHost {
public:
    using Path = std::filesystem::path;

    const V* get(HostId host, const Path& path) const {
        auto h = map_.find(host);
        if (h == map_.end()) return nullptr;
        auto it = h->second.find(path);
        return it == h->second.end() ? nullptr : &it->second;
    }
    V* get(HostId host, const Path& path) {
        return const_cast<V*>(static_cast<const ByHost&>(*this).get(host, path));
    }
    // Returns the value it replaced.
    std::optional<V> insert(HostId host, Path path, V value) {
        auto& inner = map_[host];
        auto it = inner.find(path);
        if (it == inner.end()) {
            inner.emplace(std::move(path), std::move(value));
            return std::nullopt;
        }
        return std::exchange(it->second, std::move(value));
    }
    std::optional<V> remove(HostId host, const Path& path) {
        auto h = map_.find(host);
        if (h == map_.end()) return std::nullopt;
        auto it = h->second.find(path);
        if (it == h->second.end()) return std::nullopt;
        std::optional<V> out(std::move(it->second));
        h->second.erase(it);
        return out;
    }
    bool has_host(HostId host) const { return map_.contains(host); }
    // Every (host, path, value), host by host.
    template <class F>
    void for_each(F&& f) const {
        for (const auto& [host, inner] : map_)
            for (const auto& [path, value] : inner) f(host, Path(path), value);
    }

private:
    std::map<HostId, std::map<Path, V>> map_;
};

// Requests started and not yet landed, and those whose answer went stale.
template <class K>
class InFlight {
public:
    // False when the same request is already running.
    bool start(const K& key) { return in_flight_.insert(key).second; }
    // The request landed; true when its answer is stale and it should run again.
    bool land(const K& key) {
        in_flight_.erase(key);
        return invalidated_.erase(key) > 0;
    }
    void invalidate_all() { invalidated_.insert(in_flight_.begin(), in_flight_.end()); }
    bool in_flight(const K& key) const { return in_flight_.contains(key); }
    bool invalidated(const K& key) const { return invalidated_.contains(key); }

private:
    std::set<K> in_flight_;
    std::set<K> invalidated_;
};

}  // namespace lorv_app::hosts
