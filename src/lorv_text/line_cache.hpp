#pragma once
// Shaped lines by what they were shaped from (text, runs' fonts and lengths,
// size, forced advance). Bounded: each entry carries the time it was last
// used, and when the cache outgrows its capacity the oldest quarter goes. A
// hit costs building the key in a reused buffer and one hash lookup.

#include <cstddef>
#include <cstdint>
#include <memory>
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
    struct Entry {
        ShapedLinePtr line;
        float width = 0;  // the line's, kept here so that measuring touches less memory
        std::uint64_t used = 0;
    };

    // The cached entry of the key (marked as just used), or null. The pointer
    // is valid until the next insert.
    const Entry* find(std::string_view key);
    void insert(std::string_view key, ShapedLinePtr line);
    void clear() { map_.clear(); }

    void set_capacity(std::size_t capacity);
    std::size_t size() const { return map_.size(); }
    std::size_t capacity() const { return capacity_; }
    std::uint64_t hits() const { return hits_; }
    std::uint64_t misses() const { return misses_; }

private:
    // A key kept inside the table's node when it is short (a label and its
    // run), so that a lookup does not chase one more pointer.
    class StoredKey {
    public:
        explicit StoredKey(std::string_view k);
        std::string_view view() const {
            return large_ ? std::string_view(large_.get(), size_) : std::string_view(small_, size_);
        }

    private:
        static constexpr std::size_t kInline = 80;
        std::size_t size_ = 0;
        char small_[kInline];
        std::unique_ptr<char[]> large_;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
        std::size_t operator()(const StoredKey& k) const { return (*this)(k.view()); }
    };
    struct Equal {
        using is_transparent = void;
        static std::string_view v(std::string_view s) { return s; }
        static std::string_view v(const StoredKey& k) { return k.view(); }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const { return v(a) == v(b); }
    };
    void evict();

    std::size_t capacity_;
    std::unordered_map<StoredKey, Entry, Hash, Equal> map_;
    std::uint64_t clock_ = 0;
    std::string scratch_;
    std::uint64_t hits_ = 0;
    std::uint64_t misses_ = 0;
};

}  // namespace lorv::text
