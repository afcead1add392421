#pragma once
// The segments of a pane's replay, gathered message by message as an
// observer receives them.

#include <vector>

#include "lorv_cli/backend.hpp"

namespace lorv_cli::backend {

class ReplaySegments {
public:
    explicit ReplaySegments(protocol::WinSize size) : size_(size) {}

    // Takes the next message of the stream. False once the segments are
    // complete: the server sends a replay's segments first and then, in
    // the same breath, the pane's state (its directory, prompt, agent) or
    // its live output, so any other message ends them.
    bool take(protocol::DaemonMsg& msg);

    // The non-empty segments; only the last unless `scrollback` asks for
    // them all.
    std::vector<RawSegment> finish(bool scrollback) &&;

private:
    std::vector<RawSegment> segments_{};
    protocol::WinSize size_{};
    bool sized_ = true;
};

}  // namespace lorv_cli::backend
