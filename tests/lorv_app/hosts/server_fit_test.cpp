// Whether our server can run on another machine: the reason given for each
// kind of C library it names, and the machines' answers kept until they
// are forgotten.

#include <gtest/gtest.h>

#include "lorv_app/hosts/server_fit.hpp"

namespace {

namespace hosts = lorv_app::hosts;
using lorv_core::config::session::RemoteTarget;
using lorv_core::host::far_libc::parse;

TEST(ServerFit, TheReasonNamesWhatTheMachineRunsAndWhatTheServerNeeds) {
    struct Case {
        std::string answer;
        std::optional<std::string> reason;
    } cases[] = {
        {"glibc 2.36", std::nullopt},
        {"glibc 2.40", std::nullopt},
        {"glibc 2.31", "box has glibc 2.31; lorv's server needs 2.36 or newer"},
        {"ldd (GNU libc) 2.17", "box has glibc 2.17; lorv's server needs 2.36 or newer"},
        {"musl libc (x86_64)\nVersion 1.2.4", "box runs musl 1.2.4, not glibc; lorv's server needs glibc 2.36 or newer"},
        {"musl libc (x86_64)", "box runs musl, not glibc; lorv's server needs glibc 2.36 or newer"},
        {"", "box did not say which C library it runs; lorv's server needs glibc 2.36 or newer"},
        {"$(reboot)", "box did not say which C library it runs; lorv's server needs glibc 2.36 or newer"},
    };
    for (const auto& c : cases) EXPECT_EQ(hosts::libc_refusal(parse(c.answer), "box"), c.reason) << c.answer;
}

TEST(ServerFit, AnUnfitMachineIsNotedUntilForgotten) {
    const auto box = RemoteTarget{RemoteTarget::Direct{"me", "fit-box", 22}}.host_id();
    const auto other = RemoteTarget{RemoteTarget::Direct{"me", "fit-other", 22}}.host_id();
    EXPECT_EQ(hosts::server_unfit(box, "box"), std::nullopt);
    hosts::note_unfit(box, parse("glibc 2.28"));
    EXPECT_EQ(hosts::server_unfit(box, "box"), "box has glibc 2.28; lorv's server needs 2.36 or newer");
    // The reason names the machine as the asker calls it.
    EXPECT_EQ(hosts::server_unfit(box, "dev@box"), "dev@box has glibc 2.28; lorv's server needs 2.36 or newer");
    EXPECT_EQ(hosts::server_unfit(other, "other"), std::nullopt);
    hosts::note_unfit(box, std::nullopt);
    EXPECT_EQ(hosts::server_unfit(box, "box"), std::nullopt);
}

}  // namespace
