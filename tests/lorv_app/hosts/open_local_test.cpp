// Which files of this computer the interface hands to the desktop's opener,
// and which it only shows in the file manager because opening could run
// them.

#include "lorv_app/hosts/open_local.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "lorv_ui/test_platform.hpp"
#include "testing/support.hpp"

namespace {

namespace fs = std::filesystem;

// Creates one file, folder or link per case in a temporary directory, passes it to open_or_reveal
// and compares the result with what a test platform recorded. The return value is true when the
// path was opened and false when it was only shown, and exactly one of the two records may hold
// the path. The cases cover the signs that something could run: the executable permission, the
// first bytes, the extension and the target of a link.
void make_executable(const fs::path& p) { fs::permissions(p, fs::perms::owner_exec, fs::perm_options::add); }

TEST(OpenOrReveal, OpensDocumentsAndOnlyRevealsWhatCouldRun) {
    lorv_testing::TempDir dir;
    struct Case {
        const char* name;
        // Creates the entry at the given path; the link cases also create their target beside it.
        std::function<void(const fs::path&)> make;
        bool opened;
    };
    const Case cases[] = {
        {"notes.txt", [](const fs::path& p) { lorv_testing::write_file(p, "plain text\n"); }, true},
        {"empty", [](const fs::path& p) { lorv_testing::write_file(p, ""); }, true},
        {"folder", [](const fs::path& p) { fs::create_directories(p); }, true},
        {"hash.txt", [](const fs::path& p) { lorv_testing::write_file(p, "# a heading, not a script\n"); }, true},
        {"tool",
         [](const fs::path& p) {
             // The literal is split because a hex escape takes in every hex digit that follows,
             // and the E would become part of it.
             lorv_testing::write_file(p, "\x7f"
                                         "ELF");
             make_executable(p);
         },
         false},
        {"script", [](const fs::path& p) { lorv_testing::write_file(p, "#!/bin/sh\necho ran\n"); }, false},
        {"named.sh", [](const fs::path& p) { lorv_testing::write_file(p, "echo ran\n"); }, false},
        {"launch.desktop", [](const fs::path& p) { lorv_testing::write_file(p, "[Desktop Entry]\nExec=true\n"); },
         false},
        {"LAUNCH.DESKTOP", [](const fs::path& p) { lorv_testing::write_file(p, "[Desktop Entry]\nExec=true\n"); },
         false},
        {"setup.exe", [](const fs::path& p) { lorv_testing::write_file(p, "MZ"); }, false},
        {"tool-link",
         [&](const fs::path& p) {
             // Neither the name nor the content of the target gives it away, only its executable
             // permission, so the link has to be followed to see it.
             lorv_testing::write_file(dir / "target-tool", "x");
             make_executable(dir / "target-tool");
             fs::create_symlink(dir / "target-tool", p);
         },
         false},
        // A harmless name that leads to a launcher.
        {"readme.txt",
         [&](const fs::path& p) {
             lorv_testing::write_file(dir / "hidden.desktop", "[Desktop Entry]\nExec=true\n");
             fs::create_symlink(dir / "hidden.desktop", p);
         },
         false},
    };
    for (const auto& c : cases) {
        // A new platform for each case keeps the recorded paths of earlier cases out of the
        // checks.
        lorv::ui::TestPlatform platform;
        lorv::ui::App app(platform);
        const fs::path path = dir / c.name;
        c.make(path);
        EXPECT_EQ(lorv_app::hosts::open_or_reveal(app, path), c.opened) << c.name;
        if (c.opened) {
            EXPECT_EQ(platform.opened_paths(), std::vector<fs::path>{path}) << c.name;
            EXPECT_TRUE(platform.revealed_paths().empty()) << c.name;
        } else {
            EXPECT_TRUE(platform.opened_paths().empty()) << c.name;
            // For a link, the path shown is the link itself and not its target.
            EXPECT_EQ(platform.revealed_paths(), std::vector<fs::path>{path}) << c.name;
        }
    }
}

}  // namespace
