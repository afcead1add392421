#include "lorv_core/wire/route_ssh.hpp"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "lorv_core/base/overload.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/config/ssh_profile.hpp"
#include "lorv_core/platform/account.hpp"
#include "lorv_core/platform/digest.hpp"
#include "lorv_core/platform/proc_info.hpp"
#include "lorv_core/wire/route.hpp"
#include "lorv_core/wire/route_askpass.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_core::wire::router::ssh {

using base::ErrorKind;
namespace profile = config::ssh_profile;

namespace {

// The length of ssh's %C, and of the suffix of the name it binds a new
// master's socket at before renaming it.
constexpr std::size_t kControlPathDigits = 40;
constexpr std::size_t kControlPathTempSuffix = 17;

std::string user_at(std::string_view user, std::string_view host) {
    return user.empty() ? std::string(host) : fmt::format("{}@{}", user, host);
}

// The password of an endpoint, and the passphrases the settings keep for
// keys.
Secrets endpoint_secrets(std::string_view user, std::string_view host, std::uint16_t port) {
    return Secrets{config::keychain::endpoint_account(user, host, port), std::nullopt, true};
}

Result<Reach> of_profile(const RemoteTarget::Profile& p, const config::Config& config) {
    auto it = std::ranges::find_if(config.ssh_profiles, [&](const auto& s) { return s.id == p.id; });
    if (it == config.ssh_profiles.end())
        return base::fail(ErrorKind::NotFound, fmt::format("no saved SSH host has the id {}", p.id.to_string()));
    LORV_TRY_VOID(profile::check_ssh_word("host", it->host));
    LORV_TRY_VOID(profile::check_ssh_word("user", it->user));
    if (base::text::trim(it->host).empty()) return base::fail(ErrorKind::InvalidInput, "the saved SSH host has no host name");
    auto argv = profile::openssh_argv(*it, config.ssh_profiles, config.verify_host_keys);
    // It ends with "--" and the destination; a route wants no X11 of its own.
    Reach r;
    r.destination = argv.back();
    argv.resize(argv.size() - 2);
    std::erase(argv, std::string("-X"));
    r.options = std::move(argv);
    r.machine = RemoteTarget{p}.connection_key();
    // The settings keep a host's password under its endpoint and a key's
    // passphrase under the key; a host may name an item of its own.
    r.secrets = endpoint_secrets(it->user, it->host, it->port);
    if (const auto& own = it->credential_ref) {
        if (own->kind == config::keychain::CredentialKind::Password)
            r.secrets.password = own->account;
        else
            r.secrets.passphrase = own->account;
    }
    return r;
}

// The interface lists the aliases of $HOME/.ssh/config; ssh reads the file
// of the account's home, which differs when HOME was moved. It is given the
// listed file then, so an alias means what the list showed, and a typed
// address is reached as the aliases beside it are.
std::vector<std::string> alias_options() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    if (auto entry = platform::account::own(); entry && entry->home == home) return {};
    const auto file = std::filesystem::path(home) / ".ssh" / "config";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    return {"-F", file.string()};
}

}  // namespace

std::optional<Endpoint> alias_endpoint(std::string_view alias) {
    if (alias.empty() || alias.starts_with('-')) return std::nullopt;
    platform::process::Command c{.program = "ssh"};
    c.args = {"-G"};
    for (auto& o : alias_options()) c.args.push_back(std::move(o));
    c.args.insert(c.args.end(), {"--", std::string(alias)});
    c.timeout = std::chrono::seconds(5);
    auto ran = platform::process::run(c);
    if (!ran || !ran->success()) return std::nullopt;
    Endpoint e;
    bool host = false;
    std::string_view rest = ran->out;
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        const auto space = line.find(' ');
        if (space == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, space), value = base::text::trim(line.substr(space + 1));
        if (key == "user")
            e.user = std::string(value);
        else if (key == "hostname")
            host = !(e.host = std::string(value)).empty();
        else if (key == "port")
            e.port = static_cast<std::uint16_t>(std::strtoul(std::string(value).c_str(), nullptr, 10));
    }
    if (!host || e.port == 0) return std::nullopt;
    return e;
}

