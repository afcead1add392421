// Which connection holds which workspace, the takeover of a workspace from
// another connection, and the list of connected interfaces.

#include <algorithm>
#include <ctime>

#include "lorv_core/base/log.hpp"
#include "lorv_core/server/control_service.hpp"

namespace lorv_core::server::control_service {

using base::ErrorKind;
namespace control = wire::control;

namespace {
constexpr std::string_view kAttachLog = "lorv_core::server";
constexpr const char* kNoTree = "this server does not serve the machine tree";

// std::time answers -1 on failure, which is recorded as 0 instead of wrapping to a huge unsigned
// value.
std::uint64_t now_secs() {
    auto t = std::time(nullptr);
    return t < 0 ? 0 : static_cast<std::uint64_t>(t);
}
}  // namespace

Services Services::with_machine(std::shared_ptr<layout::machine::MachineStore> machine) {
    Services s;
    s.machine = std::move(machine);
    return s;
}

// A connection has at most one entry. Registering it again moves it to the back, which is where
// newest_gui looks.
void AttachRegistry::register_gui(std::uint64_t conn, std::shared_ptr<Sink> sink) {
    std::lock_guard lock(guis_mu_);
    std::erase_if(guis_, [&](const GuiLive& g) { return g.conn == conn; });
    guis_.push_back(GuiLive{std::move(sink), conn});
}

void AttachRegistry::unregister_gui(std::uint64_t conn) {
    std::lock_guard lock(guis_mu_);
    std::erase_if(guis_, [&](const GuiLive& g) { return g.conn == conn; });
}

std::optional<GuiLive> AttachRegistry::newest_gui() const {
    std::lock_guard lock(guis_mu_);
    if (guis_.empty()) return std::nullopt;
    return guis_.back();
}

void AttachRegistry::forget_workspace(const std::string& workspace) {
    std::lock_guard lock(live_mu_);
    std::erase_if(live_, [&](const Live& l) { return l.workspace == workspace; });
    std::erase_if(yielded_, [&](const Live& l) { return l.workspace == workspace; });
}

bool AttachRegistry::is_gui(std::uint64_t conn) const {
    std::lock_guard lock(guis_mu_);
    return std::any_of(guis_.begin(), guis_.end(), [&](const GuiLive& g) { return g.conn == conn; });
}

// Finds a new holder for each workspace in `released`, whose claims the caller has already taken
// out of live_. With `ended`, the connection's own waiting entries go first, so nothing is handed
// to a connection that is gone. The answer lists the claims that were restored, for the caller to
// record in the store.
std::vector<Live> AttachRegistry::hand_back(std::uint64_t conn, const std::vector<std::string>& released, bool ended) {
    std::vector<Live> back;
    std::lock_guard lock(live_mu_);
    if (ended) std::erase_if(yielded_, [&](const Live& y) { return y.conn == conn; });
    for (const auto& workspace : released) {
        // Somebody else already holds it, so the waiting interfaces keep waiting for that claim to
        // end.
        if (std::any_of(live_.begin(), live_.end(), [&](const Live& l) { return l.workspace == workspace; }))
            continue;
        // The interface displaced last is the one that showed it last.
        auto it = std::find_if(yielded_.rbegin(), yielded_.rend(),
                               [&](const Live& y) { return y.workspace == workspace && y.conn != conn; });
        if (it == yielded_.rend()) continue;
        // The entry is copied into live_ before it is moved into the result, and erased last. If A
        // was displaced first and B after it, the backward search restores B and leaves A waiting
        // until B's claim ends.
        live_.push_back(*it);
        back.push_back(std::move(*it));
        // The base of a reverse iterator points one element past the one it names, so it is
        // advanced once to erase the element that was found.
        yielded_.erase(std::next(it).base());
    }
    return back;
}

void AttachRegistry::forget_yielded(std::uint64_t conn, const std::string& workspace) {
    std::lock_guard lock(live_mu_);
    std::erase_if(yielded_, [&](const Live& y) { return y.conn == conn && y.workspace == workspace; });
}

std::vector<std::pair<std::string, std::uint64_t>> AttachRegistry::claims() const {
    std::lock_guard lock(live_mu_);
    std::vector<std::pair<std::string, std::uint64_t>> out;
    for (const auto& l : live_) out.emplace_back(l.workspace, l.conn);
    return out;
}

// Moves the claim on a workspace to this connection, whoever held it before. The answer is the
// host name of the store's previous holder if that was another client, and none if there was no
// holder or the same client is coming back.
Result<std::optional<std::string>> attach_workspace(const std::shared_ptr<Conn>& conn, const std::string& workspace,
                                                    bool at_handshake) {
    if (!conn->machine) return base::fail(ErrorKind::Other, kNoTree);
    // A name that does not parse is still claimed in the live list; only the store is left alone.
    auto parsed = layout::machine::WorkspaceId::parse(workspace);
    auto& reg = *conn->attachments;
    std::optional<layout::machine::Attachment> previous;
    std::optional<Live> displaced;
    {
        // Taken before live_mu_, here and in the release paths, and kept until both the store and
        // the live list name the new holder. Taking the two in the other order somewhere else
        // could deadlock.
        auto handover = reg.handover();
        if (parsed)
            previous = conn->machine->attach(*parsed, layout::machine::Attachment{conn->holder.token,
                                                                                  conn->holder.hostname, now_secs()});
        std::lock_guard lock(reg.live_mu_);
        auto it = std::find_if(reg.live_.begin(), reg.live_.end(),
                               [&](const Live& l) { return l.workspace == workspace; });
        // This connection is about to hold the workspace itself, so an older entry that waits to
        // get it back is stale.
        std::erase_if(reg.yielded_, [&](const Live& y) { return y.workspace == workspace && y.conn == conn->id; });
        if (it != reg.live_.end()) {
            if (it->conn == conn->id) {
                // Attaching again over the same connection only renews the token; `held` below is
                // then true and no second entry is added.
                it->token = conn->holder.token;
            } else {
                // Moved out before the erase, which destroys the element and invalidates the
                // iterator.
                displaced.emplace(std::move(*it));
                reg.live_.erase(it);
                // This computer's interface goes on showing the workspace:
                // it holds it again once the new claim ends (a command
                // such as `lorv ws attach` lasts as long as its run).
                if (!displaced->close_on_preempt && reg.is_gui(displaced->conn)) reg.yielded_.push_back(*displaced);
            }
        }
        bool held = std::any_of(reg.live_.begin(), reg.live_.end(),
                                [&](const Live& l) { return l.workspace == workspace; });
        if (!held)
            reg.live_.push_back(Live{workspace, conn->holder.token, conn->holder.hostname, conn->sink,
                                     conn->holder.shutdown, conn->id, at_handshake});
    }
    // Telling the old holder writes to its connection, which can block, so it happens after both
    // scopes above have ended.
    if (displaced) {
        base::log::info(kAttachLog, "workspace {} taken over by {} from {}", workspace, conn->holder.hostname,
                        displaced->hostname);
        if (auto sent = displaced->sink->send_event(control::event::Preempted{workspace, conn->holder.hostname});
            !sent)
            base::log::debug(kAttachLog, "could not tell the displaced session about {}: {}", workspace,
                             sent.error().to_string());
        // A claim made in the handshake belongs to a connection opened for that workspace, so
        // losing it closes the link; a claim made later by request loses only the workspace.
        if (displaced->close_on_preempt && displaced->shutdown) (void)displaced->shutdown->shutdown_link();
    }
    if (previous && previous->token != conn->holder.token) return std::optional<std::string>(previous->hostname);
    return std::optional<std::string>();
}

// Copies the current live claim on a workspace into the store. The holder recorded is whoever the
// live list names, which need not be `conn`; without a claim the store is left unchanged.
void record_early_claim(Conn& conn, const layout::machine::WorkspaceId& workspace) {
    if (!conn.machine) return;
    auto& reg = *conn.attachments;
    auto handover = reg.handover();
    std::optional<layout::machine::Attachment> holder;
    {
        std::lock_guard lock(reg.live_mu_);
        const std::string text = workspace.to_string();
        for (const auto& l : reg.live_)
            if (l.workspace == text) holder = layout::machine::Attachment{l.token, l.hostname, now_secs()};
    }
    if (holder) (void)conn.machine->attach(workspace, std::move(*holder));
}

// `which` runs with live_mu_ held, so it must not call back into the registry.
std::vector<std::string> AttachRegistry::take_claims(std::uint64_t conn,
                                                     const std::function<bool(const std::string&)>& which) {
    std::vector<std::string> taken;
    std::lock_guard lock(live_mu_);
    for (auto it = live_.begin(); it != live_.end();) {
        if (it->conn == conn && which(it->workspace)) {
            taken.push_back(it->workspace);
            it = live_.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

namespace {
// The store names the interfaces that got their workspaces back.
void record_handed_back(layout::machine::MachineStore* machine, const std::vector<Live>& back) {
    for (const auto& l : back) {
        base::log::info(kAttachLog, "workspace {} is held by {} again", l.workspace, l.hostname);
        if (!machine) continue;
        if (auto parsed = layout::machine::WorkspaceId::parse(l.workspace))
            (void)machine->attach(*parsed, layout::machine::Attachment{l.token, l.hostname, now_secs()});
    }
}
}  // namespace

void Conn::release_all_workspaces() {
    // The order matters: the claims leave live_ first, since hand_back skips a workspace that is
    // still held, and the store is detached before the restored holders are attached, so the
    // detach cannot remove a new record that carries the same token.
    auto handover = attachments->handover();
    auto released = attachments->take_claims(id, [](const std::string&) { return true; });
    if (machine)
        for (const auto& text : released)
            if (auto parsed = layout::machine::WorkspaceId::parse(text)) machine->detach(*parsed, holder.token);
    record_handed_back(machine.get(), attachments->hand_back(id, released, true));
}

void Conn::release_workspace(const std::string& workspace) {
    auto handover = attachments->handover();
    auto released = attachments->take_claims(id, [&](const std::string& w) { return w == workspace; });
    // The client gave this workspace up of its own accord, so it must not get it back later when
    // somebody else's claim ends.
    attachments->forget_yielded(id, workspace);
    // The store forgets its holder only when that holder is this client.
    if (machine)
        if (auto parsed = layout::machine::WorkspaceId::parse(workspace)) machine->detach(*parsed, holder.token);
    // The connection lives on, so `ended` is false and it goes on waiting for other workspaces it
    // was displaced from.
    record_handed_back(machine.get(), attachments->hand_back(id, released, false));
}

}  // namespace lorv_core::server::control_service
