// Carrying out control requests: files, search, git and shells on the
// connection's host, the layout store's tree and edits, the server's panes,
// and the connection's own watches and git streams.

#include <unistd.h>

#include <array>
#include <tuple>
#include <unordered_map>
#include <variant>

#include <fmt/format.h>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/host/git_runner.hpp"
#include "lorv_core/server/control_service.hpp"
#include "lorv_core/wire/frame.hpp"
#include "lorv_core/server/held_routes.hpp"
#include "lorv_core/server/known_machines.hpp"

namespace lorv_core::server::control_service {

using base::Error;
using base::ErrorKind;
namespace control = wire::control;
namespace req = control::req;
namespace reply = control::reply;
namespace machine = layout::machine;

namespace {

constexpr std::string_view kRequestsLog = "lorv_core::server";
// Sent as the error text by On::run when a handler marked as needing the tree is called on a
// connection whose machine pointer is null.
constexpr const char* kNoTreeText = "this server does not serve the machine tree";
// Largest batch of changed paths sent by name: a batch of 1024 is still listed, one of 1025
// becomes a single WatchOverflow event.
constexpr std::size_t kWatchBatchLimit = 1024;
// Fill level at which a git stream sends its buffer. It is also the capacity reserved up front, so
// short lines gather without regrowing the string.
constexpr std::size_t kGitChunkBuffer = 65536;
constexpr std::size_t kGitChunkMax = 33554432;
// Room left in a reply frame for its JSON head.
constexpr std::uint64_t kReplyHeadRoom = 64 * 1024;

using Outcome = Result<std::pair<ReplyOk, ReplyBlob>>;

// For replies that carry no raw bytes. read_file is the one handler that builds its pair itself,
// because its second half holds the file's content.
Outcome ok(ReplyOk r) { return std::pair{std::move(r), ReplyBlob{}}; }

ReplyOk unit() { return reply::Unit{}; }

// Adapts a store or host call that returns nothing. The error has to be moved into a new
// unexpected because Result<void> and Outcome are different types.
Outcome unit_of(Result<void> r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return ok(unit());
}

Outcome panes_of(Result<std::vector<machine::PaneId>> r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return ok(reply::Panes{std::move(*r)});
}

// Lays what the running panes report over a local copy of the stored tree, so nothing written here
// reaches the store. conn.machine must not be null, which the kTree mark on the machine_get row
// ensures. Without a pane registry the stored tree is returned as it is.
machine::Machine machine_snapshot(const Conn& conn) {
    auto tree = conn.machine->machine();
    if (!conn.panes) return tree;
    // Looked up by id: a search of the records per running pane would cost
    // the square of the panes.
    std::unordered_map<machine::PaneId, std::size_t> record_at;
    record_at.reserve(tree.panes.size());
    // Maps ids to positions rather than to pointers, since the push_back below can move the whole
    // vector. If an id occurred twice, emplace would keep the first position.
    for (std::size_t i = 0; i < tree.panes.size(); ++i) record_at.emplace(tree.panes[i].id, i);
    for (const auto& info : conn.panes->panes()) {
        // One lookup both finds and inserts. The candidate position is the current size, exactly
        // where push_back puts a new record: with two stored records, an unknown running pane is
        // entered at 2 and then appended at index 2.
        auto [found, added] = record_at.emplace(info.pane_id, tree.panes.size());
        if (added) tree.panes.push_back(machine::PaneRecord{.id = info.pane_id});
        // Taken only after the possible push_back, which may reallocate and would leave an earlier
        // pointer dangling.
        machine::PaneRecord* it = &tree.panes[found->second];
        it->title = info.title;
        // A running pane without a cwd clears the stored one, so the reply shows the present state
        // and not a remembered directory. Bytes that are not UTF-8 are replaced, as the reply
        // carries text.
        it->cwd = info.cwd ? std::optional<std::string>(base::text::lossy(*info.cwd)) : std::nullopt;
        it->osc_title = info.osc_title;
        it->live = info.alive;
    }
    return tree;
}

// Offers the path to the newest registered GUI and falls back to older ones. Each failed send
// unregisters that GUI before the next lookup, so the loop moves on instead of picking the same
// one again. With two registered and the newer one gone, the first send fails, the second succeeds
// and the reply is true; with none left it is false.
Outcome gui_open(const Conn& conn, const req::GuiOpen& r) {
    for (;;) {
        auto gui = conn.attachments->newest_gui();
        if (!gui) return ok(reply::Bool{false});
        if (gui->sink->send_event(control::event::GuiOpen{r.path, r.workspace})) return ok(reply::Bool{true});
        conn.attachments->unregister_gui(gui->conn);
    }
}

Outcome workspace_remove(const Conn& conn, const req::WorkspaceRemove& r) {
    // Kept in a local until the function returns, so it spans both the deletion in the store and
    // the forgetting of attachments.
    auto handover = conn.attachments->handover();
    // Deletion comes first because it can fail: LORV_TRY then returns at once and the attachments
    // stay as they were. The panes left without a workspace are not closed here; their ids go back
    // to the client.
    auto orphaned = LORV_TRY(conn.machine->workspace_delete(r.workspace, conn.layout_origin));
    conn.attachments->forget_workspace(r.workspace.to_string());
    return ok(reply::Panes{std::move(orphaned)});
}

// Works with or without a layout store and a pane registry: a missing registry counts as 0 panes,
// a missing store reports no write error, and an unknown socket path becomes an empty string. The
// uptime is clamped at 0 before the cast, since a negative count would turn into a huge unsigned
// one.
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
        .layout_write_error = conn.machine ? conn.machine->write_failure() : std::nullopt,
    }});
}

