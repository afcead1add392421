#include "lorv_text/raster_crew.hpp"

#include <pthread.h>

#include <algorithm>
#include <unordered_map>

#include "lorv_text/rasterizer.hpp"

namespace lorv::text {

namespace {

constexpr std::size_t kMostHelpers = 3;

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
    for (std::size_t i = 0; i < helper_count_; ++i) {
        helpers_.push_back(std::make_unique<Helper>());
        threads_.emplace_back([this, h = helpers_.back().get()] {
            pthread_setname_np(pthread_self(), "lorv-glyphs");
            serve(*h);
        });
    }
}

void RasterCrew::serve(Helper& helper) {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        // A helper slow to wake may find its batch closed: it waits for the
        // next, so that no helper is ever inside a batch the caller left.
        wake_.wait(lock, [&] { return stopping_ || (open_ && batch_ != seen); });
        if (stopping_) return;
        seen = batch_;
        ++busy_;
        lock.unlock();
        take_jobs(&helper);
        lock.lock();
        if (--busy_ == 0) idle_.notify_one();
    }
}

void RasterCrew::take_jobs(Helper* helper) {
    for (std::size_t i = next_.fetch_add(1, std::memory_order_relaxed); i < jobs_.size();
         i = next_.fetch_add(1, std::memory_order_relaxed)) {
        const RasterJob& job = jobs_[i];
        if (!helper) {
            out_[i] = rasterize(*job.face, job.glyph, job.size, job.subpixel_x);
            done_[i] = 1;
        } else if (FT_Face ft = helper->face_for(*job.face, job.size)) {
            out_[i] = rasterize_with(ft, *job.face, job.glyph, job.size, job.subpixel_x);
            done_[i] = 1;
        }
    }
}

void RasterCrew::run(std::span<const RasterJob> jobs, std::vector<std::optional<GlyphBitmap>>& out) {
    out.assign(jobs.size(), std::nullopt);
    if (jobs.empty()) return;
    if (helper_count_ > 0 && threads_.empty()) start();
    {
        std::lock_guard lock(mutex_);
        jobs_ = jobs;
        out_ = out.data();
        done_.assign(jobs.size(), 0);
        next_.store(0, std::memory_order_relaxed);
        ++batch_;
        open_ = true;
    }
    if (!threads_.empty()) wake_.notify_all();
    take_jobs(nullptr);
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return busy_ == 0; });
        open_ = false;
        jobs_ = {};
        out_ = nullptr;
    }
    // What a helper could not do (a face FreeType would not open twice).
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (!done_[i]) out[i] = rasterize(*jobs[i].face, jobs[i].glyph, jobs[i].size, jobs[i].subpixel_x);
}

}  // namespace lorv::text
