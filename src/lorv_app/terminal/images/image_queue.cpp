// The reader thread's side of a pane's decode inbox: queueing images with
// their bounds, and deletions.

#include <algorithm>
#include <cstring>

#include "lorv_app/terminal/images/decode_worker.hpp"

namespace lorv_app::terminal::images {

namespace {

// Little-endian, so the bytes 2c 01 00 00 read as 300. The caller must have checked that `at + 3`
// lies inside the span.
std::uint32_t u32_at(std::span<const std::uint8_t> p, std::size_t at) {
    return std::uint32_t(p[at]) | std::uint32_t(p[at + 1]) << 8 | std::uint32_t(p[at + 2]) << 16 |
           std::uint32_t(p[at + 3]) << 24;
}

}  // namespace

std::optional<ImageSelector> ImageSelector::from_payload(std::span<const std::uint8_t> payload) {
    // The layout is one letter, then the image id at bytes 1 to 4 and the placement id at 5 to 8,
    // so nine bytes is the least that can be read; bytes past those are ignored.
    if (payload.size() < 9) return std::nullopt;
    ImageSelector s;
    s.image_id = u32_at(payload, 1);
    s.placement_id = u32_at(payload, 5);
    switch (payload[0]) {
        case 'a':
        case 'A': s.kind = Kind::All; break;
        case 'i':
        case 'I': s.kind = Kind::ById; break;
        case 'p':
        case 'P': s.kind = Kind::ByPlacement; break;
        // An unknown letter still yields a selector, one that matches no image; only a short
        // payload yields none.
        default: s.kind = Kind::Nothing; break;
    }
    return s;
}

bool ImageSelector::matches(ImageKey key) const {
    switch (kind) {
        case Kind::All: return true;
        case Kind::ById: return key.image_id == image_id;
        case Kind::ByPlacement:
            // An image id of 0 stands for any image here: placement 7 with image 0 matches keys
            // (3, 7) and (9, 7), with image 3 only the first.
            return key.placement_id == placement_id && (image_id == 0 || key.image_id == image_id);
        case Kind::Nothing: return false;
    }
    return false;
}

void DecodeWorker::enqueue(lorv_core::server::sniff::kitty_graphics::Image image, std::int64_t anchor_line,
                           std::uint64_t anchor_column) {
    DecodeInbox& in = *inbox_;
    {
        std::lock_guard lock(in.mu);
        if (in.closed) return;
        QueuedFrame f;
        f.key = ImageKey{image.image_id, image.placement_id};
        // Frames with image id 0 have no identity to go by: they neither replace a waiting frame
        // nor get a pending entry.
        f.tracked = image.image_id != 0;
        f.anchor_line = anchor_line;
        f.anchor_column = anchor_column;
        f.image = std::move(image);
        f.seq = ++in.next_seq;
        if (f.tracked) {
            // A waiting frame of the same image and placement is replaced.
            auto old = std::find_if(in.queue.begin(), in.queue.end(),
                                    [&](const QueuedFrame& q) { return q.tracked && q.key == f.key; });
            if (old != in.queue.end()) {
                // The sum may have been capped below the true total, so the subtraction is clamped
                // to keep the unsigned count from wrapping.
                in.queued_bytes -= std::min(in.queued_bytes, old->payload_len());
                in.queue.erase(old);
            }
            auto entry = std::find_if(in.pending.begin(), in.pending.end(),
                                      [&](const PendingEntry& p) { return p.key == f.key; });
            // A key has one pending entry, which carries the seq of its newest frame.
            if (entry != in.pending.end())
                entry->seq = f.seq;
            else
                in.pending.push_back({f.key, f.seq});
        }
        auto len = f.payload_len();
        in.queued_bytes = in.queued_bytes > UINT64_MAX - len ? UINT64_MAX : in.queued_bytes + len;
        in.queue.push_back(std::move(f));
        // The oldest frames go first. The byte limit applies only while two or more wait, so a
        // single frame larger than the limit is still queued.
        while (in.queue.size() > kMaxQueued || (in.queue.size() >= 2 && in.queued_bytes > kMaxQueuedBytes)) {
            QueuedFrame& gone = in.queue.front();
            in.queued_bytes -= std::min(in.queued_bytes, gone.payload_len());
            if (gone.tracked) std::erase(in.pending, PendingEntry{gone.key, gone.seq});
            in.queue.pop_front();
        }
    }
    in.cv.notify_one();
}

void DecodeWorker::remove(const ImageSelector& selector) {
    DecodeInbox& in = *inbox_;
    std::lock_guard lock(in.mu);
    std::erase_if(in.pending, [&](const PendingEntry& p) { return selector.matches(p.key); });
    // A decode under way is only flagged here; `cancel_seq` says which frame was meant, so the
    // request can be told from one for a later frame.
    if (in.busy && selector.matches(in.current_key)) {
        in.cancel_current = true;
        in.cancel_seq = in.current_seq;
    }
    std::erase_if(in.queue, [&](const QueuedFrame& f) {
        if (!selector.matches(f.key)) return false;
        in.queued_bytes -= std::min(in.queued_bytes, f.payload_len());
        return true;
    });
    // The store's lock is taken while the inbox's is held. Code that needs both must take them in
    // this order, or two threads can deadlock.
    store_->with([&](StoreInner& s) {
        // Walks backwards because `remove_at` shifts the later placements down.
        for (std::size_t i = s.placements.size(); i-- > 0;) {
            const auto& p = s.placements[i];
            if (selector.matches(ImageKey{p.image_id, p.placement_id})) s.remove_at(i);
        }
    });
}

}  // namespace lorv_app::terminal::images