// Registers the subscription under a new id and parks a second receiver on the same batches under
// the request id. No forwarder is started here. The two mutexes are taken one after the other,
// never nested, so this function adds no lock order between them.
Outcome watch_open(const std::shared_ptr<Conn>& conn, std::uint64_t req_id, const req::WatchOpen& r) {
    auto sub = LORV_TRY(conn->host->watch(paths(r.dirs)));
    std::uint64_t id = conn->next_watch_id.fetch_add(1);
    // Must be taken before sub is moved into the map below.
    host::BatchReceiver second = sub.batches.share();
    {
        std::lock_guard lock(conn->watches_mu);
        conn->watches.insert_or_assign(id, std::move(sub));
    }
    {
        // Declared before the lock so that it is destroyed after it: locals end in reverse order,
        // so a displaced receiver is torn down once deferred_mu is free again.
        std::optional<ParkedWatch> replaced;
        std::lock_guard lock(conn->deferred_mu);
        // emplace does not overwrite an existing key, so an entry left under the same request id
        // has to be erased first or the new receiver would be lost.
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
    // Held across set_dirs, so a close on another thread cannot erase the subscription while its
    // handle is in use.
    std::lock_guard lock(conn.watches_mu);
    auto it = conn.watches.find(r.id);
    if (it == conn.watches.end())
        return base::fail(ErrorKind::InvalidInput, fmt::format("no such watch subscription {}", r.id));
    LORV_TRY_VOID(it->second.handle->set_dirs(dirs));
    return ok(unit());
}

// Closing is idempotent: an unknown or already closed id also answers with Unit, unlike watch_set,
// which reports InvalidInput.
Outcome watch_close(Conn& conn, const req::WatchClose& r) {
    std::lock_guard lock(conn.watches_mu);
    if (auto it = conn.watches.find(r.id); it != conn.watches.end()) conn.watches.erase(it);
    return ok(unit());
}

}  // namespace

// Largest file content that still fits one reply frame beside the numbered header and the JSON
// head. The subtraction is unsigned, so MAX_FRAME must stay larger than the two reserves together.
std::uint64_t read_file_cap() { return wire::protocol::MAX_FRAME - control::kNumberedHeader - kReplyHeadRoom; }

// The texts pass through unchanged; callers use this wherever wire strings become host paths.
std::vector<std::string> paths(const std::vector<std::string>& texts) { return texts; }

