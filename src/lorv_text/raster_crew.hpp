#pragma once
// Rasterises a batch of glyphs on several threads: a screen of text new to
// the atlas (a page of ideographs) is hundreds of outlines, each loaded and
// rendered by FreeType in about ten microseconds. The calling thread takes
// jobs with the faces of the text system; each helper thread has a FreeType
// library of its own and opens its own face of every font it is handed (from
// the same bytes), because a FreeType face serves one thread at a time. The
// helpers start at the first batch and sleep between batches without a
// timeout, so an idle window does not wake them.
//
// The caller never waits for a helper: once every job is taken, it does
// again itself each job a helper has not finished (a helper the scheduler
// put aside in the middle of a glyph), and the first of the two to finish
// gives the bitmap. A helper late with a job of a batch already returned
// throws its bitmap away; the batch is held by whoever still works on it.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "lorv_text/face.hpp"
#include "lorv_text/glyph_atlas.hpp"

namespace lorv::text {

struct RasterJob {
    Face face;  // a copy: a helper late with the job still holds the face's data
    std::uint32_t glyph = 0;
    float size = 0;
    std::uint8_t subpixel_x = 0;
};

class RasterCrew {
public:
    // `helpers` threads beside the caller; with none, a batch is done by
    // the caller alone.
    explicit RasterCrew(std::size_t helpers);
    ~RasterCrew();
    RasterCrew(const RasterCrew&) = delete;
    RasterCrew& operator=(const RasterCrew&) = delete;

    // The helpers this machine gets: one fewer than its processors, at most
    // three (with five, a frame of a screen of new ideographs took 8.0 ms
    // against 8.6 with three, and the stream's end showed no sooner).
    static std::size_t default_helpers();

    // Rasterises every job; `out[i]` becomes job i's bitmap, as `rasterize`
    // gives it. Returns when every job is done.
    void run(std::span<const RasterJob> jobs, std::vector<std::optional<GlyphBitmap>>& out);

private:
    struct Helper;
    struct Batch;
    void start();
    void serve(Helper& helper);

    std::size_t helper_count_;
    bool started_ = false;
    std::vector<std::unique_ptr<Helper>> helpers_;
    std::vector<std::thread> threads_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::uint64_t batch_id_ = 0;
    std::shared_ptr<Batch> batch_;  // the batch under way, if any
};

}  // namespace lorv::text
