// The Files tab in a window over a real server and real files: the home
// folder is the tree's root for a tab whose terminal stands there, hidden
// entries stay out, a click opens a folder and a file goes to the desktop's
// opener (a program only to the file manager); a file of another machine is opened as a read-only private copy.

#include <sys/stat.h>

#include "lorv_app/right_panel/file_tree/open_file.hpp"
#include "lorv_app/right_panel/file_tree/tree_view.hpp"
#include "lorv_app/right_panel/panel_state.hpp"
#include "lorv_app/right_panel/panel_view.hpp"
#include "lorv_core/host/local_host.hpp"

#include "files_fixture.hpp"

namespace {

using namespace files_testing;
namespace rp = lorv_app::right_panel;
namespace ft = lorv_app::right_panel::file_tree;
namespace fs = std::filesystem;
using lorv_core::config::RightPanelTab;

class FilesTabTest : public FilesWindowTest {
protected:
    void SetUp() override {
        FilesWindowTest::SetUp();
        write(home / "src" / "main.c", "int main() {}\n");
        write(home / "notes.txt", "notes\n");
        write(home / ".hidden", "x\n");
    }
};

TEST_F(FilesTabTest, HomeFolderIsListedAFolderOpensAndAFileGoesToTheOpener) {
    on_state([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(home.string(), sh("sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    on_root([](rv::RootView& r, auto& cx) { r.set_right_panel_tab(RightPanelTab::Files, cx); });
    ASSERT_TRUE(until([&] { return drawn("notes.txt") && drawn("src"); }));
    EXPECT_FALSE(drawn(".hidden"));
    EXPECT_FALSE(drawn("main.c"));
    auto at = *drawn("src");
    click({at.x + 2, at.y + 4});
    ASSERT_TRUE(until([&] { return drawn("main.c").has_value(); }));
    // The folder's rows follow it, one step further in.
    EXPECT_GT(drawn("main.c")->x, drawn("src")->x);
    auto file = *drawn("notes.txt");
    click({file.x + 2, file.y + 4});
    ASSERT_EQ(platform.opened_paths().size(), 1u);
    EXPECT_EQ(platform.opened_paths()[0], home / "notes.txt");
    // A second click on the folder closes it.
    at = *drawn("src");
    click({at.x + 2, at.y + 4});
    ASSERT_TRUE(until([&] { return !drawn("main.c"); }));
}

// Opening a program from the tree would run it: it is shown in the file
// manager instead.
TEST_F(FilesTabTest, AProgramInTheTreeIsRevealedNotRun) {
    write(home / "run.sh", "#!/bin/sh\ntouch ran\n");
    fs::permissions(home / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
    on_state([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(home.string(), sh("sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    on_root([](rv::RootView& r, auto& cx) { r.set_right_panel_tab(RightPanelTab::Files, cx); });
    ASSERT_TRUE(until([&] { return drawn("run.sh").has_value(); }));
    auto file = *drawn("run.sh");
    click({file.x + 2, file.y + 4});
    ASSERT_EQ(platform.revealed_paths().size(), 1u);
    EXPECT_EQ(platform.revealed_paths()[0], home / "run.sh");
    EXPECT_TRUE(platform.opened_paths().empty());
}

TEST(FileOpenCopy, AnotherMachinesFileIsCopiedReadOnlyIntoAPrivateFolder) {
    lorv_testing::TempDir dir;
    write(dir.path() / "far" / "report.txt", "figures\n");
    auto host = lorv_core::host::local::LocalHost::make();
    const fs::path under = dir.path() / "copies";
    auto copy = ft::copy_for_opening(*host, (dir.path() / "far" / "report.txt").string(), under);
    ASSERT_TRUE(copy) << copy.error().to_string();
    EXPECT_EQ(copy->filename(), "report.txt");
    EXPECT_TRUE(copy->string().starts_with(under.string()));
    std::ifstream in(*copy);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "figures\n");
    struct stat st {};
    ASSERT_EQ(::stat(copy->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0400u);
    ASSERT_EQ(::stat(copy->parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(under.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Two copies of the same file never share a folder.
    auto again = ft::copy_for_opening(*host, (dir.path() / "far" / "report.txt").string(), under);
    ASSERT_TRUE(again);
    EXPECT_NE(again->parent_path(), copy->parent_path());
}

TEST(FileOpenCopy, TooLargeOrAFolderIsRefusedAndLeavesNothing) {
    lorv_testing::TempDir dir;
    write(dir.path() / "big.bin", std::string(100, 'x'));
    fs::create_directories(dir.path() / "folder");
    auto host = lorv_core::host::local::LocalHost::make();
    const fs::path under = dir.path() / "copies";
    auto big = ft::copy_for_opening(*host, (dir.path() / "big.bin").string(), under, 64);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().kind(), lorv_core::base::ErrorKind::FileTooLarge);
    auto folder = ft::copy_for_opening(*host, (dir.path() / "folder").string(), under);
    ASSERT_FALSE(folder);
    auto gone = ft::copy_for_opening(*host, (dir.path() / "missing").string(), under);
    ASSERT_FALSE(gone);
    EXPECT_FALSE(fs::exists(under)) << "nothing is made for a refused copy";
}

}  // namespace
