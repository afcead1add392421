#include "lorv_core/server/handoff.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "lorv_core/base/json.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/layout/machine_store.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/server/pane_server.hpp"
#include "lorv_core/server/scrollback.hpp"
#include "lorv_core/server/singleton.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_core::server::handoff {

struct PaneRecord {
    std::uint64_t id = 0;
    std::optional<std::string> owner{};
    std::int32_t master_fd = -1;
    std::uint32_t child_pid = 0;
    std::optional<std::string> integration_dir{};
    wire::protocol::WinSize size{};
    std::optional<std::string> cwd{};
    std::optional<std::string> osc_title{};
    std::optional<wire::protocol::ShellSpec> shell{};
    bool shell_active = false;
    bool at_prompt = false;
    std::optional<std::int32_t> last_exit{};
    std::optional<wire::protocol::RemoteContext> remote{};
    std::optional<config::cli_agent::CLIAgent> agent{};
    std::optional<std::vector<std::string>> agent_argv{};
    std::optional<config::cli_agent::AgentSessionState> agent_session{};
    std::uint32_t ring_len = 0;
    // Left out when empty; a build that predates them reads past them.
    std::optional<std::vector<pane::WriterCount>> input_counts{};
};

struct Manifest {
    std::uint64_t next_pane_id = 0;
    std::vector<PaneRecord> panes{};
};

}  // namespace lorv_core::server::handoff

namespace lorv_core::base::json {
template <>
struct Describe<lorv_core::server::pane::WriterCount> {
    using T = lorv_core::server::pane::WriterCount;
    static constexpr std::string_view name = "WriterCount";
    static constexpr auto fields =
        std::make_tuple(field("writer", &T::writer).required(), field("taken", &T::taken).required());
};
template <>
struct Describe<lorv_core::server::handoff::PaneRecord> {
    using T = lorv_core::server::handoff::PaneRecord;
    static constexpr std::string_view name = "PaneRecord";
    static constexpr auto fields = std::make_tuple(
        field("id", &T::id).required(), field("owner", &T::owner), field("master_fd", &T::master_fd).required(),
        field("child_pid", &T::child_pid).required(), field("integration_dir", &T::integration_dir),
        field("size", &T::size).required(), field("cwd", &T::cwd), field("osc_title", &T::osc_title),
        field("shell", &T::shell), field("shell_active", &T::shell_active).required(),
        field("at_prompt", &T::at_prompt).required(), field("last_exit", &T::last_exit), field("remote", &T::remote),
        field("agent", &T::agent), field("agent_argv", &T::agent_argv), field("agent_session", &T::agent_session),
        field("ring_len", &T::ring_len).required(), field("input_counts", &T::input_counts).skip_if_none());
};
template <>
struct Describe<lorv_core::server::handoff::Manifest> {
    using T = lorv_core::server::handoff::Manifest;
    static constexpr std::string_view name = "Manifest";
    static constexpr auto fields =
        std::make_tuple(field("next_pane_id", &T::next_pane_id).required(), field("panes", &T::panes).required());
};
}  // namespace lorv_core::base::json

namespace lorv_core::server::handoff {

namespace {

constexpr std::string_view kHandoffLog = "lorv_core::server";
namespace log = base::log;
std::atomic<int> g_in_progress{0};
// How long a would-be successor has to tell its version; well within the
// time a client waits for the answer to its handoff request.
// A sanitizer build on a busy machine can take seconds just to load.
constexpr std::chrono::milliseconds kProbeWait{8000};

std::shared_timed_mutex g_request_mu;
// How long a handoff waits for the requests under way; one still writing
// input that its program does not read is cut off as the image goes.
constexpr std::chrono::seconds kDrainBound{2};
// Where requests held back wait for a handoff that did not happen.
std::mutex g_staged_mu;
std::condition_variable g_staged_cv;

// Holds new requests back, then waits for those already admitted.
struct ProgressFlag {
    ProgressFlag() {
        g_in_progress.fetch_add(1);
        std::unique_lock drain(g_request_mu, std::defer_lock);
        if (!drain.try_lock_for(kDrainBound))
            log::warn(kHandoffLog, "a request under way did not end within {} s; handing over without its answer",
                      kDrainBound.count());
    }
    ~ProgressFlag() {
        {
            std::lock_guard lock(g_staged_mu);
            g_in_progress.fetch_sub(1);
        }
        g_staged_cv.notify_all();
    }
};

}  // namespace

bool in_progress() { return g_in_progress.load() > 0; }

Admission admit_request() {
    for (;;) {
        std::shared_lock lock(g_request_mu);
        if (g_in_progress.load() == 0) return lock;
        lock.unlock();
        std::unique_lock wait(g_staged_mu);
        g_staged_cv.wait(wait, [] { return g_in_progress.load() == 0; });
    }
}

base::Result<void> set_cloexec(int fd, bool on) {
    int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0) return std::unexpected(base::Error::last_os("F_GETFD"));
    flags = on ? (flags | FD_CLOEXEC) : (flags & ~FD_CLOEXEC);
    if (::fcntl(fd, F_SETFD, flags) < 0) return std::unexpected(base::Error::last_os("F_SETFD"));
    return {};
}