// Other replies replace invalid bytes in a path, but a hit altered that way would name a file that
// does not exist, so it is removed instead. This runs after the host applied the limit, so a reply
// can be shorter than asked: 100 hits with 3 unsendable ones give 97.
void drop_unsendable_hits(std::vector<host::SearchHit>& hits) {
    auto n = std::erase_if(hits, [](const host::SearchHit& h) { return !base::text::is_valid_utf8(h.path); });
    if (n > 0) base::log::debug(kRequestsLog, "search dropped {} hit(s) whose paths are not UTF-8", n);
}

// --- the handlers -----------------------------------------------------------------

namespace {

// What a handler is given besides its request.
struct Call {
    // Borrowed from run_request's arguments, as is blob, so a Call must not be kept beyond the
    // handler, for example by a thread it starts.
    const std::shared_ptr<Conn>& conn;
    std::uint64_t req_id;
    Bytes& blob;

    const host::Host& host() const { return *conn->host; }
    // Dereferences without a check. Call it only from handlers whose row carries kTree, where
    // On::run has already refused a null machine.
    machine::MachineStore& store() const { return *conn->machine; }
    std::optional<machine::SubscriberId> origin() const { return conn->layout_origin; }
};

Outcome ping(Call&, req::Ping&) { return ok(reply::Pong{}); }
Outcome read_dir(Call& c, req::ReadDir& r) { return ok(reply::Entries{LORV_TRY(c.host().read_dir(r.dir, r.root))}); }
Outcome stat_path(Call& c, req::Stat& r) { return ok(reply::Meta{LORV_TRY(c.host().stat(r.path))}); }
Outcome path_exists(Call& c, req::Exists& r) { return ok(reply::Bool{c.host().exists(r.path)}); }
Outcome canonicalize(Call& c, req::Canonicalize& r) {
    return ok(reply::Path{base::text::lossy(LORV_TRY(c.host().canonicalize(r.path)))});
}
Outcome read_file(Call& c, req::ReadFile& r) {
    // The reply must fit one frame whatever the client asked for.
    auto limit = std::min<std::uint64_t>(r.max_bytes, read_file_cap());
    auto bytes = LORV_TRY(c.host().read_file(r.path, limit));
    // If stat fails, the bytes already read are discarded and the whole request fails.
    auto meta = LORV_TRY(c.host().stat(r.path));
    return std::pair{ReplyOk(reply::FileMeta{meta}), std::move(bytes)};
}
Outcome search(Call& c, req::Search& r) {
    auto hits = LORV_TRY(c.host().search(paths(r.roots), r.query, static_cast<std::size_t>(r.limit),
                                         static_cast<std::size_t>(r.max_dirs), r.show_hidden));
    drop_unsendable_hits(hits);
    return ok(reply::Hits{std::move(hits)});
}
Outcome write_file(Call& c, req::WriteFile& r) {
    // A view, not a copy, built with an explicit length so that zero bytes in the content do not
    // end it early.
    std::string_view bytes(reinterpret_cast<const char*>(c.blob.data()), c.blob.size());
    return ok(reply::Meta{LORV_TRY(c.host().write_file(r.path, bytes))});
}
Outcome create_file_new(Call& c, req::CreateFileNew& r) { return unit_of(c.host().create_file_new(r.path)); }
Outcome create_dir(Call& c, req::CreateDir& r) { return unit_of(c.host().create_dir(r.path, r.recursive)); }
Outcome rename_path(Call& c, req::Rename& r) { return unit_of(c.host().rename(r.from, r.to)); }
Outcome remove_path(Call& c, req::Remove& r) { return unit_of(c.host().remove(r.path, r.recursive)); }
Outcome repo_root(Call& c, req::RepoRoot& r) {
    auto root = LORV_TRY(c.host().repo_root(r.path));
    return ok(reply::OptPath{root ? std::optional(base::text::lossy(*root)) : std::nullopt});
}
Outcome run_git(Call& c, req::Git& r) {
    // Declared outside the if so that the scope, when there is a deadline, stays in place until
    // the git call below has finished.
    std::optional<host::ReadScope> bounded;
    if (r.deadline_ms) bounded.emplace(host::ReadLimits{std::chrono::milliseconds(*r.deadline_ms), nullptr});
    return ok(reply::Output{LORV_TRY(c.host().git(r.cwd, r.args))});
}
// Replies as soon as the stream is set up. The output, and also a refusal because too many streams
// run, reaches the client as events carrying r.id.
Outcome git_stream(Call& c, req::GitStream& r) {
    c.conn->start_git_stream(r.id, std::move(r.cwd), std::move(r.args), r.deadline_ms);
    return ok(unit());
}
Outcome shells(Call& c, req::Shells&) { return ok(reply::Shells{LORV_TRY(c.host().shells())}); }
Outcome open_watch(Call& c, req::WatchOpen& r) { return watch_open(c.conn, c.req_id, r); }
Outcome set_watch(Call& c, req::WatchSet& r) { return watch_set(*c.conn, r); }
Outcome close_watch(Call& c, req::WatchClose& r) { return watch_close(*c.conn, r); }
Outcome workspace_attach(Call& c, req::WorkspaceAttach& r) {
    return ok(reply::Attached{LORV_TRY(attach_workspace(c.conn, r.id, false))});
}
Outcome workspace_detach(Call& c, req::WorkspaceDetach& r) {
    c.conn->release_workspace(r.id);
    return ok(unit());
}
Outcome open_gui(Call& c, req::GuiOpen& r) { return gui_open(*c.conn, r); }
Outcome machine_get(Call& c, req::MachineGet&) { return ok(reply::MachineTree{machine::Box(machine_snapshot(*c.conn))}); }
Outcome workspace_tree(Call& c, req::WorkspaceTree& r) {
    return ok(reply::WorkspaceTree{machine::Box(LORV_TRY(c.store().workspace(r.workspace)))});
}
Outcome workspace_create(Call& c, req::WorkspaceCreate& r) {
    auto made = LORV_TRY(c.store().workspace_create(r.workspace, r.name, c.origin()));
    // Done only once the store has accepted the workspace, and before made is moved into the
    // reply.
    record_early_claim(*c.conn, made.id);
    return ok(reply::WorkspaceTree{machine::Box(std::move(made))});
}
Outcome workspace_rename(Call& c, req::WorkspaceRename& r) {
    return unit_of(c.store().workspace_rename(r.workspace, r.name, c.origin()));
}
Outcome remove_workspace(Call& c, req::WorkspaceRemove& r) { return workspace_remove(*c.conn, r); }
Outcome workspace_touch(Call& c, req::WorkspaceTouch& r) { return unit_of(c.store().workspace_touch(r.workspace, c.origin())); }
Outcome workspace_set_active_tab(Call& c, req::WorkspaceSetActiveTab& r) {
    return unit_of(c.store().workspace_set_active_tab(r.workspace, r.tab, c.origin()));
}
Outcome tab_create(Call& c, req::TabCreate& r) {
    // Stays empty when the client gave no position, which keeps "none given" apart from position
    // 0.
    std::optional<std::size_t> at;
    if (r.at) at = static_cast<std::size_t>(*r.at);
    return ok(reply::TabTree{machine::Box(LORV_TRY(c.store().tab_create(r.workspace, at, r.pane, r.tab, c.origin())))});
}
Outcome tab_close(Call& c, req::TabClose& r) { return panes_of(c.store().tab_close(r.workspace, r.tab, c.origin())); }
Outcome tab_rename(Call& c, req::TabRename& r) {
    return unit_of(c.store().tab_rename(r.workspace, r.tab, r.name, c.origin()));
}
Outcome tab_move(Call& c, req::TabMove& r) {
    return unit_of(c.store().tab_move(r.workspace, r.tab, static_cast<std::size_t>(r.to), c.origin()));
}
Outcome tab_set_group(Call& c, req::TabSetGroup& r) {
    return unit_of(c.store().tab_set_group(r.workspace, r.tab, r.group, c.origin()));
}
Outcome pane_split(Call& c, req::PaneSplit& r) {
    return unit_of(c.store().pane_split(r.workspace, r.pane, r.axis, r.new_pane, r.first, r.ratio, c.origin()));
}
Outcome pane_close(Call& c, req::PaneClose& r) { return panes_of(c.store().pane_close(r.workspace, r.pane, c.origin())); }
Outcome pane_set_ratio(Call& c, req::PaneSetRatio& r) {
    return unit_of(c.store().pane_set_ratio(r.workspace, r.tab, r.path, r.ratio, c.origin()));
}
Outcome pane_move(Call& c, req::PaneMove& r) {
    return unit_of(c.store().pane_move(r.workspace, r.pane, r.to, r.axis, r.first, c.origin()));
}
Outcome pane_replace(Call& c, req::PaneReplace& r) {
    return unit_of(c.store().pane_replace(r.workspace, r.old_pane, r.new_pane, c.origin()));
}
// Without a pane registry this answers with an empty list rather than an error, so its row needs
// no tree; pane_procs does likewise with a default value.
Outcome agent_states(Call& c, req::AgentStates&) {
    std::vector<control::PaneAgentState> states;
    if (c.conn->panes) states = c.conn->panes->agent_states();
    return ok(reply::AgentStates{std::move(states)});
}
Outcome pane_procs(Call& c, req::PaneProcs& r) {
    wire::protocol::PaneProcs procs;
    if (c.conn->panes) procs = c.conn->panes->pane_procs(r.pane_id);
    return ok(reply::PaneProcs{std::move(procs)});
}
// The machines this process relays control routes to, and those it could.
Outcome routes(Call&, req::Routes&) { return ok(reply::Routes{known_machines::known_machines()}); }
Outcome machine_connect(Call&, req::MachineConnect& r) {
    if (std::holds_alternative<config::session::RemoteTarget::LocalStdio>(r.target.kind))
        return base::fail(ErrorKind::InvalidInput, "a local program is not a machine this server links to");
    // The route is held by an object shared across the process, not by this connection.
    return unit_of(held_routes::HeldRoutes::process().hold(r.target));
}
Outcome server_status(Call& c, req::Status&) { return status(*c.conn); }

// One row per request kind: its handler, and whether it needs the machine
// tree (a service started without a layout store refuses those).
template <class T, Outcome (*Handle)(Call&, T&), bool NeedsTree = false>
struct On {
    using Request = T;
    // Gives every handler the same signature, so that all fit one table of function pointers.
    // std::get throws if the request holds another alternative; the order check on Handlers rules
    // that out for calls made through the table.
    static Outcome run(Call& c, ControlRequest& request) {
        if constexpr (NeedsTree) {
            if (!c.conn->machine) return base::fail(ErrorKind::Other, kNoTreeText);
        }
        return Handle(c, std::get<T>(request));
    }
};
constexpr bool kTree = true;

// In the order of ControlRequest's alternatives.
using Handlers = std::tuple<
    On<req::Ping, ping>, On<req::ReadDir, read_dir>, On<req::Stat, stat_path>, On<req::Exists, path_exists>,
    On<req::Canonicalize, canonicalize>, On<req::ReadFile, read_file>, On<req::Search, search>,
    On<req::WriteFile, write_file>, On<req::CreateFileNew, create_file_new>, On<req::CreateDir, create_dir>,
    On<req::Rename, rename_path>, On<req::Remove, remove_path>, On<req::RepoRoot, repo_root>, On<req::Git, run_git>,
    On<req::GitStream, git_stream>, On<req::Shells, shells>, On<req::WatchOpen, open_watch>,
    On<req::WatchSet, set_watch>, On<req::WatchClose, close_watch>, On<req::WorkspaceAttach, workspace_attach>,
    On<req::WorkspaceDetach, workspace_detach, kTree>, On<req::GuiOpen, open_gui>,
    On<req::MachineGet, machine_get, kTree>, On<req::WorkspaceTree, workspace_tree, kTree>,
    On<req::WorkspaceCreate, workspace_create, kTree>, On<req::WorkspaceRename, workspace_rename, kTree>,
    On<req::WorkspaceRemove, remove_workspace, kTree>, On<req::WorkspaceTouch, workspace_touch, kTree>,
    On<req::WorkspaceSetActiveTab, workspace_set_active_tab, kTree>, On<req::TabCreate, tab_create, kTree>,
    On<req::TabClose, tab_close, kTree>, On<req::TabRename, tab_rename, kTree>, On<req::TabMove, tab_move, kTree>,
    On<req::TabSetGroup, tab_set_group, kTree>, On<req::PaneSplit, pane_split, kTree>,
    On<req::PaneClose, pane_close, kTree>, On<req::PaneSetRatio, pane_set_ratio, kTree>,
    On<req::PaneMove, pane_move, kTree>, On<req::PaneReplace, pane_replace, kTree>,
    On<req::AgentStates, agent_states>, On<req::PaneProcs, pane_procs>, On<req::Routes, routes>,
    On<req::Status, server_status>, On<req::MachineConnect, machine_connect>>;

template <std::size_t... I>
constexpr bool rows_match(std::index_sequence<I...>) {
    return (std::is_same_v<typename std::tuple_element_t<I, Handlers>::Request,
                           std::variant_alternative_t<I, ControlRequest::Base>> &&
            ...);
}
constexpr std::size_t kRows = std::tuple_size_v<Handlers>;
// Needed besides the order check, which looks only at the rows that exist: with one alternative
// too many it would still pass, and that request's index would lie past the end of the table.
static_assert(kRows == std::variant_size_v<ControlRequest::Base>, "a handler for every control request");
static_assert(rows_match(std::make_index_sequence<kRows>{}), "handlers in the order of ControlRequest");

// Expands to one function pointer per row, in row order, so that a variant index is also a table
// index.
template <std::size_t... I>
constexpr auto dispatch_table(std::index_sequence<I...>) {
    return std::array<Outcome (*)(Call&, ControlRequest&), kRows>{&std::tuple_element_t<I, Handlers>::run...};
}
constexpr auto kDispatch = dispatch_table(std::make_index_sequence<kRows>{});

}  // namespace

