// The one loop that reads every pane's pseudo-terminal: a thread waiting in
// epoll on all of them, so an idle pane costs its descriptor and its state,
// not a thread. A pane leaves the epoll set while its reader is paused or
// its output gate is full, and comes back when its pause or gate wakes the
// loop; the others go on being read meanwhile. A pane whose reads held
// back its foreground probes has them run once they are owed, so the loop
// wakes for it only while it pours output. A pane nobody looks at rests
// between its reads while it pours output in small pieces (unseen_pace.hpp).
// A shown pane's burst (reads that find more waiting each time) is passed
// on once, when a look finds its terminal empty: the reads in between are
// held (PaneReader::take), so the burst costs one state pass, one message
// and the foreground and echo looks once, not for each read.

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <set>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/threads.hpp"
#include "lorv_core/server/pane_reader.hpp"
#include "lorv_core/server/unseen_pace.hpp"

namespace lorv_core::server::pane {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kReaderLog = "lorv_core::server";
// While the gate is full a pane is read at most once in this long.
constexpr auto kGateHold = 2s;
// How often a pane whose PTY ended is asked for its shell's exit status.
constexpr auto kStatusPoll = 10ms;
constexpr std::uint64_t kWakeToken = 0;
constexpr int kEventBatch = 64;
// A read smaller than this that starts no burst is passed on at once (a
// key's echo, a prompt): the terminal was all but empty.
constexpr std::size_t kHoldFrom = 256;
// A burst's output is passed on at least this often, however long it lasts.
constexpr auto kHoldLongest = 2ms;
// A burst that has brought this much is a stream (a file printed): a look
// that finds its terminal empty waits this long for the program's next
// write before it ends the burst, so that the stream goes out in messages
// of tens of KiB rather than one for every few reads the pane's reader,
// faster than the program, takes of it.
constexpr std::size_t kLingerFrom = 1 << 10;
constexpr auto kLinger = 100us;

class ReaderLoop {
public:
    static base::Result<ReaderLoop*> shared();

    void add(std::uint64_t token, std::unique_ptr<PaneReader> reader) {
        std::lock_guard lock(mu_);
        pending_.emplace_back(token, std::move(reader));
        wake();
    }
    // The pane's pause or gate changed: the loop looks at it again.
    void touch(std::uint64_t token) {
        std::lock_guard lock(mu_);
        touched_.push_back(token);
        wake();
    }
    std::uint64_t next_token() { return next_token_.fetch_add(1); }

private:
    struct Entry {
        std::unique_ptr<PaneReader> reader;
        bool armed = false;
        bool paused = false;
        // The gate is full: not read again before then (unless it lowers).
        std::optional<Clock::time_point> held_until;
        // Nobody looks at the pane: when it is read, and not before when
        // it rests.
        UnseenPace pace;
        std::optional<Clock::time_point> resting_until;
        // Since when the reader holds the burst's output.
        Clock::time_point holding_since{};
    };
    struct Dying {
        std::unique_ptr<PaneReader> reader;
        Clock::time_point give_up;
    };

    ReaderLoop() = default;
    void wake() {
        std::uint64_t one = 1;
        (void)!::write(wake_fd_.get(), &one, sizeof one);
    }
    void run();
    // When the loop looks again with nothing to read: the first rest, hold
    // or look owed; none to wait for input alone.
    std::optional<Clock::time_point> next_wake(Clock::time_point now) const;
    // Waits for input or `until`, to the microsecond where the kernel can
    // (a rest is a fraction of a millisecond).
    int wait(epoll_event* events, std::optional<Clock::time_point> until);
    void take_requests(Clock::time_point now);
    void evaluate(std::uint64_t token, Clock::time_point now);
    void serve(std::uint64_t token);
    // Whether the pane rests now rather than being read; it is then held.
    bool rests(std::uint64_t token, Entry& e, Clock::time_point now);
    // One read, or for a pane nobody looks at every byte waiting (up to the
    // buffer); its size, 0 at the end, negative when nothing was read.
    ssize_t read_batch(int fd, bool unseen);
    void arm(std::uint64_t token, Entry& e);
    void disarm(Entry& e);
    void end(std::uint64_t token);
    void tend_dying(Clock::time_point now);
    void settle_owed(Clock::time_point now);
    void look_at_echoes(Clock::time_point now);
    // How long the next look waits: a moment while a stream is held.
    Clock::duration linger() const;
    // Passes on the output held of every pane that a look found with
    // nothing more to read: its burst is over.
    void release_ended(const std::vector<std::uint64_t>& ready);

