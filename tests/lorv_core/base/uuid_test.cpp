/*
 * Checks that identifiers are made as random version 4 values, read from several spellings and
 * written in one. Text, parsing and JSON all meet in the lowercase hyphenated form, which the
 * comparisons rely on.
 */
#include "lorv_core/base/uuid.hpp"

#include <gtest/gtest.h>

#include <set>

#include "lorv_core/base/json.hpp"

using lorv_core::base::Uuid;

TEST(Uuid, NewIsRandomVersion4) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        Uuid u = Uuid::new_v4();
        EXPECT_EQ(u.version(), 4u);
        // The top two bits of byte 8 hold the variant and must be 10.
        EXPECT_EQ(u.bytes()[8] & 0xc0, 0x80);
        std::string s = u.to_string();
        EXPECT_EQ(s.size(), 36u);
        // Eight digits, a hyphen, four digits and a hyphen come first, so index 14 is the version
        // digit.
        EXPECT_EQ(s[14], '4');
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Uuid, ParsesEveryAcceptedForm) {
    const std::string canonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";
    for (const std::string form : {"67e55044-10b1-426f-9247-bb680e5fe0c8", "67E55044-10B1-426F-9247-BB680E5FE0C8",
                                   "67e5504410b1426f9247bb680e5fe0c8", "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
                                   "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8"}) {
        auto u = Uuid::parse(form);
        ASSERT_TRUE(u) << form;
        EXPECT_EQ(u->to_string(), canonical) << form;
    }
}

TEST(Uuid, RefusesMalformedText) {
    // In turn: empty, one digit short, a wrong separator, a digit that is not hexadecimal, an
    // unclosed brace and a trailing hyphen.
    for (const std::string bad : {"", "67e55044-10b1-426f-9247-bb680e5fe0c", "67e55044x10b1-426f-9247-bb680e5fe0c8",
                                  "67e5504410b1426f9247bb680e5fe0cg", "{67e55044-10b1-426f-9247-bb680e5fe0c8",
                                  "67e55044-10b1-426f-9247-bb680e5fe0c8-"}) {
        auto u = Uuid::parse(bad);
        ASSERT_FALSE(u) << bad;
        EXPECT_EQ(u.error().kind(), lorv_core::base::ErrorKind::InvalidInput);
    }
}

TEST(Uuid, JsonIsTheHyphenatedString) {
    namespace json = lorv_core::base::json;
    Uuid u = Uuid::new_v4();
    EXPECT_EQ(json::to_string(u), "\"" + u.to_string() + "\"");
    auto back = json::from_str<Uuid>(json::to_string(u));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, u);
    // Valid JSON of another type is refused as well.
    EXPECT_FALSE(json::from_str<Uuid>("42"));
}