Result<Reach> reach(const RemoteTarget& target, const config::Config& config) {
    return std::visit(
        base::Overload{
            [&](const RemoteTarget::Profile& p) { return of_profile(p, config); },
            [&](const RemoteTarget::Alias& a) -> Result<Reach> {
                LORV_TRY_VOID(profile::check_ssh_word("host", a.alias));
                if (a.alias.empty()) return base::fail(ErrorKind::InvalidInput, "the SSH alias is empty");
                Reach r{alias_options(), a.alias, target.connection_key(), Secrets{std::nullopt, std::nullopt, true}};
                if (auto at = alias_endpoint(a.alias)) r.secrets = endpoint_secrets(at->user, at->host, at->port);
                return r;
            },
            [&](const RemoteTarget::Direct& d) -> Result<Reach> {
                LORV_TRY_VOID(profile::check_ssh_word("host", d.host));
                LORV_TRY_VOID(profile::check_ssh_word("user", d.user));
                if (d.host.empty()) return base::fail(ErrorKind::InvalidInput, "the SSH host is empty");
                Reach r{alias_options(), user_at(d.user, d.host), target.connection_key(),
                        endpoint_secrets(d.user, d.host, d.port)};
                if (d.port != 22) r.options.insert(r.options.end(), {"-p", std::to_string(d.port)});
                return r;
            },
            [&](const RemoteTarget::LocalStdio&) -> Result<Reach> {
                return base::fail(ErrorKind::InvalidInput, "a local program is not reached over ssh");
            },
        },
        target.kind);
}

std::string installed_path(std::string_view version) {
    return fmt::format(".local/lib/lorv/{}/lorv-server", version);
}

namespace {

// The far server from the PATH, else from where an install put it, run
// with `args`; else kNotInstalled on standard error and status 127.
std::string far_command(std::string_view args, std::string_view version) {
    // A version with anything but these could break out of the quoting; such
    // a build only looks on the PATH.
    const bool plain = !version.empty() && std::ranges::all_of(version, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
               c == '_' || c == '+';
    });
    std::string candidates = "lorv-server";
    if (plain) candidates += fmt::format(" \"$HOME/{}\"", installed_path(version));
    // One sh script in single quotes: every login shell passes it unchanged.
    return fmt::format(
        "sh -c 'for p in {}; do if command -v \"$p\" >/dev/null 2>&1; then exec \"$p\" {}; fi; done; "
        "echo \"{}\" >&2; exit {}'",
        candidates, args, kNotInstalled, kNotInstalledStatus);
}

platform::process::Command ssh_running(const Reach& reach, std::string far, const std::optional<std::string>& control) {
    platform::process::Command c;
    c.program = "ssh";
    c.args = {"-T"};
    // A secret is typed by the askpass helper, once: a wrong one fails in
    // ssh's words instead of being offered again, and one that is not
    // saved fails as BatchMode would. Without a name for one nothing may
    // ask.
    if (reach.secrets.any()) {
        c.env = askpass_env(reach.secrets, platform::proc_info::server_program());
        c.args.insert(c.args.end(), {"-o", "NumberOfPasswordPrompts=1"});
    } else {
        c.args.insert(c.args.end(), {"-o", "BatchMode=yes"});
    }
    c.args.insert(c.args.end(), reach.options.begin(), reach.options.end());
    // ssh gives up on a host that never answers a second before the route
    // does, so the failure reads in ssh's words ("Connection to ... timed
    // out") rather than as a silent far server. A saved host's own
    // ConnectTimeout comes first and wins.
    c.args.insert(c.args.end(), {"-o", fmt::format("ConnectTimeout={}", (kRouteAnswerLimit - std::chrono::seconds(1)).count())});
    if (control)
        c.args.insert(c.args.end(), {"-o", "ControlMaster=auto", "-o", "ControlPath=" + *control, "-o", "ControlPersist=60"});
    c.args.insert(c.args.end(), {"--", reach.destination, std::move(far)});
    return c;
}

}  // namespace

std::string remote_command(RouteChannel channel, std::string_view version) {
    return far_command(channel == RouteChannel::Pane ? "--stdio --pane" : "--stdio", version);
}

std::string mux_remote_command(std::string_view version) { return far_command("--stdio --mux", version); }

std::optional<std::filesystem::path> masters_dir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (!xdg || !*xdg) return std::nullopt;
    auto runtime = transport::private_runtime_dir();
    if (!runtime || *runtime != std::filesystem::path(xdg)) return std::nullopt;
    auto dir = *runtime / "lorv";
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077))
        return std::nullopt;
    return dir;
}

