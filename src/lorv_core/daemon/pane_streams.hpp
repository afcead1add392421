#pragma once
// The stream side channels as the pane reader sees them. For every chunk
// read from the pseudo-terminal the reader calls, in this order:
//
//   controller_changed()      when the controlling client (attached or not,
//                             and its token) differs from the last chunk's
//   filter(chunk, ...)        clipboard requests, then kitty graphics on what
//                             passes them; replies go back through `reply`
//                             (written under the pane's writer lock)
//   sniff(output)             OSC titles, directories, prompt marks, agent
//                             events and notifications of the filtered bytes
//   suppress_relayed_prompt_marks(signals)   under the state lock, when a
//                             mark says "at prompt" while a foreground job of
//                             a local pane runs
//   probe_foreground(ctx)     no lock held; only when a mark says "at prompt"
//                             or a local pane runs a foreground job
//   apply_signals(state, signals, probes)    under the state lock, after the
//                             output went to the ring, the mode tracker and
//                             the subscribers: signals, then the probed hop
//   apply_probes(state, probes)              under the state lock, after
//                             `remote_prompt_seen` was updated: the probed
//                             agent (local panes) and working directory
//
// The defaults pass every byte through and learn nothing; the real sniffers
// replace them through set_side_channel_factory().

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/core/machine.hpp"
#include "lorv_core/daemon/protocol.hpp"

namespace lorv_core::daemon::pane {

struct PaneState;

// One entry of a chunk's ordered output when side channels found something.
struct GraphicsFrame {
    enum class Kind : std::uint8_t { Output, Image, DeleteImage, ClipboardWrite };
    Kind kind = Kind::Output;
    protocol::Bytes bytes;
};

struct FilteredChunk {
    protocol::Bytes output;
    // Empty: `output` is the whole chunk's output. Otherwise the frames in
    // stream order carry everything (output included).
    std::vector<GraphicsFrame> frames;
};

// What the OSC sniffer learned from one chunk. The flags are what the reader
// itself needs; `detail` is the sniffer's own record.
struct ChunkSignals {
    bool says_at_prompt = false;   // some shell-state mark says the shell is at its prompt
    bool shows_prompt = false;     // some mark flags a shown prompt
    bool may_change_facts = false; // cwd, title, marks, agent events or a notification
    std::shared_ptr<void> detail;
};

struct ForegroundContext {
    int master_fd = -1;
    std::optional<int> child_pid;
};

// The three foreground probes' results (remote hop, coding agent, working
// directory), each owned by the sniffer module.
struct ProbeResults {
    std::shared_ptr<void> remote;
    std::shared_ptr<void> agent;
    std::shared_ptr<void> cwd;
    bool any() const { return remote || agent || cwd; }
};

using PtyReply = std::function<void(std::string_view)>;

class StreamSideChannels {
public:
    virtual ~StreamSideChannels() = default;
    virtual void controller_changed() {}
    virtual FilteredChunk filter(std::string_view chunk, bool allow_clipboard_write, bool controller_attached,
                                 const PtyReply& reply);
    virtual ChunkSignals sniff(const protocol::Bytes& output);
    virtual void suppress_relayed_prompt_marks(ChunkSignals& signals);
    virtual ProbeResults probe_foreground(const ForegroundContext& context);
    virtual void apply_signals(PaneState& state, ChunkSignals& signals, const ProbeResults& probes);
    virtual void apply_probes(PaneState& state, const ProbeResults& probes);
    // The facts published to the machine layout, and whether two differ.
    virtual core::machine::ObservedFacts observed_facts(const PaneState& state);
    virtual bool facts_changed(const core::machine::ObservedFacts& before, const core::machine::ObservedFacts& after);
};

// The tracked terminal modes of a pane's output.
class ModeTracker {
public:
    virtual ~ModeTracker() = default;
    virtual void feed(std::string_view bytes);
    // A tracker in the initial state.
    virtual std::unique_ptr<ModeTracker> fresh() const;
    // Bytes that set the modes this tracker holds and `replayed` lacks.
    virtual std::string restore_bytes_beyond(const ModeTracker& replayed) const;
};

using SideChannelFactory = std::function<std::unique_ptr<StreamSideChannels>()>;
using ModeTrackerFactory = std::function<std::unique_ptr<ModeTracker>()>;
using SshInvocationParser = std::function<std::optional<protocol::RemoteContext>(const std::vector<std::string>&)>;

// Process-wide; set once at start-up before any pane exists.
void set_side_channel_factory(SideChannelFactory factory);
void set_mode_tracker_factory(ModeTrackerFactory factory);
void set_ssh_invocation_parser(SshInvocationParser parser);

std::unique_ptr<StreamSideChannels> make_side_channels();
std::unique_ptr<ModeTracker> make_mode_tracker();
// The remote context of a shell command line that is itself an ssh
// invocation; none by default.
std::optional<protocol::RemoteContext> parse_ssh_invocation(const std::vector<std::string>& argv);

}  // namespace lorv_core::daemon::pane