// The alternative's index picks the handler: a Ping has index 0 and runs ping, a ReadDir has index
// 1 and runs read_dir. Request and blob are taken by value, so handlers may move parts out of
// them, as git_stream does with its arguments.
Outcome run_request(const std::shared_ptr<Conn>& conn, std::uint64_t req_id, ControlRequest request, Bytes blob) {
    Call call{conn, req_id, blob};
    return kDispatch[request.index()](call, request);
}

// --- git output streams -----------------------------------------------------------

namespace {

// A stream leaves Streaming at most once and never returns. The two failures are kept apart
// because they end differently: after EncodeFailed the peer can still be told with GitEnd, after
// DeliveryFailed nothing more is sent.
enum class StreamState { Streaming,
                         EncodeFailed,
                         DeliveryFailed };

// All that the detached thread needs, owned here or shared, because it goes on after
// start_git_stream has returned.
struct GitStream {
    std::uint64_t id = 0;
    std::string cwd;
    std::vector<std::string> args;
    std::optional<std::uint64_t> deadline_ms;
    std::shared_ptr<host::Host> host;
    std::shared_ptr<Sink> sink;
    // The stream's share of the connection's count, given back exactly once.
    struct Slot {
        std::shared_ptr<std::atomic<std::uint32_t>> count;
        ~Slot() {
            if (count) count->fetch_sub(1);
        }
    };
    // Held through a shared_ptr so that copies of the struct would share one Slot and the count
    // would still drop only once.
    std::shared_ptr<Slot> slot;
    std::string buffer;
    StreamState state = StreamState::Streaming;

