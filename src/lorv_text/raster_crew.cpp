#include "lorv_text/raster_crew.hpp"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <system_error>
#include <unordered_map>

#include "lorv_text/rasterizer.hpp"

namespace lorv::text {

namespace {

constexpr std::size_t kMostHelpers = 3;
// Jobs added to an open batch between two wake-ups of the helpers.
constexpr std::size_t kWakeEvery = 8;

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

// Jobs live in chunks the caller makes before it publishes the jobs in them,
// so that a helper reads a published job while the caller adds the next.
struct RasterCrew::Batch {
    static constexpr std::size_t kChunk = 64;
    struct Chunk {
        std::array<RasterJob, kChunk> jobs;
        std::array<std::optional<GlyphBitmap>, kChunk> made;
        std::array<std::atomic<std::uint8_t>, kChunk> state{};
    };
    std::array<std::unique_ptr<Chunk>, kMostJobs / kChunk> chunks;
    std::atomic<std::size_t> published{0};
    std::atomic<std::size_t> next{0};

    RasterJob& job(std::size_t i) { return chunks[i / kChunk]->jobs[i % kChunk]; }
    std::optional<GlyphBitmap>& made(std::size_t i) { return chunks[i / kChunk]->made[i % kChunk]; }
    std::atomic<std::uint8_t>& state(std::size_t i) { return chunks[i / kChunk]->state[i % kChunk]; }

    // A published job nobody has taken yet, now the taker's.
    std::optional<std::size_t> take() {
        std::size_t i = next.load(std::memory_order_relaxed);
        while (i < published.load(std::memory_order_acquire))
            if (next.compare_exchange_weak(i, i + 1, std::memory_order_relaxed)) return i;
        return std::nullopt;
    }
    bool has_work() const {
        return next.load(std::memory_order_relaxed) < published.load(std::memory_order_acquire);
    }

    // Gives job i's bitmap unless another thread gave it first.
    void finish(std::size_t i, std::optional<GlyphBitmap> bitmap) {
        std::uint8_t open = kOpen;
        if (!state(i).compare_exchange_strong(open, kWriting, std::memory_order_acquire)) return;
        made(i) = std::move(bitmap);
        state(i).store(kDone, std::memory_order_release);
    }
    bool finished(std::size_t i) { return state(i).load(std::memory_order_acquire) == kDone; }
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
    for (;;) {
        std::shared_ptr<Batch> batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || (batch_ && batch_->has_work()); });
            if (stopping_) return;
            batch = batch_;
        }
        while (const auto i = batch->take()) {
            const RasterJob& job = batch->job(*i);
            // A face this helper cannot open leaves the job to the caller.
            if (FT_Face ft = helper.face_for(job.face, job.size))
                batch->finish(*i, rasterize_with(ft, job.face, job.glyph, job.size, job.subpixel_x));
        }
    }
}

void RasterCrew::run(std::span<const RasterJob> jobs, std::vector<std::optional<GlyphBitmap>>& out) {
    out.clear();
    std::vector<std::optional<GlyphBitmap>> part;
    for (std::size_t from = 0; from < jobs.size(); from += kMostJobs) {
        open();
        for (const RasterJob& job : jobs.subspan(from, std::min(kMostJobs, jobs.size() - from))) add(job);
        close(part);
        for (auto& bitmap : part) out.push_back(std::move(bitmap));
    }
}

void RasterCrew::open() {
    if (!started_) start();
    open_ = std::make_shared<Batch>();
    if (threads_.empty()) return;
    std::lock_guard lock(mutex_);
    batch_ = open_;
}

bool RasterCrew::add(const RasterJob& job) {
    if (!open_) return false;
    Batch& batch = *open_;
    const std::size_t n = batch.published.load(std::memory_order_relaxed);
    if (n >= kMostJobs) return false;
    auto& chunk = batch.chunks[n / Batch::kChunk];
    if (!chunk) chunk = std::make_unique<Batch::Chunk>();
    chunk->jobs[n % Batch::kChunk] = job;
    batch.published.store(n + 1, std::memory_order_release);
    // The helpers are woken a few jobs at a time: a helper that ran out of
    // jobs sleeps until more are added, and a batch too small to share
    // never wakes one.
    if (!threads_.empty() && (n + 1) % kWakeEvery == 0) {
        // Taken and let go: a helper that looked for jobs before this one
        // was published is asleep by now, and hears the wake.
        { std::lock_guard lock(mutex_); }
        wake_.notify_all();
    }
    return true;
}

void RasterCrew::close(std::vector<std::optional<GlyphBitmap>>& out) {
    out.clear();
    if (!open_) return;
    const std::shared_ptr<Batch> batch = std::move(open_);
    const std::size_t n = batch->published.load(std::memory_order_relaxed);
    const auto own = [&](std::size_t i) {
        const RasterJob& job = batch->job(i);
        batch->finish(i, rasterize(job.face, job.glyph, job.size, job.subpixel_x));
    };
    while (const auto i = batch->take()) own(*i);
    // Every job is taken: those a helper has not finished are done here
    // too, rather than waited for.
    for (std::size_t i = 0; i < n; ++i) {
        if (!batch->finished(i)) own(i);
        // Another thread may be writing the bitmap it finished first.
        while (!batch->finished(i)) std::this_thread::yield();
    }
    if (!threads_.empty()) {
        std::lock_guard lock(mutex_);
        if (batch_ == batch) batch_.reset();
    }
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(std::move(batch->made(i)));
}

}  // namespace lorv::text
