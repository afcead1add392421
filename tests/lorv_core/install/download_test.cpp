#include "lorv_core/install/download.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "testing/https_feed.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

using namespace lorv_core::install::download;

class Download : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(feed.running()); }
    lorv_testing::HttpsFeed feed;
    lorv_testing::ScopedEnv trust{"SSL_CERT_FILE", feed.ca_file().c_str()};
    lorv_testing::ScopedEnv no_proxy_all{"ALL_PROXY", nullptr};
    lorv_testing::ScopedEnv no_proxy_https{"HTTPS_PROXY", nullptr};
    HttpsFetcher fetcher{std::nullopt};
};

TEST_F(Download, FetchesFollowsRedirectsAndReportsProgress) {
    feed.set_routes(R"({"/asset": {"size": 200000}, "/moved": {"redirect": "/asset"}})");
    std::vector<std::uint64_t> seen;
    std::optional<std::uint64_t> total;
    auto r = fetcher.fetch(feed.url("/moved"), [&](std::uint64_t got, std::optional<std::uint64_t> t) {
        seen.push_back(got);
        total = t;
        return false;
    });
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->size(), 200000u);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 200000u);
    EXPECT_EQ(total, 200000u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST_F(Download, WritesTheBodyToAFileAsItArrives) {
    feed.set_routes(R"({"/asset": {"size": 300000}, "/gone": {"status": 404, "body": "not here"}})");
    lorv_testing::TempDir dir;
    const auto path = dir.path() / "asset";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    std::uint64_t last = 0;
    auto got = fetcher.fetch_into(feed.url("/asset"), fd, [&](std::uint64_t n, std::optional<std::uint64_t>) {
        last = n;
        return false;
    });
    ::close(fd);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, 300000u);
    EXPECT_EQ(last, 300000u);
    auto in_memory = fetcher.get(feed.url("/asset"));
    ASSERT_TRUE(in_memory) << in_memory.error();
    EXPECT_EQ(lorv_testing::read_file(path), *in_memory);

    // An error answer's body is not the asset: nothing reaches the file.
    fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    auto gone = fetcher.fetch_into(feed.url("/gone"), fd, {});
    ::close(fd);
    EXPECT_EQ(gone.error(), feed.url("/gone") + " does not exist (404) — this build's release may not be published");
    EXPECT_EQ(std::filesystem::file_size(path), 0u);

    // A file that takes nothing stops the transfer with the write's error.
    fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    auto full = fetcher.fetch_into(feed.url("/asset"), fd, {});
    ::close(fd);
    ASSERT_FALSE(full);
    EXPECT_NE(full.error().find("writing the download"), std::string::npos) << full.error();
}

TEST_F(Download, NamesTheFailuresOfAnAnswer) {
    feed.set_routes(R"({"/gone": {"status": 404}, "/broken": {"status": 500, "body": "oops"}})");
    EXPECT_EQ(fetcher.get(feed.url("/gone")).error(),
              feed.url("/gone") + " does not exist (404) — this build's release may not be published");
    EXPECT_EQ(fetcher.get(feed.url("/broken")).error(), feed.url("/broken") + " returned HTTP 500");
}

TEST_F(Download, StopsWhenAskedAndAboveTheCeiling) {
    feed.set_routes(R"({"/big": {"size": 1000000}, "/unknown": {"size": 300000, "no_length": true}})");
    int calls = 0;
    auto cancelled = fetcher.fetch(feed.url("/big"), [&](std::uint64_t, std::optional<std::uint64_t>) {
        ++calls;
        return true;
    });
    EXPECT_EQ(cancelled.error(), "the download was cancelled");
    EXPECT_EQ(calls, 1);

    Request exact{.url = feed.url("/big"), .ceiling = 1000000};
    EXPECT_TRUE(get(exact));
    Request over{.url = feed.url("/big"), .ceiling = 999999};
    auto r = get(over);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), feed.url("/big") + " is larger than the 999999 byte ceiling for a release asset");

    // Without a declared length the total is unknown.
    std::optional<std::uint64_t> total = 7;
    auto unknown = fetcher.fetch(feed.url("/unknown"), [&](std::uint64_t, std::optional<std::uint64_t> t) {
        total = t;
        return false;
    });
    ASSERT_TRUE(unknown) << unknown.error();
    EXPECT_EQ(unknown->size(), 300000u);
    EXPECT_EQ(total, std::nullopt);
}

TEST_F(Download, KeepsTheStartOfAnErrorBodyAndItsHeaders) {
    feed.set_routes(R"({"/limited": {"status": 403, "headers": {"X-RateLimit-Remaining": "0"}, "size": 100000}})");
    Request r{.url = feed.url("/limited"), .error_body_limit = 8192};
    auto answer = get(r);
    ASSERT_TRUE(answer) << answer.error().to_string();
    EXPECT_EQ(answer->status, 403);
    EXPECT_EQ(answer->body.size(), 8192u);
    EXPECT_EQ(answer->header("x-ratelimit-remaining"), "0");
}

TEST_F(Download, RefusesAnUntrustedCertificateAndPlainHttp) {
    lorv_testing::ScopedEnv distrust("SSL_CERT_FILE", "/dev/null");
    auto r = fetcher.get(feed.url("/anything"));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("TLS failed fetching ") || r.error().find("certificate") != std::string::npos)
        << r.error();
    EXPECT_FALSE(fetcher.get("http://127.0.0.1:1/x"));
}

TEST(DownloadText, DescribesTransportErrorsAndLengths) {
    EXPECT_EQ(describe("https://h/x", "Could not resolve host: h"),
              "could not resolve the host for https://h/x (Could not resolve host: h)");
    EXPECT_EQ(describe("https://h/x", "DNS and TLS trouble"),
              "could not resolve the host for https://h/x (DNS and TLS trouble)");
    EXPECT_EQ(describe("https://h/x", "SSL certificate problem"),
              "TLS failed fetching https://h/x (SSL certificate problem) — a TLS-intercepting proxy would explain this");
    EXPECT_EQ(describe("https://h/x", "Connection refused"), "Connection refused");
    EXPECT_EQ(parse_length(" 42 "), 42u);
    EXPECT_EQ(parse_length("+42"), 42u);
    EXPECT_EQ(parse_length("-42"), std::nullopt);
    EXPECT_EQ(parse_length("0x2a"), std::nullopt);
    EXPECT_EQ(parse_length(""), std::nullopt);
}

}  // namespace
