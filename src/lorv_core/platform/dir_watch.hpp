#pragma once
// The platform's file-event service, watched one directory at a time and
// non-recursively. On Linux every watcher shares one inotify instance per
// process (the per-user limit on instances is low) read by one thread; a
// macOS backend would drive an FSEvents stream per watcher instead.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lorv_core/base/error.hpp"

namespace lorv_core::platform::dir_watch {

enum class Kind : std::uint8_t {
    Any,
    Create,
    Modify,
    Remove,
    Other,
    AccessRead,
    AccessOpen,
    AccessCloseRead,
    AccessCloseWrite,
    AccessOther,
};

// One event: its kind and the real paths it involves. When the service lost
// events, the watcher gets one Other event naming every directory it watches.
struct Event {
    Kind kind = Kind::Any;
    std::vector<std::string> paths;
};

// Runs on the service's thread; must not block and must not call back into
// its watcher. The events the kernel queued meanwhile come as one round: an
// event per kind, each path named once in it.
using Callback = std::function<void(base::Result<Event>)>;

class Watcher {
public:
    static base::Result<std::unique_ptr<Watcher>> create(Callback callback);
    // Once this returns the callback is never called again.
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Starts reporting the directory's entries and the directory itself,
    // under its real path.
    base::Result<void> add(const std::string& dir);
    base::Result<void> remove(const std::string& dir);

private:
    explicit Watcher(Callback callback) : callback_(std::move(callback)) {}
    friend struct Service;

    Callback callback_;
    // The caller's directory -> the service's watch descriptor (guarded by the service).
    std::map<std::string, int> watches_;
};

}  // namespace lorv_core::platform::dir_watch
