#pragma once
// Shaped lines by what they were shaped from (text, runs' fonts and lengths,
// size, forced advance). Bounded: when full, the line used least recently
// goes. A hit costs building the key in a reused buffer and one hash lookup.

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lorv_text/shaped_line.hpp"
#include "lorv_text/shaper.hpp"

namespace lorv::text {

class LineCache {
public:
    explicit LineCache(std::size_t capacity) : capacity_(capacity) {}

    // Builds the key of a request into the cache's scratch buffer and returns
    // it; valid until the next call.
    std::string_view key(std::string_view text, float size, std::span<const RunSpec> runs,
                         std::optional<float> forced);
    // The cached line of the key, marked as just used.
    ShapedLinePtr find(std::string_view key);
    void insert(std::string_view key, ShapedLinePtr line);

    void set_capacity(std::size_t capacity);
    std::size_t size() const { return map_.size(); }
    std::size_t capacity() const { return capacity_; }
    std::uint64_t hits() const { return hits_; }
    std::uint64_t misses() const { return misses_; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct Entry {
        std::string key;
        ShapedLinePtr line;
    };
    using Order = std::list<Entry>;  // most recently used first

    void evict();

    std::size_t capacity_;
    Order order_;
    std::unordered_map<std::string_view, Order::iterator, Hash, std::equal_to<>> map_;
    std::string scratch_;
    std::uint64_t hits_ = 0;
    std::uint64_t misses_ = 0;
};

}  // namespace lorv::text
