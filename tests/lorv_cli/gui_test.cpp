/*
 * Checks how the lorv-app executable is looked up: LORV_APP decides alone when it is set, and
 * otherwise the client's own directory and PATH are tried. The lookup reads process-wide state, so
 * the environment overrides live in inner scopes.
 */
#include "lorv_cli/gui.hpp"

#include <gtest/gtest.h>

#include "lorv_core/wire/socket_testing.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace {

namespace fs = std::filesystem;
using lorv_testing::TempDir;

using lorv_testing::ScopedEnv;

TEST(GuiExecutable, LorvAppVariableWinsAndIsFinal) {
    TempDir dir;
    lorv_testing::write_file(dir / "app", "#!/bin/sh\n");
    {
        ScopedEnv g("LORV_APP", (dir / "app").string());
        EXPECT_EQ(*lorv_cli::gui::find_executable(), dir / "app");
    }
    // A directory is refused with the same message as a missing file. PATH leads to a real
    // lorv-app here, so the failure also proves that a bad LORV_APP never falls back to the
    // search.
    for (std::string bad : {std::string(), dir.path().string(), (dir / "missing").string()}) {
        ScopedEnv g("LORV_APP", bad);
        ScopedEnv p("PATH", dir.path().string());
        lorv_testing::write_file(dir / "lorv-app", "");
        auto r = lorv_cli::gui::find_executable();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().to_string(), "LORV_APP points to " + bad + ", but that file does not exist");
    }
}

TEST(GuiExecutable, PathSearchAndItsEmptyEntry) {
    TempDir dir;
    ScopedEnv app("LORV_APP", std::nullopt);
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "lorv-app-dir");
    {
        ScopedEnv p("PATH", (dir / "nothing").string() + ":" + (dir / "bin").string());
        // A build may have put lorv-app next to this test binary; the lookup would then succeed,
        // so the error is checked only without one.
        if (!lorv_cli::gui::beside_self("lorv-app")) {
            auto r = lorv_cli::gui::find_executable();
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().to_string(),
                      "could not find lorv-app next to this CLI or on PATH — install lorv-app, or set LORV_APP");
        }
        lorv_testing::write_file(dir / "bin" / "lorv-app", "");
        EXPECT_EQ(lorv_cli::gui::on_path("lorv-app"), dir / "bin" / "lorv-app");
    }
    auto cwd = fs::current_path();
    fs::current_path(dir / "bin");
    {
        // The trailing colon leaves an empty entry, which means the current directory; the match
        // is the bare relative name.
        ScopedEnv p("PATH", "/nonexistent:");
        EXPECT_EQ(lorv_cli::gui::on_path("lorv-app"), fs::path("lorv-app"));
    }
    fs::current_path(cwd);
}

}  // namespace
