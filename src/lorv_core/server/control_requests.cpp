// Carrying out control requests: files, search, git and shells on the
// connection's host, the layout store's tree and edits, the server's panes,
// and the connection's own watches and git streams.

#include <unistd.h>

#include <fmt/format.h>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/server/control_service.hpp"
#include "lorv_core/wire/frame.hpp"

namespace lorv_core::server::control_service {

using base::Error;
using base::ErrorKind;
namespace control = wire::control;
namespace req = control::req;
namespace reply = control::reply;
namespace machine = layout::machine;

namespace {

constexpr std::string_view kTarget = "lorv_core::host::server";
constexpr const char* kNoTree = "this server does not serve the machine tree";
constexpr std::size_t kWatchBatchLimit = 1024;
constexpr std::size_t kGitChunkBuffer = 65536;
constexpr std::size_t kGitChunkMax = 33554432;
// Room left in a reply frame for its JSON head.
constexpr std::uint64_t kReplyHeadRoom = 64 * 1024;

using Outcome = Result<std::pair<ReplyOk, ReplyBlob>>;

Outcome ok(ReplyOk r) { return std::pair{std::move(r), ReplyBlob{}}; }

template <class T>
constexpr bool is_tree_request() {
    return std::is_same_v<T, req::WorkspaceDetach> || std::is_same_v<T, req::MachineGet> ||
           std::is_same_v<T, req::WorkspaceTree> || std::is_same_v<T, req::WorkspaceCreate> ||
           std::is_same_v<T, req::WorkspaceRename> || std::is_same_v<T, req::WorkspaceRemove> ||
           std::is_same_v<T, req::WorkspaceTouch> || std::is_same_v<T, req::WorkspaceSetActiveTab> ||
           std::is_same_v<T, req::TabCreate> || std::is_same_v<T, req::TabClose> ||
           std::is_same_v<T, req::TabRename> || std::is_same_v<T, req::TabMove> ||
           std::is_same_v<T, req::TabSetGroup> || std::is_same_v<T, req::PaneSplit> ||
           std::is_same_v<T, req::PaneClose> || std::is_same_v<T, req::PaneSetRatio> ||
           std::is_same_v<T, req::PaneMove> || std::is_same_v<T, req::PaneReplace>;
}

ReplyOk unit() { return reply::Unit{}; }

Outcome unit_of(Result<void> r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return ok(unit());
}

Outcome panes_of(Result<std::vector<machine::PaneId>> r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return ok(reply::Panes{std::move(*r)});
}

machine::Machine machine_snapshot(const Conn& conn) {
    auto tree = conn.machine->machine();
    if (!conn.panes) return tree;
    for (const auto& info : conn.panes->panes()) {
        auto it = std::find_if(tree.panes.begin(), tree.panes.end(),
                               [&](const machine::PaneRecord& r) { return r.id == info.pane_id; });
        if (it == tree.panes.end()) {
            tree.panes.push_back(machine::PaneRecord{.id = info.pane_id});
            it = std::prev(tree.panes.end());
        }
        it->title = info.title;
        it->cwd = info.cwd ? std::optional<std::string>(base::text::lossy(*info.cwd)) : std::nullopt;
        it->osc_title = info.osc_title;
        it->live = info.alive;
    }
    return tree;
}

Outcome gui_open(const Conn& conn, const req::GuiOpen& r) {
    for (;;) {
        auto gui = conn.attachments->newest_gui();
        if (!gui) return ok(reply::Bool{false});
        if (gui->sink->send_event(control::event::GuiOpen{r.path, r.workspace})) return ok(reply::Bool{true});
        conn.attachments->unregister_gui(gui->conn);
    }
}

Outcome workspace_remove(const Conn& conn, const req::WorkspaceRemove& r) {
    auto handover = conn.attachments->handover();
    auto orphaned = LORV_TRY(conn.machine->workspace_delete(r.workspace, conn.layout_origin));
    conn.attachments->forget_workspace(r.workspace.to_string());
    return ok(reply::Panes{std::move(orphaned)});
}

Outcome status(const Conn& conn) {
    auto elapsed = std::chrono::steady_clock::now() - control::server_started();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    auto version = wire::protocol::DaemonVersion::current();
    auto socket = wire::control_socket::control_socket_path();
    return ok(reply::Status{control::ServerStatus{
        .pid = static_cast<std::uint32_t>(::getpid()),
        .uptime_secs = secs < 0 ? 0 : static_cast<std::uint64_t>(secs),
        .panes = conn.panes ? conn.panes->pane_count() : 0,
        .control_version = control::CONTROL_VERSION,
        .protocol_version = version.protocol,
        .build = version.build,
        .socket = socket ? base::text::lossy(socket->native()) : std::string(),
    }});
}

Outcome watch_open(const std::shared_ptr<Conn>& conn, std::uint64_t req_id, const req::WatchOpen& r) {
    auto sub = LORV_TRY(conn->host->watch(paths(r.dirs)));
    std::uint64_t id = conn->next_watch_id.fetch_add(1);
    host::BatchReceiver second = sub.batches.share();
    {
        std::lock_guard lock(conn->watches_mu);
        conn->watches.insert_or_assign(id, std::move(sub));
    }
    {
        std::optional<ParkedWatch> replaced;
        std::lock_guard lock(conn->deferred_mu);
        if (auto it = conn->deferred_watches.find(req_id); it != conn->deferred_watches.end()) {
            replaced.emplace(std::move(it->second));
            conn->deferred_watches.erase(it);
        }
        conn->deferred_watches.emplace(req_id, ParkedWatch{id, std::move(second)});
    }
    return ok(reply::WatchId{id});
}

Outcome watch_set(Conn& conn, const req::WatchSet& r) {
    auto dirs = paths(r.dirs);
    std::lock_guard lock(conn.watches_mu);
    auto it = conn.watches.find(r.id);
    if (it == conn.watches.end())
        return base::fail(ErrorKind::InvalidInput, fmt::format("no such watch subscription {}", r.id));
    LORV_TRY_VOID(it->second.handle->set_dirs(dirs));
    return ok(unit());
}

Outcome watch_close(Conn& conn, const req::WatchClose& r) {
    std::lock_guard lock(conn.watches_mu);
    if (auto it = conn.watches.find(r.id); it != conn.watches.end()) conn.watches.erase(it);
    return ok(unit());
}

}  // namespace

std::uint64_t read_file_cap() { return wire::protocol::MAX_FRAME - control::kNumberedHeader - kReplyHeadRoom; }

std::vector<std::string> paths(const std::vector<std::string>& texts) { return texts; }

void drop_unsendable_hits(std::vector<host::SearchHit>& hits) {
    auto n = std::erase_if(hits, [](const host::SearchHit& h) { return !base::text::is_valid_utf8(h.path); });
    if (n > 0) base::log::debug(kTarget, "search dropped {} hit(s) whose paths are not UTF-8", n);
}

Outcome run_request(const std::shared_ptr<Conn>& conn, std::uint64_t req_id, ControlRequest request, Bytes blob) {
    const host::Host& host = *conn->host;
    const auto origin = conn->layout_origin;
    return std::visit(
        [&](auto&& r) -> Outcome {
            using T = std::remove_cvref_t<decltype(r)>;
            if constexpr (is_tree_request<T>()) {
                if (!conn->machine) return base::fail(ErrorKind::Other, kNoTree);
            }
            auto& store = conn->machine;
            if constexpr (std::is_same_v<T, req::Ping>) {
                return ok(reply::Pong{});
            } else if constexpr (std::is_same_v<T, req::ReadDir>) {
                return ok(reply::Entries{LORV_TRY(host.read_dir(r.dir, r.root))});
            } else if constexpr (std::is_same_v<T, req::Stat>) {
                return ok(reply::Meta{LORV_TRY(host.stat(r.path))});
            } else if constexpr (std::is_same_v<T, req::Exists>) {
                return ok(reply::Bool{host.exists(r.path)});
            } else if constexpr (std::is_same_v<T, req::Canonicalize>) {
                return ok(reply::Path{base::text::lossy(LORV_TRY(host.canonicalize(r.path)))});
            } else if constexpr (std::is_same_v<T, req::ReadFile>) {
                // The reply must fit one frame whatever the client asked for.
                auto limit = std::min<std::uint64_t>(r.max_bytes, read_file_cap());
                auto bytes = LORV_TRY(host.read_file(r.path, limit));
                auto meta = LORV_TRY(host.stat(r.path));
                return std::pair{ReplyOk(reply::FileMeta{meta}), std::move(bytes)};
            } else if constexpr (std::is_same_v<T, req::Search>) {
                auto hits = LORV_TRY(host.search(paths(r.roots), r.query, static_cast<std::size_t>(r.limit),
                                                 static_cast<std::size_t>(r.max_dirs), r.show_hidden));
                drop_unsendable_hits(hits);
                return ok(reply::Hits{std::move(hits)});
            } else if constexpr (std::is_same_v<T, req::WriteFile>) {
                std::string_view bytes(reinterpret_cast<const char*>(blob.data()), blob.size());
                return ok(reply::Meta{LORV_TRY(host.write_file(r.path, bytes))});
            } else if constexpr (std::is_same_v<T, req::CreateFileNew>) {
                return unit_of(host.create_file_new(r.path));
            } else if constexpr (std::is_same_v<T, req::CreateDir>) {
                return unit_of(host.create_dir(r.path, r.recursive));
            } else if constexpr (std::is_same_v<T, req::Rename>) {
                return unit_of(host.rename(r.from, r.to));
            } else if constexpr (std::is_same_v<T, req::Remove>) {
                return unit_of(host.remove(r.path, r.recursive));
            } else if constexpr (std::is_same_v<T, req::RepoRoot>) {
                auto root = LORV_TRY(host.repo_root(r.path));
                return ok(reply::OptPath{root ? std::optional(base::text::lossy(*root)) : std::nullopt});
            } else if constexpr (std::is_same_v<T, req::Git>) {
                return ok(reply::Output{LORV_TRY(host.git(r.cwd, r.args))});
            } else if constexpr (std::is_same_v<T, req::GitStream>) {
                conn->start_git_stream(r.id, std::move(r.cwd), std::move(r.args));
                return ok(unit());
            } else if constexpr (std::is_same_v<T, req::Shells>) {
                return ok(reply::Shells{LORV_TRY(host.shells())});
            } else if constexpr (std::is_same_v<T, req::WatchOpen>) {
                return watch_open(conn, req_id, r);
            } else if constexpr (std::is_same_v<T, req::WatchSet>) {
                return watch_set(*conn, r);
            } else if constexpr (std::is_same_v<T, req::WatchClose>) {
                return watch_close(*conn, r);
            } else if constexpr (std::is_same_v<T, req::WorkspaceAttach>) {
                return ok(reply::Attached{LORV_TRY(attach_workspace(conn, r.id, false))});
            } else if constexpr (std::is_same_v<T, req::WorkspaceDetach>) {
                conn->release_workspace(r.id);
                return ok(unit());
            } else if constexpr (std::is_same_v<T, req::GuiOpen>) {
                return gui_open(*conn, r);
            } else if constexpr (std::is_same_v<T, req::MachineGet>) {
                return ok(reply::MachineTree{machine::Box(machine_snapshot(*conn))});
            } else if constexpr (std::is_same_v<T, req::WorkspaceTree>) {
                return ok(reply::WorkspaceTree{machine::Box(LORV_TRY(store->workspace(r.workspace)))});
            } else if constexpr (std::is_same_v<T, req::WorkspaceCreate>) {
                return ok(reply::WorkspaceTree{machine::Box(LORV_TRY(store->workspace_create(r.workspace, r.name, origin)))});
            } else if constexpr (std::is_same_v<T, req::WorkspaceRename>) {
                return unit_of(store->workspace_rename(r.workspace, r.name, origin));
            } else if constexpr (std::is_same_v<T, req::WorkspaceRemove>) {
                return workspace_remove(*conn, r);
            } else if constexpr (std::is_same_v<T, req::WorkspaceTouch>) {
                return unit_of(store->workspace_touch(r.workspace, origin));
            } else if constexpr (std::is_same_v<T, req::WorkspaceSetActiveTab>) {
                return unit_of(store->workspace_set_active_tab(r.workspace, r.tab, origin));
            } else if constexpr (std::is_same_v<T, req::TabCreate>) {
                std::optional<std::size_t> at;
                if (r.at) at = static_cast<std::size_t>(*r.at);
                return ok(reply::TabTree{machine::Box(LORV_TRY(store->tab_create(r.workspace, at, r.pane, r.tab, origin)))});
            } else if constexpr (std::is_same_v<T, req::TabClose>) {
                return panes_of(store->tab_close(r.workspace, r.tab, origin));
            } else if constexpr (std::is_same_v<T, req::TabRename>) {
                return unit_of(store->tab_rename(r.workspace, r.tab, r.name, origin));
            } else if constexpr (std::is_same_v<T, req::TabMove>) {
                return unit_of(store->tab_move(r.workspace, r.tab, static_cast<std::size_t>(r.to), origin));
            } else if constexpr (std::is_same_v<T, req::TabSetGroup>) {
                return unit_of(store->tab_set_group(r.workspace, r.tab, r.group, origin));
            } else if constexpr (std::is_same_v<T, req::PaneSplit>) {
                return unit_of(store->pane_split(r.workspace, r.pane, r.axis, r.new_pane, r.first, r.ratio, origin));
            } else if constexpr (std::is_same_v<T, req::PaneClose>) {
                return panes_of(store->pane_close(r.workspace, r.pane, origin));
            } else if constexpr (std::is_same_v<T, req::PaneSetRatio>) {
                return unit_of(store->pane_set_ratio(r.workspace, r.tab, r.path, r.ratio, origin));
            } else if constexpr (std::is_same_v<T, req::PaneMove>) {
                return unit_of(store->pane_move(r.workspace, r.pane, r.to, r.axis, r.first, origin));
            } else if constexpr (std::is_same_v<T, req::PaneReplace>) {
                return unit_of(store->pane_replace(r.workspace, r.old_pane, r.new_pane, origin));
            } else if constexpr (std::is_same_v<T, req::AgentStates>) {
                std::vector<control::PaneAgentState> states;
                if (conn->panes) states = conn->panes->agent_states();
                return ok(reply::AgentStates{std::move(states)});
            } else if constexpr (std::is_same_v<T, req::PaneProcs>) {
                wire::protocol::PaneProcs procs;
                if (conn->panes) procs = conn->panes->pane_procs(r.pane_id);
                return ok(reply::PaneProcs{std::move(procs)});
            } else if constexpr (std::is_same_v<T, req::Routes>) {
                // This service keeps no record of machine links.
                return ok(reply::Routes{});
            } else {
                static_assert(std::is_same_v<T, req::Status>);
                return status(*conn);
            }
        },
        std::move(request));
}

// --- git output streams -----------------------------------------------------------

namespace {

enum class StreamState { Streaming, EncodeFailed, DeliveryFailed };

struct GitStream {
    std::uint64_t id = 0;
    std::string cwd;
    std::vector<std::string> args;
    std::shared_ptr<host::Host> host;
    std::shared_ptr<Sink> sink;
    // The stream's share of the connection's count, given back exactly once.
    struct Slot {
        std::shared_ptr<std::atomic<std::uint32_t>> count;
        ~Slot() {
            if (count) count->fetch_sub(1);
        }
    };
    std::shared_ptr<Slot> slot;
    std::string buffer;
    StreamState state = StreamState::Streaming;

