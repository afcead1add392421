// Whether this build has a server for another machine: the reason given
// for each kernel and processor it names, and the machines' answers kept
// until they are forgotten.

#include <gtest/gtest.h>

#include "lorv_app/hosts/server_fit.hpp"

namespace {

namespace hosts = lorv_app::hosts;
using lorv_core::config::session::RemoteTarget;

TEST(ServerFit, TheReasonNamesWhatTheMachineRunsAndWhatTheServerIsBuiltFor) {
    struct Case {
        std::string uname;
        std::optional<std::string> reason;
    } cases[] = {
        {"Linux x86_64", std::nullopt},
        {"Linux aarch64", std::nullopt},
        {"Linux armv7l", "box runs Linux armv7l; lorv's server is built for x86_64 and aarch64"},
        {"Linux riscv64", "box runs Linux riscv64; lorv's server is built for x86_64 and aarch64"},
        {"Darwin arm64", "box runs Darwin arm64; lorv's server is built for x86_64 and aarch64"},
        {"$(reboot)", "box runs $(reboot); lorv's server is built for x86_64 and aarch64"},
    };
    for (const auto& c : cases) EXPECT_EQ(hosts::arch_refusal(c.uname, "box"), c.reason) << c.uname;
}

TEST(ServerFit, AnUnfitMachineIsNotedUntilForgotten) {
    const auto box = RemoteTarget{RemoteTarget::Direct{"me", "fit-box", 22}}.host_id();
    const auto other = RemoteTarget{RemoteTarget::Direct{"me", "fit-other", 22}}.host_id();
    EXPECT_EQ(hosts::server_unfit(box, "box"), std::nullopt);
    hosts::note_unfit(box, "Linux ppc64le");
    EXPECT_EQ(hosts::server_unfit(box, "box"), "box runs Linux ppc64le; lorv's server is built for x86_64 and aarch64");
    // The reason names the machine as the asker calls it.
    EXPECT_EQ(hosts::server_unfit(box, "dev@box"),
              "dev@box runs Linux ppc64le; lorv's server is built for x86_64 and aarch64");
    EXPECT_EQ(hosts::server_arch(box), std::nullopt);
    EXPECT_EQ(hosts::server_unfit(other, "other"), std::nullopt);
    hosts::note_unfit(box, std::nullopt);
    EXPECT_EQ(hosts::server_unfit(box, "box"), std::nullopt);
}

}  // namespace
