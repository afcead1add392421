#include "lorv_core/wire/mux_engine.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "lorv_core/base/log.hpp"

namespace lorv_core::wire::mux {

using base::Error;

namespace {

constexpr std::string_view kMuxLog = "lorv_core::wire::mux_engine";
// Channels are read only while the stream has less than this waiting.
constexpr std::size_t kOutHigh = 64 * 1024;
// Credit goes back once this much was handed on. Never for less: a frame
// sent back for each key's echo would be one more packet each way through
// both ssh ends and both loops for every key.
constexpr std::uint32_t kGrantStep = kWindow / 4;
constexpr std::size_t kStreamRead = 64 * 1024;

void make_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

bool would_block(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINTR; }

std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

struct Engine::Waiter {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    Outcome outcome{};

    void settle(Carried carried, std::string why = {}) {
        {
            std::lock_guard lock(mu);
            if (done) return;
            done = true;
            outcome = Outcome{carried, std::move(why)};
        }
        cv.notify_all();
    }
};

struct Engine::Pending {
    std::uint32_t id = 0;
    std::string socket;
    int fd = -1;
    std::function<void()> opened;
    std::shared_ptr<Waiter> waiter;
};

struct Engine::Channel {
    std::uint32_t id = 0;
    int fd = -1;
    platform::UniqueFd owned;  // the far side's socket; the near side's fd is its caller's
    bool open = false;
    std::function<void()> opened;
    std::shared_ptr<Waiter> waiter;
    std::uint32_t credit = kWindow;  // bytes this side may still send
    Bytes down;                      // received, not yet written to fd
    std::size_t down_off = 0;
    std::uint32_t ungranted = 0;      // written to fd, not yet granted back
    std::uint64_t allowed = kWindow;  // bytes the peer may still send
    bool read_end = false;            // fd ended; Eof sent
    bool peer_end = false;            // the peer's Eof came
    bool write_shut = false;          // fd's write side is shut
};

Engine::Engine(int in, int out, Parser parser, Accept accept, std::optional<std::chrono::milliseconds> idle_limit)
    : in_(in),
      out_(out),
      parser_(std::move(parser)),
      accept_(std::move(accept)),
      idle_limit_(idle_limit),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      scratch_(std::make_unique_for_overwrite<std::uint8_t[]>(kHeader + kMaxData)) {}

Engine::~Engine() { finish_all("the link is closed"); }

bool Engine::ended() const {
    std::lock_guard lock(mu_);
    return ended_;
}

std::size_t Engine::channels() const {
    std::lock_guard lock(mu_);
    return open_count_;
}

void Engine::stop() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    const std::uint64_t one = 1;
    if (wake_) (void)!::write(wake_.get(), &one, sizeof one);
}

Engine::Outcome Engine::carry(std::string_view socket, int fd, const std::function<void()>& opened) {
    auto waiter = std::make_shared<Waiter>();
    {
        std::lock_guard lock(mu_);
        if (ended_ || stopping_) return Outcome{Carried::Gone, {}};
        pending_.push_back(std::make_shared<Pending>(Pending{next_id_++, std::string(socket), fd, opened, waiter}));
        ++open_count_;
    }
    const std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
    std::unique_lock lock(waiter->mu);
    waiter->cv.wait(lock, [&] { return waiter->done; });
    return waiter->outcome;
}

void Engine::watch(int fd, std::function<bool()> readable) {
    watched_ = fd;
    on_watched_ = std::move(readable);
}

bool Engine::out_room() const { return outbuf_.size() - out_off_ < kOutHigh; }

// Every frame of a turn of the loop goes out in one write at its end: a
// burst (a workspace's panes opened at once) is a few packets through ssh
// rather than one for each frame.
void Engine::emit(std::span<const std::uint8_t> frame) { outbuf_.insert(outbuf_.end(), frame.begin(), frame.end()); }

void Engine::emit(Op op, std::uint32_t channel, std::span<const std::uint8_t> body) {
    // The frames besides Data are a header and a few bytes; a refusal's
    // text may be longer.
    std::uint8_t small[kHeader + 64];
    if (body.size() <= sizeof small - kHeader) {
        put_header(small, op, channel, body.size());
        std::ranges::copy(body, small + kHeader);
        return emit(std::span<const std::uint8_t>(small, kHeader + body.size()));
    }
    Bytes frame;
    append(frame, op, channel, body);
    emit(frame);
}

void Engine::take_pending() {
    std::vector<std::shared_ptr<Pending>> taken;
    {
        std::lock_guard lock(mu_);
        taken.swap(pending_);
    }
    for (auto& p : taken) {
        make_nonblocking(p->fd);
        auto c = std::make_unique<Channel>();
        c->id = p->id;
        c->fd = p->fd;
        c->opened = std::move(p->opened);
        c->waiter = std::move(p->waiter);
        emit(Op::Open, c->id, bytes_of(p->socket));
        channels_.push_back(std::move(c));
    }
}

void Engine::end_channel(std::uint32_t id, bool tell_peer) {
    auto it = std::ranges::find_if(channels_, [&](const auto& c) { return c->id == id; });
    if (it == channels_.end()) return;
    auto c = std::move(*it);
    channels_.erase(it);
    if (tell_peer) emit(Op::Close, id);
    // A channel never opened leaves its descriptor as it was: the caller
    // may still answer on it.
    if (c->owned)
        c->owned.reset();
    else if (c->open)
        ::shutdown(c->fd, SHUT_RDWR);
    if (c->waiter) c->waiter->settle(c->open ? Carried::Done : Carried::Refused, "the far side closed the channel");
    std::lock_guard lock(mu_);
    if (open_count_ > 0) --open_count_;
}

void Engine::finish_all(std::string_view why) {
    for (auto& c : channels_) {
        if (c->owned)
            c->owned.reset();
        else if (c->open)
            ::shutdown(c->fd, SHUT_RDWR);
        if (c->waiter) c->waiter->settle(c->open ? Carried::Done : Carried::Gone, std::string(why));
    }
    channels_.clear();
    std::vector<std::shared_ptr<Pending>> left;
    {
        std::lock_guard lock(mu_);
        ended_ = true;
        open_count_ = 0;
        left.swap(pending_);
    }
    for (auto& p : left) p->waiter->settle(Carried::Gone, std::string(why));
}

// Writes what the channel received on to its descriptor, `fresh` last;
// false when the descriptor no longer takes it.
bool Engine::hand_on(Channel& c, std::span<const std::uint8_t> fresh) {
    auto send_some = [&](std::span<const std::uint8_t> bytes) -> std::optional<std::size_t> {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t w = ::send(c.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (w < 0) {
                if (would_block(errno)) break;
                return std::nullopt;
            }
            sent += std::size_t(w);
        }
        c.ungranted += std::uint32_t(sent);
        return sent;
    };
    if (c.down_off == c.down.size() && !fresh.empty()) {
        // Nothing waits: straight from where it arrived.
        c.down.clear();
        c.down_off = 0;
        auto sent = send_some(fresh);
        if (!sent) return false;
        fresh = fresh.subspan(*sent);
    }
    c.down.insert(c.down.end(), fresh.begin(), fresh.end());
    if (c.down_off < c.down.size()) {
        auto sent = send_some(std::span<const std::uint8_t>(c.down).subspan(c.down_off));
        if (!sent) return false;
        c.down_off += *sent;
    }
    const bool drained = c.down_off == c.down.size();
    if (drained) {
        c.down.clear();
        c.down_off = 0;
    }
    if (c.ungranted >= kGrantStep) {
        std::uint8_t amount[4];
        for (int i = 0; i < 4; ++i) amount[i] = static_cast<std::uint8_t>(c.ungranted >> (8 * i));
        emit(Op::Credit, c.id, amount);
        c.allowed += c.ungranted;
        c.ungranted = 0;
    }
    if (drained && c.peer_end && !c.write_shut) {
        ::shutdown(c.fd, SHUT_WR);
        c.write_shut = true;
    }
    return true;
}

void Engine::on_frame(const FrameView& f) {
    auto find = [&]() -> Channel* {
        auto it = std::ranges::find_if(channels_, [&](const auto& c) { return c->id == f.channel; });
        return it == channels_.end() ? nullptr : it->get();
    };
    switch (f.op) {
        case Op::Hello: return;
        case Op::Open: {
            if (!accept_ || find()) {
                emit(Op::Refused, f.channel, bytes_of("this side opens no channels"));
                return;
            }
            auto fd = accept_(std::string_view(reinterpret_cast<const char*>(f.body.data()), f.body.size()));
            if (!fd) {
                emit(Op::Refused, f.channel, bytes_of(fd.error().to_string()));
                return;
            }
            make_nonblocking(fd->get());
            auto c = std::make_unique<Channel>();
            c->id = f.channel;
            c->fd = fd->get();
            c->owned = std::move(*fd);
            c->open = true;
            channels_.push_back(std::move(c));
            {
                std::lock_guard lock(mu_);
                ++open_count_;
            }
            emit(Op::Opened, f.channel);
            return;
        }
        case Op::Opened: {
            Channel* c = find();
            if (!c || c->open) return;
            c->open = true;
            if (c->opened) c->opened();
            return;
        }
        case Op::Refused: {
            Channel* c = find();
            if (!c || c->open) return;
            c->waiter->settle(Carried::Refused, std::string(f.body.begin(), f.body.end()));
            c->waiter.reset();
            end_channel(f.channel, false);
            return;
        }
        case Op::Data: {
            Channel* c = find();
            if (!c) return;  // dropped here; the peer has not seen the Close yet
            // A peer that sends past its credit would have this side hold
            // whatever it sends: the channel is dropped instead.
            if (f.body.size() > c->allowed) {
                base::log::warn(kMuxLog, "channel {} was sent {} bytes past its credit; dropping it", c->id,
                                f.body.size() - c->allowed);
                return end_channel(c->id, true);
            }
            c->allowed -= f.body.size();
            if (!hand_on(*c, f.body)) end_channel(c->id, true);
            return;
        }
        case Op::Credit: {
            Channel* c = find();
            auto n = credit_of(f.body);
            if (c && n) c->credit += *n;
            return;
        }
        case Op::Eof: {
            Channel* c = find();
            if (!c) return;
            c->peer_end = true;
            if (!hand_on(*c))
                end_channel(c->id, true);
            else if (c->read_end && c->write_shut)
                end_channel(c->id, true);
            return;
        }
        case Op::Close: end_channel(f.channel, false); return;
    }
}

void Engine::pump_channel(Channel& c, short revents) {
    const std::uint32_t id = c.id;
    if ((revents & POLLOUT) || ((revents & (POLLHUP | POLLERR)) && c.down_off < c.down.size())) {
        if (!hand_on(c)) return end_channel(id, true);
    }
    if ((revents & (POLLIN | POLLHUP | POLLERR)) && !c.read_end && c.credit > 0) {
        // Read behind the header's room: the frame goes out as it lies.
        std::uint8_t* frame = scratch_.get();
        const ssize_t n = ::read(c.fd, frame + kHeader, std::min<std::size_t>(c.credit, kMaxData));
        if (n > 0) {
            put_header(frame, Op::Data, id, std::size_t(n));
            emit(std::span<const std::uint8_t>(frame, kHeader + std::size_t(n)));
            c.credit -= std::uint32_t(n);
        } else if (n == 0) {
            c.read_end = true;
            emit(Op::Eof, id);
        } else if (!would_block(errno)) {
            return end_channel(id, true);
        }
    }
    if (c.read_end && c.write_shut) end_channel(id, true);
}

Result<void> Engine::run() {
    make_nonblocking(in_);
    make_nonblocking(out_);
    auto idle_since = std::chrono::steady_clock::now();
    auto flush = [&]() -> bool {
        while (out_off_ < outbuf_.size()) {
            const ssize_t w = ::write(out_, outbuf_.data() + out_off_, outbuf_.size() - out_off_);
            if (w < 0) {
                if (would_block(errno)) break;
                return false;
            }
            out_off_ += std::size_t(w);
        }
        if (out_off_ == outbuf_.size()) {
            outbuf_.clear();
            out_off_ = 0;
        } else if (out_off_ > 4 * kOutHigh) {
            outbuf_.erase(outbuf_.begin(), outbuf_.begin() + std::ptrdiff_t(out_off_));
            out_off_ = 0;
        }
        return true;
    };
    auto ending = [&](std::string_view why, Result<void> r) {
        (void)flush();
        base::log::debug(kMuxLog, "the multiplexed link ends: {}", why);
        finish_all(why);
        return r;
    };
    // Frames read before the engine took the stream.
    auto take_frames = [&]() -> Result<void> {
        for (;;) {
            auto frame = parser_.next_view();
            if (!frame) return std::unexpected(frame.error());
            if (!*frame) return {};
            on_frame(**frame);
        }
    };
    if (auto taken = take_frames(); !taken) return ending(taken.error().message(), std::unexpected(taken.error()));
    std::vector<pollfd> fds;
    std::vector<std::uint32_t> ids;
    // New channels and stop() come with a wake-up; the lock is taken only then.
    bool woken = true;
    for (;;) {
        if (woken) {
            woken = false;
            take_pending();
            std::lock_guard lock(mu_);
            if (stopping_) break;
        }
        if (!flush()) return ending("the link no longer takes bytes", {});
        fds.assign({pollfd{wake_.get(), POLLIN, 0}, pollfd{in_, POLLIN, 0},
                    pollfd{out_, short(out_off_ < outbuf_.size() ? POLLOUT : 0), 0}, pollfd{watched_, POLLIN, 0}});
        ids.clear();
        const bool room = out_room();
        for (const auto& c : channels_) {
            if (!c->open) continue;
            short ev = 0;
            if (!c->read_end && c->credit > 0 && room) ev |= POLLIN;
            if (c->down_off < c->down.size()) ev |= POLLOUT;
            if (ev == 0) continue;
            fds.push_back(pollfd{c->fd, ev, 0});
            ids.push_back(c->id);
        }
        int timeout = -1;
        if (channels_.empty() && idle_limit_ && channels() == 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(idle_since + *idle_limit_ -
                                                                           std::chrono::steady_clock::now());
            if (left.count() <= 0) return ending("no channel for the idle limit", {});
            timeout = int(left.count());
        }
        const int rc = ::poll(fds.data(), fds.size(), timeout);
        if (rc < 0) {
            if (errno == EINTR) continue;
            return ending("poll failed", std::unexpected(Error::last_os("poll")));
        }
        if (fds[0].revents) {
            std::uint64_t n = 0;
            (void)!::read(wake_.get(), &n, sizeof n);
            woken = true;
        }
        if (fds[1].revents) {
            const auto room = parser_.room();
            const ssize_t n = ::read(in_, room.data(), std::min(room.size(), kStreamRead));
            if (n == 0 || (n < 0 && !would_block(errno))) return ending("the link's stream ended", {});
            if (n > 0) {
                parser_.commit(std::size_t(n));
                if (auto taken = take_frames(); !taken)
                    return ending(taken.error().message(), std::unexpected(taken.error()));
            }
        }
        if (fds[3].revents && !on_watched_()) watched_ = -1;
        for (std::size_t i = 4; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            auto it = std::ranges::find_if(channels_, [&](const auto& c) { return c->id == ids[i - 4]; });
            if (it != channels_.end()) pump_channel(**it, fds[i].revents);
        }
        if (!channels_.empty() || channels() > 0) idle_since = std::chrono::steady_clock::now();
    }
    return ending("stopped", {});
}

}  // namespace lorv_core::wire::mux
