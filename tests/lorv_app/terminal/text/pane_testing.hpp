/*
 * Work posted from any thread is collected in Tasks and runs on the thread that calls run_one, one
 * task per call, so a test decides when a background result lands. FakeHost supplies those
 * results: metadata, repository roots and file contents come from its tables, and its remaining
 * operations fail as unsupported. The two are independent and each has its own lock. A test fills
 * the tables first, starts the work, then runs the posted tasks and checks the outcome.
 */
#pragma once
// Test stand-ins for what a pane's text features reach: the interface
// thread's task queue (drained by the test) and a machine whose files are a
// table.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lorv_core/host/host.hpp"

namespace lorv_app_testing {

// This is an upper limit and not a delay: a task that arrives ends the wait at once, so only a
// test whose task never comes takes this long.
inline constexpr auto kPatience = std::chrono::seconds(30);

// The interface thread's task queue.
class Tasks {
public:
    std::function<void(std::function<void()>)> post() {
        // The function captures the bare object, so the queue must outlive it. Callers that hand
        // it to background work keep a shared pointer beside it.
        return [this](std::function<void()> f) {
            {
                std::lock_guard l(mu_);
                q_.push_back(std::move(f));
            }
            // Notifying after the inner block has released the lock lets the woken thread take it
            // straight away.
            cv_.notify_all();
        };
    }
    // Runs the next posted task, waiting for one; false when none came.
    bool run_one() {
        std::unique_lock l(mu_);
        // The condition is checked before sleeping too, so a task posted earlier is not missed,
        // and a spurious wakeup does not end the wait.
        if (!cv_.wait_for(l, kPatience, [&] { return !q_.empty(); })) return false;
        auto f = std::move(q_.front());
        q_.pop_front();
        // Counted before it runs, so a task that reads ran() finds itself included.
        ++ran_;
        // The task must run without the lock: it may post further work or read the counts, and the
        // mutex is not recursive, so that would deadlock.
        l.unlock();
        f();
        return true;
    }
    // Only a snapshot: zero does not mean that no work is under way, since a background thread may
    // post right afterwards.
    std::size_t waiting() {
        std::lock_guard l(mu_);
        return q_.size();
    }
    // How many tasks run_one has run.
    std::size_t ran() {
        std::lock_guard l(mu_);
        return ran_;
    }

private:
    // Guards both the queue and the counter.
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> q_;
    std::size_t ran_ = 0;
};

// A machine whose files, directories, repositories and file contents are
// tables; it records the paths it was asked about.
class FakeHost final : public lorv_core::host::Host {
public:
    using Error = lorv_core::base::Error;
    template <class T>
    using Result = lorv_core::base::Result<T>;

    explicit FakeHost(lorv_core::host::HostId id) : id_(id) {}

    // The tables are read without a lock, so fill them before starting work that may read them on
    // another thread.
    std::set<std::string> files;
    std::set<std::string> dirs;
    // A path without an entry and one with an empty value both answer "no repository", which is a
    // success and not an error.
    std::map<std::string, std::optional<std::string>> repos;
    std::map<std::string, std::string> contents;
    // Changes only what is_connected reports; the tables go on answering when it is false.
    bool connected = true;

    std::vector<std::string> statted() const {
        std::lock_guard l(mu_);
        return statted_;
    }

    lorv_core::host::HostId id() const override { return id_; }
    char separator() const override { return '/'; }
    bool is_absolute(std::string_view p) const override { return p.starts_with('/'); }
    bool is_connected() const override { return connected; }
    Result<lorv_core::host::Meta> stat(const std::string& p) const override {
        {
            std::lock_guard l(mu_);
            // Recorded before the lookup and with repeats kept, so tests can see questions about
            // missing paths and prove that a path was asked only once.
            statted_.push_back(p);
        }
        lorv_core::host::Meta meta;
        // A path listed in both tables is reported as a directory.
        meta.is_dir = dirs.contains(p);
        if (files.contains(p) || meta.is_dir) return meta;
        return no(lorv_core::base::ErrorKind::NotFound);
    }
    Result<std::optional<std::string>> repo_root(const std::string& p) const override {
        auto it = repos.find(p);
        if (it == repos.end()) return std::optional<std::string>();
        return it->second;
    }
    Result<std::string> read_file(const std::string& p, std::uint64_t max) const override {
        auto it = contents.find(p);
        if (it == contents.end()) return no(lorv_core::base::ErrorKind::NotFound);
        // A file of exactly max bytes is still returned; one byte more fails and is not cut short.
        if (it->second.size() > max) return no(lorv_core::base::ErrorKind::FileTooLarge);
        return it->second;
    }
    Result<std::vector<lorv_core::host::Entry>> read_dir(const std::string&,
                                                         const std::optional<std::string>&) const override {
        return no();
    }
    Result<std::string> canonicalize(const std::string&) const override { return no(); }
    Result<std::vector<lorv_core::host::SearchHit>> search(const std::vector<std::string>&, std::string_view,
                                                           std::size_t, std::size_t, bool) const override {
        return no();
    }
    Result<lorv_core::host::Meta> write_file(const std::string&, std::string_view) const override { return no(); }
    Result<void> create_file_new(const std::string&) const override { return no(); }
    Result<void> create_dir(const std::string&, bool) const override { return no(); }
    Result<void> rename(const std::string&, const std::string&) const override { return no(); }
    Result<void> remove(const std::string&, bool) const override { return no(); }
    Result<lorv_core::host::Output> git(const std::string&, const std::vector<std::string>&) const override {
        return no();
    }
    Result<lorv_core::config::shells::ShellInventory> shells() const override { return no(); }
    Result<lorv_core::host::WatchSub> watch(const std::vector<std::string>&) const override { return no(); }

private:
    // Returning the bare error lets this one helper serve methods with different result types.
    static std::unexpected<Error> no(lorv_core::base::ErrorKind kind = lorv_core::base::ErrorKind::Unsupported) {
        return lorv_core::base::fail(kind, "no");
    }

    lorv_core::host::HostId id_;
    // Mutable because stat is const yet has to record its argument, possibly from a background
    // thread.
    mutable std::mutex mu_;
    mutable std::vector<std::string> statted_;
};

}  // namespace lorv_app_testing
