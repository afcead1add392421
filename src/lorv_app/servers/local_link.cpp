#include "lorv_app/servers/local_link.hpp"

#include <limits>

#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/servers/drain.hpp"
#include "lorv_app/servers/local_claims.hpp"
#include "lorv_app/servers/remote_links.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/uuid.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_core/wire/control_socket.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_app::servers {

namespace {

namespace log = lorv_core::base::log;
namespace control = lorv_core::wire::control;
namespace spawn = lorv_core::server::spawn;
using namespace std::chrono_literals;
using LinkAttempt = lorv_core::base::Result<std::shared_ptr<ControlClient>>;

constexpr std::string_view kLocalLinkLog = "lorv_app::servers";
constexpr auto kTick = 250ms;

// The loop's task lives beside the link. It runs while the link is down or
// an attempt is out, and ends once the link is up, so an idle window is not
// woken for it; the link's end starts it again.
struct LocalLinkTask {
    std::shared_ptr<lorv::ui::Task> task = std::make_shared<lorv::ui::Task>();
    bool running = false;
};

bool link_is_up(App& app) {
    LocalLink& link = LocalLink::of(app);
    return !link.in_flight && link.client && link.client->is_alive();
}

void tick_and_drain(App& app) {
    LocalLink::tick(app);
    drain_events(app);
}

// Starts the loop unless it runs; its first tick is at once, or a tick
// from now.
void run_ticks(App& app, bool at_once = true) {
    if (!app.has_global<LocalLinkTask>()) app.set_global(LocalLinkTask{});
    LocalLinkTask& t = *app.try_global<LocalLinkTask>();
    if (t.running) return;
    t.running = true;
    *t.task = app.spawn_repeating(kTick, [](App& a) {
        tick_and_drain(a);
        if (!link_is_up(a)) return true;
        a.try_global<LocalLinkTask>()->running = false;
        return false;
    });
    if (at_once) app.defer([](App& a) { tick_and_drain(a); });
}

void start_attempt(App& app, LocalLink& link) {
    link.next_attempt.reset();
    link.in_flight = true;
    if (link.attempts < std::numeric_limits<std::uint32_t>::max()) ++link.attempts;
    auto connect = link.connect ? link.connect : connect_local;
    app.spawn_background<std::shared_ptr<LinkAttempt>>(
           [connect] { return std::make_shared<LinkAttempt>(connect()); },
           [](std::shared_ptr<LinkAttempt> result, App& a) { LocalLink::land(a, std::move(*result)); })
        .detach();
}

}  // namespace

LinkAttempt connect_local() {
    LORV_TRY_VOID(spawn::ensure_running());
    control::ControlHello hello;
    hello.client_token = lorv_core::base::Uuid::new_v4().to_string();
    hello.client_hostname = "this computer";
    hello.gui = true;
    auto path = LORV_TRY(lorv_core::wire::control_socket::control_socket_path());
    // 256 KiB buffers each way; a path longer than the socket address
    // holds fails here.
    auto stream = LORV_TRY(lorv_core::wire::transport::connect_path(path));
    auto client = LORV_TRY(ControlClient::over_unix(std::move(stream), hello, [](control::ControlEvent ev) {
        lorv_core::client::control::observe_event(lorv_core::config::HostId::local(), std::move(ev));
    }));
    return std::shared_ptr<ControlClient>(std::move(client));
}

LocalLink& LocalLink::of(App& app) {
    if (!app.has_global<LocalLink>()) app.set_global(LocalLink{});
    return *app.try_global<LocalLink>();
}

void LocalLink::install(App& app) {
    LocalLink& link = of(app);
    if (link.started) return;
    link.started = true;
    // Events are drained as they arrive, not on a timer.
    wake_drain_on_events(app);
    LocalClaims::install(app);
    run_ticks(app);
}

void LocalLink::tick(App& app) {
    LocalLink& link = of(app);
    if (link.in_flight) return;
    if (link.client) {
        if (link.client->is_alive()) return;
        log::info(kLocalLinkLog, "lost the control link to the local daemon; reconnecting");
        link.client.reset();
        layout_sync::set_link(app, lorv_core::config::HostId::local(), nullptr);
    }
    const Instant now = app.now();
    if (link.next_attempt) {
        if (now < *link.next_attempt) return;
        return start_attempt(app, link);
    }
    if (link.attempts == 0) return start_attempt(app, link);
    link.next_attempt = now + lorv_app::servers::reconnect_delay(link.attempts);
}

void LocalLink::land(App& app, LinkAttempt result) {
    LocalLink& link = of(app);
    link.in_flight = false;
    if (!result) {
        const std::string e = result.error().to_string();
        if (auto refusal = control::parse_dialect_refusal(e)) {
            log::warn(kLocalLinkLog, "the local server refused this build's control dialect: {}", e);
            spawn::settle_daemon_mismatch(
                spawn::DaemonMismatch{spawn::DaemonMismatch::ControlDialect{refusal->build, refusal->peer, refusal->ours}});
        } else {
            log::debug(kLocalLinkLog, "local control link attempt failed: {}", e);
        }
        return;
    }
    log::info(kLocalLinkLog, "control link to the local daemon is up");
    link.client = std::move(*result);
    link.instance = link.client->hello_ok().instance;
    link.attempts = 0;
    link.next_attempt.reset();
    // The loop stops while the link is up; the link's end starts it again.
    auto token = app.token();
    auto& dispatcher = app.dispatcher();
    link.client->on_link_down([token, &dispatcher] {
        dispatcher.post_main([token] {
            auto alive = token.lock();
            if (!alive || !*alive) return;
            App& a = **alive;
            a.begin_update();
            run_ticks(a);
            a.end_update();
        });
    });
    // Records the instance; a new server process rebuilds the windows of
    // this computer from its tree, the same one only re-syncs them.
    layout_sync::link_came_up(app, lorv_core::config::HostId::local(), link.client);
    LocalClaims::sync(app);
    ++link.ups;
    if (link.on_up) link.on_up(app);
}

void LocalLink::drop(App& app) {
    LocalLink& link = of(app);
    if (link.client) {
        link.client.reset();
        log::info(kLocalLinkLog, "dropped the control link to the local daemon; it was restarted");
    }
    layout_sync::set_link(app, lorv_core::config::HostId::local(), nullptr);
    // The server is handing over: the next attempt a tick from now, as while
    // the loop ran all the time.
    if (link.started) run_ticks(app, false);
}

}  // namespace lorv_app::servers
