// Platform services: the clipboard, prompts and pickers, and the desktop
// over D-Bus (settings portal, file manager) on a private session bus.

#include "fake_desktop.hpp"
#include "lorv_qt/desktop_settings.hpp"
#include "lorv_qt/platform.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_qt/window.hpp"

#include "testing/support.hpp"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
using testing::wait_until;

// Each item is written and read back through the same platform object and compared whole, so a
// lost entry, a changed byte or a different image type fails the test.
TEST(Clipboard, ItemsRoundTripThroughQt) {
    QtPlatform platform;
    // The samples hold what a conversion could damage: non-ASCII letters, a line break, a space in
    // a file name and a zero byte inside image data. The last item has two entries, and both must
    // survive a single write.
    std::vector<ui::ClipboardItem> items = {
        {{ui::ClipboardEntry::of_text("héllo\nworld")}},
        {{ui::ClipboardEntry::of_paths({"/tmp/a b.txt", "/tmp/ü.png"})}},
        {{ui::ClipboardEntry::of_image("image/png", {0x89, 'P', 'N', 'G', 0, 1, 2})}},
        {{ui::ClipboardEntry::of_text("caption"), ui::ClipboardEntry::of_image("image/jpeg", {0xff, 0xd8, 0xff})}},
    };
    for (const auto& item : items) {
        platform.write_clipboard(item);
        auto back = platform.read_clipboard();
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, item);
    }
}

// An item without entries must read back as no item at all, not as an item that happens to be
// empty.
TEST(Clipboard, EmptyClipboardReadsAsNothing) {
    QtPlatform platform;
    platform.write_clipboard({});
    EXPECT_FALSE(platform.read_clipboard().has_value());
}

// Returns a borrowed pointer to a visible top-level widget of type T, or null if there is none.
// Hidden widgets are passed over, so a dialog that was closed but not yet deleted isn't mistaken
// for the next one. With two visible dialogs of one type the choice is arbitrary, so the tests
// keep one open at a time.
template <class T>
T* find_top_level() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

// QMessageBox may place buttons by role and platform style, so the order of buttons() says nothing
// about the screen. Sorting by global x gives the order a user sees, which needs a box that is
// already shown.
std::vector<QAbstractButton*> visible_buttons_left_to_right(QMessageBox* box) {
    std::vector<QAbstractButton*> out;
    for (QAbstractButton* b : box->buttons())
        if (b->isVisible()) out.push_back(b);
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x(); });
    return out;
}

TEST(Prompt, ButtonsKeepTheirOrderAndTheAnswerArrivesLater) {
    QtPlatform platform;
    // The outer optional tells whether the callback ran, the inner one whether a button was
    // chosen. Empty means no answer yet, a value holding nullopt means dismissed, and a value
    // holding 1 means the second button.
    std::optional<std::optional<std::size_t>> answer;
    platform.prompt(nullptr, {ui::PromptLevel::Warning, "Close the tab?", "A process runs.", {"Close", "Keep & Wait", "Cancel"}},
                    [&](std::optional<std::size_t> i) { answer = i; });
    QMessageBox* box = nullptr;
    ASSERT_TRUE(wait_until([&] { return (box = find_top_level<QMessageBox>()) != nullptr; }));
    EXPECT_EQ(box->text(), "Close the tab?");
    EXPECT_EQ(box->informativeText(), "A process runs.");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    auto buttons = visible_buttons_left_to_right(box);
    // Stops the test here on a wrong count, since the lines below index the vector.
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0]->text(), "Close");
    // Qt reads a single ampersand in a button's text as the mark of a shortcut key, so a literal
    // one has to be doubled: "Keep & Wait" becomes "Keep && Wait".
    EXPECT_EQ(buttons[1]->text(), "Keep && Wait");
    EXPECT_EQ(buttons[2]->text(), "Cancel");

    buttons[1]->click();
    EXPECT_FALSE(answer.has_value());  // delivered through the dispatcher, not in the click
    ASSERT_TRUE(wait_until([&] { return answer.has_value(); }));
    // The index counts in the list passed to prompt, where "Keep & Wait" is at position 1.
    EXPECT_EQ(*answer, std::optional<std::size_t>(1));
}

