#pragma once
// The control routes this server relays to other machines, as `routes`
// answers them: each machine once, by the name its user knows it by, with
// the target it was reached by, so the command line can open its own route
// with the same header. A machine stays listed once its routes ended, as not
// connected: a script is told the link is down rather than that it never was.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "lorv_core/config/views.hpp"
#include "lorv_core/wire/control_records.hpp"

namespace lorv_core::config {
struct Config;
}

namespace lorv_core::wire::router {

struct RouteHeader;

// "ssh" for a machine the local ssh reaches, "local" for a local program.
inline constexpr std::string_view kSshKind = "ssh";
inline constexpr std::string_view kLocalKind = "local";

class RouteBook {
public:
    static RouteBook& process();

    // One relayed control route while it lasts.
    class Entry {
    public:
        Entry() = default;
        Entry(Entry&& o) noexcept : owner_(std::exchange(o.owner_, nullptr)), key_(std::move(o.key_)), up_(o.up_) {}
        Entry& operator=(Entry&&) = delete;
        ~Entry();
        // The far server answered: the machine is connected while this lasts.
        void answered();

    private:
        friend class RouteBook;
        Entry(RouteBook* owner, std::string key) : owner_(owner), key_(std::move(key)) {}
        RouteBook* owner_ = nullptr;
        std::string key_;
        bool up_ = false;
    };

    // Records a control route to `target`, known to people as `name`.
    Entry enter(const config::session::RemoteTarget& target, std::string name, std::string_view kind);
    // Every machine ever routed to, in the order first routed.
    std::vector<control::RouteInfo> list() const;

private:
    struct Machine {
        std::size_t order = 0;
        control::RouteInfo info;
        std::size_t answered = 0;  // routes relaying after the far server's first answer
    };
    void settle(const std::string& key, int delta);

    mutable std::mutex mu_;
    std::map<std::string, Machine> machines_;  // by connection key
};

// A saved host by its name (its host name when it has none); an alias or an
// endpoint as typed.
std::string machine_name(const config::session::RemoteTarget& target, const config::Config& config);

// The target a route header reaches, as a remote target is written.
config::session::RemoteTarget remote_target_of(const RouteHeader& header);

}  // namespace lorv_core::wire::router
