#include "lorv_core/server/held_routes.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/wire/pane_protocol.hpp"
#include "lorv_core/wire/route.hpp"
#include "lorv_core/wire/route_book.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_core::server::held_routes {

namespace router = wire::router;
namespace control = wire::control;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kHeldLog = "lorv_core::server::held_routes";

// This computer's name in the far server's list of clients.
std::string this_host() {
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) == 0) {
        std::string n(base::text::trim(base::text::lossy(buf)));
        if (!n.empty()) return n;
    }
    return "a lorv client";
}

// Whether a route of another client links the machine now.
bool linked_elsewhere(const std::string& key) {
    const auto listed = router::RouteBook::process().list();
    return std::ranges::any_of(listed, [&](const control::RouteInfo& r) {
        return r.connected && r.target && r.target->connection_key() == key;
    });
}

}  // namespace

struct HeldRoutes::Held {
    std::unique_ptr<client::control::ControlClient> client;
    std::thread router;
    Clock::time_point until;
    std::shared_ptr<std::atomic<bool>> down = std::make_shared<std::atomic<bool>>(false);

    bool up() const { return client && client->is_alive() && !down->load(); }
    // Closes the link; the router sees its client gone and ends the route.
    void end() {
        if (client) client->close();
        client.reset();
        if (router.joinable()) router.join();
    }
};

HeldRoutes& HeldRoutes::process() {
    static auto* routes = new HeldRoutes;  // held routes end with the process, their pipes closed
    return *routes;
}

HeldRoutes::~HeldRoutes() {
    std::map<std::string, std::shared_ptr<Held>> held;
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
        held.swap(held_);
    }
    cv_->notify_all();
    if (watcher_.joinable()) watcher_.join();
    for (auto& [key, h] : held) h->end();
}

Result<std::shared_ptr<HeldRoutes::Held>> HeldRoutes::open(const RemoteTarget& target) {
    auto held = std::make_shared<Held>();
    auto [near, far] = LORV_TRY(wire::transport::UnixStream::pair());
    const auto header = router::RouteHeader::to(target, router::RouteChannel::Control);
    try {
        held->router = base::threads::spawn_named("lorv-held-route", [far = std::move(far), header]() mutable {
            if (auto routed = router::RemoteRouter::route(std::move(far), header); !routed)
                base::log::debug(kHeldLog, "a held route ended: {}", routed.error().to_string());
        });
    } catch (const std::system_error& e) {
        return base::fail(base::ErrorKind::Other, fmt::format("could not start a route: {}", e.what()));
    }
    auto linked = [&]() -> Result<void> {
        // The router was handed the header: the ack and the hello follow.
        LORV_TRY(router::await_ack(near));
        control::ControlHello hello{control::CONTROL_VERSION, std::nullopt,
                                    "lorv-server-" + wire::protocol::process_instance(), this_host(), false};
        held->client = LORV_TRY(client::control::ControlClient::over_unix(std::move(near), hello, nullptr));
        held->client->on_link_down([down = held->down, cv = cv_] {
            down->store(true);
            cv->notify_all();
        });
        return {};
    }();
    if (!linked) {
        near.close();
        held->end();
        return std::unexpected(std::move(linked.error()));
    }
    base::log::info(kHeldLog, "holding a control route to {}", target.display());
    return held;
}

Result<void> HeldRoutes::hold(const RemoteTarget& target, std::chrono::milliseconds hold) {
    const std::string key = target.connection_key();
    // One opening per machine at a time: a burst of commands waits for the
    // first one's route instead of each dialling its own.
    std::unique_lock lock(mu_);
    while (opening_.contains(key)) cv_->wait(lock);
    if (auto it = held_.find(key); it != held_.end() && it->second->up()) {
        it->second->until = std::max(it->second->until, Clock::now() + hold);
        return {};
    }
    if (linked_elsewhere(key)) return {};
    opening_.insert(key);
    lock.unlock();
    auto opened = open(target);
    lock.lock();
    opening_.erase(key);
    cv_->notify_all();
    if (!opened) return std::unexpected(std::move(opened.error()));
    (*opened)->until = Clock::now() + hold;
    std::shared_ptr<Held> old = std::exchange(held_[key], std::move(*opened));
    if (!watcher_.joinable()) watcher_ = base::threads::spawn_named("lorv-held-routes", [this] { watch(); });
    lock.unlock();
    if (old) old->end();
    return {};
}

bool HeldRoutes::holds(const RemoteTarget& target) {
    std::lock_guard lock(mu_);
    auto it = held_.find(target.connection_key());
    return it != held_.end() && it->second->up();
}

// Ends each route once its time is up or its link dropped.
void HeldRoutes::watch() {
    std::unique_lock lock(mu_);
    while (!stopping_) {
        std::vector<std::shared_ptr<Held>> over;
        auto next = Clock::time_point::max();
        for (auto it = held_.begin(); it != held_.end();) {
            if (!it->second->up() || it->second->until <= Clock::now()) {
                over.push_back(std::move(it->second));
                it = held_.erase(it);
            } else {
                next = std::min(next, it->second->until);
                ++it;
            }
        }
        if (!over.empty()) {
            lock.unlock();
            for (auto& h : over) h->end();
            lock.lock();
            continue;
        }
        if (next == Clock::time_point::max())
            cv_->wait(lock);
        else
            cv_->wait_until(lock, next);
    }
}

}  // namespace lorv_core::server::held_routes