TEST(Prompt, EscapeDismissesWithoutAnIndex) {
    QtPlatform platform;
    std::optional<std::optional<std::size_t>> answer;
    int answers = 0;
    platform.prompt(nullptr, {ui::PromptLevel::Info, "Saved.", "", {"OK"}}, [&](std::optional<std::size_t> i) {
        answer = i;
        ++answers;
    });
    QMessageBox* box = nullptr;
    ASSERT_TRUE(wait_until([&] { return (box = find_top_level<QMessageBox>()) != nullptr; }));
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(wait_until([&] { return answer.has_value(); }));
    // The callback ran, but with no index, even though "OK" was the sole button.
    EXPECT_EQ(*answer, std::nullopt);
    // Runs the event loop a little longer so that a second, late callback would show up in the
    // count.
    testing::pump_for(50ms);
    EXPECT_EQ(answers, 1);
}

// The inner block destroys the platform while its dialog is still open. The flag lives outside
// that block, so a callback arriving late would still write to a live variable and be noticed.
TEST(Prompt, APlatformGoneFirstClosesItsDialogsWithoutAnswering) {
    bool answered = false;
    {
        QtPlatform platform;
        platform.prompt(nullptr, {ui::PromptLevel::Info, "x", "", {"OK"}}, [&](auto) { answered = true; });
        ASSERT_TRUE(wait_until([&] { return find_top_level<QMessageBox>() != nullptr; }));
    }
    testing::pump_for(50ms);
    EXPECT_EQ(find_top_level<QMessageBox>(), nullptr);
    EXPECT_FALSE(answered);
}