std::optional<std::int32_t> fd_arg(const std::vector<std::string>& args, std::string_view name) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view value;
        if (args[i] == name) {
            if (i + 1 >= args.size()) return std::nullopt;
            value = args[i + 1];
        } else if (args[i].size() > name.size() && args[i].starts_with(name) && args[i][name.size()] == '=') {
            value = std::string_view(args[i]).substr(name.size() + 1);
        } else {
            continue;
        }
        std::int32_t out = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
        if (ec != std::errc{} || end != value.data() + value.size()) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

base::Result<std::string> encode(const std::vector<pane::Carried>& panes, std::uint64_t next_pane_id) {
    Manifest manifest{next_pane_id, {}};
    std::string blobs;
    for (const auto& c : panes) {
        auto blob = scrollback::encode(c.segments, std::nullopt);
        PaneRecord rec{c.pane_id,
                       c.owner,
                       c.master_fd,
                       static_cast<std::uint32_t>(c.child_pid),
                       c.integration_dir ? std::optional(c.integration_dir->string()) : std::nullopt,
                       c.size,
                       c.cwd,
                       c.osc_title,
                       c.shell,
                       c.shell_active,
                       c.at_prompt,
                       c.last_exit,
                       c.remote,
                       c.agent,
                       c.agent_argv,
                       c.agent_session,
                       static_cast<std::uint32_t>(blob.size()),
                       c.input_counts.empty() ? std::nullopt : std::optional(c.input_counts)};
        manifest.panes.push_back(std::move(rec));
        blobs.append(blob.begin(), blob.end());
    }
    std::string json;
    try {
        json = base::json::to_string(manifest);
    } catch (const std::exception& e) {
        return base::fail(base::ErrorKind::InvalidData, e.what());
    }
    std::string out;
    auto n = static_cast<std::uint32_t>(json.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    out += json;
    out += blobs;
    return out;
}

std::optional<Adopted> decode(std::string_view blob) {
    if (blob.size() < 4) {
        log::error(kHandoffLog, "the handoff blob is empty");
        return std::nullopt;
    }
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= std::uint32_t(static_cast<std::uint8_t>(blob[i])) << (8 * i);
    if (blob.size() - 4 < n) {
        log::error(kHandoffLog, "the handoff blob is shorter than its own manifest");
        return std::nullopt;
    }
    auto manifest = base::json::from_str<Manifest>(blob.substr(4, n));
    if (!manifest) {
        log::error(kHandoffLog, "the handoff manifest does not parse: {}", manifest.error().to_string());
        return std::nullopt;
    }
    Adopted out{manifest->next_pane_id, {}};
    std::size_t cursor = 4 + std::size_t(n);
    for (auto& rec : manifest->panes) {
        pane::Carried c;
        if (cursor <= blob.size() && rec.ring_len <= blob.size() - cursor) {
            wire::protocol::Bytes bytes(blob.begin() + static_cast<std::ptrdiff_t>(cursor),
                                        blob.begin() + static_cast<std::ptrdiff_t>(cursor + rec.ring_len));
            if (auto stored = scrollback::decode(bytes)) c.segments = std::move(stored->segments);
        }
        cursor += rec.ring_len;
        c.pane_id = rec.id;
        c.owner = std::move(rec.owner);
        if (rec.integration_dir) c.integration_dir = std::filesystem::path(*rec.integration_dir);
        c.child_pid = static_cast<int>(rec.child_pid);
        c.master_fd = rec.master_fd;
        c.size = rec.size;
        c.cwd = std::move(rec.cwd);
        c.osc_title = std::move(rec.osc_title);
        c.shell = std::move(rec.shell);
        c.remote = std::move(rec.remote);
        c.agent_argv = std::move(rec.agent_argv);
        c.agent_session = std::move(rec.agent_session);
        c.last_exit = rec.last_exit;
        c.shell_active = rec.shell_active;
        c.at_prompt = rec.at_prompt;
        c.agent = rec.agent;
        if (rec.input_counts) c.input_counts = std::move(*rec.input_counts);
        out.panes.push_back(std::move(c));
    }
    return out;
}

std::optional<std::string> not_a_successor(const std::string& exe) {
    // A bare name is a file here, as exec takes it, not one found on PATH.
    std::string program = exe.find('/') == std::string::npos ? "./" + exe : exe;
    auto out = platform::process::run({.program = program,
                                       .args = {"--version", "--json"},
                                       .timeout = kProbeWait,
                                       .max_output = 64 * 1024});
    if (!out) return fmt::format("cannot become {}: {}", exe, out.error().to_string());
    if (out->timed_out)
        return fmt::format("cannot become {}: it did not tell its version within {}s", exe, kProbeWait.count() / 1000);
    if (!out->success())
        return fmt::format("cannot become {}: asked for its version, {}", exe, platform::process::describe_status(*out));
    auto version = base::json::from_str<wire::protocol::DaemonVersion>(base::text::trim(out->out));
    if (!version) return fmt::format("cannot become {}: it does not answer as a lorv-server", exe);
    if (version->protocol != wire::protocol::kPaneProtocol)
        return fmt::format("cannot become {}: it speaks pane protocol {}, this server {}", exe, version->protocol,
                           wire::protocol::kPaneProtocol);
    if (std::ranges::find(version->features, wire::protocol::kFeatureHandoff) == version->features.end())
        return fmt::format("cannot become {}: it cannot take over a running server", exe);
    return std::nullopt;
}

std::string hand_over(server::Registry& registry, const std::string& exe) {
    struct stat st {};
    if (::stat(exe.c_str(), &st) != 0) return fmt::format("cannot become {}: {}", exe, std::strerror(errno));
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0)
        return fmt::format("cannot become {}: not an executable file", exe);
    // Exec is final: an image that is not a server would end every shell.
    if (auto refused = not_a_successor(exe)) return *refused;
    SpawnsHeld progress = hold_spawns();
    auto [carried, stopped] = carry_all(registry);
    // The successor reads the layout from machine.json: one it could not
    // be given stays here, in the image that holds it.
    if (auto unsaved = unsaved_layout()) {
        for (const auto& pane : stopped) pane->resume_reading();
        resume_writing_behind();
        return *unsaved;
    }
    auto next = registry.take_id();
    int seat = singleton::HELD.load();
    auto failure = take_over(exe, carried, next, seat >= 0 ? std::optional(seat) : std::nullopt);
    // Still this image: the carried panes read on from where they stopped.
    for (const auto& pane : stopped) pane->resume_reading();
    resume_writing_behind();
    return failure;
}

