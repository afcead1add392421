// The Files tab to a screen reader: each row a tree item by its file's
// name, its git state in the words Source Control uses, inside the item
// of its folder.

#include <cstdlib>

#include "lorv_app/right_panel/file_tree/git_badges.hpp"
#include "lorv_app/right_panel/panel_state.hpp"
#include "lorv_app/right_panel/panel_view.hpp"

#include "files_fixture.hpp"

namespace {

using namespace files_testing;
using lorv_core::config::RightPanelTab;
using namespace lorv::ui;

class FilesAccessTest : public FilesWindowTest {
protected:
    const AccessNode* item(const std::string& name) {
        const auto& tree = window().access_tree();
        const int i = tree.find_if([&](const AccessNode& n) { return n.info.role == AccessRole::TreeItem && n.info.name == name; });
        return i < 0 ? nullptr : &tree.nodes[static_cast<std::size_t>(i)];
    }
    const AccessNode* parent(const AccessNode* n) {
        const auto& tree = window().access_tree();
        return n && n->parent >= 0 ? &tree.nodes[static_cast<std::size_t>(n->parent)] : nullptr;
    }
};

TEST_F(FilesAccessTest, ARowIsItsFilesNameWithItsStateInWordsInsideItsFolder) {
    write(home / "README.md", "one\n");
    write(home / "src" / "main.c", "int main() {}\n");
    write(home / "src" / "util.c", "\n");
    const std::string git = "git -C '" + home.string() + "' -c user.email=t@t.invalid -c user.name=t ";
    ASSERT_EQ(std::system((git + "init -q && " + git + "add README.md src/main.c && " + git + "commit -qm one").c_str()), 0);
    write(home / "README.md", "two\n");
    // What Source Control found in the repository (it is not in this window).
    auto index = std::make_shared<lorv_core::git::status::StatusIndex>();
    for (const auto& [path, deco] : {std::pair{"README.md", lorv_core::git::status::DecoStatus::Modified},
                                     std::pair{"src/util.c", lorv_core::git::status::DecoStatus::Untracked}}) {
        index->insert(path, deco);
        index->rollup(path, deco);
    }
    lorv_app::right_panel::PanelFeeds feeds;
    if (const auto* installed = app.try_global<lorv_app::right_panel::PanelFeeds>()) feeds = *installed;
    feeds.status_index = [index, root = home.string()](App&, std::uint64_t, const std::string& r) {
        return r == root ? std::shared_ptr<const lorv_core::git::status::StatusIndex>(index) : nullptr;
    };
    app.set_global(std::move(feeds));
    app.set_accessibility_active(true);
    on_state([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(home.string(), sh("sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    on_root([](rv::RootView& r, auto& cx) { r.set_right_panel_tab(RightPanelTab::Files, cx); });
    ASSERT_TRUE(until([&] { return drawn("src").has_value(); }));
    auto at = *drawn("src");
    click({at.x + 2, at.y + 4});
    ASSERT_TRUE(until([&] {
        const AccessNode* readme = item("README.md");
        const AccessNode* util = item("util.c");
        return readme && readme->info.description == "Modified" && util && util->info.description == "Untracked";
    })) <<
        [&] {
            std::string out;
            for (const auto& n : window().access_tree().nodes)
                if (n.info.role == AccessRole::TreeItem) out += n.info.name + "(" + n.info.description + ") ";
            return out;
        }();
    const AccessNode* readme = item("README.md");
    const AccessNode* src = item("src");
    ASSERT_TRUE(src);
    EXPECT_TRUE(src->info.has(access_state::Expandable | access_state::Expanded));
    // A folder's rows are its items; the folder and the file beside it
    // are the items of the root's row, which the tree holds.
    for (const char* name : {"main.c", "util.c"}) EXPECT_EQ(parent(item(name)), src) << name;
    EXPECT_EQ(parent(src), parent(readme));
    ASSERT_TRUE(parent(readme));
    EXPECT_EQ(parent(readme)->info.role, AccessRole::TreeItem);
    EXPECT_EQ(parent(parent(readme))->info.role, AccessRole::Tree);
    // A file git holds unchanged says nothing of its state.
    EXPECT_EQ(item("main.c")->info.description, "");
}

}  // namespace
