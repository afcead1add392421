#include "lorv_core/wire/route.hpp"

#include <algorithm>

#include <poll.h>

#include <fmt/format.h>

#include "lorv_core/base/log.hpp"
#include "lorv_core/wire/json_payload.hpp"
#include "lorv_core/wire/pane_protocol.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_core::wire::router {

namespace {
// The reply's wire form: {"install": {"request_id": …, "approve": …}}.
struct ReplyInstall {
    std::uint64_t request_id = 0;
    bool approve = false;
};
using ReplyWire = std::variant<ReplyInstall>;
}  // namespace

}  // namespace lorv_core::wire::router

template <>
struct lorv_core::base::json::Describe<lorv_core::wire::router::ReplyInstall> {
    using T = lorv_core::wire::router::ReplyInstall;
    static constexpr std::string_view name = "RouteReply";
    static constexpr std::string_view tag = "install";
    static constexpr auto fields =
        std::make_tuple(field("request_id", &T::request_id).required(), field("approve", &T::approve).required());
};

namespace lorv_core::wire::router {

namespace json = base::json;
using base::Error;
using base::ErrorKind;
using protocol::Bytes;

namespace {

// Reads the stream, failing once it has been silent for the idle limit.
class IdleBoundReader final : public protocol::ByteReader {
public:
    IdleBoundReader(transport::UnixStream& s, std::chrono::milliseconds limit) : stream_(s), limit_(limit) {
        restart();
    }
    void restart() { deadline_ = std::chrono::steady_clock::now() + limit_; }

    Result<std::size_t> read_some(std::span<std::uint8_t> out) override {
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ -
                                                                              std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{stream_.fd(), POLLIN, 0};
            int rc = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30)));
            if (rc < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(Error::last_os());
            }
            if (rc > 0) return stream_.read_some(out);
        }
        return std::unexpected(Error(ErrorKind::TimedOut, fmt::format("the route made no progress within {}",
                                                                      transport::duration_text(limit_))));
    }

private:
    transport::UnixStream& stream_;
    std::chrono::milliseconds limit_;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

std::string describe(const RouteTarget& target) {
    if (const auto* l = std::get_if<LocalStdio>(&target)) return "local " + l->program;
    return "ssh " + std::get<Ssh>(target).machine.display();
}

RouteHeader RouteHeader::local_stdio(std::string program, const std::vector<std::string>& args) {
    return RouteHeader{LocalStdio{std::move(program), args}, std::nullopt, RouteChannel::Control, RouteAction::Forward};
}

RouteHeader RouteHeader::to(const config::session::RemoteTarget& target, RouteChannel channel) {
    RouteHeader header{Ssh{target}, std::nullopt, channel, RouteAction::Forward};
    if (const auto* local = std::get_if<config::session::RemoteTarget::LocalStdio>(&target.kind)) {
        LocalStdio program{local->program, local->args};
        if (channel == RouteChannel::Pane && std::ranges::find(program.args, "--pane") == program.args.end())
            program.args.emplace_back("--pane");
        header.target = std::move(program);
    }
    return header;
}

Result<RouteHeader> RouteHeader::decode(std::span<const std::uint8_t> payload) {
    return protocol::from_json<RouteHeader>(payload);
}

Result<Bytes> RouteHeader::encode() const { return protocol::to_json(*this); }

Result<RoutePrompt> RoutePrompt::decode(std::span<const std::uint8_t> payload) {
    return RoutePrompt{LORV_TRY(protocol::from_json<Variant>(payload))};
}

Result<Bytes> RoutePrompt::encode() const { return protocol::to_json(prompt); }

Result<Bytes> RouteReply::encode() const { return protocol::to_json(ReplyWire(ReplyInstall{request_id, approve})); }

Result<RouteReply> RouteReply::decode(std::span<const std::uint8_t> payload) {
    auto wire = LORV_TRY(protocol::from_json<ReplyWire>(payload));
    const auto& r = std::get<ReplyInstall>(wire);
    return RouteReply{r.request_id, r.approve};
}

RouteAck RouteAck::success() { return RouteAck{true, "local-stdio", RouteAction::Forward, std::nullopt}; }

Result<RouteAck> RouteAck::from_payload(std::span<const std::uint8_t> payload) {
    auto ack = LORV_TRY(protocol::from_json<RouteAck>(payload));
    if (!ack.ok) return std::unexpected(Error(ErrorKind::Other, ack.error.value_or("route refused")));
    return ack;
}

Result<Bytes> ack_payload(const RouteAck& ack) { return protocol::to_json(ack); }

std::optional<RouteReply> answer(RoutePrompt p) {
    return std::visit(
        [](auto&& m) -> std::optional<RouteReply> {
            using T = std::remove_cvref_t<decltype(m)>;
            if constexpr (std::same_as<T, prompt::Install>) {
                auto hook = install::install_confirm();
                return RouteReply{m.request_id, hook->confirm(m.request) == install::InstallDecision::Approve};
            } else if constexpr (std::same_as<T, prompt::Mismatch>) {
                for (auto& d : m.daemons) install::record_mismatch(std::move(d));
                return std::nullopt;
            } else {
                install::install_progress()->report(m.host, m.phase);
                return std::nullopt;
            }
        },
        std::move(p.prompt));
}

