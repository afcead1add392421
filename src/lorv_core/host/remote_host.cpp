// The host of a machine reached over the control channel, its watch and git
// stream registries, and the keepalive of its link.

#include "lorv_core/host/remote_host.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/host/git_runner.hpp"

namespace lorv_core::host::remote {

namespace control = wire::control;
namespace req = control::req;
namespace reply = control::reply;
using base::Error;
using base::ErrorKind;
using base::Result;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kTarget = "lorv_core::host";

// Names both the reply received and the one needed, so a protocol mismatch can be told from a
// failed call, which keeps its own error in `accept`.
Error wrong_reply(const control::ReplyOk& got, std::string_view required) {
    return Error(ErrorKind::InvalidData,
                 fmt::format("control peer answered with {} where {} was required", control::debug(got), required));
}

// The reply's payload when it is of the accepted variant.
template <class Alt>
Result<Alt> accept(Result<client::control::CallReply> r, std::string_view required) {
    if (!r) return std::unexpected(std::move(r.error()));
    // Only the variant's payload survives; the reply's blob is discarded with `r`. A caller that
    // needs the blob has to inspect the reply itself, as `read_file` does.
    if (auto* alt = std::get_if<Alt>(&r->reply)) return std::move(*alt);
    return std::unexpected(wrong_reply(r->reply, required));
}

// The span borrows the caller's bytes and is valid only as long as they are.
std::span<const std::uint8_t> as_blob(std::string_view bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// A fallback for kinds a registry does not handle. The router in `over_unix` hands each registry
// just its own two kinds, so this is not reached from there.
void not_routed(const ControlEvent& event) {
    base::log::trace(kTarget, "control event not routed by RemoteHost: {}", control::debug(event));
}

// Lowers the count by `n`, never below zero.
void take_queued(std::atomic<std::uint64_t>& queued, std::uint64_t n) {
    // A failed exchange reloads `cur`, so the difference is worked out afresh from the newest
    // count. Taking 4 from 10 leaves 6; taking 4 from 3 leaves 0, where plain unsigned subtraction
    // would wrap to a huge number and trip the stream limit.
    std::uint64_t cur = queued.load();
    while (!queued.compare_exchange_weak(cur, cur > n ? cur - n : 0)) {
    }
}

// Removes the entry of `id` and closes its queue, so that its receiver sees
// the end once it has read what was queued.
template <class Map>
void close_entry(Map& map, std::uint64_t id) {
    // The caller must hold the registry's mutex. An unknown id is ignored, so removing an entry
    // that has already gone does no harm.
    auto it = map.find(id);
    if (it == map.end()) return;
    it->second.queue->close();
    map.erase(it);
}

}  // namespace

// Keeps order and count, so entry i of the result belongs to path i.
std::vector<std::string> wire_paths(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (const auto& p : paths) out.push_back(base::text::lossy(p));
    return out;
}

std::string duration_debug(std::chrono::nanoseconds d) {
    // A negative duration is shown as "0ns" instead of wrapping to a huge unsigned value.
    const std::uint64_t ns = d.count() < 0 ? 0 : static_cast<std::uint64_t>(d.count());
    // Whole units, then the fraction without trailing zeros.
    auto render = [](std::uint64_t whole, std::uint64_t frac, int digits, std::string_view unit) {
        std::string s = std::to_string(whole);
        if (frac != 0) {
            // The padding keeps the fraction's place value: 1'050'000 ns is 1 whole and 50'000
            // left, padded to "050000" and trimmed to "05", giving "1.05ms". Unpadded it would
            // read "1.5ms".
            std::string f = fmt::format("{:0{}}", frac, digits);
            while (!f.empty() && f.back() == '0') f.pop_back();
            s += "." + f;
        }
        return s + std::string(unit);
    };
    // The largest unit that gives at least one whole is chosen: 45'250'000'000 ns becomes 45 and
    // 250'000'000, shown as "45.25s", while 999 ns stays in nanoseconds.
    if (ns >= 1'000'000'000) return render(ns / 1'000'000'000, ns % 1'000'000'000, 9, "s");
    if (ns >= 1'000'000) return render(ns / 1'000'000, ns % 1'000'000, 6, "ms");
    if (ns >= 1'000) return render(ns / 1'000, ns % 1'000, 3, "\u00b5s");
    return render(ns, 0, 0, "ns");
}

// --- watches ----------------------------------------------------------------------

void WatchRegistry::insert(std::uint64_t id, WatchEntry entry) {
    std::lock_guard lock(mu_);
    // `emplace` would leave an existing entry untouched, so the old one is taken out first; its
    // subscriber sees the end of its queue.
    close_entry(entries_, id);
    entries_.emplace(id, std::move(entry));
}

void WatchRegistry::remove(std::uint64_t id) {
    std::lock_guard lock(mu_);
    close_entry(entries_, id);
}

void WatchRegistry::set_dirs(std::uint64_t id, std::vector<std::string> dirs) {
    std::lock_guard lock(mu_);
    if (auto it = entries_.find(id); it != entries_.end()) it->second.dirs = std::move(dirs);
}

// Called on the link's reader thread. Events for an id that is not entered are dropped without a
// log line, and sending under the lock keeps `remove` from closing the queue between lookup and
// send.
void WatchRegistry::dispatch(ControlEvent event) {
    if (auto* w = std::get_if<control::event::Watch>(&event)) {
        if (w->paths.empty()) return;
        std::lock_guard lock(mu_);
        if (auto it = entries_.find(w->id); it != entries_.end()) it->second.queue->send(std::move(w->paths));
    } else if (auto* o = std::get_if<control::event::WatchOverflow>(&event)) {
        std::lock_guard lock(mu_);
        // The directories are not moved out, since the entry needs them for the next overflow.
        // They are the caller's own spellings, not the text sent over the wire.
        if (auto it = entries_.find(o->id); it != entries_.end() && !it->second.dirs.empty())
            it->second.queue->send(it->second.dirs);
    } else {
        not_routed(event);
    }
}

RemoteWatch::RemoteWatch(std::shared_ptr<ControlClient> client, std::shared_ptr<WatchRegistry> registry,
                         std::uint64_t id)
    : client_(std::move(client)), registry_(std::move(registry)), id_(id) {}

// The local entry goes first, so the subscriber's end does not wait for the server's answer. The
// server is told only while the link is alive, and its answer is ignored because a destructor has
// nobody to report it to.
RemoteWatch::~RemoteWatch() {
    registry_->remove(id_);
    if (client_->is_alive()) (void)client_->call_full(req::WatchClose{id_});
}

Result<void> RemoteWatch::set_dirs(const std::vector<std::string>& dirs) {
    // The server is asked first. If it refuses or the call fails, the registry keeps the previous
    // list, so an overflow goes on naming the directories last agreed.
    LORV_TRY(accept<reply::Unit>(client_->call_full(req::WatchSet{id_, wire_paths(dirs)}), "an acknowledgement"));
    registry_->set_dirs(id_, dirs);
    return {};
}

// --- git streams ------------------------------------------------------------------

void GitStreamRegistry::insert(std::uint64_t id, StreamSink sink) {
    std::lock_guard lock(mu_);
    // Checked under the lock that `close_all` takes, so a stream started around the moment the
    // link drops either is closed with the others or finds its queue closed here. Otherwise its
    // reader would wait out the whole silence limit.
    if (closed_) {
        sink.queue->close();
        return;
    }
    close_entry(sinks_, id);
    sinks_.emplace(id, std::move(sink));
}

void GitStreamRegistry::remove(std::uint64_t id) {
    std::lock_guard lock(mu_);
    close_entry(sinks_, id);
}

// Runs on the link's reader thread while `git_lines` consumes on its caller's thread; the queue
// and the `queued` counter are what the two sides share.
void GitStreamRegistry::dispatch(ControlEvent event) {
    std::lock_guard lock(mu_);
    if (sinks_.empty()) return;
    if (auto* c = std::get_if<control::event::GitChunk>(&event)) {
        auto it = sinks_.find(c->id);
        if (it == sinks_.end()) return;
        const std::uint64_t len = c->bytes.size();
        // `fetch_add` returns the count before the addition, so `len` is added again to get the
        // new total. With the default limit of 33'554'432, a stream holding 33'554'000 bytes
        // overflows on a 500-byte chunk; reaching the limit exactly is still allowed. The chunk
        // that crosses it is not delivered.
        if (it->second.queued->fetch_add(len) + len > limit_) {
            // The consumer fell too far behind: it reads what was queued,
            // then the mark; the stream takes nothing more.
            it->second.queue->send(stream_msg::Overflow{});
            it->second.queue->close();
            sinks_.erase(it);
            return;
        }
        it->second.queue->send(stream_msg::Chunk{std::move(c->bytes)});
    } else if (auto* e = std::get_if<control::event::GitEnd>(&event)) {
        // The sink stays entered after the end message; the `StreamGuard` in `git_lines` takes it
        // out.
        if (auto it = sinks_.find(e->id); it != sinks_.end())
            it->second.queue->send(stream_msg::End{e->code, e->failed});
    } else {
        not_routed(event);
    }
}

// Closing a queue wakes its reader, which then reports that the connection closed mid-stream once
// it has read what was left. The flag is set under the same lock, so no later `insert` can add a
// live sink.
void GitStreamRegistry::close_all() {
    std::lock_guard lock(mu_);
    closed_ = true;
    for (auto& [id, sink] : sinks_) sink.queue->close();
    sinks_.clear();
}

// --- the keepalive ----------------------------------------------------------------

bool spawn_keepalive(std::weak_ptr<ControlClient> weak, Timing timing) {
    try {
        std::thread t = base::threads::spawn_named("lorv-control-keepalive", [weak = std::move(weak), timing] {
            // Starting from now means that no ping is sent during the first `ping_gap` of the
            // thread's life, however quiet the link.
            auto last_ping = Clock::now();
            for (;;) {
                std::this_thread::sleep_for(timing.tick);
                // The strong reference lasts for one pass only. Held across the sleep, it would
                // keep the client alive after its last user had let go.
                auto client = weak.lock();
                if (!client || !client->is_alive()) return;
                const auto idle = client->idle_for();
                // Tested before the ping, so a link past the limit is closed without another wait.
                // With the defaults, a ping goes out after about 30 s of silence, and if the
                // silence lasts to 45 s the link is closed.
                if (idle >= timing.dead_after) {
                    base::log::warn(kTarget, "control link silent for {}; treating it as dead", duration_debug(idle));
                    client->close();
                    return;
                }
                if (idle >= timing.ping_after && Clock::now() - last_ping >= timing.ping_gap) {
                    // Set before the call, so the gap runs from the sending of the ping and
                    // includes the time spent waiting for its answer.
                    last_ping = Clock::now();
                    // A failed ping is only logged; the idle time alone decides when the link is
                    // dead.
                    if (auto r = client->call_with_deadline(req::Ping{}, {}, timing.ping_deadline); !r)
                        base::log::debug(kTarget, "control keepalive ping failed: {}", r.error().to_string());
                }
            }
        });
        // Nobody joins this thread. It notices a vanished client or a dead link at its next tick.
        t.detach();
        return true;
    } catch (const std::system_error& e) {
        // Thread creation failing is not fatal: `over_unix` ignores the result and returns a
        // working host.
        base::log::debug(kTarget, "could not start the control keepalive: {}", e.what());
        return false;
    }
}

// --- the host ---------------------------------------------------------------------

RemoteHost::RemoteHost(std::shared_ptr<ControlClient> client, std::shared_ptr<WatchRegistry> watches,
                       std::shared_ptr<GitStreamRegistry> streams, HostId id, Timing timing)
    : client_(std::move(client)), watches_(std::move(watches)), streams_(std::move(streams)), id_(id), timing_(timing) {
    // The separator comes from the server's greeting, so paths follow the remote machine's rules
    // and not those of this computer. An empty one falls back to '/'.
    const auto& sep = client_->hello_ok().separator;
    separator_ = sep.empty() ? '/' : sep.front();
}

Result<std::shared_ptr<RemoteHost>> RemoteHost::over_unix(wire::transport::UnixStream stream,
                                                          std::string_view connection_key, const ControlHello& hello,
                                                          Timing timing) {
    // Both registries exist before the client because the router needs them as soon as the link's
    // reader starts. The router captures them and not the host, which is built later and is not
    // kept alive by its own link.
    auto watches = std::make_shared<WatchRegistry>();
    auto streams = std::make_shared<GitStreamRegistry>(timing.stream_queue_limit);
    const HostId id = HostId::from_connection_key(connection_key);
    // Runs on the link's reader thread: watch and stream events go to this
    // host's own subscribers, everything else to the interface.
    auto router = [watches, streams, id](ControlEvent event) {
        switch (event.index()) {
            case 0:  // watch
            case 1:  // watch_overflow
                watches->dispatch(std::move(event));
                break;
            case 2:  // git_chunk
            case 3:  // git_end
                streams->dispatch(std::move(event));
                break;
            default: client::control::observe_event(id, std::move(event));
        }
    };
    // The switch above goes by variant index. Without this check, reordering the event
    // alternatives would still compile and send events to the wrong registry.
    static_assert(std::is_same_v<std::variant_alternative_t<0, ControlEvent::Base>, control::event::Watch> &&
                  std::is_same_v<std::variant_alternative_t<1, ControlEvent::Base>, control::event::WatchOverflow> &&
                  std::is_same_v<std::variant_alternative_t<2, ControlEvent::Base>, control::event::GitChunk> &&
                  std::is_same_v<std::variant_alternative_t<3, ControlEvent::Base>, control::event::GitEnd>);
    std::shared_ptr<ControlClient> client = LORV_TRY(ControlClient::over_unix(std::move(stream), hello, router));
    // Without this, a running `git_lines` would learn of a dropped link only when its silence
    // limit ran out.
    client->on_link_down([streams] { streams->close_all(); });
    // The constructor is private, which rules out `std::make_shared`.
    std::shared_ptr<RemoteHost> host(new RemoteHost(client, std::move(watches), std::move(streams), id, timing));
    spawn_keepalive(client, timing);
    return host;
}

const std::string& RemoteHost::home() const { return client_->hello_ok().home; }

bool RemoteHost::is_connected() const { return client_->is_alive(); }

// Can block for up to `ping_deadline`, as it pings a live link before reading the figure. When the
// ping fails or the link is down, the client's present figure is used.
std::optional<std::chrono::microseconds> RemoteHost::link_rtt() const {
    if (client_->is_alive()) {
        if (auto r = client_->call_with_deadline(req::Ping{}, {}, timing_.ping_deadline); !r)
            base::log::debug(kTarget, "could not ping {}: {}", id_.debug(), r.error().to_string());
    }
    const std::uint64_t us = client_->rtt_micros();
    // Zero is taken to mean that there is no measurement.
    if (us == 0) return std::nullopt;
    // The cap keeps a value above the signed range from turning into a negative duration.
    return std::chrono::microseconds(static_cast<std::int64_t>(std::min<std::uint64_t>(us, INT64_MAX)));
}

// For a '\\' separator, "C:\\x" and "C:/x" are absolute, and so is anything starting with either
// slash. "C:x" is not: its third character is no slash, and neither is its first.
bool RemoteHost::is_absolute(std::string_view p) const {
    if (p.empty()) return false;
    if (separator_ == '\\') {
        const bool letter = (p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z');
        if (p.size() >= 3 && letter && p[1] == ':' && (p[2] == '/' || p[2] == '\\')) return true;
        return p[0] == '\\' || p[0] == '/';
    }
    return p[0] == '/';
}

Result<void> RemoteHost::expect_unit(ControlRequest request) const {
    LORV_TRY(accept<reply::Unit>(client_->call_full(std::move(request)), "an acknowledgement"));
    return {};
}

Result<std::vector<Entry>> RemoteHost::read_dir(const std::string& dir, const std::optional<std::string>& root) const {
    std::optional<std::string> wire_root;
    if (root) wire_root = base::text::lossy(*root);
    auto r = LORV_TRY(accept<reply::Entries>(client_->call_full(req::ReadDir{base::text::lossy(dir), std::move(wire_root)}),
                                             "a directory listing"));
    return std::move(r.entries);
}

Result<Meta> RemoteHost::stat(const std::string& path) const {
    auto r = LORV_TRY(accept<reply::Meta>(client_->call_full(req::Stat{base::text::lossy(path)}), "file metadata"));
    return r.meta;
}

// False also covers a failed call and an unexpected reply, so it does not prove that the path is
// absent. Use `stat` where the difference matters.
bool RemoteHost::exists(const std::string& path) const {
    auto r = client_->call_full(req::Exists{base::text::lossy(path)});
    if (!r) return false;
    auto* b = std::get_if<reply::Bool>(&r->reply);
    return b && b->value;
}

Result<std::string> RemoteHost::read_file(const std::string& path, std::uint64_t max_bytes) const {
    auto r = LORV_TRY(client_->call_full(req::ReadFile{base::text::lossy(path), max_bytes}));
    // `accept` would throw the blob away, and the contents travel there, so the variant is checked
    // by hand.
    if (!std::holds_alternative<reply::FileMeta>(r.reply)) return std::unexpected(wrong_reply(r.reply, "file contents"));
    return std::string(r.blob.begin(), r.blob.end());
}

Result<std::string> RemoteHost::canonicalize(const std::string& path) const {
    auto r = LORV_TRY(
        accept<reply::Path>(client_->call_full(req::Canonicalize{base::text::lossy(path)}), "a canonical path"));
    return std::move(r.path);
}

Result<std::vector<SearchHit>> RemoteHost::search(const std::vector<std::string>& roots, std::string_view query,
                                                  std::size_t limit, std::size_t max_dirs, bool show_hidden) const {
    req::Search s{wire_paths(roots), std::string(query), limit, max_dirs, show_hidden};
    auto r = LORV_TRY(accept<reply::Hits>(client_->call_full(std::move(s)), "search hits"));
    return std::move(r.hits);
}

Result<Meta> RemoteHost::write_file(const std::string& path, std::string_view bytes) const {
    // The contents go as a blob beside the request and keep their exact bytes; only the path
    // passes through the lossy text conversion.
    auto r = LORV_TRY(accept<reply::Meta>(client_->call_full(req::WriteFile{base::text::lossy(path)}, as_blob(bytes)),
                                          "the written file's metadata"));
    return r.meta;
}

Result<void> RemoteHost::create_file_new(const std::string& path) const {
    return expect_unit(req::CreateFileNew{base::text::lossy(path)});
}

Result<void> RemoteHost::create_dir(const std::string& path, bool recursive) const {
    return expect_unit(req::CreateDir{base::text::lossy(path), recursive});
}

Result<void> RemoteHost::rename(const std::string& from, const std::string& to) const {
    return expect_unit(req::Rename{base::text::lossy(from), base::text::lossy(to)});
}

Result<void> RemoteHost::remove(const std::string& path, bool recursive) const {
    return expect_unit(req::Remove{base::text::lossy(path), recursive});
}

Result<std::optional<std::string>> RemoteHost::repo_root(const std::string& path) const {
    auto r = LORV_TRY(
        accept<reply::OptPath>(client_->call_full(req::RepoRoot{base::text::lossy(path)}), "a repository root"));
    return std::move(r.path);
}

Result<Output> RemoteHost::git(const std::string& dir, const std::vector<std::string>& args) const {
    // A read waits no longer for the server than it would for git here.
    if (const ReadLimits* limits = ReadScope::current()) return git_with_deadline(dir, args, limits->limit);
    auto r = LORV_TRY(accept<reply::Output>(client_->call_full(req::Git{base::text::lossy(dir), args, std::nullopt}),
                                            "a process result"));
    return std::move(r.output);
}

Result<Output> RemoteHost::git_with_deadline(const std::string& dir, const std::vector<std::string>& args,
                                             std::chrono::milliseconds deadline) const {
    auto r = LORV_TRY(accept<reply::Output>(
        client_->call_with_deadline(req::Git{base::text::lossy(dir), args, std::uint64_t(deadline.count())}, {}, deadline), "a process result"));
    return std::move(r.output);
}

// Runs `on_line` on the calling thread and blocks until the stream ends or fails. Lines already
// handed over are not taken back by a later error, so a caller must be ready for partial output
// followed by a failure.
Result<std::optional<std::int32_t>> RemoteHost::git_lines(const std::string& dir, const std::vector<std::string>& args,
                                                          const LineCallback& on_line) const {
    // This side picks the id, and the atomic step keeps simultaneous calls on one host from
    // sharing one.
    const std::uint64_t id = next_stream_.fetch_add(1);
    auto queue = std::make_shared<Queue<GitStreamMsg>>();
    auto queued = std::make_shared<std::atomic<std::uint64_t>>(0);
    // The sink is entered before the request goes out, because output may arrive before the
    // acknowledgement has been handled and `dispatch` drops chunks of an unknown id.
    streams_->insert(id, StreamSink{queue, queued});
    // Covers every return below, a refused request included, so no sink is left behind to collect
    // output.
    StreamGuard guard(streams_, id);
    std::optional<std::uint64_t> deadline_ms;
    if (const ReadLimits* limits = ReadScope::current()) deadline_ms = std::uint64_t(limits->limit.count());
    LORV_TRY(accept<reply::Unit>(client_->call_full(req::GitStream{id, base::text::lossy(dir), args, deadline_ms}),
                                 "an accepted git stream"));

    // Lives outside the loop so that a line cut between two chunks is put together again.
    LineSplitter splitter;
    for (;;) {
        bool timed_out = false;
        // The limit is counted anew for each message: with the default of 120 s, a stream may run
        // for hours as long as no single gap lasts that long. The flag tells silence from a closed
        // queue, as both yield no message.
        auto msg = queue->recv_until(Clock::now() + timing_.stream_silence, &timed_out);
        if (!msg) {
            if (timed_out)
                return base::fail(ErrorKind::TimedOut,
                                  fmt::format("the git stream went silent for {} while the link stayed up",
                                              client::control::short_duration(timing_.stream_silence)));
            return base::fail(ErrorKind::Other, "the control connection closed mid-stream");
        }
        if (auto* chunk = std::get_if<stream_msg::Chunk>(&*msg)) {
            // Gives the bytes back before the callbacks run, so `dispatch` counts only what still
            // waits in the queue. With three chunks of 1000 bytes posted, taking the first lowers
            // the count from 3000 to 2000.
            take_queued(*queued, chunk->bytes.size());
            splitter.push(chunk->bytes, on_line);
        } else if (auto* end = std::get_if<stream_msg::End>(&*msg)) {
            // Flushes the remainder before the outcome is examined, so a last line without a
            // newline reaches the callback even when the stream is then reported as failed.
            splitter.finish(on_line);
            if (end->failed) return base::fail(ErrorKind::Other, "the server could not run git");
            return end->code;
        } else {
            return base::fail(ErrorKind::Other, fmt::format("the git stream outran this client by more than {} queued bytes",
                                                            streams_->queue_limit()));
        }
    }
}

Result<config::shells::ShellInventory> RemoteHost::shells() const {
    auto r = LORV_TRY(accept<reply::Shells>(client_->call_full(req::Shells{}), "a shell inventory"));
    return std::move(r.shells);
}

// The server picks the watch id, so the entry can be made only once its answer is here, unlike a
// git stream, whose sink is entered first.
Result<WatchSub> RemoteHost::watch(const std::vector<std::string>& dirs) const {
    auto r = LORV_TRY(accept<reply::WatchId>(client_->call_full(req::WatchOpen{wire_paths(dirs)}), "a watch id"));
    auto queue = std::make_shared<Queue<PathBatch>>();
    // Stores the directories as the caller spelled them, since an overflow reports this list back
    // to the caller.
    watches_->insert(r.id, WatchEntry{dirs, queue});
    // The handle shares ownership of the client and the registry, so it may outlive the host that
    // made it.
    return WatchSub{BatchReceiver(queue), std::make_unique<RemoteWatch>(client_, watches_, r.id)};
}

// Null stands for three cases: the server does not announce the feature, the call failed, or the
// reply was of another kind.
std::shared_ptr<const wire::protocol::PaneProcs> RemoteHost::pane_procs(std::uint64_t pane_id) const {
    const auto& features = client_->hello_ok().features;
    // Asking only servers that announce the feature spares the others a request they may not know.
    if (std::find(features.begin(), features.end(), "pane-procs") == features.end()) return nullptr;
    auto r = client_->call_full(req::PaneProcs{pane_id});
    if (!r) {
        base::log::debug(kTarget, "could not read pane {}'s processes: {}", pane_id, r.error().to_string());
        return nullptr;
    }
    if (auto* p = std::get_if<reply::PaneProcs>(&r->reply))
        return std::make_shared<const wire::protocol::PaneProcs>(std::move(p->procs));
    // A wrong reply breaks the protocol and is logged as a warning, while a failed call, which a
    // dropped link can cause, is logged at debug level.
    base::log::warn(kTarget, "PaneProcs answered with {}", control::debug(r->reply));
    return nullptr;
}

}  // namespace lorv_core::host::remote
