#pragma once
// Control routes this server opens for itself, so that a script names a
// saved host or an ssh_config alias with no window open: the route is the
// one the interface would open (the pane socket's router, the hello of a
// client of this machine) and is kept, as a window's parked link is, for a
// minute after the last command that asked for it. A route that drops is
// not dialled again until a command asks anew.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "lorv_core/base/error.hpp"
#include "lorv_core/config/views.hpp"

namespace lorv_core::server::held_routes {

using base::Result;
using config::session::RemoteTarget;

inline constexpr std::chrono::seconds kHoldFor{60};

class HeldRoutes {
public:
    static HeldRoutes& process();
    HeldRoutes() = default;
    HeldRoutes(const HeldRoutes&) = delete;
    HeldRoutes& operator=(const HeldRoutes&) = delete;
    // Ends every held route.
    ~HeldRoutes();

    // Makes sure the machine is linked: a held route that is up is kept
    // `hold` from now, a machine another client's route links is left to
    // it, else a route is opened and held; fails with the far side's
    // refusal (ssh's words, a missing far server) when it cannot be.
    Result<void> hold(const RemoteTarget& target, std::chrono::milliseconds hold = kHoldFor);
    // Whether a held route to the machine is up (tests).
    bool holds(const RemoteTarget& target);

private:
    struct Held;
    void watch();
    Result<std::shared_ptr<Held>> open(const RemoteTarget& target);

    std::mutex mu_;
    // Shared with the links' down callbacks, which may outlive this.
    std::shared_ptr<std::condition_variable> cv_ = std::make_shared<std::condition_variable>();
    std::map<std::string, std::shared_ptr<Held>> held_;  // by connection key
    std::set<std::string> opening_;
    bool stopping_ = false;
    std::thread watcher_;
};

}  // namespace lorv_core::server::held_routes