Result<RouteAck> negotiate(transport::UnixStream& stream, const RouteHeader& header,
                           std::chrono::milliseconds idle_limit) {
    auto head = LORV_TRY(header.encode());
    LORV_TRY_VOID(protocol::write_frame(stream, kRouteHeader, head));
    return await_ack(stream, idle_limit);
}

Result<RouteAck> await_ack(transport::UnixStream& stream, std::chrono::milliseconds idle_limit) {
    IdleBoundReader reader(stream, idle_limit);
    for (;;) {
        auto frame = LORV_TRY(protocol::read_frame(reader));
        if (frame.kind == kRouteAck) return RouteAck::from_payload(frame.payload);
        if (frame.kind == kRoutePrompt) {
            auto prompt = LORV_TRY(RoutePrompt::decode(frame.payload));
            if (auto reply = answer(std::move(prompt))) {
                auto bytes = LORV_TRY(reply->encode());
                LORV_TRY_VOID(protocol::write_frame(stream, kRouteReply, bytes));
            }
            reader.restart();
            continue;
        }
        auto msg = protocol::DaemonMsg::from_frame(frame.kind, std::move(frame.payload));
        if (msg) {
            if (const auto* e = msg->get<protocol::DaemonMsg::Error>())
                return std::unexpected(Error(ErrorKind::Other, e->message));
        }
        return std::unexpected(
            Error(ErrorKind::InvalidData, fmt::format("expected a route ack, got kind {}", frame.kind)));
    }
}

// --- the server side ------------------------------------------------------------

namespace {

constexpr std::string_view kTarget = "lorv_core::wire";

}  // namespace

struct Relay::Slot {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<bool> value;
    bool dropped = false;
};

bool Relay::enqueue(std::uint8_t kind, Bytes payload) {
    {
        std::lock_guard lock(frames_mu_);
        if (closed_) return false;
        frames_.emplace_back(kind, std::move(payload));
    }
    frames_cv_.notify_all();
    return true;
}

install::InstallDecision Relay::confirm(const install::InstallRequest& request) {
    std::uint64_t id = next_request_id_.fetch_add(1);
    auto slot = std::make_shared<Slot>();
    {
        std::lock_guard lock(pending_mu_);
        if (auto it = pending_.find(id); it != pending_.end()) {
            std::lock_guard s(it->second->mu);
            it->second->dropped = true;
            it->second->cv.notify_all();
        }
        pending_[id] = slot;
    }
    auto payload = RoutePrompt{prompt::Install{id, request}}.encode();
    if (!payload || !enqueue(kRoutePrompt, std::move(*payload))) {
        forget(id);
        return install::InstallDecision::Decline;
    }
    bool approved = false;
    {
        std::unique_lock lock(slot->mu);
        slot->cv.wait_for(lock, answer_limit_, [&] { return slot->value.has_value() || slot->dropped; });
        approved = slot->value.value_or(false);
    }
    if (!approved) forget(id);
    return approved ? install::InstallDecision::Approve : install::InstallDecision::Decline;
}

void Relay::report(std::string_view host, const InstallPhase& phase) {
    auto payload = RoutePrompt{prompt::InstallProgress{std::string(host), phase}}.encode();
    if (payload) (void)enqueue(kRoutePrompt, std::move(*payload));
}

void Relay::forget(std::uint64_t request_id) { settle(request_id, std::nullopt); }

void Relay::answer(std::uint64_t request_id, bool approve) { settle(request_id, approve); }

void Relay::settle(std::uint64_t request_id, std::optional<bool> approve) {
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard lock(pending_mu_);
        auto it = pending_.find(request_id);
        if (it == pending_.end()) return;
        slot = std::move(it->second);
        pending_.erase(it);
    }
    std::lock_guard s(slot->mu);
    slot->value = approve;
    slot->dropped = !approve.has_value();
    slot->cv.notify_all();
}

std::optional<std::pair<std::uint8_t, Bytes>> Relay::next_frame() {
    std::lock_guard lock(frames_mu_);
    if (frames_.empty()) return std::nullopt;
    auto f = std::move(frames_.front());
    frames_.pop_front();
    return f;
}

std::optional<std::pair<std::uint8_t, Bytes>> Relay::wait_frame(std::chrono::milliseconds limit) {
    std::unique_lock lock(frames_mu_);
    frames_cv_.wait_for(lock, limit, [&] { return closed_ || !frames_.empty(); });
    if (frames_.empty()) return std::nullopt;
    auto f = std::move(frames_.front());
    frames_.pop_front();
    return f;
}

void Relay::close() {
    {
        std::lock_guard lock(frames_mu_);
        closed_ = true;
        frames_.clear();
    }
    frames_cv_.notify_all();
}

void deliver(std::uint8_t kind, std::span<const std::uint8_t> payload, Relay& relay) {
    if (kind != kRouteReply) {
        base::log::debug(kTarget, "ignoring kind {} during route setup", kind);
        return;
    }
    auto reply = RouteReply::decode(payload);
    if (!reply) {
        base::log::debug(kTarget, "undecodable route reply: {}", reply.error().to_string());
        return;
    }
    relay.answer(reply->request_id, reply->approve);
}

}  // namespace lorv_core::wire::router
