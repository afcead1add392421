// Switching the interface language from the Appearance page: the code is
// stored, the drop-down keeps listing each language by its own name, and
// the texts that fields stored when they were made (placeholders) follow
// in every window, also one whose settings opened before the switch.

#include "appearance_fixture.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/appearance/language.hpp"
#include "lorv_app/settings/appearance/msg_ids.hpp"
#include "lorv_app/settings/appearance/typography.hpp"
#include "lorv_app/settings/pages/msg_ids.hpp"
#include "lorv_app/settings/ssh/host_form.hpp"
#include "lorv_app/settings/ssh/msg_ids.hpp"
#include "lorv_app/settings/triggers/msg_ids.hpp"
#include "lorv_app/settings/triggers/triggers_page.hpp"
#include "testing/memory_credentials.hpp"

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

// A language chosen by keys: the page is worded anew, and the keyboard stays
// on the drop-down (Enter opens it again) rather than falling to another row.
TEST_F(LanguageSwitch, TheKeyboardStaysOnTheDropDownAfterAChoice) {
    const auto at = drawn("English");
    ASSERT_TRUE(at);
    click({at->x + 4, at->y - 4});
    ASSERT_TRUE(drawn("日本語"));  // the list is open
    key("down");
    key("enter");
    ASSERT_EQ(i18n::active_language(), 1u);
    frame();
    EXPECT_FALSE(drawn("日本語"));
    key("enter");
    EXPECT_TRUE(drawn("日本語"));
}

// The inputs the pages and forms made before the switch: the Terminal
// page's, an open host form's (with a forward added to it afterwards) and
// a new password trigger's.
TEST_F(LanguageSwitch, TheOpenPagesAndFormsInputsFollow) {
    namespace ssh = lorv_app::settings::ssh;
    namespace sp = lorv_core::config::ssh_profile;
    namespace msg = i18n::msg;
    ssh::set_credential_store(app, std::make_shared<lorv_testing::MemoryCredentials>());
    auto profile = sp::SshProfile::with_name("web");
    profile.host = "web.example";
    on_root([&](rv::RootView& r, auto& cx) { ssh::load_host_form(r, window(), cx, profile); });
    ASSERT_TRUE(until([&] { return settings()->ssh_form && settings()->ssh_form->busy == 0; }));
    on_root([&](rv::RootView& r, auto& cx) { ssh::add_forward_row(r, cx, sp::ForwardRule{}); });
    on_root([](rv::RootView& r, auto& cx) { lorv_app::settings::triggers::open_trigger_form(r, cx, std::nullopt); });
    on_root([](rv::RootView& r, auto& cx) {
        st::open_settings_section(r, *cx.app().window(r.window_id()), cx, st::SettingsSection::Terminal);
    });
    frame();
    const st::SettingsState& s = *settings();
    const ssh::HostForm& host = *s.ssh_form;
    ASSERT_EQ(host.forwards.size(), 1u);
    const std::pair<const Entity<lorv::kit::TextInput>*, i18n::L10nKey> cases[] = {
        {&s.shell_program_input, msg::SettingsLoginShell},
        {&s.shell_args_input, msg::SettingsArgsPlaceholder},
        {&s.link_command_input, msg::SettingsLinkCommandPlaceholder},
        {&host.name, msg::SshOptionalLabel},
        {&host.host, msg::SshHostnameOrIp},
        {&host.user, msg::SshResolvedAtConnect},
        {&host.password, msg::SshAskWhenConnecting},
        {&host.jumper_user, msg::SshResolvedAtConnect},
        {&host.forwards[0].description, msg::SshForwardDescriptionPlaceholder},
        {&s.trigger_form->name, msg::SshOptionalLabel},
        {&s.trigger_form->secret, msg::TriggerSecretNewPlaceholder},
    };
    const auto shown = [&](const Entity<lorv::kit::TextInput>& input) { return input.read(app)->options().placeholder; };
    for (const auto& [input, key] : cases) ASSERT_EQ(shown(*input), i18n::t(key)) << key;
    std::vector<std::string> english;
    for (const auto& [input, key] : cases) english.push_back(shown(*input));

    ap::choose_language(app, window_id, 2);
    for (std::size_t i = 0; const auto& [input, key] : cases) {
        EXPECT_EQ(shown(*input), i18n::t(key)) << key;
        EXPECT_NE(shown(*input), english[i++]) << key << " has a Japanese text";
    }
}

TEST_F(LanguageSwitch, TheDefaultFontEntryFollowsTheLanguageAndIsKnownByItsPlace) {
    config().font_family_bold = "Some Bold";
    ASSERT_TRUE(shows("Default (system UI font)"));
    for (std::size_t language : {1u, 2u}) {
        SCOPED_TRACE(language);
        ap::choose_language(app, window_id, language);
        // The selects show their Default entry in the language chosen,
        // also on the page that opened before the switch (a long one
        // elided at the select's width).
        const std::string ui_default(i18n::t(i18n::msg::AppearanceDefaultSystemUiFont));
        EXPECT_TRUE(shows(ui_default.substr(0, ui_default.find("\xef\xbc\x88"))));
        EXPECT_FALSE(shows("Default (system UI font)"));
        EXPECT_FALSE(shows("Default (match primary)"));
    }
    const std::string primary_default(i18n::t(i18n::msg::AppearanceDefaultMatchPrimary));
    EXPECT_TRUE(shows(primary_default.substr(0, primary_default.find("\xef\xbc\x88"))));
    // Choosing it (row 0) removes the bold family whatever it reads, never
    // storing that text as a font name.
    ap::commit_font_family_emphasis(app, window_id, true, 0);
    EXPECT_FALSE(saved().font_family_bold);
    // Any other row names its font.
    ASSERT_FALSE(page()->fonts.empty());
    ap::commit_font_family_emphasis(app, window_id, true, 1);
    EXPECT_EQ(saved().font_family_bold, page()->fonts[0]);
}

}  // namespace
