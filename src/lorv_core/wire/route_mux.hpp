#pragma once
// A machine's one link: every route of the local server to a machine over
// ssh (its control link and every pane link) is a channel of one
// `ssh ... lorv-server --stdio --mux`, so a machine with any number of
// panes costs one ssh process and one connection, and a drop is one
// reconnect. A far server that does not speak the multiplexed mode is
// remembered for a while, and its routes take an ssh session each.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <string>

#include "lorv_core/base/error.hpp"
#include "lorv_core/wire/route_ssh.hpp"

namespace lorv_core::wire::mux {
class Engine;
}

namespace lorv_core::wire::router {

// A machine's link is ended this long after its last channel closed.
inline constexpr std::chrono::seconds kMachineLinkIdle{60};
// A far server found without the multiplexed mode is not asked again for
// this long (an update of it may bring the mode).
inline constexpr std::chrono::seconds kPlainMemory{60};

class MachineLink;

class MachineLinks {
public:
    static MachineLinks& process();

    enum class Reached : std::uint8_t {
        Up,      // `link` carries channels
        Plain,   // the far server has no multiplexed mode: route the old way
        Failed,  // ssh or the far side failed: `why`, in the words a route's client reads
    };
    struct Reaching {
        Reached reached = Reached::Failed;
        std::shared_ptr<MachineLink> link{};
        std::string why{};
        base::ErrorKind kind = base::ErrorKind::Other;
    };
    // The machine's link, started when none is up. Routes that come while
    // it is started wait for it (a burst of panes makes one connection);
    // they get its failure too.
    Reaching reach(const ssh::Reach& reach, std::chrono::milliseconds answer_limit);

    // ssh processes of machine links that run now (tests).
    std::size_t running();

private:
    struct Slot {
        std::shared_ptr<MachineLink> link;
        bool starting = false;
        std::uint64_t generation = 0;
        Reaching last{};
        std::chrono::steady_clock::time_point plain_until{};
    };
    Reaching start(const ssh::Reach& reach, std::chrono::milliseconds answer_limit);

    std::mutex mu_;
    std::condition_variable cv_;
    std::map<std::string, Slot> slots_;
};

// One machine's ssh and the loop that carries its channels.
class MachineLink {
public:
    ~MachineLink();
    mux::Engine& engine() { return *engine_; }
    bool ended() const;
    int ssh_pid() const;

private:
    friend class MachineLinks;
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::unique_ptr<mux::Engine> engine_;
};

}  // namespace lorv_core::wire::router
