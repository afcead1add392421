#include "lorv_text/line_cache.hpp"

#include <cstring>

namespace lorv::text {

namespace {

template <class T>
void put(std::string& out, const T& v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.append(b, sizeof(T));
}

}  // namespace

std::string_view LineCache::key(std::string_view text, float size, std::span<const RunSpec> runs,
                                std::optional<float> forced) {
    scratch_.clear();
    put(scratch_, size);
    put(scratch_, forced ? *forced : -1.0f);
    put(scratch_, static_cast<std::uint32_t>(runs.size()));
    for (const auto& r : runs) {
        put(scratch_, static_cast<std::uint64_t>(r.len));
        put(scratch_, r.font);
    }
    scratch_.append(text);
    return scratch_;
}

ShapedLinePtr LineCache::find(std::string_view key) {
    auto it = map_.find(key);
    if (it == map_.end()) {
        ++misses_;
        return nullptr;
    }
    ++hits_;
    if (it->second != order_.begin()) order_.splice(order_.begin(), order_, it->second);
    return it->second->line;
}

void LineCache::insert(std::string_view key, ShapedLinePtr line) {
    if (capacity_ == 0) return;
    if (auto it = map_.find(key); it != map_.end()) {
        it->second->line = std::move(line);
        order_.splice(order_.begin(), order_, it->second);
        return;
    }
    order_.push_front(Entry{std::string(key), std::move(line)});
    map_.emplace(order_.front().key, order_.begin());
    evict();
}

void LineCache::set_capacity(std::size_t capacity) {
    capacity_ = capacity;
    evict();
}

void LineCache::evict() {
    while (map_.size() > capacity_) {
        map_.erase(order_.back().key);
        order_.pop_back();
    }
}

}  // namespace lorv::text