SpawnsHeld hold_spawns() { return std::make_shared<ProgressFlag>(); }

std::pair<std::vector<pane::Carried>, std::vector<server::PanePtr>> carry_all(server::Registry& registry) {
    std::vector<pane::Carried> carried;
    std::vector<server::PanePtr> stopped;
    for (const auto& pane : registry.all()) {
        if (auto c = pane->carry()) {
            carried.push_back(std::move(*c));
            stopped.push_back(pane);
        } else {
            log::info(kHandoffLog, "pane {} cannot cross a handoff; closing it", pane->pane_id());
            server::kill_pane(registry, pane->pane_id());
        }
    }
    // From here every edit writes at once: the successor reads machine.json
    // the moment it starts, and this image may be gone by then.
    if (auto store = layout::machine::observed_store()) {
        store->set_write_window(std::chrono::milliseconds(0));
        store->flush();
    }
    return {std::move(carried), std::move(stopped)};
}

std::optional<std::string> unsaved_layout() {
    auto store = layout::machine::observed_store();
    if (!store || !store->dirty()) return std::nullopt;
    return fmt::format("could not save the layout before handing over: {}",
                       store->write_failure().value_or("machine.json was not written"));
}

void resume_writing_behind() {
    if (auto store = layout::machine::observed_store()) store->set_write_window(layout::machine::kWriteBehindWindow);
}

