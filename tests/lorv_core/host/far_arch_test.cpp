// Which of this build's servers a far machine runs, read from its `uname
// -sm`, and where this build keeps each of them.

#include <gtest/gtest.h>

#include <unistd.h>

#include "lorv_core/host/far_arch.hpp"
#include "lorv_core/platform/process.hpp"

namespace {

namespace far_arch = lorv_core::host::far_arch;

TEST(FarArch, EachAnswerNamesTheServerThatRunsThereOrNone) {
    struct Case {
        std::string answer;
        std::optional<std::string> arch;
        std::string shown;
    } cases[] = {
        {"Linux x86_64\n", "x86_64", "Linux x86_64"},
        {"Linux aarch64\r\n", "aarch64", "Linux aarch64"},
        {"  Linux\tarm64  ", "aarch64", "Linux arm64"},
        {"Linux amd64", "x86_64", "Linux amd64"},
        // 32-bit user spaces, other processors, other kernels.
        {"Linux armv8l", std::nullopt, "Linux armv8l"},
        {"Linux i686", std::nullopt, "Linux i686"},
        {"Linux riscv64", std::nullopt, "Linux riscv64"},
        {"Darwin arm64", std::nullopt, "Darwin arm64"},
        {"FreeBSD amd64", std::nullopt, "FreeBSD amd64"},
        {"Linux", std::nullopt, "Linux"},
        {"Linux x86_64 extra", std::nullopt, "Linux x86_64 extra"},
        {"linux x86_64", std::nullopt, "linux x86_64"},
        {"", std::nullopt, ""},
        // Only the first line counts; what is shown has no controls and stays short.
        {"Linux riscv64\nLinux x86_64\n", std::nullopt, "Linux riscv64"},
        {"Linux \x1b[2Jx", std::nullopt, "Linux  [2Jx"},
        {std::string(100, 'a'), std::nullopt, std::string(60, 'a')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(far_arch::server_arch(c.answer), c.arch) << c.answer;
        EXPECT_EQ(far_arch::shown(c.answer), c.shown) << c.answer;
    }
}

TEST(FarArch, ThisMachineRunsTheServerOfItsOwnArchitecture) {
    lorv_core::platform::process::Command uname;
    uname.program = "uname";
    uname.args = {"-sm"};
    auto out = lorv_core::platform::process::run(uname);
    ASSERT_TRUE(out && out->success());
    EXPECT_EQ(far_arch::server_arch(out->out), std::string(far_arch::own_arch()));
    // Each lies in libexec/lorv beside the folder of the local server, and this build made both.
    for (std::string_view arch : {"x86_64", "aarch64"}) {
        const auto path = far_arch::far_server(arch);
        EXPECT_EQ(path.filename(), "lorv-server-linux-" + std::string(arch));
        EXPECT_EQ(path.parent_path().filename(), "lorv");
        EXPECT_EQ(::access(path.c_str(), X_OK), 0) << path;
    }
}

}  // namespace
