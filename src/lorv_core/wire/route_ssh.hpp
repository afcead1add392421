#pragma once
// Routes over the local `ssh` to a machine named the way the user names it:
// a saved host, an alias of the user's ssh configuration or a typed
// user@host[:port]. The local server builds the command line from its own
// configuration, so no client hands it a program to run. A machine's
// routes are channels of its one link (route_mux.hpp); to a far server
// without that link they are sessions of their own, which share ssh
// connections (ControlMaster): sshd takes ten sessions on one connection by
// default (MaxSessions), so each master carries at most eight routes and the
// ninth opens another.

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/config/keychain.hpp"
#include "lorv_core/config/views.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/wire/route_askpass.hpp"

namespace lorv_core::config {
struct Config;
}

namespace lorv_core::wire::router {
enum class RouteChannel : std::uint8_t;
}

namespace lorv_core::wire::router::ssh {

using base::Result;
using config::session::RemoteTarget;

inline constexpr std::size_t kRoutesPerMaster = 8;
// What the far side's command says when neither the PATH nor an earlier
// install holds a server; the far shell's own word for it, so an older far
// shell's message reads the same.
inline constexpr std::string_view kNotInstalled = "lorv-server: command not found";
inline constexpr int kNotInstalledStatus = 127;

// How the local ssh reaches a machine.
struct Reach {
    std::vector<std::string> options;  // before "--"
    std::string destination;
    std::string machine;  // the target's connection key; routes with one key share masters
    Secrets secrets;
    bool operator==(const Reach&) const = default;
};

// An endpoint as ssh resolves it.
struct Endpoint {
    std::string user;
    std::string host;
    std::uint16_t port = 22;
    bool operator==(const Endpoint&) const = default;
};

// What `ssh -G` prints for the alias (the user, host name and port ssh
// would log in with), by the ssh configuration an alias's route reads;
// none when ssh cannot say.
std::optional<Endpoint> alias_endpoint(std::string_view alias);

// A saved host's own options (port, identities, jump hosts, extra options),
// an alias as the ssh configuration has it, a typed endpoint. Each names
// the secrets its routes may be asked for: the password the host names,
// else the one of its endpoint (config::keychain::endpoint_account; an
// alias's as `ssh -G` resolves it), which the user may not have saved; a
// passphrase the host names; and the passphrases the settings keep for its
// keys. Refuses a deleted host, a local program, and hosts or users ssh
// could read as an option.
Result<Reach> reach(const RemoteTarget& target, const config::Config& config);

// Where an install on the far machine puts this build's server, below the
// far home: ".local/lib/lorv/{version}/lorv-server".
std::string installed_path(std::string_view version);
// The far command: `lorv-server --stdio` (and `--pane`) from the PATH, else
// from installed_path; else kNotInstalled on standard error and status
// 127. Quoted for the far login shell, whatever it is.
std::string remote_command(RouteChannel channel, std::string_view version);

// `lorv-server --stdio --mux`, found as remote_command finds the server:
// the far end of a machine's one multiplexed link.
std::string mux_remote_command(std::string_view version);

// The folder of the masters' sockets (private runtime folder, "lorv"), made
// when missing; none when there is no private runtime folder.
std::optional<std::filesystem::path> masters_dir();
// "{dir}/ssh-{tag}-%C", then "{dir}/ssh-{tag}-%C-1", ... per master, the
// tag a digest of the machine's connection key. ssh's %C alone names the
// address and user: an alias and a saved host of one address, each with its
// own key and options, would ride one connection, the second logged in by
// the first one's key and past the sessions the first one counts. None when
// no digest can be made, or when the path ssh makes of it would not fit a
// Unix socket (the route then opens a connection of its own).
std::optional<std::string> control_path(const std::filesystem::path& dir, std::string_view machine, std::size_t master);

// `ssh -T` with BatchMode (unless a secret is asked for), the reach's
// options, the master's options when `control` is given, "--", the
// destination and the far command.
platform::process::Command command(const Reach& reach, RouteChannel channel, std::string_view version,
                                   const std::optional<std::string>& control);

// `ssh -T` as command() makes it, without a master, for the machine's one
// multiplexed link.
platform::process::Command mux_command(const Reach& reach, std::string_view version);

// The routes of this process on each master. A lease holds a place on the
// lowest master of its machine with room; the first route of a master holds
// the others back until it has an answer (or ends), so a burst of panes
// waits for one connection instead of racing to make a dozen.
class Masters {
public:
    static Masters& process();

    class Lease {
    public:
        Lease(Lease&& o) noexcept;
        Lease& operator=(Lease&& o) noexcept;
        ~Lease();
        std::size_t index() const { return index_; }
        // The route's program answered: its master is up for the others.
        void settled();

    private:
        friend class Masters;
        Lease(Masters* owner, std::string machine, std::size_t index, bool first)
            : owner_(owner), machine_(std::move(machine)), index_(index), first_(first) {}
        Masters* owner_;
        std::string machine_;
        std::size_t index_;
        bool first_;
    };

    // Waits at most `limit` for a settling master; after it, takes a place
    // anyway (the route then opens a connection of its own).
    Lease lease(const std::string& machine, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Routes on each master of the machine (tests).
    std::vector<std::size_t> routes(const std::string& machine);

private:
    struct Slot {
        std::size_t routes = 0;
        bool settling = false;
    };
    void settle(const std::string& machine, std::size_t index);
    void release(const std::string& machine, std::size_t index, bool first);

    std::mutex mu_;
    std::condition_variable cv_;
    std::map<std::string, std::vector<Slot>> slots_;
};

// The text a route's client sees when ssh ended before the far server
// answered: the not-installed words when the far command said so, else
// ssh's own last line, else a plain "ssh ended without answering".
std::string ended_text(std::string_view last_stderr_line);
// The text a route's client sees when the far server stayed silent for
// `limit`, with ssh's last line when it wrote one.
std::string silent_text(std::chrono::milliseconds limit, std::string_view last_stderr_line);

}  // namespace lorv_core::wire::router::ssh