TEST(Picker, ChosenPathsOrNothingWhenCancelled) {
    lorv_testing::TempDir dir;
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // dialog, which accepts existing files only, is asked to select it.
    std::ofstream(dir.path() / "one.txt") << "1";
    QtPlatform platform;

    std::optional<std::optional<std::vector<std::filesystem::path>>> answer;
    ui::PathPickerOptions files;
    files.start_directory = dir.path();
    platform.pick_paths(nullptr, files, [&](auto paths) { answer = paths; });
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = find_top_level<QFileDialog>()) != nullptr; }));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->selectFile(QString::fromStdString((dir.path() / "one.txt").string()));
    // QFileDialog redeclares accept() as protected. Calling it through the public QDialog base
    // still reaches the override, because the method is virtual.
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(wait_until([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, (std::vector<std::filesystem::path>{dir.path() / "one.txt"}));

    // Without this the wait after the second dialog would pass at once on the first dialog's
    // answer.
    answer.reset();
    ui::PathPickerOptions folders;
    folders.files = false;
    folders.directories = true;
    platform.pick_paths(nullptr, folders, [&](auto paths) { answer = paths; });
    ASSERT_TRUE(wait_until([&] { return (dialog = find_top_level<QFileDialog>()) != nullptr; }));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    static_cast<QDialog*>(dialog)->reject();
    ASSERT_TRUE(wait_until([&] { return answer.has_value(); }));
    // Cancelling still calls back, with an empty inner optional instead of an empty list of paths.
    EXPECT_FALSE(answer->has_value());
}

// A screen reader meets a dialog by its window's name and hears what it
// asks; the dialog has the keyboard, and gives it back when it closes.
TEST(Dialogs, AreNamedDescribedAndTakeTheKeyboard) {
    QtPlatform platform;
    auto window = platform.open_window({});
    window->set_title("amber-fox");
    std::optional<std::optional<std::size_t>> answer;
    platform.prompt(window.get(), {ui::PromptLevel::Warning, "Close the tab?", "A process runs.", {"Close", "Cancel"}},
                    [&](std::optional<std::size_t> i) { answer = i; });
    QMessageBox* box = nullptr;
    ASSERT_TRUE(wait_until([&] { return (box = find_top_level<QMessageBox>()) != nullptr; }));
    QAccessibleInterface* said = QAccessible::queryAccessibleInterface(box);
    ASSERT_TRUE(said);
    EXPECT_EQ(said->text(QAccessible::Name), "amber-fox");
    // The description joins the prompt's message and its detail text with a line break.
    EXPECT_EQ(said->text(QAccessible::Description), "Close the tab?\nA process runs.");
    ASSERT_TRUE(wait_until([&] { return box->isActiveWindow(); }));
    // The key goes to whatever widget holds the focus, not to the box directly, so an answer
    // proves that the keyboard focus was inside the dialog. The wait for an active window has to
    // come first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(wait_until([&] { return answer.has_value(); }));

    platform.pick_paths(window.get(), {}, [](auto) {});
    QFileDialog* picker = nullptr;
    ASSERT_TRUE(wait_until([&] { return (picker = find_top_level<QFileDialog>()) != nullptr; }));
    said = QAccessible::queryAccessibleInterface(picker);
    ASSERT_TRUE(said);
    EXPECT_EQ(said->text(QAccessible::Name), "amber-fox");
    ASSERT_TRUE(wait_until([&] { return picker->isActiveWindow(); }));
    picker->close();
}

// Every dialog bears the title of the window it belongs to: the one it was
// given, else the focused window, else the last opened; the application's
// name only while no window is open.
TEST(Dialogs, BearTheirWindowsTitle) {
    QtPlatform platform;
    // Opens a picker or a prompt, reads its title, closes it and waits until it is gone, so that
    // each call starts with no dialog on screen.
    auto title_of_next = [&](ui::PlatformWindow* given, bool picker) {
        if (picker)
            platform.pick_paths(given, {}, [](auto) {});
        else
            platform.prompt(given, {ui::PromptLevel::Info, "x", "", {"OK"}}, [](auto) {});
        QWidget* shown = nullptr;
        EXPECT_TRUE(wait_until([&] {
            shown = picker ? static_cast<QWidget*>(find_top_level<QFileDialog>()) : find_top_level<QMessageBox>();
            return shown != nullptr;
        }));
        // A fatal assertion can't be used in a lambda that returns a value, so a missing dialog
        // yields a text that matches no expected title.
        if (!shown) return QString("(none shown)");
        const QString title = shown->windowTitle();
        shown->close();
        EXPECT_TRUE(wait_until([&] { return !shown->isVisible(); }));
        // Gives the focus time to return to the owning window, which the last check of each pass
        // depends on.
        testing::pump_for(20ms);
        return title;
    };
    // Both windows are local to the loop body and close at the end of a pass, so the picker pass
    // starts with no window open, just as the prompt pass did.
    for (bool picker : {false, true}) {
        SCOPED_TRACE(picker ? "picker" : "prompt");
        EXPECT_EQ(title_of_next(nullptr, picker), "lorv");
        auto first = platform.open_window({});
        first->set_title("amber-fox");
        auto second = platform.open_window({});
        second->set_title("quiet-heron");
        // None focused: the last opened.
        EXPECT_EQ(title_of_next(nullptr, picker), "quiet-heron");
        EXPECT_EQ(title_of_next(first.get(), picker), "amber-fox");
        // Its dialog closed, the window it came from has the keys again.
        EXPECT_EQ(title_of_next(nullptr, picker), "amber-fox");
    }
}

// A skip raised in SetUp keeps the test body from running, so machines without a session bus
// report these tests as skipped, not failed.
class DesktopBus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus (dbus-daemon missing)";
    }
};

TEST_F(DesktopBus, AppearanceFollowsThePortalAndItsChanges) {
    // D-Bus distinguishes signed from unsigned integers, hence the explicit uint. In this test 1
    // must give Dark, 2 Light, and 0 leaves the choice to the palette.
    testing::FakePortal portal({{{"org.freedesktop.appearance", "color-scheme"}, QVariant::fromValue(uint(1))},
                                {{"org.gnome.desktop.interface", "text-scaling-factor"}, QVariant(1.25)}});
    ASSERT_TRUE(portal.registered());
    QtPlatform platform;
    ASSERT_TRUE(wait_until([&] { return platform.appearance() == ui::Appearance::Dark; }));
    // 1.25 has an exact float value, so comparing with == is sound here.
    ASSERT_TRUE(wait_until([&] { return platform.text_scale_factor() == 1.25f; }));

    // The listeners are added after the first values have arrived, so the lists hold later changes
    // only: one Light entry each, for the platform and for the window.
    std::vector<ui::Appearance> told;
    platform.on_appearance_changed([&](ui::Appearance a) { told.push_back(a); });
    auto window = platform.open_window({});
    std::vector<ui::Appearance> window_told;
    ui::WindowCallbacks cb;
    cb.appearance_changed = [&](ui::Appearance a) { window_told.push_back(a); };
    window->set_callbacks(std::move(cb));

    portal.change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(uint(2)));
    ASSERT_TRUE(wait_until([&] { return platform.appearance() == ui::Appearance::Light; }));
    EXPECT_EQ(told, (std::vector<ui::Appearance>{ui::Appearance::Light}));
    EXPECT_EQ(window_told, (std::vector<ui::Appearance>{ui::Appearance::Light}));
    EXPECT_EQ(window->appearance(), ui::Appearance::Light);

    // No preference: the palette decides.
    portal.change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(uint(0)));
    // A fixed wait, because the palette may itself be light, and then there would be no change of
    // value to wait for.
    testing::pump_for(200ms);
    EXPECT_EQ(platform.appearance(), palette_appearance());
}

