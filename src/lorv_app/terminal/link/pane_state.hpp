#pragma once
// The small records a pane's reader thread keeps up to date and the
// interface reads: where the shell is, its prompt, what runs in it, what
// the server says about agents and clipboard writes, and the link's flags.
// Each record has its own lock (or is atomic); nothing holds two at once.

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/terminal/images/image_store.hpp"
#include "lorv_app/terminal/link/held_output.hpp"
#include "lorv_app/terminal/link/locked.hpp"
#include "lorv_app/terminal/link/zmodem_pipe.hpp"
#include "lorv_core/config/cli_agent.hpp"
#include "lorv_core/server/sniff/clipboard.hpp"
#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_app::terminal::link {

struct ShellState {
    std::optional<std::int32_t> last_exit;
    std::uint64_t prompt_seq = 0;      // prompt reports received
    std::uint64_t prompt_entries = 0;  // times at_prompt went from false to true
    bool shell_active = false;
    bool at_prompt = false;
    bool operator==(const ShellState&) const = default;
};

struct AgentSlot {
    std::optional<lorv_core::config::cli_agent::AgentSessionState> state;
    // The state came with an attach's replay, not live.
    bool from_replay = false;
};

struct PaneState {
    // The newest output kept for the view: at least this much of what came
    // since it last looked, at most twice as much (recent_output).
    static constexpr std::size_t kRecentOutput = 65536;

    Locked<std::optional<std::filesystem::path>> cwd;
    Locked<ShellState> shell_state;
    Locked<std::optional<lorv_core::wire::protocol::RemoteContext>> remote_context;
    // Flags shared with the writer's loss record as well. `closing` belongs
    // to the current link: a relink replaces it on the interface thread,
    // and each reader and loss record keeps the flag it started with.
    std::shared_ptr<std::atomic<bool>> link_lost = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> closing = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> exited{false};
    // The status the program exited with, set before `exited` (0 when the
    // server did not know it).
    std::atomic<std::int32_t> exit_status{0};
    std::atomic<bool> editing_command{false};
    std::atomic<bool> vi_mode{false};
    // The server reports the terminal's echo state on this link, and as it
    // last said: the foreground group while echo is off times two, plus
    // one while it reads a hidden line; -1 from a server that looks only at
    // the echo flags, whose word tells no reading program from a busy one.
    std::atomic<bool> echo_watched{false};
    std::atomic<std::int64_t> echo_state{-1};
    Locked<std::string> running_command;
    Locked<std::vector<std::uint8_t>> recent_output;
    // Shared with the view, which runs the transfers.
    std::shared_ptr<ZmodemPipe> zmodem_pipe = std::make_shared<ZmodemPipe>();
    Locked<std::optional<lorv_core::config::cli_agent::CLIAgent>> foreground_agent;
    Locked<AgentSlot> agent_slot;
    std::shared_ptr<lorv_app::terminal::images::ImageStore> images = std::make_shared<lorv_app::terminal::images::ImageStore>();
    // The cell size last sent to the server, in device pixels (width in the
    // high 16 bits): how many cells an image covers.
    std::atomic<std::uint32_t> cell_pixels{0};
    Locked<std::deque<lorv_core::server::sniff::clipboard::ClipboardWrite>> clipboard_writes;
    // The pane is not on screen: its reader may hold back plain text
    // (held_output.hpp) until the view clears this and nudges the reader.
    std::atomic<bool> off_screen{false};
    // That text. Whoever takes from it to parse holds the emulator's lock
    // first, so held bytes reach the emulator in stream order whichever
    // thread parses them.
    Locked<HeldOutput> held;
    std::atomic<bool> clipboard_write_pending{false};

    bool is_closing() const { return closing->load(std::memory_order_acquire); }
};

}  // namespace lorv_app::terminal::link
