#pragma once
// One pane's ZMODEM transfer on the interface thread: the engine object,
// the bytes it has not consumed yet, the local files, and one pump step
// that moves everything along.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "lorv_app/terminal/transfer/zmodem_files.hpp"
#include "lorv_app/terminal/link/zmodem_pipe.hpp"
#include "tarnwire/receiver.hpp"
#include "tarnwire/sender.hpp"

namespace lorv_app::terminal::transfer {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using lorv_app::terminal::link::ZmodemPipe;
using Kind = lorv_app::terminal::link::ZmodemKind;

// The far side offered files; the folder picker is open.
struct AwaitingFolder {
    std::optional<tarnwire::Receiver> receiver;
};
// The far side waits for files; the file picker is open.
struct AwaitingFiles {
    std::optional<tarnwire::Sender> sender;
};
struct Receive {
    std::filesystem::path folder;
    std::optional<std::filesystem::path> current_path{};
    std::optional<std::filesystem::path> last_saved{};
    tarnwire::Receiver receiver{};
    UniqueFd file{};
};
struct Send {
    tarnwire::Sender sender{};
    std::deque<SendFile> queue{};
    std::optional<SendFile> current_file{};
};
using SessionKind = std::variant<AwaitingFolder, AwaitingFiles, Receive, Send>;

// How a transfer stands, for a view to show.
struct Progress {
    std::string file;        // the file in flight (as offered), or empty
    std::uint64_t done = 0;  // its bytes moved so far
    std::uint64_t size = 0;  // its size
    std::size_t files_done = 0;
    bool operator==(const Progress&) const = default;
};

struct Continue {};
struct Done {
    std::string message;
};
struct Failed {
    std::string message;
};
using Outcome = std::variant<Continue, Done, Failed>;

struct Pumped {
    Bytes out;  // for the pane's input
    Outcome outcome;
};

struct ZmodemSession {
    // The newest bytes kept unconsumed.
    static constexpr std::size_t kPendingLimit = 4u << 20;

    Bytes pending{};
    SessionKind kind{};
    Clock::time_point last_activity{};
    Progress progress{};

    // Feeds `received` (possibly nothing) and does all that can be done
    // with it; an error is a message for the log and ends the transfer.
    Result<Pumped> pump(std::span<const std::uint8_t> received, Clock::time_point now);

private:
    Result<Outcome> pump_awaiting_files(Bytes& out);
    Result<Outcome> pump_send(Bytes& out);
    Result<Outcome> pump_receive(Bytes& out);
    Result<std::size_t> feed_pending(auto& engine);
};

// Offers `file` to the receiver: its name, length, modification time and mode.
tarnwire::Result<void> offer_file(tarnwire::Sender& sender, const SendFile& file);

// The opening header the caller sends for a new receiver (ZRINIT) or
// sender (ZRQINIT): the engine's objects start with nothing queued.
Bytes opening_header(Kind kind);

}  // namespace lorv_app::terminal::transfer
