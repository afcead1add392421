#include "lorv_core/layout/group_key.hpp"

#include <gtest/gtest.h>

using lorv_core::layout::group_key::GroupKey;

TEST(GroupKey, DecodeTellsCustomGroupsFromPaths) {
    EXPECT_FALSE(GroupKey::decode(""));
    EXPECT_FALSE(GroupKey::decode("custom:"));
    EXPECT_FALSE(GroupKey::decode("custom: \t "));
    EXPECT_EQ(GroupKey::decode("custom:  Work \u3000"), GroupKey::custom("Work"));
    EXPECT_EQ(GroupKey::decode("custom:  Work ")->as_custom()->name, "Work");
    EXPECT_EQ(GroupKey::decode("Custom:x"), GroupKey::path("Custom:x"));
    EXPECT_EQ(GroupKey::decode("   "), GroupKey::path("   "));
    EXPECT_EQ(GroupKey::decode("/Users/me/src"), GroupKey::path("/Users/me/src"));
}

TEST(GroupKey, CustomNamesAreTrimmedOfUnicodeWhiteSpace) {
    EXPECT_FALSE(GroupKey::custom(" \t\u00a0\u2003"));
    EXPECT_EQ(GroupKey::custom("\u2028Ops team\u00a0")->as_custom()->name, "Ops team");
    EXPECT_NE(GroupKey::custom("Work"), GroupKey::decode("Work"));
}

TEST(GroupKey, EncodeRoundTripsTextButNotBrokenBytes) {
    GroupKey work = *GroupKey::custom("Work");
    EXPECT_EQ(work.encode(), "custom:Work");
    EXPECT_EQ(GroupKey::decode(work.encode()), work);
    EXPECT_EQ(GroupKey::path("/srv/caf\xc3\xa9").encode(), "/srv/caf\xc3\xa9");

    // Each ill-formed sequence becomes one U+FFFD.
    GroupKey bad = GroupKey::path("/a\xff/b\xe2\x82/c\xed\xa0\x80");
    EXPECT_EQ(bad.encode(), "/a\xef\xbf\xbd/b\xef\xbf\xbd/c\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_NE(GroupKey::decode(bad.encode()), bad);
}
