#pragma once
// One end of a multiplexed link: a loop that carries every channel's bytes
// over one stream (the pipes of an ssh, or a far bridge's standard input
// and output) and each channel's bytes to and from its own descriptor.
//
// A frame received is written to its channel's descriptor from where the
// stream was read into, and only what the descriptor did not take is
// queued; a channel's read becomes its frame with one copy, and every
// frame of a turn of the loop goes out in one write. An echoed key costs
// each side one read and one write, and no allocation.
//
// Flow: each direction of each channel has kWindow bytes of credit. A side
// reads a channel's descriptor only while it holds credit for it, and
// grants credit back as it writes what it received on to the channel's
// descriptor. A channel whose reader stops (a hidden pane that floods)
// stops only itself; the others go on. Every channel's reads are taken in
// turn, one piece each, and none while the stream has more than a little
// waiting to be written, so one channel's flood delays another's key by at
// most a few pieces.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/platform/fd.hpp"
#include "lorv_core/wire/mux_frames.hpp"

namespace lorv_core::wire::mux {

class Engine {
public:
    // The far side's answer to an Open: the descriptor of the socket the
    // channel leads to (the engine owns it), or why it cannot be reached.
    using Accept = std::function<Result<platform::UniqueFd>(std::string_view socket)>;

    // Runs over `in` and `out`, which it does not own. `parser` holds what
    // was read of the stream before the engine took it. Only the side that
    // accepts channels passes `accept`. Once no channel is left for
    // `idle_limit`, run() returns.
    Engine(int in, int out, Parser parser, Accept accept = {},
           std::optional<std::chrono::milliseconds> idle_limit = std::nullopt);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Before run(): `readable` is called on the loop's thread whenever `fd`
    // (the link program's standard error) can be read; it returns false once
    // the descriptor has ended.
    void watch(int fd, std::function<bool()> readable);

    // The loop, until the stream ends, fails, stop() is called, or the link
    // was idle for its limit. Every channel then ends.
    Result<void> run();
    // Ends run() from any thread.
    void stop();
    // True once run() has returned (or is returning).
    bool ended() const;

    // How a channel opened by carry() went.
    enum class Carried : std::uint8_t {
        Done,     // it was opened, and has ended
        Refused,  // the far side could not reach the socket (`why`)
        Gone,     // the link ended before the far side answered
    };
    struct Outcome {
        Carried carried = Carried::Gone;
        std::string why{};
    };
    // From any thread: opens a channel to the far `socket` and, once it is
    // opened, calls `opened` (on the loop's thread) and carries `fd`'s
    // bytes over it until both directions have ended or either side drops
    // it. `fd` stays the caller's; its write side is shut when the far side
    // ends, and both sides when the channel is dropped. Blocks until the
    // channel is over.
    Outcome carry(std::string_view socket, int fd, const std::function<void()>& opened = {});

    // Channels open now (tests).
    std::size_t channels() const;

private:
    struct Channel;
    struct Waiter;
    struct Pending;
    void take_pending();
    void on_frame(const FrameView& frame);
    void pump_channel(Channel& c, short revents);
    bool hand_on(Channel& c, std::span<const std::uint8_t> fresh = {});
    void end_channel(std::uint32_t id, bool tell_peer);
    void finish_all(std::string_view why);
    bool out_room() const;
    void emit(std::span<const std::uint8_t> frame);
    void emit(Op op, std::uint32_t channel, std::span<const std::uint8_t> body = {});

    const int in_;
    const int out_;
    Parser parser_;
    Accept accept_;
    std::optional<std::chrono::milliseconds> idle_limit_;
    platform::UniqueFd wake_;
    int watched_ = -1;
    std::function<bool()> on_watched_;
    Bytes outbuf_;
    std::size_t out_off_ = 0;
    // A channel's read, behind room for its frame's header.
    std::unique_ptr<std::uint8_t[]> scratch_;
    std::vector<std::unique_ptr<Channel>> channels_;

    mutable std::mutex mu_;
    std::vector<std::shared_ptr<Pending>> pending_;
    std::uint32_t next_id_ = 1;
    bool ended_ = false;
    bool stopping_ = false;
    std::size_t open_count_ = 0;
};

}  // namespace lorv_core::wire::mux
