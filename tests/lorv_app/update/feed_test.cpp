/*
 * Checks how the release feed is asked and how its answers are read, from single functions up to a
 * whole fetch. The wording of HTTP errors and the choice of a version are tested by direct calls,
 * with a fixed time and with lambdas in place of the manifest download. The fetch itself runs
 * against a local HTTPS server, whose routes must be set before each request they are to answer.
 * Its last case meets the same error wording again, behind the prefix that the fetch adds.
 */
#include "lorv_app/update/feed.hpp"

#include <gtest/gtest.h>

#include "testing/https_feed.hpp"
#include "testing/scoped_env.hpp"

namespace {

using namespace lorv_app::update;
using lorv_core::config::UpdateChannel;

// A fixed present, passed to feed_http_error, keeps the expected waits independent of the real
// clock.
constexpr std::uint64_t kNow = 1'700'000'000;

// The reset value is an absolute time in seconds, as text: reset_in(150) gives "1700000150".
std::string reset_in(std::int64_t seconds) { return std::to_string(static_cast<std::int64_t>(kNow) + seconds); }

TEST(Feed, NamesEachFailedAnswer) {
    struct Case {
        const char* what;
        std::uint16_t status;
        std::optional<std::string> remaining, reset;
        std::string body;
        std::string expected;
    };
    // The two lengths lie on either side of the limit: 250 characters are cut to 200 and get an
    // ellipsis, exactly 200 stay whole.
    const std::string long_message(250, 'm');
    const std::string exact_message(200, 'e');
    // Waits round up to whole minutes: 150 s is 2.5 and reads 3, 61 s reads 2, 60 s reads 1, and a
    // missing or past reset reads "shortly". A remaining count of "0" marks the limit, and so does
    // the message in any letter case; 403 with 57 left is an ordinary error. A body that is not
    // JSON adds nothing after the status.
    const Case cases[] = {
        {"150 s", 403, "0", reset_in(150), "{}", "release feed rate limit exceeded; try again in about 3 minutes (HTTP 403)"},
        {"60 s", 403, "0", reset_in(60), "{}", "release feed rate limit exceeded; try again in about 1 minute (HTTP 403)"},
        {"61 s", 403, "0", reset_in(61), "{}", "release feed rate limit exceeded; try again in about 2 minutes (HTTP 403)"},
        {"past reset", 403, "0", reset_in(-5), "{}", "release feed rate limit exceeded; try again shortly (HTTP 403)"},
        {"no reset", 403, "0", std::nullopt, "{}", "release feed rate limit exceeded; try again shortly (HTTP 403)"},
        {"429 by message", 429, std::nullopt, std::nullopt, R"({"message": "API Rate Limit Exceeded for you"})",
         "release feed rate limit exceeded; try again shortly (HTTP 429)"},
        {"403 not limited", 403, "57", std::nullopt, R"({"message": "Resource not accessible"})",
         "the release feed returned HTTP 403: Resource not accessible"},
        {"404 with more keys", 404, std::nullopt, std::nullopt, R"({"message": "Not Found", "status": "404"})",
         "the release feed returned HTTP 404: Not Found"},
        {"502 html", 502, std::nullopt, std::nullopt, "<html>bad gateway</html>", "the release feed returned HTTP 502"},
        {"long message", 500, std::nullopt, std::nullopt, R"({"message": ")" + long_message + "\"}",
         "the release feed returned HTTP 500: " + std::string(200, 'm') + "…"},
        {"exactly 200", 500, std::nullopt, std::nullopt, R"({"message": ")" + exact_message + "\"}",
         "the release feed returned HTTP 500: " + exact_message},
        {"line breaks", 500, std::nullopt, std::nullopt, R"({"message": "  one\n\ttwo   three \n"})",
         "the release feed returned HTTP 500: one two three"},
    };
    for (const auto& c : cases) {
        // The views point into the strings of the case, which outlives the call.
        auto remaining = c.remaining ? std::optional<std::string_view>(*c.remaining) : std::nullopt;
        auto reset = c.reset ? std::optional<std::string_view>(*c.reset) : std::nullopt;
        EXPECT_EQ(feed_http_error(c.status, remaining, reset, kNow, c.body), c.expected) << c.what;
    }
}

