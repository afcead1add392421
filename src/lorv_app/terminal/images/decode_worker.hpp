#pragma once
// A pane's image decoder: the reader thread queues each inline image with
// the cell it belongs at, and the thread "lorv-image-decode" decodes the
// queued frames in arrival order and publishes them as placements in the
// pane's image store. A newer frame for the same image and placement, or a
// deletion, makes an older one's result vanish; at most 4 frames and about
// 64 MiB of payload wait, so a flood of images drops the oldest instead of
// growing memory.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "lorv_app/terminal/images/image_decode.hpp"
#include "lorv_app/terminal/images/image_store.hpp"
#include "lorv_core/server/sniff/kitty_graphics.hpp"

namespace lorv_app::terminal::images {

struct ImageKey {
    std::uint32_t image_id = 0;
    std::uint32_t placement_id = 0;
    bool operator==(const ImageKey&) const = default;
};

struct QueuedFrame {
    lorv_core::server::sniff::kitty_graphics::Image image;
    std::int64_t anchor_line = 0;
    std::uint64_t anchor_column = 0;
    ImageKey key;
    std::uint64_t seq = 0;
    bool tracked = false;  // the image has an id

    std::uint64_t payload_len() const { return image.data.size(); }
};

struct PendingEntry {
    ImageKey key;
    std::uint64_t seq = 0;
    bool operator==(const PendingEntry&) const = default;
};

// Shared by the reader (producer) and the worker; one mutex over all of it.
struct DecodeInbox {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<QueuedFrame> queue;
    std::uint64_t queued_bytes = 0;
    std::uint64_t next_seq = 0;
    // The newest frame's sequence per tracked (image, placement).
    std::vector<PendingEntry> pending;
    bool busy = false;
    std::uint64_t current_seq = 0;
    ImageKey current_key;
    bool cancel_current = false;
    std::uint64_t cancel_seq = 0;
    bool closed = false;
};

// Which images a deletion names.
struct ImageSelector {
    enum class Kind : std::uint8_t { All,
                                     ById,
                                     ByPlacement,
                                     Nothing };
    Kind kind = Kind::Nothing;
    std::uint32_t image_id = 0;
    std::uint32_t placement_id = 0;

    // The DeleteImage payload: selector byte, image id and placement id
    // (u32 little-endian each); none when shorter than 9 bytes.
    static std::optional<ImageSelector> from_payload(std::span<const std::uint8_t> payload);
    bool matches(ImageKey key) const;
};

using ImageDecoder = std::function<std::optional<DecodedImage>(lorv_core::server::sniff::kitty_graphics::Image)>;

class DecodeWorker {
public:
    static constexpr std::size_t kMaxQueued = 4;
    // The largest image payload one frame can carry.
    static constexpr std::uint64_t kMaxQueuedBytes = 67108864 - 30;

    // Starts the worker thread; without it (the thread could not start)
    // frames are still queued within the bounds but never decoded.
    static DecodeWorker spawn_with_decoder(std::shared_ptr<DecodeInbox> inbox, std::shared_ptr<ImageStore> store,
                                           ImageDecoder decode, std::function<void()> wake);
    DecodeWorker(DecodeWorker&&) noexcept = default;
    DecodeWorker& operator=(DecodeWorker&&) = delete;
    // Sets `closed`, lets the worker finish what is queued, and joins it.
    ~DecodeWorker();

    bool running() const { return thread_.joinable(); }

    // The reader's side.
    void enqueue(lorv_core::server::sniff::kitty_graphics::Image image, std::int64_t anchor_line, std::uint64_t anchor_column);
    void remove(const ImageSelector& selector);

private:
    DecodeWorker(std::shared_ptr<DecodeInbox> inbox, std::shared_ptr<ImageStore> store)
        : inbox_(std::move(inbox)), store_(std::move(store)) {}

    std::shared_ptr<DecodeInbox> inbox_;
    std::shared_ptr<ImageStore> store_;
    std::thread thread_;
};

// RGBA becomes BGRA with premultiplied alpha, as the painter takes it.
void rgba_to_premultiplied_bgra(std::vector<std::uint8_t>& pixels);

}  // namespace lorv_app::terminal::images
