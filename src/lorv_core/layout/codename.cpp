/*
 * Builds adjective-animal names from a small xorshift generator whose whole state is one 64-bit
 * integer. Each word or number drawn advances that state, so a given starting state yields the
 * same sequence of names. fresh_name seeds a new generator per call and remembers nothing, so
 * names in use must be passed in `taken`.
 */
#include "lorv_core/layout/codename.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

namespace lorv_core::layout::codename {

namespace {

constexpr std::array<std::string_view, 24> kAdjectives = {
    "quiet",
    "amber",
    "bold",
    "calm",
    "cedar",
    "coral",
    "dusky",
    "early",
    "fable",
    "gold",
    "hazel",
    "ivory",
    "jade",
    "keen",
    "lunar",
    "mossy",
    "noble",
    "ochre",
    "pale",
    "rapid",
    "sunny",
    "tidal",
    "vivid",
    "wild",
};
constexpr std::array<std::string_view, 24> kAnimals = {
    "otter",
    "heron",
    "lynx",
    "wren",
    "fox",
    "elk",
    "crane",
    "finch",
    "gecko",
    "ibis",
    "koala",
    "llama",
    "marten",
    "newt",
    "osprey",
    "puffin",
    "quail",
    "raven",
    "seal",
    "tern",
    "urchin",
    "vole",
    "walrus",
    "yak",
};

constexpr int kPlainTries = 32;
constexpr int kAllTries = 64;

}  // namespace

// Zero would map to itself for ever, hence the non-zero rule on the state.
std::uint64_t Names::step() {
    std::uint64_t x = state_;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    state_ = x;
    return x;
}

Names Names::seeded() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    std::uint64_t clock = 0x9e3779b97f4a7c14ULL;
    if (since.count() >= 0) {
        auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
        auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
        clock = static_cast<std::uint64_t>(secs.count()) * 1'000'000'000ULL + static_cast<std::uint64_t>(nanos.count());
    }
    // The process id goes into the upper half so that processes starting at the same instant
    // differ; the final `| 1` keeps the state from being zero.
    return Names((clock ^ (static_cast<std::uint64_t>(::getpid()) << 32)) | 1);
}

std::string Names::candidate() {
    std::string_view adjective = kAdjectives[step() % kAdjectives.size()];
    std::string_view animal = kAnimals[step() % kAnimals.size()];
    std::string out;
    out.reserve(adjective.size() + 1 + animal.size());
    out.append(adjective).append("-").append(animal);
    return out;
}

std::string Names::unused(std::span<const std::string> taken) {
    auto is_taken = [&](const std::string& name) { return std::find(taken.begin(), taken.end(), name) != taken.end(); };
    std::string name = candidate();
    // The first name and 32 replacements are plain; the next 32 replacements end in a number from
    // 0 to 999. The last of those is returned without a check, which bounds the loop even when
    // every name is taken.
    for (int replaced = 0; replaced < kAllTries; ++replaced) {
        if (!is_taken(name)) return name;
        name = candidate();
        if (replaced >= kPlainTries) name += "-" + std::to_string(step() % 1000);
    }
    return name;
}

std::string fresh_name(std::span<const std::string> taken) { return Names::seeded().unused(taken); }

}  // namespace lorv_core::layout::codename
