// Switching the interface language from the Appearance page: the code is
// stored, the drop-down keeps listing each language by its own name, and
// the texts that fields stored when they were made (placeholders) follow
// in every window, also one whose settings opened before the switch.

#include "appearance_fixture.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/appearance/language.hpp"
#include "lorv_app/settings/appearance/typography.hpp"

namespace {

using namespace appearance_testing;
namespace i18n = lorv_app::i18n;

class LanguageSwitch : public AppearanceTest {
protected:
    Entity<w::LorvApp> state2;
    Entity<rv::RootView> root2;
    WindowId second = 0;

    void TearDown() override {
        i18n::set_active_language(0);
        AppearanceTest::TearDown();
    }
    void open_second_window() {
        WindowOptions o;
        o.size = {700, 480};
        second = app.open_window(o, [this](Window& win, App& a) {
            const auto ws = lorv_app::workspaces::WorkspaceStore::claim(a, std::nullopt);
            state2 = a.new_entity<w::LorvApp>([&](Context<w::LorvApp>& cx) { return w::LorvApp(cx, win.id(), ws, std::nullopt, 14); });
            root2 = a.new_entity<rv::RootView>([&](Context<rv::RootView>& cx) { return rv::RootView(cx, win.id(), state2); });
            return AnyView(lorv::kit::Root::make(a, AnyView(root2)));
        });
        frame();
        root2.update(app, [](rv::RootView& r, auto& cx) { st::open_settings(r, *cx.app().window(r.window_id()), cx); });
        frame();
    }
    std::string placeholder(WindowId id) {
        const auto* input = st::settings_of(app, id)->search_input.read(app);
        return input ? input->options().placeholder : std::string();
    }
};

TEST_F(LanguageSwitch, ItsRowFollowsTheCode) {
    const std::pair<const char*, std::size_t> cases[] = {{"en", 0}, {"zh-CN", 1}, {"ja-JP", 2}, {"ja", 0}, {"", 0}, {"fr-FR", 0}};
    for (auto [code, row] : cases) EXPECT_EQ(ap::language_row(code), row) << code;
    EXPECT_EQ(ap::language_names(), (std::vector<std::string>{"English", "简体中文", "日本語"}));
}

TEST_F(LanguageSwitch, ChoosingOneReachesEveryWindowsFields) {
    open_second_window();
    ASSERT_EQ(placeholder(second), "Search settings…");
    ap::choose_language(app, window_id, 1);
    EXPECT_EQ(saved().gui_language, "zh-CN");
    EXPECT_EQ(i18n::active_language(), 1u);
    const std::string zh(i18n::t(i18n::msg::SettingsSearchSettings));
    EXPECT_NE(zh, "Search settings…");
    EXPECT_EQ(placeholder(window_id), zh);
    EXPECT_EQ(placeholder(second), zh);
    // Each language still under its own name, in the same order.
    EXPECT_EQ(page()->languages, (std::vector<std::string>{"English", "简体中文", "日本語"}));
    // And back, from the other window.
    ap::choose_language(app, second, 0);
    EXPECT_EQ(saved().gui_language, "en");
    EXPECT_EQ(placeholder(window_id), "Search settings…");
}

TEST_F(LanguageSwitch, TheDefaultFontEntryIsKnownByItsPlaceNotItsText) {
    config().font_family_bold = "Some Bold";
    ap::choose_language(app, window_id, 2);
    // The drop-down's Default entry still reads as it did when the settings
    // opened; choosing it (row 0) removes the bold family all the same,
    // never storing that text as a font name.
    EXPECT_EQ(page()->default_primary_text, "Default (match primary)");
    ap::commit_font_family_emphasis(app, window_id, true, 0);
    EXPECT_FALSE(saved().font_family_bold);
    // Any other row names its font.
    ASSERT_FALSE(page()->fonts.empty());
    ap::commit_font_family_emphasis(app, window_id, true, 1);
    EXPECT_EQ(saved().font_family_bold, page()->fonts[0]);
}

}  // namespace
