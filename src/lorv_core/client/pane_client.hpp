#pragma once
// The small blocking client of the pane channel: each operation opens a
// fresh connection, sends one message, reads at most the one reply it needs
// and closes, except spawn and observe, which hand the open stream over as a
// PaneSession.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lorv_core/wire/pane_protocol.hpp"
#include "lorv_core/wire/route.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_core::client::pane {

using base::Result;
namespace protocol = wire::protocol;
using wire::transport::UnixStream;

// How long spawn, observe, hand_off and one-shot requests wait for the
// server's first answer.
inline constexpr std::chrono::milliseconds kReplyWait{15000};

// Whether a read failed only because its time-out ran out.
bool is_timeout(const base::Error& e);
// Reads once into the back of `buffer` (at most `chunk` bytes), repeating
// interrupted reads; the buffer keeps only what was read.
Result<std::size_t> read_into(UnixStream& s, protocol::Bytes& buffer, std::size_t chunk);

// The receiving side of a pane stream: frames are split out of a buffer
// filled in chunks, so several frames that arrive together cost one read.
class PaneOutput {
public:
    PaneOutput() = default;
    explicit PaneOutput(UnixStream reader) : reader_(std::move(reader)) {}

    // The next server message; a receive time-out set on the reader
    // surfaces as its system error.
    Result<protocol::DaemonMsg> recv();
    UnixStream& reader() { return reader_; }
    std::size_t buffered() const { return frames_.pending(); }

private:
    friend class PaneSession;
    protocol::FrameReader frames_{protocol::FrameReader::Mode::Buffered, 16 * 1024};
    UnixStream reader_;
};

class PaneClient;

// An open pane stream after spawn or observe. Dropping it closes both
// descriptors and sends nothing.
class PaneSession {
public:
    std::uint64_t pane_id() const { return pane_id_; }
    PaneOutput& output() { return output_; }
    UnixStream& writer() { return writer_; }

    // Sends Kill (resp. Detach) for the pane, then closes the session
    // whether or not the write went through.
    Result<void> kill() &&;
    Result<void> detach() &&;

    // Takes a stream on which a request was just sent and catches a refusal
    // the server sends at once, without waiting for a message a healthy
    // stream may not send for a long time.
    static Result<PaneSession> checked(UnixStream stream, std::string_view operation, std::uint64_t pane_id,
                                       std::chrono::milliseconds wait = kReplyWait);

private:
    friend class PaneClient;
    PaneSession(PaneOutput output, std::uint64_t pane_id, UnixStream writer)
        : output_(std::move(output)), pane_id_(pane_id), writer_(std::move(writer)) {}
    Result<void> send_and_close(const protocol::ClientMsg& msg);

    PaneOutput output_;
    std::uint64_t pane_id_ = 0;
    UnixStream writer_;
};

struct SpawnOptions {
    std::optional<std::string> cwd{};  // a path
    protocol::WinSize size{};
    std::optional<protocol::ShellSpec> shell{};
    std::optional<std::string> owner{};
    std::optional<std::string> workspace{};
};

// Where the pane server is.
class PaneClient {
public:
    // The pane socket of this configuration directory.
    struct Local {};
    // A socket at a given path.
    struct Path {
        std::filesystem::path path{};
    };
    // The local server, relaying to the pane server that `program` reaches.
    struct Routed {
        std::string program{};
        std::vector<std::string> args{};
    };
    // The local server, relaying with this header (its channel the pane's).
    struct Through {
        wire::router::RouteHeader header{};
    };
    using Target = std::variant<Local, Path, Routed, Through>;

    explicit PaneClient(Target target = Local{}, std::chrono::milliseconds reply_wait = kReplyWait)
        : target_(std::move(target)), reply_wait_(reply_wait) {}

    Result<UnixStream> open() const;
    Result<std::vector<protocol::PaneInfo>> list() const;
    // Not answered: the connection closes as soon as the frame is written.
    Result<void> kill(std::uint64_t pane_id) const;
    Result<void> send_input(std::uint64_t pane_id, std::span<const std::uint8_t> bytes) const;
    Result<protocol::PaneProcs> procs(std::uint64_t pane_id) const;
    Result<protocol::DaemonVersion> version() const;
    // Succeeds only when the server closes the connection without a word
    // (it replaced itself); the caller confirms by reconnecting and
    // comparing the server's instance.
    Result<void> hand_off(const std::filesystem::path& exe) const;
    Result<PaneSession> spawn(SpawnOptions options) const;
    Result<PaneSession> observe(std::uint64_t pane_id, protocol::WinSize size) const;

private:
    template <class Reply>
    Result<Reply> request(const protocol::ClientMsg& msg, std::string_view operation, bool bounded = true) const;

    Target target_;
    std::chrono::milliseconds reply_wait_{};
};

}  // namespace lorv_core::client::pane
