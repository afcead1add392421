#include "lorv_core/install/outcome.hpp"

#include <gtest/gtest.h>

#include "testing/support.hpp"

namespace {

using namespace lorv_core::install::outcome;

TEST(UpdateOutcome, IsOneCompactObjectWithDetailOnlyOnFailure) {
    EXPECT_EQ(serialize({"2.0.0", true, std::nullopt}), R"({"version":"2.0.0","ok":true})");
    EXPECT_EQ(serialize({"2.0.0", false, "the relaunched app exited \"at once\""}),
              R"({"version":"2.0.0","ok":false,"detail":"the relaunched app exited \"at once\""})");
    EXPECT_EQ(serialize({"2.0.0", false, ""}), R"({"version":"2.0.0","ok":false,"detail":""})");
}

TEST(UpdateOutcome, RoundTripsThroughItsFile) {
    lorv_testing::TempDir dir;
    auto path = dir / "update-outcome.json";
    auto none = read_outcome(path);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    UpdateOutcome failed{"2.0.0", false, "why"};
    ASSERT_TRUE(write_outcome(path, failed));
    auto back = read_outcome(path);
    ASSERT_TRUE(back && *back);
    EXPECT_EQ(**back, failed);
    lorv_testing::write_file(path, "{\"ok\": true}");
    EXPECT_FALSE(read_outcome(path));
    // The folder is not made for it.
    EXPECT_FALSE(write_outcome(dir / "missing/update-outcome.json", failed));
}

}  // namespace
