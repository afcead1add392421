// The tree's kept rows: opening, closing and a new listing splice only the
// folder's own range, the list keeps its position through a splice above
// the top, a folder past the bound ends in a "more" row that asks for the
// rest, and closing a folder drops the listings no tab shows.

#include "lorv_app/right_panel/file_tree/row_index.hpp"

#include <gtest/gtest.h>

namespace {

namespace ft = lorv_app::right_panel::file_tree;
using ft::RowPlaceholder;
using ft::TreeEntry;

std::vector<TreeEntry> files(const std::string& dir, int n, const std::string& stem = "f") {
    std::vector<TreeEntry> out;
    for (int i = 0; i < n; ++i) out.push_back({stem + std::to_string(i), dir + "/" + stem + std::to_string(i), false, false});
    return out;
}

TreeEntry folder(const std::string& parent, const std::string& name) { return {name, parent + "/" + name, true, false}; }

// The rows a full flattening gives, as (path, depth, placeholder) texts.
std::vector<std::string> texts(const ft::RowIndex& index) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < index.size(); ++i) {
        const auto r = index.row(i);
        std::string t = std::string(r.depth, ' ') + (r.placeholder ? "<" + std::to_string(int(*r.placeholder)) + ">" : r.name);
        if (r.expanded && !r.is_root) t += "/";
        out.push_back(t);
    }
    return out;
}

std::vector<std::string> texts(const std::vector<ft::TreeRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        std::string t = std::string(r.depth, ' ') + (r.placeholder ? "<" + std::to_string(int(*r.placeholder)) + ">" : r.name);
        if (r.expanded && !r.is_root) t += "/";
        out.push_back(t);
    }
    return out;
}

class RowIndexTest : public ::testing::Test {
protected:
    ft::FileTreeState s;
    ft::RowIndex index;
    std::vector<std::string> roots{"/r"};
    std::set<std::string> open;

    void SetUp() override {
        auto top = files("/r", 3);
        top.insert(top.begin(), {folder("/r", "a"), folder("/r", "b")});
        s.land(0, "/r", true, top);
        s.land(0, "/r/a", true, files("/r/a", 2, "x"));
        s.land(0, "/r/b", true, {folder("/r/b", "c")});
        s.land(0, "/r/b/c", true, files("/r/b/c", 1, "y"));
    }
    void sync() { index.sync(s, 0, roots, open); }
    // The index always equals a flattening made from nothing.
    void expect_fresh() { EXPECT_EQ(texts(index), texts(s.visible_rows(0, roots, open))); }
};

TEST_F(RowIndexTest, OpeningAndClosingSpliceOnlyTheFoldersRows) {
    sync();
    EXPECT_EQ(texts(index), (std::vector<std::string>{"r", " a", " b", " f0", " f1", " f2"}));
    const auto rebuilt = index.rebuilds;
    open = {"/r/b", "/r/b/c"};
    sync();
    EXPECT_EQ(texts(index), (std::vector<std::string>{"r", " a", " b/", "  c/", "   y0", " f0", " f1", " f2"}));
    open.insert("/r/a");
    sync();
    expect_fresh();
    // Closing b takes c's rows with it; c stays open for when b opens again.
    open.erase("/r/b");
    sync();
    EXPECT_EQ(texts(index), (std::vector<std::string>{"r", " a/", "  x0", "  x1", " b", " f0", " f1", " f2"}));
    open.insert("/r/b");
    sync();
    expect_fresh();
    EXPECT_EQ(index.rebuilds, rebuilt) << "no change made every row again";
    EXPECT_EQ(index.list.count(), index.size());
}

TEST_F(RowIndexTest, ANewListingSplicesItsFolderAndKeepsThePositionBelow) {
    // Many rows, so that the list can scroll; the top sits in the last folder.
    s.land(0, "/r/b/c", true, files("/r/b/c", 200, "y"));
    open = {"/r/a", "/r/b", "/r/b/c"};
    sync();
    index.list.set_viewport({{0, 0}, {200, 100}});
    index.list.scroll_to_offset(150 * 24.f);
    const std::size_t top = index.list.top_item();
    const std::string at_top = index.path(top);
    // A file appears in a, above the top: the same row stays at the top.
    auto more = files("/r/a", 3, "x");
    s.land(0, "/r/a", true, more);
    sync();
    expect_fresh();
    EXPECT_EQ(index.path(index.list.top_item()), at_top);
    EXPECT_EQ(index.list.top_item(), top + 1);
    // A failed read shows its placeholder; a good one after it the entries.
    s.land(0, "/r/a", false, {});
    sync();
    expect_fresh();
    EXPECT_EQ(index.row(2).placeholder, RowPlaceholder::Failed);
    s.land(0, "/r/a", true, {});
    sync();
    EXPECT_EQ(index.row(2).placeholder, RowPlaceholder::Empty);
    // Forgotten: reading again.
    s.rollback(0, "/r/a");
    sync();
    EXPECT_EQ(index.row(2).placeholder, RowPlaceholder::Reading);
    expect_fresh();
}

