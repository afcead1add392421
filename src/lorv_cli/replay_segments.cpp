#include "lorv_cli/replay_segments.hpp"

#include <algorithm>

#include "lorv_core/server/replay_ring.hpp"
#include "lorv_core/wire/frame.hpp"

namespace lorv_cli::backend {

namespace {

// Joins a segment's next piece to it. A segment of more than one piece
// grows at once to the most a ring holds, in a buffer backed by huge pages:
// filling it then takes a handful of page faults, not one per 4 KiB, it is
// not copied again as it grows, and each piece's own buffer is freed for the
// next one to reuse.
void append_piece(protocol::Bytes& to, const protocol::Bytes& piece) {
    if (to.capacity() < to.size() + piece.size()) {
        protocol::Bytes grown;
        protocol::reserve_payload(grown,
                                  std::max({to.size() + piece.size(), 2 * to.capacity(), lorv_core::server::pane::kRingBudget}));
        grown.insert(grown.end(), to.begin(), to.end());
        to = std::move(grown);
    }
    to.insert(to.end(), piece.begin(), piece.end());
}

}  // namespace

bool ReplaySegments::take(protocol::DaemonMsg& msg) {
    // A segment comes as a size and one snapshot of its bytes; the first
    // snapshot may come without a size (the modes restored ahead of the
    // ring). A server of an earlier build sent a segment as several
    // snapshots after its size: those are joined. Each payload is kept as
    // it arrived.
    if (const auto* s = msg.get<protocol::DaemonMsg::Size>()) {
        size_ = s->size;
        sized_ = true;
        return true;
    }
    if (auto* snap = std::get_if<protocol::DaemonMsg::Snapshot>(&msg.msg)) {
        if (sized_ || segments_.empty())
            segments_.push_back({std::move(snap->bytes), size_});
        else
            append_piece(segments_.back().bytes, snap->bytes);
        sized_ = false;
        return true;
    }
    return false;
}

std::vector<RawSegment> ReplaySegments::finish(bool scrollback) && {
    std::erase_if(segments_, [](const RawSegment& s) { return s.bytes.empty(); });
    if (!scrollback && segments_.size() > 1) segments_.erase(segments_.begin(), segments_.end() - 1);
    return std::move(segments_);
}

}  // namespace lorv_cli::backend
