/*
 * Decodes a pane's queued images on a thread of its own and places the results in the image store.
 * run takes a frame from the shared inbox, decodes it with the inbox unlocked, and passes the
 * result to publish, which drops it if it was cancelled or superseded meanwhile. A stored image is
 * followed by a call to wake, if one was given. Destroying the worker closes the inbox, lets the
 * queue drain and joins the thread.
 */
#include "lorv_app/terminal/images/decode_worker.hpp"

#include <algorithm>
#include <system_error>

#include "lorv_core/base/threads.hpp"

namespace lorv_app::terminal::images {

namespace {

// Matches key and sequence together, so finishing an old frame leaves a newer frame's entry for
// the same key in place. The caller holds the inbox mutex.
void erase_pending(DecodeInbox& in, const QueuedFrame& f) {
    if (!f.tracked) return;
    std::erase(in.pending, PendingEntry{f.key, f.seq});
}

// Publishes a decoded frame, unless a newer frame or a deletion superseded
// it meanwhile; true when the store changed.
bool publish(DecodeInbox& in, ImageStore& store, const QueuedFrame& f, DecodedImage decoded) {
    rgba_to_premultiplied_bgra(decoded.rgba);
    auto image = std::make_shared<RenderImage>(
        RenderImage{RenderImage::next_id(), decoded.width, decoded.height, std::move(decoded.rgba)});
    // Held through the store update, so whoever takes this mutex sees busy cleared and the
    // placement added as one step.
    std::lock_guard lock(in.mu);
    in.busy = false;
    if (in.cancel_current && in.cancel_seq == f.seq) {
        in.cancel_current = false;
        erase_pending(in, f);
        return false;
    }
    if (f.tracked) {
        auto before = in.pending.size();
        erase_pending(in, f);
        if (in.pending.size() == before) return false;  // superseded or deleted
    }
    store.with([&](StoreInner& s) {
        if (f.key.image_id != 0) {
            // Runs backwards, so that removing an entry does not shift the ones still to be
            // checked.
            for (std::size_t i = s.placements.size(); i-- > 0;) {
                const auto& p = s.placements[i];
                if (p.image_id == f.key.image_id && p.placement_id == f.key.placement_id) s.remove_at(i);
            }
        }
        s.placements.push_back(PlacedImage{image, std::make_shared<std::atomic<bool>>(false), f.anchor_line,
                                           f.anchor_column, image->width, image->height, f.image.columns,
                                           f.image.rows, f.key.image_id, f.key.placement_id});
        while (s.placements.size() > ImageStore::kMaxPlacements) s.remove_at(0);
    });
    return true;
}

void run(const std::shared_ptr<DecodeInbox>& inbox, const std::shared_ptr<ImageStore>& store,
         const ImageDecoder& decode, const std::function<void()>& wake) {
    DecodeInbox& in = *inbox;
    for (;;) {
        QueuedFrame frame;
        {
            std::unique_lock lock(in.mu);
            in.cv.wait(lock, [&] { return !in.queue.empty() || in.closed; });
            if (in.queue.empty()) return;
            frame = std::move(in.queue.front());
            in.queue.pop_front();
            // The unsigned total stops at zero instead of wrapping. The length is taken here
            // because decode is given the payload later.
            in.queued_bytes -= std::min(in.queued_bytes, frame.payload_len());
            // Set in the same locked step as the pop, so a frame that has left the queue can still
            // be recognised and cancelled by its sequence.
            in.busy = true;
            in.current_seq = frame.seq;
            in.current_key = frame.key;
        }
        // Moving the record leaves its size fields for the placement.
        std::optional<DecodedImage> decoded = decode(std::move(frame.image));
        if (!decoded) {
            std::lock_guard lock(in.mu);
            in.busy = false;
            if (in.cancel_current && in.cancel_seq == frame.seq) in.cancel_current = false;
            erase_pending(in, frame);
            continue;
        }
        if (publish(in, *store, frame, std::move(*decoded)) && wake) wake();
    }
}

}  // namespace

void rgba_to_premultiplied_bgra(std::vector<std::uint8_t>& pixels) {
    for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
        std::swap(pixels[i], pixels[i + 2]);
        const unsigned a = pixels[i + 3];
        if (a == 255) continue;
        // Adding 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 =
        // 100.
        for (std::size_t c = 0; c < 3; ++c) pixels[i + c] = std::uint8_t((pixels[i + c] * a + 127) / 255);
    }
}

DecodeWorker DecodeWorker::spawn_with_decoder(std::shared_ptr<DecodeInbox> inbox, std::shared_ptr<ImageStore> store,
                                              ImageDecoder decode, std::function<void()> wake) {
    DecodeWorker worker(inbox, store);
    try {
        // The thread holds the shared pointers and not the worker object, which can therefore be
        // moved while it runs.
        worker.thread_ = lorv_core::base::threads::spawn_named(
            "lorv-image-decode", [inbox, store, decode = std::move(decode), wake = std::move(wake)] {
                run(inbox, store, decode, wake);
            });
    } catch (const std::system_error&) {
        // No worker: images of this pane are queued within bounds and never shown.
    }
    return worker;
}

DecodeWorker::~DecodeWorker() {
    if (!inbox_) return;
    {
        // Without the mutex the worker could find closed still false, miss the notify and then
        // sleep for good, hanging the join.
        std::lock_guard lock(inbox_->mu);
        inbox_->closed = true;
    }
    inbox_->cv.notify_all();
    if (thread_.joinable()) thread_.join();
}

}  // namespace lorv_app::terminal::images
