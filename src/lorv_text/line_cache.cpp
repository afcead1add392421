/*
 * Keeps shaped lines in a hash map under a byte string packed from the whole request. Lookups that
 * hit and inserts stamp their entry from one growing clock, and eviction reads those stamps as
 * age.
 */
#include "lorv_text/line_cache.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lorv::text {

namespace {

template <class T>
void put(std::string& out, const T& v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.append(b, sizeof(T));
}

}  // namespace

LineCache::StoredKey::StoredKey(std::string_view k) : size_(k.size()) {
    if (k.size() <= kInline) {
        std::memcpy(small_, k.data(), k.size());
    } else {
        large_ = std::make_unique<char[]>(k.size());
        std::memcpy(large_.get(), k.data(), k.size());
    }
}

std::string_view LineCache::key(std::string_view text, float size, std::span<const RunSpec> runs,
                                std::optional<float> forced) {
    scratch_.clear();
    put(scratch_, size);
    put(scratch_, forced ? *forced : -1.0f);
    // The run count fixes where the run records end and the text begins, so text bytes cannot pass
    // for a run.
    put(scratch_, static_cast<std::uint32_t>(runs.size()));
    for (const auto& r : runs) {
        put(scratch_, static_cast<std::uint64_t>(r.len));
        put(scratch_, r.font);
    }
    scratch_.append(text);
    return scratch_;
}

const LineCache::Entry* LineCache::find(std::string_view key) {
    auto it = map_.find(key);
    if (it == map_.end()) {
        ++misses_;
        return nullptr;
    }
    ++hits_;
    it->second.used = ++clock_;
    return &it->second;
}

void LineCache::insert(std::string_view key, ShapedLinePtr line) {
    if (capacity_ == 0) return;
    // A key already present has its entry replaced without growing the map, so only a new key can
    // trigger eviction.
    auto [it, added] = map_.try_emplace(StoredKey(key));
    // Read before the move below empties `line`, which must not be null.
    const float width = line->width;
    it->second = Entry{std::move(line), width, ++clock_};
    if (added && map_.size() > capacity_) evict();
}

void LineCache::set_capacity(std::size_t capacity) {
    capacity_ = capacity;
    if (map_.size() > capacity_) evict();
}

void LineCache::evict() {
    // Keep the newest three quarters of the capacity (at least what fits),
    // so that eviction runs once per many inserts.
    const std::size_t keep = std::min(map_.size(), std::max<std::size_t>(capacity_ - capacity_ / 4, 1));
    if (capacity_ == 0) {
        map_.clear();
        return;
    }
    std::vector<std::uint64_t> ages;
    ages.reserve(map_.size());
    for (const auto& [k, e] : map_) ages.push_back(e.used);
    // Eviction runs only above capacity, so `drop` is at least 1 and `drop - 1` cannot wrap. With
    // capacity 1000 and 1001 entries, 750 stay and 251 go.
    const std::size_t drop = map_.size() - std::min(keep, capacity_);
    std::nth_element(ages.begin(), ages.begin() + static_cast<std::ptrdiff_t>(drop - 1), ages.end());
    const std::uint64_t oldest_kept = ages[drop - 1];
    // Stamps are unique, so exactly `drop` entries go and a line just inserted stays.
    std::erase_if(map_, [&](const auto& kv) { return kv.second.used <= oldest_kept; });
}

}  // namespace lorv::text