TEST_F(DesktopBus, WithoutAPortalThePaletteDecides) {
    QtPlatform platform;
    // Time for any late reply to arrive before the defaults are checked.
    testing::pump_for(200ms);
    EXPECT_EQ(platform.appearance(), palette_appearance());
    EXPECT_EQ(platform.text_scale_factor(), 1.f);
}

TEST_F(DesktopBus, RevealAsksTheFileManager) {
    testing::FakeFileManager files;
    ASSERT_TRUE(files.registered());
    // Catches file URLs opened directly, to show at the end that revealing through the file
    // manager doesn't open the folder as well.
    testing::UrlCatcher catcher("file");
    QtPlatform platform;
    // A path with more than one slash in front names a file of this
    // computer, never a host.
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/some dir/file.txt", "file:///tmp/some%20dir/file.txt"},
        {"//tmp/x.txt", "file:///tmp/x.txt"},
        {"///tmp/a//b.txt", "file:///tmp/a//b.txt"},
        {"/", "file:///"},
        {"//", "file:///"},
    };
    for (const auto& [path, url] : cases) {
        // Emptied for each path, so the wait sees this call's request and shown[0] belongs to it.
        files.shown.clear();
        platform.reveal_path(path);
        ASSERT_TRUE(wait_until([&] { return !files.shown.empty(); })) << path;
        EXPECT_EQ(files.shown[0], QStringList{url}) << path;
    }
    testing::pump_for(100ms);
    EXPECT_TRUE(catcher.urls.empty());
}

// With no file manager registered on the bus, the fallback opens the parent folder, so the file
// name is dropped from the URL.
TEST_F(DesktopBus, RevealWithoutAFileManagerOpensTheFolder) {
    testing::UrlCatcher catcher("file");
    QtPlatform platform;
    platform.reveal_path("/tmp/some dir/file.txt");
    ASSERT_TRUE(wait_until([&] { return !catcher.urls.empty(); }));
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile("/tmp/some dir"));
}

TEST(Desktop, OpenHandsUrlsAndPathsToTheDesktop) {
    testing::UrlCatcher web("https");
    testing::UrlCatcher file("file");
    QtPlatform platform;
    platform.open_url("https://example.org/a?b=c");
    platform.open_path("/tmp/x.txt");
    platform.open_path("//tmp/y.txt");
    platform.open_url("not a url at all ::");
    // The counts are checked without a wait, so the open calls must hand over their URLs before
    // returning. The malformed URL must add to neither list.
    ASSERT_EQ(web.urls.size(), 1u);
    EXPECT_EQ(web.urls[0], QUrl("https://example.org/a?b=c"));
    ASSERT_EQ(file.urls.size(), 2u);
    EXPECT_EQ(file.urls[0], QUrl::fromLocalFile("/tmp/x.txt"));
    // Compared as text to show that "tmp" is a folder in the path and not the URL's host.
    EXPECT_EQ(file.urls[1].toString(), "file:///tmp/y.txt");
}

TEST(Desktop, PreferencesHaveSaneValues) {
    QtPlatform platform;
    EXPECT_GT(platform.double_click_interval(), std::chrono::milliseconds(0));
    EXPECT_FALSE(platform.primary_display_bounds().empty());
    // These two calls have no result to check; they only have to return normally.
    platform.beep();
    platform.hide_application();
}

}  // namespace
}  // namespace lorv::qt
