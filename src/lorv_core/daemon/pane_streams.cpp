#include "lorv_core/daemon/pane_streams.hpp"

#include <mutex>

#include "lorv_core/daemon/pane.hpp"

namespace lorv_core::daemon::pane {

namespace {

std::mutex g_mu;
SideChannelFactory g_side_channels;
ModeTrackerFactory g_modes;
SshInvocationParser g_ssh;

}  // namespace

FilteredChunk StreamSideChannels::filter(std::string_view chunk, bool, bool, const PtyReply&) {
    return {protocol::Bytes(chunk.begin(), chunk.end()), {}};
}
ChunkSignals StreamSideChannels::sniff(const protocol::Bytes&) { return {}; }
void StreamSideChannels::suppress_relayed_prompt_marks(ChunkSignals&) {}
ProbeResults StreamSideChannels::probe_foreground(const ForegroundContext&) { return {}; }
void StreamSideChannels::apply_signals(PaneState&, ChunkSignals&, const ProbeResults&) {}
void StreamSideChannels::apply_probes(PaneState&, const ProbeResults&) {}

core::machine::ObservedFacts StreamSideChannels::observed_facts(const PaneState& state) {
    core::machine::ObservedFacts facts;
    facts.cwd = state.cwd;
    facts.osc_title = state.osc_title;
    facts.shell = state.shell;
    if (state.agent) {
        core::machine::AgentFacts agent;
        agent.agent = *state.agent;
        if (state.agent_session) {
            agent.session_id = state.agent_session->session_id;
            agent.launch_argv = state.agent_session->launch_argv;
            agent.status = state.agent_session->status;
        }
        if (!agent.launch_argv) agent.launch_argv = state.agent_argv;
        facts.agent = agent;
    }
    return facts;
}

bool StreamSideChannels::facts_changed(const core::machine::ObservedFacts& before,
                                       const core::machine::ObservedFacts& after) {
    return !(before == after);
}

void ModeTracker::feed(std::string_view) {}
std::unique_ptr<ModeTracker> ModeTracker::fresh() const { return std::make_unique<ModeTracker>(); }
std::string ModeTracker::restore_bytes_beyond(const ModeTracker&) const { return {}; }

void set_side_channel_factory(SideChannelFactory factory) {
    std::lock_guard lock(g_mu);
    g_side_channels = std::move(factory);
}
void set_mode_tracker_factory(ModeTrackerFactory factory) {
    std::lock_guard lock(g_mu);
    g_modes = std::move(factory);
}
void set_ssh_invocation_parser(SshInvocationParser parser) {
    std::lock_guard lock(g_mu);
    g_ssh = std::move(parser);
}

std::unique_ptr<StreamSideChannels> make_side_channels() {
    std::lock_guard lock(g_mu);
    return g_side_channels ? g_side_channels() : std::make_unique<StreamSideChannels>();
}
std::unique_ptr<ModeTracker> make_mode_tracker() {
    std::lock_guard lock(g_mu);
    return g_modes ? g_modes() : std::make_unique<ModeTracker>();
}
std::optional<protocol::RemoteContext> parse_ssh_invocation(const std::vector<std::string>& argv) {
    SshInvocationParser parser;
    {
        std::lock_guard lock(g_mu);
        parser = g_ssh;
    }
    return parser ? parser(argv) : std::nullopt;
}

}  // namespace lorv_core::daemon::pane
