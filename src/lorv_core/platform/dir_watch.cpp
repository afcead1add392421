#include "lorv_core/platform/dir_watch.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_core::platform::dir_watch {

namespace {

constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_CLOSE_WRITE | IN_ONLYDIR;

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

    void run() {
        alignas(inotify_event) char buf[64 * 1024];
        while (true) {
            pollfd p{fd.get(), POLLIN, 0};
            if (::poll(&p, 1, -1) < 0) {
                if (errno == EINTR) continue;
                base::log::warn("lorv_core::platform::dir_watch", "inotify poll failed: {}", base::Error::last_os().to_string());
                return;
            }
            ssize_t n = ::read(fd.get(), buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                base::log::warn("lorv_core::platform::dir_watch", "inotify read failed: {}", base::Error::last_os().to_string());
                return;
            }
            std::lock_guard lock(mu);
            for (ssize_t off = 0; off < n;) {
                auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
                off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                dispatch(*ev);
            }
        }
    }

    void dispatch(const inotify_event& ev) {
        if (ev.mask & IN_Q_OVERFLOW) {
            // Events were lost: tell every watcher that all its directories changed.
            for (Watcher* w : watchers) {
                Event e{Kind::Other, {}};
                for (const auto& [dir, wd] : w->watches_)
                    if (auto it = wds.find(wd); it != wds.end()) e.paths.push_back(it->second.path);
                if (!e.paths.empty()) w->callback_(std::move(e));
            }
            return;
        }
        auto it = wds.find(ev.wd);
        if (it == wds.end()) return;
        if (ev.mask & IN_IGNORED) {
            // The directory is gone (or unwatched): its descriptor is dead.
            for (auto& [w, count] : it->second.users)
                std::erase_if(w->watches_, [&](const auto& kv) { return kv.second == ev.wd; });
            wds.erase(it);
            return;
        }
        std::string path = it->second.path;
        if (ev.len > 0 && ev.name[0] != '\0') {
            if (path.back() != '/') path += '/';
            path += ev.name;
        }
        for (auto& [w, count] : it->second.users) w->callback_(Event{kind_of(ev.mask), {path}});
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
