#pragma once
// Rasterises a batch of glyphs on several threads: a screen of text new to
// the atlas (a page of ideographs) is hundreds of outlines, each loaded and
// rendered by FreeType in about ten microseconds. The calling thread takes
// jobs with the faces of the text system; each helper thread has a FreeType
// library of its own and opens its own face of every font it is handed (from
// the same bytes), because a FreeType face serves one thread at a time. The
// helpers start at the first batch and sleep between batches without a
// timeout, so an idle window does not wake them.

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
    const Face* face = nullptr;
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
    // three (past four threads a screen's glyphs take less than the rest of
    // its frame).
    static std::size_t default_helpers();

    // Rasterises every job; `out[i]` becomes job i's bitmap, as `rasterize`
    // gives it. Returns when every job is done.
    void run(std::span<const RasterJob> jobs, std::vector<std::optional<GlyphBitmap>>& out);

private:
    struct Helper;
    void start();
    void serve(Helper& helper);
    // Takes jobs until none is left; a helper that cannot open a face
    // leaves the job undone for the caller.
    void take_jobs(Helper* helper);

    std::size_t helper_count_;
    std::vector<std::unique_ptr<Helper>> helpers_;
    std::vector<std::thread> threads_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    bool stopping_ = false;
    std::uint64_t batch_ = 0;
    bool open_ = false;     // helpers may join the batch
    std::size_t busy_ = 0;  // helpers inside the batch
    // The batch, set under the mutex while it is closed (no helper inside).
    std::span<const RasterJob> jobs_;
    std::optional<GlyphBitmap>* out_ = nullptr;
    std::vector<std::uint8_t> done_;
    std::atomic<std::size_t> next_{0};
};

}  // namespace lorv::text