    // Sends what has gathered as one or more GitChunk events. After a failure it only empties the
    // buffer.
    void flush() {
        if (state != StreamState::Streaming) {
            buffer.clear();
            return;
        }
        if (buffer.empty()) return;
        std::string bytes = std::move(buffer);
        // A moved-from string has no specified content, so a fresh one is assigned before the
        // capacity is reserved again.
        buffer = std::string();
        buffer.reserve(kGitChunkBuffer);
        // The buffer can far exceed its usual size when a single line is very long, since lines
        // are appended whole. 40,000,000 bytes go out as 33,554,432 and then 6,445,568, so a chunk
        // may end in the middle of a line and the receiver has to join them.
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
        std::optional<host::ReadScope> bounded;
        if (deadline_ms) bounded.emplace(host::ReadLimits{std::chrono::milliseconds(*deadline_ms), nullptr});
        // The callback returns nothing, so after a failure the remaining lines are simply ignored.
        auto code = host->git_lines(cwd, args, [this](std::string_view line) {
            if (state != StreamState::Streaming) return;
            buffer.append(line);
            // Measured before the newline is added, hence the minus one: 65,535 bytes plus the
            // newline make 65,536 and trigger the flush. Flushing after the push keeps the newline
            // in the same buffer as its line.
            bool full = buffer.size() >= kGitChunkBuffer - 1;
            buffer.push_back('\n');
            if (full) flush();
        });
        // Sends the rest that never reached the threshold; it must precede GitEnd, which closes
        // the stream for the peer.
        flush();
        if (state == StreamState::DeliveryFailed) return;
        // Failed means that git_lines returned an error or that a chunk could not be encoded. A
        // code that git_lines did return is passed on whatever its value, with failed false.
        bool failed = !code || state == StreamState::EncodeFailed;
        (void)sink->send_event(control::event::GitEnd{id, failed ? std::nullopt : *code, failed});
    }
};

}  // namespace