TEST(Feed, TakesTheVersionFromTagManifestOrAssetNames) {
    // Stands for a manifest that cannot be fetched. A tag that is itself a version, with or
    // without the v, must do without it.
    auto no_manifest = [](const std::string&) -> lorv_core::base::Result<NightlyManifest> {
        return lorv_core::base::fail(lorv_core::base::ErrorKind::NotFound, "gone");
    };
    EXPECT_EQ(release_version({"v2.1.0", {}}, no_manifest).value(), "2.1.0");
    EXPECT_EQ(release_version({"2.1.0", {}}, no_manifest).value(), "2.1.0");

    // The tag is no version here, and manifest and archive name carry different ones, so the
    // result shows which source was used.
    FeedRelease nightly{"nightly",
                        {{"nightly.json", "https://feed/nightly.json"},
                         {"lorv-2.2.0-nightly.5-linux-x86_64.tar.gz", "https://feed/a"}}};
    std::string asked;
    auto manifest = [&](const std::string& url) -> lorv_core::base::Result<NightlyManifest> {
        asked = url;
        return NightlyManifest{"2.2.0-nightly.20250301", "", ""};
    };
    EXPECT_EQ(release_version(nightly, manifest).value(), "2.2.0-nightly.20250301");
    EXPECT_EQ(asked, "https://feed/nightly.json");
    // "soon" does not parse as a version, so an answer that arrives but is unusable must fall back
    // to the archive's name, just as a failed fetch does.
    auto unusable = [](const std::string&) -> lorv_core::base::Result<NightlyManifest> {
        return NightlyManifest{"soon", "", ""};
    };
    EXPECT_EQ(release_version(nightly, unusable).value(), "2.2.0-nightly.5");
    EXPECT_EQ(release_version(nightly, no_manifest).value(), "2.2.0-nightly.5");
    // With no archive listed either, each source has failed and the error names the release by its
    // tag.
    auto none = release_version({"nightly", {{"nightly.json", "u"}}}, unusable);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().to_string(), "release nightly advertises no usable version");
}

class FeedServer : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no request is made without a
    // server.
    void SetUp() override { ASSERT_TRUE(feed.running()); }
    FeedSettings settings() const { return {feed.base(), "owner/lorv", "", ""}; }
    lorv_testing::HttpsFeed feed;
    // Lets the client accept the local server's certificate. It reads feed, so feed must be
    // declared before it.
    lorv_testing::ScopedEnv trust{"SSL_CERT_FILE", feed.ca_file().c_str()};
    // A proxy set in the surrounding environment would take the requests away from the local
    // server.
    lorv_testing::ScopedEnv no_all{"ALL_PROXY", nullptr};
    lorv_testing::ScopedEnv no_https{"HTTPS_PROXY", nullptr};
};

TEST_F(FeedServer, AsksTheChannelsAddressAndNamesItsFailures) {
    // Each channel has its own address. The stable body carries an unknown key and still parses;
    // the nightly body has only tag_name and is refused as a parse error.
    feed.set_routes(R"({
      "/repos/owner/lorv/releases/latest": {"body": "{\"tag_name\": \"v3.0.0\", \"assets\": [], \"extra\": 1}"},
      "/repos/owner/lorv/releases/tags/nightly": {"body": "{\"tag_name\": \"nightly\"}"}
    })");
    auto stable = fetch_latest_release(settings(), std::nullopt, UpdateChannel::Stable);
    ASSERT_TRUE(stable) << stable.error().to_string();
    EXPECT_EQ(stable->version, "3.0.0");
    auto nightly = fetch_latest_release(settings(), std::nullopt, UpdateChannel::Nightly);
    ASSERT_FALSE(nightly);
    EXPECT_TRUE(nightly.error().to_string().starts_with("requesting the release: parsing JSON: "))
        << nightly.error().to_string();

    // With no routes left, the server's 404 and its message must come through in the error.
    feed.set_routes("{}");
    auto missing = fetch_latest_release(settings(), std::nullopt, UpdateChannel::Stable);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(), "requesting the release: the release feed returned HTTP 404: Not Found");
}

}  // namespace
