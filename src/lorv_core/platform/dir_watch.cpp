#include "lorv_core/platform/dir_watch.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_core::platform::dir_watch {

namespace {

constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_CLOSE_WRITE | IN_ONLYDIR;

// How long the service's thread rests after handing on a round of events.
constexpr auto kRest = std::chrono::milliseconds(20);

Kind kind_of(std::uint32_t mask) {
    if (mask & (IN_CREATE | IN_MOVED_TO)) return Kind::Create;
    if (mask & (IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF)) return Kind::Remove;
    if (mask & (IN_MODIFY | IN_ATTRIB)) return Kind::Modify;
    if (mask & IN_CLOSE_WRITE) return Kind::AccessCloseWrite;
    if (mask & IN_CLOSE_NOWRITE) return Kind::AccessCloseRead;
    if (mask & IN_OPEN) return Kind::AccessOpen;
    if (mask & IN_ACCESS) return Kind::AccessRead;
    return Kind::Other;
}

}  // namespace

// The process's one inotify instance and the thread that reads it. Created
// on first use and kept for the life of the process.
struct Service {
    struct Wd {
        std::string path;
        std::map<Watcher*, int> users;
    };

    std::mutex mu;
    UniqueFd fd;
    std::map<int, Wd> wds;
    std::set<Watcher*> watchers;

    static base::Result<Service*> get() {
        static std::once_flag once;
        static Service* service = nullptr;
        static base::Error failure;
        std::call_once(once, [] {
            int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
            if (fd < 0) {
                failure = base::Error::last_os("inotify");
                return;
            }
            auto* s = new Service;
            s->fd.reset(fd);
            try {
                // Lives as long as the process; nobody waits for it.
                base::threads::spawn_named("lorv-inotify", [s] { s->run(); }).detach();
            } catch (const std::exception& e) {
                failure = base::Error(base::ErrorKind::Other, std::string("inotify thread: ") + e.what());
                delete s;
                return;
            }
            service = s;
        });
        if (!service) return std::unexpected(failure);
        return service;
    }

    // What one round of reads gives each watcher: per kind, each path once,
    // in the order the kernel first named it.
    struct Gathered {
        std::vector<std::pair<Kind, std::vector<std::string>>> by_kind;
        std::unordered_map<std::string, std::uint32_t> seen;  // path -> the kinds it was named with
        void add(Kind kind, const std::string& path) {
            // A path named again costs a look-up, not a copy.
            auto [at, fresh] = seen.try_emplace(path, 0u);
            const std::uint32_t bit = 1u << static_cast<unsigned>(kind);
            if (at->second & bit) return;
            at->second |= bit;
            auto it = std::find_if(by_kind.begin(), by_kind.end(), [&](const auto& k) { return k.first == kind; });
            if (it == by_kind.end()) it = by_kind.insert(by_kind.end(), {kind, {}});
            it->second.push_back(path);
        }
    };
    // The path of the event being gathered, kept to spare an allocation an event.
    std::string scratch;

    void run() {
        while (true) {
            pollfd p{fd.get(), POLLIN, 0};
            if (::poll(&p, 1, -1) < 0) {
                if (errno == EINTR) continue;
                base::log::warn("lorv_core::platform::dir_watch", "inotify poll failed: {}", base::Error::last_os().to_string());
                return;
            }
            // Everything queued is read and handed on as one round; then the
            // thread rests a while, so a folder whose files churn costs a
            // round per rest however many events it makes, and a lone event
            // is still handed on at once.
            if (!read_round()) return;
            std::this_thread::sleep_for(kRest);
        }
    }

