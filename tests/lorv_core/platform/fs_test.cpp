// The one check of directories that hold this user's files.

#include "lorv_core/platform/fs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "testing/support.hpp"

namespace {

namespace fs = std::filesystem;
using lorv_core::platform::DirShare;
using lorv_core::platform::unsafe_dir;

// Another user's id; only root can hand files to it.
constexpr uid_t kOther = 65534;

fs::path make_dir(const fs::path& p, mode_t mode) {
    fs::create_directories(p);
    ::chmod(p.c_str(), mode);
    return p;
}

TEST(UnsafeDir, OwnerAndModes) {
    lorv_testing::TempDir tmp;
    struct Case {
        const char* name;
        mode_t mode;
        DirShare share;
        std::optional<std::string> why;  // the start of the refusal
    } cases[] = {
        {"private", 0700, DirShare::Private, std::nullopt},
        {"readable", 0755, DirShare::OwnerWrites, std::nullopt},
        {"readable-private", 0755, DirShare::Private, "mode 755 lets other users in"},
        {"group-writable", 0775, DirShare::OwnerWrites, "mode 775 lets other users change what is in it"},
        {"world-writable", 0777, DirShare::OwnerWrites, "mode 777 lets other users change what is in it"},
    };
    for (const auto& c : cases) {
        auto dir = make_dir(tmp / c.name, c.mode);
        for (bool follow : {false, true}) EXPECT_EQ(unsafe_dir(dir, c.share, follow), c.why) << c.name;
    }
    lorv_testing::write_file(tmp / "file", "x");
    EXPECT_EQ(unsafe_dir(tmp / "file", DirShare::OwnerWrites, true), "not a directory");
    EXPECT_TRUE(unsafe_dir(tmp / "missing", DirShare::OwnerWrites, true).has_value());
}

TEST(UnsafeDir, SymbolicLinksOnTheWay) {
    lorv_testing::TempDir tmp;
    auto real = make_dir(tmp / "real", 0700);
    fs::create_directory_symlink(real, tmp / "mine");
    fs::create_directory_symlink("real", tmp / "relative");
    // Followed, links of this user lead on; not followed, a link is no
    // directory.
    EXPECT_EQ(unsafe_dir(tmp / "mine", DirShare::Private, true), std::nullopt);
    EXPECT_EQ(unsafe_dir(tmp / "relative", DirShare::Private, true), std::nullopt);
    EXPECT_EQ(unsafe_dir(tmp / "mine", DirShare::Private, false), "not a directory");

    if (::geteuid() != 0) GTEST_SKIP() << "only root can make another user's links";
    // Another user's link, as the directory itself or further up the path,
    // could be pointed elsewhere later.
    fs::create_directory_symlink(real, tmp / "theirs");
    ASSERT_EQ(::lchown((tmp / "theirs").c_str(), kOther, kOther), 0);
    make_dir(real / "inner", 0700);
    auto expected = "reached through " + (tmp / "theirs").string() + ", a symbolic link owned by uid 65534";
    EXPECT_EQ(unsafe_dir(tmp / "theirs", DirShare::OwnerWrites, true), expected);
    EXPECT_EQ(unsafe_dir(tmp / "theirs" / "inner", DirShare::OwnerWrites, true), expected);
    // Reached through a link of ours that leads through theirs.
    fs::create_directory_symlink(tmp / "theirs" / "inner", tmp / "chain");
    EXPECT_EQ(unsafe_dir(tmp / "chain", DirShare::OwnerWrites, true), expected);

    // A directory of another user.
    auto foreign = make_dir(tmp / "foreign", 0700);
    ASSERT_EQ(::chown(foreign.c_str(), kOther, kOther), 0);
    EXPECT_EQ(unsafe_dir(foreign, DirShare::OwnerWrites, true), "owned by uid 65534, not 0");
}

}  // namespace