    void flush() {
        if (state != StreamState::Streaming) {
            buffer.clear();
            return;
        }
        if (buffer.empty()) return;
        std::string bytes = std::move(buffer);
        buffer = std::string();
        buffer.reserve(kGitChunkBuffer);
        for (std::size_t at = 0; at < bytes.size(); at += kGitChunkMax) {
            auto frame = encode_event(control::event::GitChunk{id, bytes.substr(at, kGitChunkMax)});
            if (!frame) {
                state = StreamState::EncodeFailed;
                return;
            }
            if (!sink->send_frame(frame->kind, frame->payload)) {
                state = StreamState::DeliveryFailed;
                return;
            }
        }
    }

    void run() {
        buffer.reserve(kGitChunkBuffer);
        auto code = host->git_lines(cwd, args, [this](std::string_view line) {
            if (state != StreamState::Streaming) return;
            buffer.append(line);
            bool full = buffer.size() >= kGitChunkBuffer - 1;
            buffer.push_back('\n');
            if (full) flush();
        });
        flush();
        if (state == StreamState::DeliveryFailed) return;
        bool failed = !code || state == StreamState::EncodeFailed;
        (void)sink->send_event(control::event::GitEnd{id, failed ? std::nullopt : *code, failed});
    }
};

}  // namespace

void Conn::start_git_stream(std::uint64_t stream_id, std::string cwd, std::vector<std::string> args) {
    auto refuse = [&] { (void)sink->send_event(control::event::GitEnd{stream_id, std::nullopt, true}); };
    if (git_streams->fetch_add(1) >= kMaxGitStreams) {
        git_streams->fetch_sub(1);
        refuse();
        return;
    }
    auto stream = std::make_shared<GitStream>();
    stream->id = stream_id;
    stream->cwd = std::move(cwd);
    stream->args = std::move(args);
    stream->host = host;
    stream->sink = sink;
    stream->slot = std::make_shared<GitStream::Slot>(git_streams);
    try {
        base::threads::spawn_named("lorv-control-git-stream", [stream]() mutable {
            stream->run();
            stream.reset();
        }).detach();
    } catch (const std::exception&) {
        stream.reset();
        refuse();
    }
}

// --- watch forwarders ------------------------------------------------------------------

Result<void> spawn_watch_forwarder(host::BatchReceiver receiver, std::shared_ptr<Sink> sink, std::uint64_t watch_id) {
    auto rx = std::make_shared<host::BatchReceiver>(std::move(receiver));
    try {
        base::threads::spawn_named("lorv-control-watch", [rx, sink = std::move(sink), watch_id] {
            while (auto batch = rx->recv()) {
                ControlEvent event;
                if (batch->size() > kWatchBatchLimit) {
                    event = control::event::WatchOverflow{watch_id};
                } else {
                    std::vector<std::string> out;
                    out.reserve(batch->size());
                    for (auto& p : *batch) out.push_back(base::text::lossy(p));
                    event = control::event::Watch{watch_id, std::move(out)};
                }
                if (!sink->send_event(event)) return;
            }
        }).detach();
    } catch (const std::exception& e) {
        return base::fail(ErrorKind::Other, e.what());
    }
    return {};
}

}  // namespace lorv_core::server::control_service
