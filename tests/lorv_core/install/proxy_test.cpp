#include "lorv_core/install/proxy.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace lorv_core::install::proxy;

Environment fake(std::map<std::string, std::string> vars) {
    return [vars](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(Proxy, NormalizesWhatTheUserTyped) {
    struct Case {
        const char* typed;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"proxy.lan:3128", "http://proxy.lan:3128"},
        {"  socks5h://10.0.0.1:1080 ", "socks5h://10.0.0.1:1080"},
        {"ftp://proxy.lan:21", std::nullopt},
        {"HTTPS://proxy.lan", "HTTPS://proxy.lan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_manual(c.typed), c.expected) << c.typed;
        EXPECT_EQ(is_valid_manual(c.typed), c.expected.has_value()) << c.typed;
    }
}

TEST(Proxy, ReadsSchemeHostPortAndCredentials) {
    auto p = proxy_from_url("socks://alice:s%3Acret@proxy.lan", {"localhost", " .corp ", "10.0.0.0/8", ""});
    ASSERT_TRUE(p) << p.error().to_string();
    EXPECT_EQ(p->protocol, "socks5");
    EXPECT_EQ(p->host, "proxy.lan");
    EXPECT_EQ(p->port, 1080);
    EXPECT_EQ(p->user, "alice");
    EXPECT_EQ(p->password, "s:cret");
    EXPECT_TRUE(p->resolve_locally);
    EXPECT_EQ(p->exceptions, (std::vector<std::string>{"localhost", ".corp", "10.0.0.0/8"}));
    // The credentials never appear in what is logged.
    EXPECT_EQ(p->address(), "socks5://proxy.lan:1080");

    auto h = proxy_from_url("https://proxy.lan:8443", {});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->port, 8443);
    EXPECT_FALSE(h->resolve_locally);
    EXPECT_FALSE(h->user);
    EXPECT_FALSE(proxy_from_url("http://", {}));
    EXPECT_FALSE(proxy_from_url("gopher://proxy.lan", {}));
}

TEST(Proxy, ResolvesManualThenTheEnvironmentInItsOrder) {
    struct Case {
        const char* what;
        std::optional<std::string> manual;
        std::map<std::string, std::string> env;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"nothing", std::nullopt, {}, std::nullopt},
        {"manual first", "manual.lan:1", {{"ALL_PROXY", "http://all.lan:2"}}, "http://manual.lan:1"},
        {"rejected manual falls through", "ftp://x", {{"HTTPS_PROXY", "http://https.lan:3"}}, "http://https.lan:3"},
        {"ALL_PROXY before HTTPS_PROXY", std::nullopt, {{"ALL_PROXY", "socks5://all.lan:4"}, {"HTTPS_PROXY", "http://https.lan:3"}}, "socks5://all.lan:4"},
        {"HTTPS_PROXY without ALL_PROXY", std::nullopt, {{"HTTPS_PROXY", "http://https.lan:3"}, {"HTTP_PROXY", "http://http.lan:5"}}, "http://https.lan:3"},
        {"lower case", std::nullopt, {{"http_proxy", "http://lower.lan:6"}}, "http://lower.lan:6"},
        {"an unusable one is skipped", std::nullopt, {{"ALL_PROXY", "ftp://bad"}, {"HTTP_PROXY", "http://http.lan:5"}}, "http://http.lan:5"},
    };
    for (const auto& c : cases) {
        auto p = resolve("https://releases.example", c.manual, fake(c.env));
        EXPECT_EQ(p ? std::optional(p->address()) : std::nullopt, c.expected) << c.what;
    }
    auto p = resolve("https://releases.example", std::nullopt,
                     fake({{"no_proxy", "localhost, .lan"}, {"HTTPS_PROXY", "http://https.lan:3"}}));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->exceptions, (std::vector<std::string>{"localhost", ".lan"}));
}

}  // namespace
