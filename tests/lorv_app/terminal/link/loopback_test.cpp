// Loopback addresses in pane output: which texts are such addresses, how
// they are opened, and what a pane on another machine does with them.

#include "lorv_app/terminal/link/loopback.hpp"

#include <gtest/gtest.h>

#include "lorv_app/i18n/catalogue.hpp"

namespace {

namespace pt = lorv_app::terminal::link;
using pt::LoopbackHost;

// Drives the parser from a table: a row without an opened form must be refused, any other must
// parse and give back exactly that form.
TEST(Loopback, AddressesAndTheirOpenedForm) {
    struct Case {
        std::string text;
        std::optional<std::string> opened;
        // Rows that leave the host out expect Localhost; for refused rows it is never compared.
        LoopbackHost host = LoopbackHost::Localhost;
    };
    // A missing scheme becomes http, the host is lower-cased and the port is rewritten as a
    // number, so 08080 comes out as 8080, while path, query and fragment stay as written. A port
    // is required and runs from 0 to 65535, so 65536 is refused. Capitals pass in the host but not
    // in the scheme.
    std::vector<Case> cases = {
        {"localhost:3000", "http://localhost:3000"},
        {"http://LocalHost:8080/a?b=c#d", "http://localhost:8080/a?b=c#d"},
        {"https://127.0.0.1:08080", "https://127.0.0.1:8080", LoopbackHost::Ipv4},
        {"[::1]:5173", "http://[::1]:5173", LoopbackHost::Ipv6},
        {"localhost:0", "http://localhost:0"},
        {"localhost:65535/", "http://localhost:65535/"},
        {"HTTPS://localhost:3000", std::nullopt},
        {"localhost", std::nullopt},
        {"localhost/path", std::nullopt},
        {"localhost:", std::nullopt},
        {"localhost:/x", std::nullopt},
        {"localhost:65536", std::nullopt},
        {"localhost:80a", std::nullopt},
        {"127.0.0.10:80", std::nullopt},
        {"localhost.example.com:80", std::nullopt},
        {"ftp://localhost:21", std::nullopt},
        {"http://user@localhost:80", std::nullopt},
        {"localhost:80 x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto url = pt::parse_loopback_url(c.text);
        // Has to be an ASSERT: below it both optionals are dereferenced, which needs them to
        // agree.
        ASSERT_EQ(url.has_value(), c.opened.has_value()) << c.text;
        if (!url) continue;
        EXPECT_EQ(url->normalized(), *c.opened) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
    }
    auto parsed = pt::parse_loopback_url("localhost:3000");
    EXPECT_EQ(parsed->scheme, "http");
    EXPECT_EQ(parsed->port, 3000);
    EXPECT_EQ(parsed->rest, "");
}

TEST(Loopback, OpensOnThisComputerButNotForAPaneOnAnotherMachine) {
    auto url = *pt::parse_loopback_url("localhost:3000/app");
    EXPECT_EQ(pt::loopback_action(url, std::nullopt), pt::LoopbackAction(pt::OpenLoopback{"http://localhost:3000/app"}));
    // std::get throws if the action is an opening, so this line also checks which alternative was
    // chosen.
    auto notice = std::get<pt::LoopbackNotice>(pt::loopback_action(url, "build-box"));
    EXPECT_EQ(notice.message, "http://localhost:3000/app is an address on build-box; it is not reachable from this computer");
}

// The notice speaks the interface's language, names a machine it knows no
// name of, and keeps an address that holds a placeholder as it is.
TEST(Loopback, TheNoticeIsInTheActiveLanguage) {
    namespace i18n = lorv_app::i18n;
    // The braces are part of the address and must survive the filling-in of the message's own
    // machine name.
    auto url = *pt::parse_loopback_url("localhost:3000/{machine}");
    EXPECT_EQ(std::get<pt::LoopbackNotice>(pt::loopback_action(url, "")).message,
              "http://localhost:3000/{machine} is an address on another machine; it is not reachable from this computer");
    // The language outlives this test's calls, so both notices are copied out first and it is set
    // back to 0 before anything is compared.
    i18n::set_active_language(1);
    const auto zh = std::get<pt::LoopbackNotice>(pt::loopback_action(url, "")).message;
    i18n::set_active_language(2);
    const auto ja = std::get<pt::LoopbackNotice>(pt::loopback_action(url, "box")).message;
    i18n::set_active_language(0);
    EXPECT_EQ(zh, "http://localhost:3000/{machine} 是 另一台机器 上的地址，从这台电脑无法访问");
    EXPECT_EQ(ja, "http://localhost:3000/{machine} は box 上のアドレスです。このコンピューターからは接続できません");
}

}  // namespace