std::expected<int, std::string> stage(const std::vector<pane::Carried>& panes, std::uint64_t next_pane_id) {
    auto bytes = encode(panes, next_pane_id);
    if (!bytes) return std::unexpected(fmt::format("could not stage the handoff: {}", bytes.error().to_string()));
    // In a directory only this user may enter, under a name nobody can
    // guess: no one else can see the file or keep it from being made.
    std::filesystem::path dir;
    if (auto runtime = wire::transport::private_runtime_dir()) {
        dir = *runtime;
    } else {
        dir = wire::transport::private_temp_dir();
        if (auto ok = wire::transport::ensure_private_temp_dir(dir); !ok)
            return std::unexpected(fmt::format("could not stage the handoff: {}", ok.error().to_string()));
    }
    std::string name = (dir / fmt::format("lorv-handoff-{}-XXXXXX", ::getpid())).native();
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(fmt::format("could not stage the handoff: {}", std::strerror(errno)));
    ::unlink(name.c_str());
    for (std::size_t done = 0; done < bytes->size();) {
        auto w = ::write(fd, bytes->data() + done, bytes->size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            auto err = std::strerror(errno);
            ::close(fd);
            return std::unexpected(fmt::format("could not stage the handoff: {}", err));
        }
        done += static_cast<std::size_t>(w);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

std::vector<std::string> successor_args(const std::string& exe, int file_fd, std::optional<int> seat) {
    std::vector<std::string> args{exe, "--daemon"};
    if (auto dir = config::config_dir()) {
        args.push_back("--config-dir");
        args.push_back(dir->string());
    }
    args.push_back("--handoff");
    args.push_back(std::to_string(file_fd));
    if (seat) {
        args.push_back("--handoff-seat");
        args.push_back(std::to_string(*seat));
    }
    return args;
}

std::string take_over(const std::string& exe, const std::vector<pane::Carried>& panes, std::uint64_t next_pane_id,
                      std::optional<int> seat) {
    auto staged = stage(panes, next_pane_id);
    if (!staged) return staged.error();
    const int fd = *staged;

    std::vector<int> kept{fd};
    if (seat) kept.push_back(*seat);
    for (const auto& c : panes) kept.push_back(c.master_fd);
    std::vector<int> cleared;
    for (int k : kept) {
        if (auto r = set_cloexec(k, false); !r) {
            for (int c : cleared) (void)set_cloexec(c, true);
            ::close(fd);
            return fmt::format("descriptor {} would not survive the exec: {}", k, r.error().message());
        }
        cleared.push_back(k);
    }

    std::vector<std::string> args = successor_args(exe, fd, seat);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    log::info(kHandoffLog, "handing {} pane(s) to {} in place; pids and ptys are kept", panes.size(), exe);

    sigset_t saved, empty;
    sigemptyset(&empty);
    ::pthread_sigmask(SIG_SETMASK, &empty, &saved);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(exe.c_str(), argv.data());
    int err = errno;
    ::signal(SIGPIPE, SIG_IGN);
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    for (int c : cleared) (void)set_cloexec(c, true);
    ::close(fd);
    return fmt::format("could not exec {}: {}", exe, std::strerror(err));
}

std::optional<Adopted> read_file(int fd) {
    std::string blob;
    char buf[65536];
    for (;;) {
        auto n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            log::error(kHandoffLog, "could not read the handoff blob on fd {}: {}", fd, std::strerror(errno));
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        blob.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (blob.size() < 4) {
        log::error(kHandoffLog, "the handoff blob on fd {} is empty", fd);
        return std::nullopt;
    }
    return decode(blob);
}

void adopt(server::Registry& registry, int fd) {
    auto adopted = read_file(fd);
    if (!adopted) {
        std::fprintf(stderr, "lorv-server: the handoff blob was unreadable; the previous build's panes are lost\n");
        return;
    }
    registry.raise_next_id(adopted->next_pane_id);
    std::size_t count = 0;
    for (auto& c : adopted->panes) {
        auto master = pane::AdoptedMaster::from_fd(c.master_fd);
        if (!master) {
            log::error(kHandoffLog, "pane {} could not be adopted: {}", c.pane_id, master.error().to_string());
            continue;
        }
        auto size = c.size;
        if (auto now = master->size()) {
            size.cols = now->cols;
            size.rows = now->rows;
        }
        pane::PaneState st;
        st.ring = pane::ReplayRing::seeded(c.segments, size);
        st.ring.resize(size);
        st.cwd = c.cwd;
        st.osc_title = c.osc_title;
        st.local_title = c.osc_title;
        st.shell = c.shell;
        st.remote = c.remote;
        st.agent = c.agent;
        st.agent_argv = c.agent_argv;
        st.agent_session = c.agent_session;
        st.last_exit = c.last_exit;
        st.shell_active = c.shell_active;
        st.at_prompt = c.at_prompt;
        pane::PtyParts parts{std::move(*master), c.child_pid};
        auto built = pane::DaemonPane::over_pty(c.pane_id, c.owner, std::move(parts), c.integration_dir,
                                                std::move(st), server::reaper(registry.shared_from_this(), c.pane_id));
        if (!built) {
            log::error(kHandoffLog, "pane {} could not be adopted: {}", c.pane_id, built.error().to_string());
            continue;
        }
        (*built)->adopt_input_counts(c.input_counts);
        registry.insert(*built);
        ++count;
    }
    std::fprintf(stderr, "lorv-server: adopted %zu pane(s) from the previous build\n", count);
}

}  // namespace lorv_core::server::handoff