void Conn::start_git_stream(std::uint64_t stream_id, std::string cwd, std::vector<std::string> args,
                            std::optional<std::uint64_t> deadline_ms) {
    // Uses the same event that ends a normal stream, so the peer handles a refused stream like one
    // that failed.
    auto refuse = [&] { (void)sink->send_event(control::event::GitEnd{stream_id, std::nullopt, true}); };
    // Adding first and testing the old value makes the claim atomic: two callers cannot both take
    // the last place. An old value of kMaxGitStreams - 1 is accepted, kMaxGitStreams is refused
    // and the addition undone.
    if (git_streams->fetch_add(1) >= kMaxGitStreams) {
        git_streams->fetch_sub(1);
        refuse();
        return;
    }
    auto stream = std::make_shared<GitStream>();
    stream->id = stream_id;
    stream->cwd = std::move(cwd);
    stream->args = std::move(args);
    stream->deadline_ms = deadline_ms;
    stream->host = host;
    stream->sink = sink;
    // From here on the Slot's destructor gives the count back, so no later path may subtract by
    // hand.
    stream->slot = std::make_shared<GitStream::Slot>(git_streams);
    try {
        // The lambda is mutable because it resets its own captured pointer once run is done.
        base::threads::spawn_named("lorv-control-git-stream", [stream]() mutable {
            stream->run();
            stream.reset();
        }).detach();
    } catch (const std::exception&) {
        // Drops the remaining reference, and with it the Slot, so the place is free again before
        // the peer hears of the refusal.
        stream.reset();
        refuse();
    }
}

// --- watch forwarders ------------------------------------------------------------------

Result<void> spawn_watch_forwarder(host::BatchReceiver receiver, std::shared_ptr<Sink> sink, std::uint64_t watch_id) {
    // The pointer lets the non-mutable lambda below call recv on a receiver it captured.
    auto rx = std::make_shared<host::BatchReceiver>(std::move(receiver));
    try {
        base::threads::spawn_named("lorv-control-watch", [rx, sink = std::move(sink), watch_id] {
            while (auto batch = rx->recv()) {
                ControlEvent event;
                // An oversized batch is replaced by a notice that carries only the id, so the peer
                // learns that something changed but not which paths.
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
