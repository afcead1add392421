#include "lorv_text/raster_crew.hpp"

#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <unordered_map>

#include "lorv_text/rasterizer.hpp"

namespace lorv::text {

namespace {

constexpr std::size_t kMostHelpers = 3;

// A job's state: not finished (taken or not), its bitmap being written by
// the helper that finished it first, finished.
enum : std::uint8_t { kOpen = 0,
                      kWriting = 1,
                      kDone = 2 };

}  // namespace

// A helper's own FreeType library and its faces of the fonts it was handed,
// each with the size it was last set to. The face's data is held so that its
// bytes (and the address the faces are found by) outlive the helper's face.
struct RasterCrew::Helper {
    struct OwnFace {
        std::shared_ptr<FaceData> data;
        FT_Face ft = nullptr;
        float size = -1;
    };
    FT_Library library = nullptr;
    std::unordered_map<const FaceData*, OwnFace> faces;

    Helper() {
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    ~Helper() {
        for (auto& [data, own] : faces)
            if (own.ft) FT_Done_Face(own.ft);
        if (library) FT_Done_FreeType(library);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // The helper's face of `face`'s font set to `size`, or null when it
    // cannot be opened or sized.
    FT_Face face_for(const Face& face, float size) {
        if (!library) return nullptr;
        auto [it, added] = faces.try_emplace(face.data.get());
        OwnFace& own = it->second;
        if (added) {
            own.data = face.data;
            const auto bytes = face.data->bytes();
            if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()),
                                   static_cast<FT_Long>(face.data->index()), &own.ft) != 0)
                own.ft = nullptr;
        }
        if (!own.ft) return nullptr;
        if (own.size != size) {
            if (!set_ft_pixel_size(own.ft, face.data->scalable(), size)) {
                own.size = -1;
                return nullptr;
            }
            own.size = size;
        }
        return own.ft;
    }
};

struct RasterCrew::Batch {
    std::vector<RasterJob> jobs;
    std::vector<std::optional<GlyphBitmap>> made;
    std::unique_ptr<std::atomic<std::uint8_t>[]> state;
    std::atomic<std::size_t> next{0};

    explicit Batch(std::span<const RasterJob> j)
        : jobs(j.begin(), j.end()), made(j.size()), state(new std::atomic<std::uint8_t>[j.size()]) {
        for (std::size_t i = 0; i < j.size(); ++i) state[i].store(kOpen, std::memory_order_relaxed);
    }

    // Gives job i's bitmap unless another thread gave it first.
    void finish(std::size_t i, std::optional<GlyphBitmap> bitmap) {
        std::uint8_t open = kOpen;
        if (!state[i].compare_exchange_strong(open, kWriting, std::memory_order_acquire)) return;
        made[i] = std::move(bitmap);
        state[i].store(kDone, std::memory_order_release);
    }
    bool finished(std::size_t i) const { return state[i].load(std::memory_order_acquire) == kDone; }
};

RasterCrew::RasterCrew(std::size_t helpers) : helper_count_(helpers) {}

RasterCrew::~RasterCrew() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

std::size_t RasterCrew::default_helpers() {
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 1 ? std::min<std::size_t>(processors - 1, kMostHelpers) : 0;
}

void RasterCrew::start() {
    started_ = true;
    for (std::size_t i = 0; i < helper_count_; ++i) {
        helpers_.push_back(std::make_unique<Helper>());
        try {
            threads_.emplace_back([this, h = helpers_.back().get()] {
                pthread_setname_np(pthread_self(), "lorv-glyphs");
                serve(*h);
            });
        } catch (const std::system_error&) {
            // No thread to be had (a limit of the system): the batches are
            // done by the helpers there are, or by the caller alone.
            helpers_.pop_back();
            break;
        }
    }
}

void RasterCrew::serve(Helper& helper) {
    std::uint64_t seen = 0;
    for (;;) {
        std::shared_ptr<Batch> batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || (batch_ && batch_id_ != seen); });
            if (stopping_) return;
            seen = batch_id_;
            batch = batch_;
        }
        for (std::size_t i = batch->next.fetch_add(1, std::memory_order_relaxed); i < batch->jobs.size();
             i = batch->next.fetch_add(1, std::memory_order_relaxed)) {
            const RasterJob& job = batch->jobs[i];
            // A face this helper cannot open leaves the job to the caller.
            if (FT_Face ft = helper.face_for(job.face, job.size))
                batch->finish(i, rasterize_with(ft, job.face, job.glyph, job.size, job.subpixel_x));
        }
    }
}

void RasterCrew::run(std::span<const RasterJob> jobs, std::vector<std::optional<GlyphBitmap>>& out) {
    out.clear();
    if (jobs.empty()) return;
    if (!started_) start();
    auto batch = std::make_shared<Batch>(jobs);
    if (!threads_.empty()) {
        {
            std::lock_guard lock(mutex_);
            batch_ = batch;
            ++batch_id_;
        }
        wake_.notify_all();
    }
    const auto own = [&](std::size_t i) {
        const RasterJob& job = batch->jobs[i];
        batch->finish(i, rasterize(job.face, job.glyph, job.size, job.subpixel_x));
    };
    for (std::size_t i = batch->next.fetch_add(1, std::memory_order_relaxed); i < jobs.size();
         i = batch->next.fetch_add(1, std::memory_order_relaxed))
        own(i);
    // Every job is taken: those a helper has not finished are done here
    // too, rather than waited for.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (!batch->finished(i)) own(i);
        // Another thread may be writing the bitmap it finished first.
        while (!batch->finished(i)) std::this_thread::yield();
    }
    if (!threads_.empty()) {
        std::lock_guard lock(mutex_);
        if (batch_ == batch) batch_.reset();
    }
    out = std::move(batch->made);
}

}  // namespace lorv::text
