#include "lorv_core/layout/codename.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using lorv_core::layout::codename::Names;

namespace {

std::uint64_t xorshift(std::uint64_t x) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

// The names `unused` meets from `seed` on: 33 plain ones, then numbered.
std::vector<std::string> walk(std::uint64_t seed) {
    Names g(seed);
    std::vector<std::string> out;
    for (int i = 0; i <= 64; ++i) {
        std::string c = g.candidate();
        if (i >= 33) {
            std::uint64_t next = xorshift(g.state());
            c += "-" + std::to_string(next % 1000);
            g = Names(next);
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

TEST(Codename, TheFirstCandidateFromStateOne) {
    Names n(1);
    EXPECT_EQ(n.candidate(), "gold-raven");
    EXPECT_EQ(xorshift(n.state()) % 1000, 457u);
}

TEST(Codename, NumberedNamesFromTheThirtyThirdReplacement) {
    std::vector<std::string> names = walk(1);
    // Every plain name is taken, so the first numbered one is used.
    std::vector<std::string> taken(names.begin(), names.begin() + 33);
    EXPECT_EQ(Names(1).unused(taken), names[33]);
    EXPECT_EQ(std::count(names[33].begin(), names[33].end(), '-'), 2);
    EXPECT_EQ(Names(1).unused({}), "gold-raven");
}

TEST(Codename, AfterSixtyFourReplacementsATakenNameIsUsed) {
    std::vector<std::string> names = walk(1);
    EXPECT_EQ(Names(1).unused(names), names[64]);
}

TEST(Codename, FreshNamesAvoidTakenOnes) {
    std::vector<std::string> taken;
    for (int i = 0; i < 20; ++i) {
        std::string name = lorv_core::layout::codename::fresh_name(taken);
        EXPECT_EQ(std::find(taken.begin(), taken.end(), name), taken.end());
        taken.push_back(name);
    }
}