TEST_F(RowIndexTest, KeysFindStepAndTheParent) {
    open = {"/r/b", "/r/b/c"};
    s.land(0, "/r/b/c", true, {});
    sync();
    // r, a, b/, c/, <Empty>, f0 ...
    ASSERT_EQ(index.find("/r/b/c"), 3u);
    EXPECT_EQ(index.step(3, true), 5u) << "the placeholder is stepped over";
    EXPECT_EQ(index.step(5, false), 3u);
    EXPECT_EQ(index.parent(3), 2u);
    EXPECT_EQ(index.parent(0), std::nullopt);
    EXPECT_EQ(index.find("/r/nowhere"), std::nullopt);
}

TEST_F(RowIndexTest, HiddenFilesAndTheRootsMakeEveryRowAgain) {
    s.land(0, "/r/a", true, {{".env", "/r/a/.env", false, false}});
    open = {"/r/a"};
    sync();
    EXPECT_EQ(index.row(2).placeholder, RowPlaceholder::OnlyHidden);
    const auto rebuilt = index.rebuilds;
    s.show_dotfiles = true;
    sync();
    EXPECT_EQ(index.row(2).name, ".env");
    roots = {"/r/a"};
    sync();
    EXPECT_EQ(index.rebuilds, rebuilt + 2);
    expect_fresh();
}

TEST_F(RowIndexTest, ARootInsideAnotherStaysRight) {
    roots = {"/r", "/r/b"};
    open = {"/r/b"};
    sync();
    expect_fresh();
    s.land(0, "/r/b", true, {folder("/r/b", "c"), folder("/r/b", "d")});
    sync();
    expect_fresh();
    open.clear();
    sync();
    expect_fresh();
}

TEST(FolderBound, APastTheBoundFolderEndsInAMoreRowUntilAllAreAsked) {
    ft::FileTreeState s;
    ASSERT_TRUE(s.request_load(0, "/big"));
    EXPECT_EQ(s.keep_for(0, "/big"), ft::kFolderBound);
    s.land(0, "/big", true, files("/big", 3), 100000);
    ft::RowIndex index;
    index.sync(s, 0, {"/big"}, {});
    ASSERT_EQ(index.size(), 5u);
    const auto more = index.row(4);
    EXPECT_EQ(more.placeholder, RowPlaceholder::More);
    EXPECT_EQ(more.more, 99997u);
    EXPECT_EQ(more.path, "/big");
    // Asked for all: read again without a bound, the kept rows shown meanwhile.
    s.show_all(0, "/big");
    EXPECT_EQ(s.keep_for(0, "/big"), SIZE_MAX);
    EXPECT_TRUE(s.is_stale(0, "/big"));
    EXPECT_TRUE(s.request_load(0, "/big"));
    index.sync(s, 0, {"/big"}, {});
    EXPECT_EQ(index.size(), 5u);
    s.land(0, "/big", true, files("/big", 6), 6);
    index.sync(s, 0, {"/big"}, {});
    EXPECT_EQ(index.size(), 7u);
    EXPECT_FALSE(index.row(6).placeholder);
    // An edit of a kept listing keeps the count of those past it.
    s.land(0, "/big", true, files("/big", 3), 10);
    s.optimistic(0, "/big", ft::TreeChange::Remove, files("/big", 1)[0]);
    index.sync(s, 0, {"/big"}, {});
    EXPECT_EQ(index.size(), 4u);
    EXPECT_EQ(index.row(3).more, 7u);
}

TEST(FolderBound, ClosingAFolderDropsTheListingsNoTabShows) {
    ft::FileTreeState s;
    auto& one = s.tabs[lorv_core::base::Uuid::new_v4()];
    auto& two = s.tabs[lorv_core::base::Uuid::new_v4()];
    one.roots = two.roots = {"/r"};
    one.expanded = {"/r/a", "/r/a/deep", "/r/b"};
    two.expanded = {"/r/b"};
    for (const char* dir : {"/r", "/r/a", "/r/a/deep", "/r/b"}) s.land(0, dir, true, files(dir, 5));
    s.land(3, "/r/a", true, files("/r/a", 5));
    s.show_all(0, "/r/a");
    one.expanded.erase("/r/a");
    EXPECT_EQ(s.drop_unshown(0), 10u) << "a and what is open inside it";
    EXPECT_EQ(s.listing(0, "/r/a"), nullptr);
    EXPECT_EQ(s.listing(0, "/r/a/deep"), nullptr);
    EXPECT_EQ(s.keep_for(0, "/r/a"), ft::kFolderBound) << "opened again, it starts within the bound";
    EXPECT_NE(s.listing(0, "/r/b"), nullptr) << "both tabs show b";
    EXPECT_NE(s.listing(0, "/r"), nullptr);
    EXPECT_NE(s.listing(3, "/r/a"), nullptr) << "another machine's listings stay";
    EXPECT_TRUE(one.expanded.contains("/r/a/deep")) << "what is open inside stays open";
}

}  // namespace