    // Reads what is queued and hands it on; false when the descriptor failed.
    bool read_round() {
        alignas(inotify_event) char buf[64 * 1024];
        std::map<Watcher*, Gathered> round;
        bool overflowed = false;
        std::lock_guard lock(mu);
        while (true) {
            ssize_t n = ::read(fd.get(), buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN) break;
                base::log::warn("lorv_core::platform::dir_watch", "inotify read failed: {}", base::Error::last_os().to_string());
                return false;
            }
            for (ssize_t off = 0; off < n;) {
                auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
                off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                overflowed = gather(*ev, round) || overflowed;
            }
            if (static_cast<std::size_t>(n) < sizeof buf / 2) break;
        }
        deliver(round, overflowed);
        return true;
    }

    // Adds what one event says to the round; true when events were lost.
    bool gather(const inotify_event& ev, std::map<Watcher*, Gathered>& round) {
        if (ev.mask & IN_Q_OVERFLOW) return true;
        auto it = wds.find(ev.wd);
        if (it == wds.end()) return false;
        if (ev.mask & IN_IGNORED) {
            // The directory is gone (or unwatched): its descriptor is dead.
            for (auto& [w, count] : it->second.users)
                std::erase_if(w->watches_, [&](const auto& kv) { return kv.second == ev.wd; });
            wds.erase(it);
            return false;
        }
        scratch.assign(it->second.path);
        if (ev.len > 0 && ev.name[0] != '\0') {
            if (scratch.back() != '/') scratch += '/';
            scratch += ev.name;
        }
        const Kind kind = kind_of(ev.mask);
        for (auto& [w, count] : it->second.users) round[w].add(kind, scratch);
        return false;
    }

    // Hands the round to its watchers still registered; when events were
    // lost, every watcher is told that all its directories changed.
    void deliver(std::map<Watcher*, Gathered>& round, bool overflowed) {
        for (auto& [w, got] : round) {
            for (auto& [kind, paths] : got.by_kind) w->callback_(Event{kind, std::move(paths)});
        }
        if (!overflowed) return;
        for (Watcher* w : watchers) {
            Event e{Kind::Other, {}};
            for (const auto& [dir, wd] : w->watches_)
                if (auto it = wds.find(wd); it != wds.end()) e.paths.push_back(it->second.path);
            if (!e.paths.empty()) w->callback_(std::move(e));
        }
    }

    base::Result<void> add(Watcher* w, const std::string& dir) {
        char real[PATH_MAX];
        if (!::realpath(dir.c_str(), real)) return std::unexpected(base::Error::last_os());
        std::lock_guard lock(mu);
        if (w->watches_.contains(dir)) return {};
        int wd = ::inotify_add_watch(fd.get(), real, kMask);
        if (wd < 0) return std::unexpected(base::Error::last_os());
        auto& entry = wds[wd];
        entry.path = real;
        ++entry.users[w];
        w->watches_[dir] = wd;
        return {};
    }

    void drop_locked(Watcher* w, int wd) {
        auto it = wds.find(wd);
        if (it == wds.end()) return;
        auto u = it->second.users.find(w);
        if (u != it->second.users.end() && --u->second == 0) it->second.users.erase(u);
        if (it->second.users.empty()) {
            ::inotify_rm_watch(fd.get(), wd);
            wds.erase(it);
        }
    }

    base::Result<void> remove(Watcher* w, const std::string& dir) {
        std::lock_guard lock(mu);
        auto it = w->watches_.find(dir);
        if (it == w->watches_.end()) return base::fail(base::ErrorKind::NotFound, dir + " is not watched");
        drop_locked(w, it->second);
        w->watches_.erase(it);
        return {};
    }

    void forget(Watcher* w) {
        std::lock_guard lock(mu);
        for (const auto& [dir, wd] : w->watches_) drop_locked(w, wd);
        w->watches_.clear();
        watchers.erase(w);
    }
};

base::Result<std::unique_ptr<Watcher>> Watcher::create(Callback callback) {
    Service* s = LORV_TRY(Service::get());
    std::unique_ptr<Watcher> w(new Watcher(std::move(callback)));
    std::lock_guard lock(s->mu);
    s->watchers.insert(w.get());
    return w;
}

Watcher::~Watcher() {
    if (auto s = Service::get()) (*s)->forget(this);
}

base::Result<void> Watcher::add(const std::string& dir) { return LORV_TRY(Service::get())->add(this, dir); }

base::Result<void> Watcher::remove(const std::string& dir) { return LORV_TRY(Service::get())->remove(this, dir); }

}  // namespace lorv_core::platform::dir_watch
