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
// A batch may also be fed while it is worked on (open, add, close): the
// helpers rasterise the first glyphs of a screen while the caller is still
// shaping the rest of it.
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

    // A batch fed job by job: the helpers take each job as it is added.
    // `add` is false when the batch holds all it can (kMostJobs): that job
    // is the caller's to do. `close` returns when every job added is done,
    // `out[i]` being the bitmap of the i-th job added. Without an open
    // batch, add is false and close gives nothing.
    static constexpr std::size_t kMostJobs = 16384;
    void open();
    bool add(const RasterJob& job);
    void close(std::vector<std::optional<GlyphBitmap>>& out);
    bool is_open() const { return open_ != nullptr; }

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
    std::shared_ptr<Batch> batch_;  // the batch the helpers serve, if any
    std::shared_ptr<Batch> open_;   // the caller's batch between open and close
};

}  // namespace lorv::text