    platform::UniqueFd epoll_fd_;
    platform::UniqueFd wake_fd_;
    std::atomic<std::uint64_t> next_token_{kWakeToken + 1};
    std::mutex mu_;
    std::vector<std::pair<std::uint64_t, std::unique_ptr<PaneReader>>> pending_;
    std::vector<std::uint64_t> touched_;
    // The loop thread's own.
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::set<std::uint64_t> held_;
    // Panes owed their foreground probes.
    std::set<std::uint64_t> owing_;
    // Panes whose echo is off: looked at again while it stays off.
    std::set<std::uint64_t> echoing_;
    // Panes whose reader holds a burst's output.
    std::set<std::uint64_t> holding_;
    std::vector<Dying> dying_;
    std::unique_ptr<char[]> buf_;
    bool precise_wait_ = true;
    base::threads::SizedThread thread_;
};

base::Result<ReaderLoop*> ReaderLoop::shared() {
    static std::mutex start_mu;
    // Lives as long as the process: panes still open at exit keep being
    // read until it ends, as a thread of their own would.
    static ReaderLoop* loop = nullptr;
    std::lock_guard lock(start_mu);
    if (loop) return loop;
    int ep = ::epoll_create1(EPOLL_CLOEXEC);
    if (ep < 0) return std::unexpected(base::Error::last_os("could not start the pane reader"));
    platform::UniqueFd epoll_fd(ep);
    int ev = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (ev < 0) return std::unexpected(base::Error::last_os("could not start the pane reader"));
    platform::UniqueFd wake_fd(ev);
    epoll_event we{};
    we.events = EPOLLIN;
    we.data.u64 = kWakeToken;
    if (::epoll_ctl(ep, EPOLL_CTL_ADD, ev, &we) != 0)
        return std::unexpected(base::Error::last_os("could not start the pane reader"));
    auto* made = new ReaderLoop();
    made->epoll_fd_ = std::move(epoll_fd);
    made->wake_fd_ = std::move(wake_fd);
    try {
        made->thread_ = base::threads::SizedThread::start("lorv-daemon-pane-reader", kReaderStack, [made] {
            base::threads::promote_to_user_interactive();
            made->run();
        });
    } catch (const std::system_error& e) {
        delete made;
        return base::fail(base::ErrorKind::Other, std::string("could not start the pane reader: ") + e.what());
    }
    loop = made;
    return loop;
}

void ReaderLoop::run() {
    std::array<epoll_event, kEventBatch> events{};
    std::vector<std::uint64_t> ready;
    for (;;) {
        // While a burst is held, only a look (a moment's wait for one that
        // has gone on for a while): what it finds decides whether the burst
        // goes on.
        const auto from = Clock::now();
        int n = wait(events.data(), holding_.empty() ? next_wake(from) : std::optional(from + linger()));
        if (n < 0 && errno != EINTR) {
            base::log::error(kReaderLog, "the pane reader's wait failed: {}", base::Error::last_os().to_string());
            std::this_thread::sleep_for(100ms);
            continue;
        }
        ready.clear();
        for (int i = 0; i < n; ++i) {
            if (events[std::size_t(i)].data.u64 == kWakeToken) {
                std::uint64_t count = 0;
                (void)!::read(wake_fd_.get(), &count, sizeof count);
            } else {
                ready.push_back(events[std::size_t(i)].data.u64);
            }
        }
        release_ended(ready);
        // Pauses first: a pane asked to stop is not read again.
        take_requests(Clock::now());
        for (auto token : ready) serve(token);
        auto now = Clock::now();
        for (auto it = held_.begin(); it != held_.end();) {
            auto token = *it++;
            evaluate(token, now);
        }
        tend_dying(now);
        settle_owed(now);
        look_at_echoes(now);
    }
}

std::optional<Clock::time_point> ReaderLoop::next_wake(Clock::time_point now) const {
    std::optional<Clock::time_point> first;
    if (!dying_.empty()) first = now + kStatusPoll;
    for (auto token : held_) {
        auto it = entries_.find(token);
        if (it == entries_.end()) continue;
        for (const auto& until : {it->second.held_until, it->second.resting_until})
            if (until && (!first || *until < *first)) first = until;
    }
    for (auto token : owing_) {
        auto it = entries_.find(token);
        if (it == entries_.end() || it->second.paused) continue;
        auto owed = it->second.reader->probe_owed();
        if (owed && (!first || *owed < *first)) first = owed;
    }
    for (auto token : echoing_) {
        auto it = entries_.find(token);
        if (it == entries_.end()) continue;
        auto owed = it->second.reader->echo_owed();
        if (owed && (!first || *owed < *first)) first = owed;
    }
    return first;
}

int ReaderLoop::wait(epoll_event* events, std::optional<Clock::time_point> until) {
    if (!until) return ::epoll_wait(epoll_fd_.get(), events, kEventBatch, -1);
    const auto left = std::clamp<Clock::duration>(*until - Clock::now(), Clock::duration::zero(), 60s);
    if (precise_wait_) {
        const auto whole = std::chrono::floor<std::chrono::seconds>(left);
        const timespec ts{time_t(whole.count()), long(std::chrono::nanoseconds(left - whole).count())};
        int n = ::epoll_pwait2(epoll_fd_.get(), events, kEventBatch, &ts, nullptr);
        if (n >= 0 || errno != ENOSYS) return n;
        // A kernel before 5.11 (a far machine's): whole milliseconds.
        precise_wait_ = false;
    }
    return ::epoll_wait(epoll_fd_.get(), events, kEventBatch,
                        int(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

void ReaderLoop::take_requests(Clock::time_point now) {
    std::vector<std::pair<std::uint64_t, std::unique_ptr<PaneReader>>> added;
    std::vector<std::uint64_t> touched;
    {
        std::lock_guard lock(mu_);
        added.swap(pending_);
        touched.swap(touched_);
    }
    for (auto& [token, reader] : added) {
        Entry e;
        e.reader = std::move(reader);
        entries_.emplace(token, std::move(e));
        evaluate(token, now);
    }
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (auto token : touched) evaluate(token, now);
}

// Puts the pane in or out of the epoll set as its pause and gate say.
void ReaderLoop::evaluate(std::uint64_t token, Clock::time_point now) {
    auto it = entries_.find(token);
    if (it == entries_.end()) {
        held_.erase(token);
        return;
    }
    Entry& e = it->second;
    ReaderParts& p = e.reader->parts();
    if (p.pause->requested()) {
        if (e.armed) disarm(e);
        held_.erase(token);
        if (!e.paused) {
            e.paused = true;
            p.pause->set_paused(true);
        }
        return;
    }
    if (e.paused) {
        e.paused = false;
        p.pause->set_paused(false);
    }
    if (p.gate->below_high_water()) e.held_until.reset();
    if (e.resting_until && (now >= *e.resting_until || !p.view->load().unseen)) e.resting_until.reset();
    if ((e.held_until && now < *e.held_until) || e.resting_until) {
        if (e.armed) disarm(e);
        held_.insert(token);
        return;
    }
    held_.erase(token);
    if (!e.armed) arm(token, e);
}

void ReaderLoop::arm(std::uint64_t token, Entry& e) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = token;
    if (::epoll_ctl(epoll_fd_.get(), EPOLL_CTL_ADD, e.reader->parts().reader.get(), &ev) != 0) {
        base::log::warn(kReaderLog, "pane {}: its terminal cannot be read: {}", e.reader->parts().pane_id,
                        base::Error::last_os().to_string());
        end(token);
        return;
    }
    e.armed = true;
}

void ReaderLoop::disarm(Entry& e) {
    // A pane not read for now (paused, held back, resting, ended) has
    // nothing held: its output is out before a pause's snapshot or its end.
    e.reader->release();
    // Removed before its descriptor can be closed: epoll keeps watching a
    // file while any duplicate of it (the pane's master) stays open.
    (void)::epoll_ctl(epoll_fd_.get(), EPOLL_CTL_DEL, e.reader->parts().reader.get(), nullptr);
    e.armed = false;
}

void ReaderLoop::serve(std::uint64_t token) {
    auto it = entries_.find(token);
    if (it == entries_.end() || !it->second.armed) return;
    Entry& e = it->second;
    ReaderParts& p = e.reader->parts();
    if (!p.gate->below_high_water()) {
        auto now = Clock::now();
        if (!e.held_until) e.held_until = now + kGateHold;
        if (now < *e.held_until) {
            disarm(e);
            held_.insert(token);
            return;
        }
    }
    // Past the hold (or below the high water): one read, then the gate
    // holds the pane again if it is still full.
    e.held_until.reset();
    auto now = Clock::now();
    const bool unseen = p.view->load().unseen;
    if (unseen && rests(token, e, now)) return;
    ssize_t n = read_batch(p.reader.get(), unseen);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        end(token);
        return;
    }
    if (unseen) e.pace.read(std::size_t(n), now);
    // A pane nobody looks at is read in batches already.
    const bool was_holding = e.reader->holding();
    // A small read in a burst is a part of it, its end for a look to tell.
    e.reader->take(std::string_view(buf_.get(), std::size_t(n)),
                   !unseen && (was_holding || std::size_t(n) >= kHoldFrom));
    if (e.reader->holding()) {
        if (!was_holding) {
            e.holding_since = now;
            holding_.insert(token);
        } else if (now - e.holding_since >= kHoldLongest) {
            e.reader->release();
        }
    } else if (was_holding) {
        holding_.erase(token);
    }
    if (e.reader->probe_owed()) owing_.insert(token);
    if (e.reader->echo_owed()) echoing_.insert(token);
}

bool ReaderLoop::rests(std::uint64_t token, Entry& e, Clock::time_point now) {
    e.resting_until = e.pace.rest_until(now);
    if (!e.resting_until) return false;
    disarm(e);
    held_.insert(token);
    return true;
}

ssize_t ReaderLoop::read_batch(int fd, bool unseen) {
    if (!buf_) buf_ = std::make_unique_for_overwrite<char[]>(kReadSize);
    // The terminal hands over a few KiB a read; a short one emptied it.
    // What the program writes meanwhile waits for the next batch: read on
    // as it comes, the batch would never end. The master is a blocking
    // descriptor (its writer shares it), so each further read waits for a
    // look that says more is there.
    constexpr std::size_t kRoom = 4096;
    constexpr std::size_t kEmptied = 2048;
    std::size_t got = 0;
    for (;;) {
        ssize_t n = ::read(fd, buf_.get() + got, kReadSize - got);
        // What came before an error or the end is taken; the next wake-up
        // finds the error again.
        if (n <= 0) return got ? ssize_t(got) : n;
        got += std::size_t(n);
        if (!unseen || std::size_t(n) < kEmptied || kReadSize - got < kRoom) return ssize_t(got);
        pollfd more{fd, POLLIN, 0};
        if (::poll(&more, 1, 0) <= 0 || !(more.revents & POLLIN)) return ssize_t(got);
    }
}

Clock::duration ReaderLoop::linger() const {
    for (auto token : holding_) {
        auto it = entries_.find(token);
        if (it != entries_.end() && it->second.reader->held() >= kLingerFrom) return kLinger;
    }
    return Clock::duration::zero();
}

void ReaderLoop::release_ended(const std::vector<std::uint64_t>& ready) {
    for (auto it = holding_.begin(); it != holding_.end();) {
        auto found = entries_.find(*it);
        if (found != entries_.end() && found->second.reader->holding() &&
            std::find(ready.begin(), ready.end(), *it) != ready.end()) {
            ++it;
            continue;
        }
        if (found != entries_.end()) found->second.reader->release();
        it = holding_.erase(it);
    }
}

// The PTY ended: the pane leaves the loop; its death is reported once the
// shell's status is known or the wait for it is over.
void ReaderLoop::end(std::uint64_t token) {
    auto it = entries_.find(token);
    if (it == entries_.end()) return;
    if (it->second.armed) disarm(it->second);
    held_.erase(token);
    auto reader = std::move(it->second.reader);
    entries_.erase(it);
    reader->parts().gate->on_lowered(nullptr);
    reader->parts().pause->on_change(nullptr);
    reader->parts().reader.reset();
    reader->parts().pause->reader_ended();
    dying_.push_back({std::move(reader), Clock::now() + kStatusWait});
    tend_dying(Clock::now());
}

void ReaderLoop::tend_dying(Clock::time_point now) {
    std::erase_if(dying_, [&](Dying& d) {
        ReaderParts& p = d.reader->parts();
        auto code = p.death->probe();
        if (!code && now < d.give_up) return false;
        p.death->report(*p.state_mu, *p.state, *p.killed, code);
        return true;
    });
}

// A paused pane keeps its debt until it is read again or resumed: the one
// who paused it may be handing its terminal over.
void ReaderLoop::settle_owed(Clock::time_point now) {
    for (auto it = owing_.begin(); it != owing_.end();) {
        auto found = entries_.find(*it);
        if (found == entries_.end()) {
            it = owing_.erase(it);
            continue;
        }
        PaneReader& reader = *found->second.reader;
        auto owed = reader.probe_owed();
        if (owed && !found->second.paused && *owed <= now) {
            reader.settle(now);
            owed = reader.probe_owed();
        }
        it = owed ? std::next(it) : owing_.erase(it);
    }
}

// Paused panes too: a program reading its password prints nothing.
void ReaderLoop::look_at_echoes(Clock::time_point now) {
    for (auto it = echoing_.begin(); it != echoing_.end();) {
        auto found = entries_.find(*it);
        if (found == entries_.end()) {
            it = echoing_.erase(it);
            continue;
        }
        PaneReader& reader = *found->second.reader;
        if (auto owed = reader.echo_owed(); owed && *owed <= now) reader.look_at_echo(now);
        it = reader.echo_owed() ? std::next(it) : echoing_.erase(it);
    }
}

}  // namespace

base::Result<void> serve(std::unique_ptr<PaneReader> reader) {
    auto loop = ReaderLoop::shared();
    if (!loop) return std::unexpected(loop.error());
    ReaderLoop* l = *loop;
    auto token = l->next_token();
    ReaderParts& p = reader->parts();
    p.gate->on_lowered([l, token] { l->touch(token); });
    p.pause->on_change([l, token] { l->touch(token); });
    l->add(token, std::move(reader));
    return {};
}

}  // namespace lorv_core::server::pane