std::optional<std::string> control_path(const std::filesystem::path& dir, std::string_view machine, std::size_t master) {
    const auto digest = platform::hex_digest(platform::Digest::Sha256, machine);
    if (!digest) return std::nullopt;
    // Eight digits keep the socket's path (and ssh's temporary name beside
    // it) within what a Unix socket takes.
    std::string p = (dir / fmt::format("ssh-{}-%C", digest->substr(0, 8))).string();
    if (master > 0) p += fmt::format("-{}", master);
    // ssh puts %C's 40 digits in, and binds the master's socket at that
    // path with a dot and 16 more characters first: past what a Unix socket
    // takes, every route would fail ("too long for Unix domain socket").
    if (p.size() - 2 + kControlPathDigits + kControlPathTempSuffix >= sizeof(sockaddr_un::sun_path)) return std::nullopt;
    return p;
}

platform::process::Command command(const Reach& reach, RouteChannel channel, std::string_view version,
                                   const std::optional<std::string>& control) {
    return ssh_running(reach, remote_command(channel, version), control);
}

platform::process::Command mux_command(const Reach& reach, std::string_view version) {
    return ssh_running(reach, mux_remote_command(version), std::nullopt);
}

// --- masters -----------------------------------------------------------------------

Masters& Masters::process() {
    static auto* m = new Masters;  // routes end on their own threads until the process does
    return *m;
}

Masters::Lease::Lease(Lease&& o) noexcept
    : owner_(std::exchange(o.owner_, nullptr)), machine_(std::move(o.machine_)), index_(o.index_), first_(o.first_) {}

Masters::Lease& Masters::Lease::operator=(Lease&& o) noexcept {
    if (this == &o) return *this;
    if (owner_) owner_->release(machine_, index_, first_);
    owner_ = std::exchange(o.owner_, nullptr);
    machine_ = std::move(o.machine_);
    index_ = o.index_;
    first_ = o.first_;
    return *this;
}

Masters::Lease::~Lease() {
    if (owner_) owner_->release(machine_, index_, first_);
}

void Masters::Lease::settled() {
    if (!owner_ || !first_) return;
    first_ = false;
    owner_->settle(machine_, index_);
}

Masters::Lease Masters::lease(const std::string& machine, std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto& slots = slots_[machine];
        std::size_t i = 0;
        while (i < slots.size() && slots[i].routes >= kRoutesPerMaster) ++i;
        if (i == slots.size()) slots.emplace_back();
        Slot& s = slots[i];
        const bool late = std::chrono::steady_clock::now() >= until;
        if (!s.settling || late) {
            const bool first = s.routes == 0;
            ++s.routes;
            if (first) s.settling = true;
            return Lease(this, machine, i, first);
        }
        cv_.wait_until(lock, until);
    }
}

std::vector<std::size_t> Masters::routes(const std::string& machine) {
    std::lock_guard lock(mu_);
    std::vector<std::size_t> out;
    for (const auto& s : slots_[machine]) out.push_back(s.routes);
    return out;
}

void Masters::settle(const std::string& machine, std::size_t index) {
    {
        std::lock_guard lock(mu_);
        slots_[machine][index].settling = false;
    }
    cv_.notify_all();
}

void Masters::release(const std::string& machine, std::size_t index, bool first) {
    {
        std::lock_guard lock(mu_);
        Slot& s = slots_[machine][index];
        --s.routes;
        if (first) s.settling = false;
    }
    cv_.notify_all();
}

std::string ended_text(std::string_view last_line) {
    if (last_line.find(kNotInstalled) != std::string_view::npos) return std::string(kNotInstalled);
    // The far shell's own words for a missing command.
    if (last_line.find("lorv-server") != std::string_view::npos &&
        (last_line.ends_with("not found") || last_line.ends_with("No such file or directory")))
        return std::string(kNotInstalled);
    if (!last_line.empty()) return std::string(last_line);
    return "ssh ended without answering";
}

std::string silent_text(std::chrono::milliseconds limit, std::string_view last_line) {
    std::string text = fmt::format("no answer from lorv-server within {} s", limit.count() / 1000);
    if (!last_line.empty()) text += fmt::format(": {}", last_line);
    return text;
}

}  // namespace lorv_core::wire::router::ssh
