// The Files tab's operations in a window over a real server and real
// files of a temporary home: the row menu and its entries, inline new
// files, folders and renames (refused names, a refused rename rolled back
// with its notice), deletes behind a prompt, dropped files copied with the
// replace question, the watch refreshing a folder after a burst of real
// changes, the search and the arrow keys.

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/right_panel/file_tree/context_menu.hpp"
#include "lorv_app/right_panel/file_tree/tree_ops.hpp"
#include "lorv_app/right_panel/file_tree/row_index.hpp"
#include "lorv_app/right_panel/file_tree/tree_view.hpp"
#include "lorv_app/right_panel/file_tree/tree_watch.hpp"
#include "lorv_app/right_panel/panel_state.hpp"

#include "files_fixture.hpp"

namespace {

using namespace files_testing;
namespace ft = lorv_app::right_panel::file_tree;
namespace fs = std::filesystem;
using lorv::kit::TextInput;
using lorv_core::config::RightPanelTab;

// Each test gets a freshly built work folder, a terminal tab started in it and the Files tab
// already drawn. File operations finish on a later turn, so the tests poll with until() for what
// lands and check directly only what must already hold.
class TreeOpsTest : public FilesWindowTest {
protected:
    fs::path work = home / "work";
    void SetUp() override {
        FilesWindowTest::SetUp();
        // Clears whatever an earlier run left behind, since tests here compare the folder's whole
        // listing and count clashing names.
        fs::remove_all(work);
        write(work / "a.txt", "a\n");
        write(work / "b.txt", "b\n");
        write(work / "src" / "main.c", "int main() {}\n");
        on_state([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(work.string(), sh("sleep 600"), cx); });
        ASSERT_TRUE(all_landed());
        on_root([](rv::RootView& r, auto& cx) { r.set_right_panel_tab(RightPanelTab::Files, cx); });
        // Waiting for a row proves the first listing has landed. Without it the first drawn() a
        // test asks for could be empty.
        ASSERT_TRUE(until([&] { return drawn("a.txt").has_value(); }));
    }
    void TearDown() override {
        fs::remove_all(work);
        RootServerTest::TearDown();
    }
    // Looked up again on each call, so a test sees the current state after every frame instead of
    // holding a reference across them.
    ft::FileTreeState& tree() { return ft::tree_state_of(view(), app); }
    // Opens the row's menu with the secondary button and picks the entry.
    void menu_pick(const std::string& row, const std::string& entry) {
        // Rows and menu entries are both found by their drawn text, so a row must be in view and
        // its name must not also be drawn elsewhere.
        auto at = drawn(row);
        ASSERT_TRUE(at) << row;
        press({at->x + 2, at->y + 4}, MouseButton::Right);
        release({at->x + 2, at->y + 4}, MouseButton::Right);
        auto item = drawn(entry);
        ASSERT_TRUE(item) << entry;
        click({item->x + 2, item->y + 4});
    }
    // Replaces the field's whole value, so a name prefilled by a rename is not appended to. The
    // frame lets the new value settle before Enter commits it. An edit must already be open.
    void type_edit(const std::string& text) {
        ASSERT_TRUE(tree().edit);
        tree().edit->input.update(app, [&](TextInput& t, Context<TextInput>& cx) { t.set_value(text, cx); });
        frame();
        key("enter");
    }
    ft::TabCode& code() { return *ft::tab_code(view(), app); }
};

TEST_F(TreeOpsTest, NewFileFromTheMenuIsCreatedSelectedAndOpened) {
    menu_pick("src", "New File");
    ASSERT_TRUE(tree().edit);
    // For a new entry the edit's path is the folder that will hold it, not the path of the file to
    // be made.
    EXPECT_EQ(tree().edit->path, (work / "src").string());
    // The blanks around the name are trimmed: the file that appears is notes.md.
    type_edit("  notes.md  ");
    ASSERT_TRUE(until([&] { return fs::exists(work / "src" / "notes.md") && drawn("notes.md"); }));
    EXPECT_EQ(code().selected, (work / "src" / "notes.md").string());
    // Opening follows the creation on its own, so it is waited for separately from the file and
    // its row.
    ASSERT_TRUE(until([&] { return !platform.opened_paths().empty(); }));
    EXPECT_EQ(platform.opened_paths().back(), work / "src" / "notes.md");
    // A new folder beside a file goes into the file's folder.
    menu_pick("a.txt", "New Folder");
    type_edit("docs");
    ASSERT_TRUE(until([&] { return fs::is_directory(work / "docs"); }));
}

TEST_F(TreeOpsTest, RefusedNamesCreateNothingAndSayWhy) {
    // Blank names, empty or only spaces, count as giving up and end the edit silently. The other
    // five are refused with a notice. 0x7f is there because it is a control character outside the
    // low range that holds 0x07.
    struct Case {
        std::string name;
        bool notice;
    } cases[] = {{"", false}, {"   ", false}, {".", true}, {"..", true}, {"x/y", true}, {"bell\x07", true}, {"del\x7f", true}};
    for (const auto& c : cases) {
        const auto before = notices().size();
        // Starts the edit directly instead of through the menu, so each case depends only on the
        // name.
        on_root([&](rv::RootView& r, auto& cx) {
            ft::begin_edit(r, ft::EditKind::NewFile, work.string(), true, window(), cx);
        });
        type_edit(c.name);
        // A refused name closes the edit as well; the field does not stay open for another try.
        EXPECT_FALSE(tree().edit) << c.name;
        const auto now = notices();
        ASSERT_EQ(now.size(), before + (c.notice ? 1 : 0)) << c.name;
        if (c.notice) {
            EXPECT_EQ(now.back(), "Could not create " + c.name +
                                      ": A name cannot be \".\" or \"..\", or hold \"/\" or control characters.");
        }
    }
    // Directory iteration has no fixed order, hence the sort. An exact match with the three
    // starting entries shows that none of the names left anything on disk.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "src"}));
}

TEST_F(TreeOpsTest, RenamingOntoAnExistingNameFailsAndTheListingComesBack) {
    menu_pick("b.txt", "Rename");
    ASSERT_TRUE(tree().edit);
    // A rename starts from the current name, unlike a new entry.
    EXPECT_EQ(tree().edit->input.read(app)->value(), "b.txt");
    type_edit("a.txt");
    ASSERT_TRUE(until([&] { return !notices().empty(); }));
    EXPECT_TRUE(notices().back().starts_with("Could not rename b.txt: ")) << notices().back();
    // The row had already taken the new name on screen, so b.txt being drawn again shows that the
    // failed change was rolled back and the folder listed anew.
    ASSERT_TRUE(until([&] { return drawn("b.txt").has_value(); }));
    EXPECT_EQ(code().selected, std::nullopt);
    // Peeks at the first byte: 'a' is the original content, while 'b' would mean the rename had
    // overwritten the existing file.
    EXPECT_EQ(std::ifstream(work / "a.txt").rdbuf()->sgetc(), 'a');
    // A rename that works shows the new name.
    menu_pick("b.txt", "Rename");
    type_edit("c.txt");
    ASSERT_TRUE(until([&] { return drawn("c.txt") && !drawn("b.txt"); }));
    // The row is drawn at once; the rename itself lands later.
    EXPECT_TRUE(until([&] { return fs::exists(work / "c.txt"); }));
}

TEST_F(TreeOpsTest, DeleteAsksFirstAndCancelKeepsTheEntry) {
    menu_pick("src", "Delete");
    ASSERT_EQ(platform.prompts().size(), 1u);
    const auto& p = platform.prompts().back();
    EXPECT_EQ(p.level, PromptLevel::Warning);
    EXPECT_EQ(p.message, "Delete \"src\"?");
    EXPECT_EQ(p.detail, "The folder and everything inside it will be deleted.");
    EXPECT_EQ(p.buttons, (std::vector<std::string>{"Cancel", "Delete"}));
    // The answer is an index into the buttons: 0 is Cancel, 1 is Delete.
    platform.answer_prompt(0);
    frame();
    EXPECT_TRUE(fs::exists(work / "src" / "main.c"));
    // Selected by hand so that the empty selection checked below can only come from the delete.
    code().selected = (work / "a.txt").string();
    menu_pick("a.txt", "Delete");
    EXPECT_EQ(platform.prompts().back().detail, "The file will be deleted.");
    platform.answer_prompt(1);
    frame();
    // The selection goes before the machine answers.
    EXPECT_EQ(code().selected, std::nullopt);
    ASSERT_TRUE(until([&] { return !fs::exists(work / "a.txt") && !drawn("a.txt"); }));
}

TEST_F(TreeOpsTest, DroppedFilesThatExistAreAskedAboutAndCancelCopiesNone) {
    // Lives to the end of the test, so the sources still exist while the copies run.
    lorv_testing::TempDir outside;
    for (const char* n : {"a.txt", "b.txt", "new.txt"}) write(outside.path() / n, std::string("from outside ") + n);
    std::vector<std::string> sources;
    for (const char* n : {"a.txt", "b.txt", "new.txt"}) sources.push_back((outside.path() / n).string());
    on_root([&](rv::RootView& r, auto& cx) { ft::copy_dropped(r, sources, work.string(), false, cx); });
    ASSERT_TRUE(until([&] { return !platform.prompts().empty(); }));
    // Counts only the clashes: three files are dropped, but new.txt has no namesake in the folder.
    EXPECT_EQ(platform.prompts().back().message, "Replace 2 items?");
    EXPECT_EQ(platform.prompts().back().buttons, (std::vector<std::string>{"Cancel", "Replace"}));
    platform.answer_prompt(0);
    frame();
    // Cancel drops the whole batch, including the file that clashed with nothing.
    EXPECT_FALSE(fs::exists(work / "new.txt"));
    on_root([&](rv::RootView& r, auto& cx) { ft::copy_dropped(r, sources, work.string(), false, cx); });
    // Answered prompts stay in the list, so the second question shows as a size of two.
    ASSERT_TRUE(until([&] { return platform.prompts().size() == 2; }));
    platform.answer_prompt(1);
    ASSERT_TRUE(until([&] { return drawn("new.txt").has_value(); }));
    const auto text = [&] {
        std::ifstream in(work / "a.txt");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    // The row of new.txt says nothing about the other copies, so the replaced content is polled
    // for too.
    EXPECT_TRUE(until([&] { return text() == "from outside a.txt"; })) << text();
}

TEST_F(TreeOpsTest, TheWatchShowsRealChangesAndABurstReadsTheFolderAtMostTwice) {
    write(work / "touched.txt", "");
    fs::create_directories(work / "made");
    ASSERT_TRUE(until([&] { return drawn("touched.txt") && drawn("made"); }));
    // Lets the two changes above drain fully. A batch still queued or a pump still armed would add
    // its reload to the burst's count.
    ASSERT_TRUE(until([&] { return tree().batches.empty() && !tree().pump_armed; }));
    const auto before = tree().reloads;
    for (int i = 0; i < 300; ++i) write(work / ("burst-" + std::to_string(i)), "");
    // Far below the rows in view: in the tree's rows, not drawn.
    ASSERT_TRUE(until([&] { return tree().index && tree().index->find((work / "burst-99").string()).has_value(); }));
    // A few more turns after the row is found, so that a late extra reload is counted rather than
    // missed.
    for (int i = 0; i < 10; ++i) until([] { return true; });
    // 300 writes may cost two reads at most: one under way when changes arrive and one repeat
    // after it.
    EXPECT_LE(tree().reloads - before, 2u);
}

// A changed file of a repository's working tree makes its source-control
// status stale (the repository's own watch sees only its git folder).
TEST_F(TreeOpsTest, TheWatchTellsTheSourceControlOfChangedWorkingTreeFiles) {
    namespace tv = lorv_app::terminal::view;
    // Shared with the callback, which is stored in an app global and so must not refer to a local
    // of this test.
    auto calls = std::make_shared<std::vector<std::pair<std::uint64_t, std::string>>>();
    app.try_global<lorv_app::right_panel::PanelFeeds>()->invalidate_repo = [calls](App&, std::uint64_t host, const std::string& root) {
        calls->emplace_back(host, root);
    };
    if (!app.has_global<tv::GitStatusCache>()) app.set_global(tv::GitStatusCache{});
    // The folder's repository is entered by hand, so the test needs no real git repository.
    app.try_global<tv::GitStatusCache>()->repo_by_dir.insert(tv::HostId{0}, work / "src", std::optional<fs::path>(work));
    // Only src is written to below, so it has to be open and watched before the writes, or the
    // changes would go unseen.
    code().expanded.insert((work / "src").string());
    ASSERT_TRUE(until([&] { return drawn("main.c").has_value() && tree().watched.contains((work / "src").string()); }));
    ASSERT_TRUE(until([&] { return tree().batches.empty() && !tree().pump_armed; }));
    // Forgets calls caused by the setup, so the exact comparison below covers just the two writes.
    calls->clear();
    write(work / "src" / "util.c", "");
    write(work / "src" / "util.h", "");
    ASSERT_TRUE(until([&] { return !calls->empty(); }));
    // Two files changed in one folder give a single call, with host 0 and the repository's root
    // instead of the folder.
    EXPECT_EQ(*calls, (std::vector<std::pair<std::uint64_t, std::string>>{{0, work.string()}}));
}

TEST_F(TreeOpsTest, TheSearchInputsPlaceholderFollowsTheLanguage) {
    namespace i18n = lorv_app::i18n;
    const auto placeholder = [&] { return tree().search_input->read(app)->options().placeholder; };
    const std::string english = placeholder();
    ASSERT_EQ(english, i18n::t(i18n::msg::TreeSearchPlaceholder));
    // The active language is shared by the whole process. The destructor puts it back even when an
    // assertion leaves the test early, so later tests are not affected.
    struct Back {
        ~Back() { i18n::set_active_language(0); }
    } back;
    i18n::set_active_language(2);
    window().refresh();
    frame();
    EXPECT_EQ(placeholder(), i18n::t(i18n::msg::TreeSearchPlaceholder));
    // Without this, the check above would also pass if both languages had the same text and the
    // placeholder had never been updated.
    EXPECT_NE(placeholder(), english);
}

TEST(ChangedRepos, EachChangedFoldersRepositoryOnceAndNothingInsideGit) {
    namespace tv = lorv_app::terminal::view;
    tv::GitStatusCache cache;
    cache.repo_by_dir.insert(tv::HostId{0}, "/r", std::optional<fs::path>("/r"));
    cache.repo_by_dir.insert(tv::HostId{0}, "/r/src", std::optional<fs::path>("/r"));
    // An empty value means the folder is known to be in no repository, whereas /unknown has no
    // entry at all. Neither yields a root.
    cache.repo_by_dir.insert(tv::HostId{0}, "/plain", std::optional<fs::path>());
    cache.repo_by_dir.insert(tv::HostId{3}, "/other", std::optional<fs::path>("/other"));
    const std::vector<std::string> paths = {"/r/src/a.c", "/r/src/b.c", "/r/README", "/r/.git/index",
                                            "/r/.git", "/plain/x", "/unknown/y", "/other/z"};
    // a.c and b.c resolve through /r/src and README through /r, all to the one root /r, which is
    // listed once. /r/.git is left out although its parent is /r, and /other is known only for
    // host 3.
    EXPECT_EQ(ft::changed_repos(cache, 0, paths), std::vector<std::string>{"/r"});
    EXPECT_EQ(ft::changed_repos(cache, 3, paths), std::vector<std::string>{"/other"});
    EXPECT_TRUE(ft::changed_repos(cache, 0, {"/r/.git/refs/heads/main"}).empty());
}

TEST_F(TreeOpsTest, SearchFindsNamesAndActivatingAFolderShowsItOpenInTheTree) {
    ASSERT_TRUE(tree().search_input);
    // Upper case finds main.c, so case is ignored, and src was never opened, so the search reaches
    // into closed folders.
    tree().search_input->update(app, [](TextInput& t, Context<TextInput>& cx) { t.set_value("MAIN", cx); });
    ASSERT_TRUE(until([&] { return drawn("main.c").has_value(); }));
    EXPECT_FALSE(drawn("a.txt"));
    tree().search_input->update(app, [](TextInput& t, Context<TextInput>& cx) { t.set_value("sr", cx); });
    // "sr" occurs in the path src/main.c but not in the name main.c, so the file's absence shows
    // that only names are matched.
    ASSERT_TRUE(until([&] { return drawn("src") && !drawn("main.c"); }));
    auto at = *drawn("src");
    click({at.x + 2, at.y + 4});
    ASSERT_TRUE(until([&] { return drawn("main.c") && drawn("a.txt"); }));
    EXPECT_EQ(tree().search_input->read(app)->value(), "");
    EXPECT_TRUE(code().expanded.contains((work / "src").string()));
    EXPECT_EQ(code().selected, (work / "src").string());
}

TEST_F(TreeOpsTest, ArrowKeysWalkOpenAndCloseTheRows) {
    auto at = *drawn("a.txt");
    click({at.x + 2, at.y + 4});  // selects it (and opens it)
    // Folders come before files, so the rows are work, src, a.txt, b.txt and one step up from
    // a.txt is src.
    key("up");
    EXPECT_EQ(code().selected, (work / "src").string());
    key("right");
    ASSERT_TRUE(until([&] { return drawn("main.c").has_value(); }));
    key("down");
    EXPECT_EQ(code().selected, (work / "src" / "main.c").string());
    key("right");  // a file: nothing
    EXPECT_EQ(code().selected, (work / "src" / "main.c").string());
    key("left");  // to its folder
    EXPECT_EQ(code().selected, (work / "src").string());
    key("left");  // closes it
    ASSERT_TRUE(until([&] { return !drawn("main.c"); }));
    key("up");
    EXPECT_EQ(code().selected, work.string());
    key("left");  // a root stays open
    EXPECT_TRUE(drawn("a.txt"));
    // Only three rows lie below the root, so the remaining presses must stay on the last one and
    // not wrap around.
    for (int i = 0; i < 10; ++i) key("down");
    EXPECT_EQ(code().selected, (work / "b.txt").string());
}

TEST_F(TreeOpsTest, PathsGoToThePaneQuotedAndNamesWithControlCharactersNever) {
    fs::create_directories(work / "my dir");
    // The name holds an escape sequence, which a terminal would act on if it were typed raw.
    fs::create_directories(work / "ctl\x1b[A");
    ASSERT_TRUE(until([&] { return drawn("my dir").has_value(); }));
    auto& rt = st().tabs[0].pane.terminals()[0].read(app)->terminal;
    menu_pick("my dir", "cd Here");
    ASSERT_TRUE(shows(const_cast<pane_testing::pt::RemoteTerminal&>(rt), "my dir'"));
    EXPECT_NE(screen(const_cast<pane_testing::pt::RemoteTerminal&>(rt)).find("cd '"), std::string::npos);
    // The hostile name types nothing; the bare one after it shows that.
    auto m = ft::tree_row_menu(lorv::kit::PopupMenu{},
                               {(work / "ctl\x1b[A").string(), true, false, false, true, root.downgrade()});
    // Runs the entry's handler directly, without needing the row drawn or clicked.
    for (const auto& e : m.entries())
        if (e.item.label == "Insert Path in Terminal") e.item.handler(window(), app);
    // Input reaches the pane in order, so once this path shows, anything typed by the earlier
    // handler would be on the screen as well.
    menu_pick("b.txt", "Insert Path in Terminal");
    ASSERT_TRUE(shows(const_cast<pane_testing::pt::RemoteTerminal&>(rt), "/work/b.txt"));
    EXPECT_EQ(screen(const_cast<pane_testing::pt::RemoteTerminal&>(rt)).find("ctl"), std::string::npos);
}

TEST_F(TreeOpsTest, ARowDraggedIntoThePaneTypesItsQuotedPath) {
    fs::create_directories(work / "two words");
    ASSERT_TRUE(until([&] { return drawn("two words").has_value(); }));
    auto& rt = const_cast<pane_testing::pt::RemoteTerminal&>(st().tabs[0].pane.terminals()[0].read(app)->terminal);
    const auto at = *drawn("two words");
    press({at.x + 2, at.y + 4});
    // Moves left in growing steps with the button held, so that the press turns into a drag before
    // it reaches the pane.
    for (float dx : {5.f, 20.f, 80.f, 200.f}) move({at.x + 2 - dx, at.y + 4}, MouseButton::Left);
    move({350, 200}, MouseButton::Left);
    EXPECT_TRUE(app.active_drag());
    release({350, 200});
    ASSERT_TRUE(shows(rt, "words'"));
}

// Flattens a menu to its labels with "-" for each separator, so one comparison covers entries,
// order and grouping.
std::vector<std::string> labels(const lorv::kit::PopupMenu& m) {
    std::vector<std::string> out;
    for (const auto& e : m.entries()) out.push_back(e.kind == lorv::kit::MenuEntry::Kind::Separator ? "-" : e.item.label);
    return out;
}

TEST(FileTreeMenu, EntriesFollowTheRowAndTheMachine) {
    struct Case {
        const char* what;
        // The flags after the path are, in order: folder, root, dotfiles shown, and on this
        // machine. So the second case, with false, false, true, false, offers Open and Hide
        // Dotfiles but no Reveal. A root offers neither Rename nor Delete.
        ft::RowMenuInput in;
        std::vector<std::string> want;
    } cases[] = {
        {"a folder here",
         {"/r/src", true, false, false, true, {}},
         {"cd Here", "Insert Path in Terminal", "Attach to Agent", "-", "New File", "New Folder", "Rename", "-",
          "Copy Path", "Reveal in File Manager", "-", "Show Dotfiles", "-", "Delete"}},
        {"a file elsewhere",
         {"/r/a.txt", false, false, true, false, {}},
         {"Open", "Insert Path in Terminal", "Attach to Agent", "-", "New File", "New Folder", "Rename", "-",
          "Copy Path", "-", "Hide Dotfiles", "-", "Delete"}},
        {"a root",
         {"/r", true, true, false, true, {}},
         {"cd Here", "Insert Path in Terminal", "Attach to Agent", "-", "New File", "New Folder", "-", "Copy Path",
          "Reveal in File Manager", "-", "Show Dotfiles"}},
    };
    for (const auto& c : cases) {
        auto m = ft::tree_row_menu(lorv::kit::PopupMenu{}, c.in);
        EXPECT_EQ(labels(m), c.want) << c.what;
        EXPECT_EQ(m.min_width(), 200.f);
    }
    auto m = ft::tree_row_menu(lorv::kit::PopupMenu{}, cases[0].in);
    // The first case ends with Delete, the entry that must be marked as dangerous.
    EXPECT_TRUE(m.entries().back().item.danger);
}

}  // namespace
