// The SSH page in a window on the test platform: choosing another row while
// the form holds edits asks first, folding the selected host's group shows
// the Defaults, the row menu's questions name what else is affected, a
// duplicate is selected, and an import's notice replaces the one before.

#include <fstream>

#include "../../window/view/root_fixture.hpp"
#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/settings/ssh/host_form.hpp"
#include "lorv_app/settings/ssh/ssh_actions.hpp"
#include "lorv_app/ssh/ssh_config.hpp"
#include "testing/memory_credentials.hpp"
#include "testing/scoped_env.hpp"

namespace {

using namespace root_testing;
namespace st = lorv_app::settings;
namespace ssh = lorv_app::settings::ssh;
namespace sp = lorv_core::config::ssh_profile;

sp::SshProfile page_host(std::string name, std::string address, std::optional<std::string> group = {}) {
    auto p = sp::SshProfile::with_name(std::move(name));
    p.host = std::move(address);
    p.group = std::move(group);
    return p;
}

class SshPageTest : public RootWindowTest {
protected:
    lorv_testing::TempDir home;
    lorv_testing::ScopedEnv home_env{"HOME", home.path().c_str()};
    std::shared_ptr<lorv_testing::MemoryCredentials> store = std::make_shared<lorv_testing::MemoryCredentials>();
    sp::SshProfile web = page_host("web", "web.example", std::string("Prod"));
    sp::SshProfile db = page_host("db", "db.example", std::string("Prod"));

    void SetUp() override {
        RootWindowTest::SetUp();
        st::install(app);
        ssh::set_credential_store(app, store);
        lorv_app::config::change(app, [&](lorv_core::config::Config& c) { c.ssh_profiles = {web, db}; });
        on_root([](rv::RootView& r, auto& cx) { st::open_settings_section(r, *cx.app().window(r.window_id()), cx, st::SettingsSection::Ssh); });
    }
    st::SettingsState& settings() { return *st::settings_of(app, window_id); }
    void load(const sp::SshProfile& p) {
        on_root([&](rv::RootView& r, auto& cx) { ssh::load_host_form(r, window(), cx, p); });
        ASSERT_TRUE(until([&] { return settings().ssh_form->busy == 0; }));
    }
    void type(const ssh::Input& input, std::string text) {
        input.update(app, [&](lorv::kit::TextInput& t, Context<lorv::kit::TextInput>& cx) { t.set_value(std::move(text), cx); });
        frame();
    }
    // Where the last frame drew a text (its first line that shows exactly it).
    std::optional<Point> where(const std::string& shown) {
        window().refresh();
        frame();
        for (const auto& line : record(window().last_scene())) {
            float x = 0, y = 0;
            if (line.find("\"" + shown + "\"") == std::string::npos || std::sscanf(line.c_str(), "text %f,%f", &x, &y) != 2) continue;
            return Point{x + 2, y + 4};
        }
        return std::nullopt;
    }
    // Presses the host's row in the list.
    void choose(const sp::SshProfile& p) {
        auto at = where(p.host);
        ASSERT_TRUE(at) << p.host;
        press(*at);
        release(*at);
    }
    std::vector<lorv::kit::Notification> notices() {
        std::vector<lorv::kit::Notification> out;
        for (const auto& s : lorv::kit::Root::of(window())->read(app)->notifications()) out.push_back(s.n);
        return out;
    }
};

// The hosts by keys alone: Down from the filter walks Defaults and the
// hosts, Enter edits one with the keyboard in its first field, Enter there
// saves, Delete on a row asks first (Cancel first), and Enter in the filter
// opens the first host it shows; New Host leaves the keyboard in the form.
TEST_F(SshPageTest, TheHostsListWorksByKeys) {
    auto typed = [&](const std::string& text) {
        for (char ch : text) key(std::string(1, ch).c_str(), std::string(1, ch));
    };
    frame();
    settings().ssh_host_filter.read(app)->focus(window());
    frame();
    key("down");
    key("down");
    key("enter");
    ASSERT_TRUE(until([&] { return settings().ssh_form && settings().ssh_form->busy == 0; }));
    ASSERT_EQ(settings().ssh_selected, web.id);
    frame();
    key("end");
    typed("2");
    key("enter");
    EXPECT_EQ(ssh::find_profile(config().ssh_profiles, web.id)->name, "web2");
    // Back in the filter: its Enter opens the one host it shows.
    settings().ssh_host_filter.read(app)->focus(window());
    typed("db");
    key("enter");
    ASSERT_TRUE(until([&] { return settings().ssh_form && settings().ssh_form->busy == 0; }));
    EXPECT_EQ(settings().ssh_selected, db.id);
    // Delete on its row asks, Cancel first; the answer deletes.
    settings().ssh_host_filter.read(app)->focus(window());
    frame();
    key("down");
    key("down");
    key("delete");
    ASSERT_EQ(platform.prompts().size(), 1u);
    EXPECT_EQ(platform.prompts()[0].message, "Delete \"db\"?");
    EXPECT_EQ(platform.prompts()[0].buttons.front(), "Cancel");
    platform.answer_prompt(1);
    frame();
    EXPECT_FALSE(ssh::find_profile(config().ssh_profiles, db.id));
    // Up from the first row gives the keys back to the filter.
    key("up");
    key("up");
    typed("x");
    EXPECT_EQ(settings().ssh_host_filter.read(app)->value(), "dbx");
    // Tab to New Host, Enter: the new form has the keyboard.
    key("tab");
    key("enter");
    frame();
    typed("new");
    ASSERT_TRUE(settings().ssh_form);
    EXPECT_EQ(settings().ssh_form->name.read(app)->value(), "new");
}

TEST_F(SshPageTest, ChoosingAnotherHostWithEditsAsksFirst) {
    load(web);
    choose(db);  // nothing edited: no question
    EXPECT_TRUE(platform.prompts().empty());
    EXPECT_EQ(settings().ssh_selected, db.id);
    type(settings().ssh_form->user, "ops");
    EXPECT_TRUE(ssh::has_unsaved_edits(app, window_id));
    choose(web);
    ASSERT_EQ(platform.prompts().size(), 1u);
    EXPECT_EQ(platform.prompts()[0].message, "Discard unsaved changes?");
    EXPECT_EQ(platform.prompts()[0].buttons, (std::vector<std::string>{"Keep Editing", "Discard"}));
    platform.answer_prompt(0);
    frame();
    EXPECT_EQ(settings().ssh_selected, db.id);
    EXPECT_EQ(settings().ssh_form->user.read(app)->value(), "ops");
    choose(web);
    platform.answer_prompt(1);
    frame();
    EXPECT_EQ(settings().ssh_selected, web.id);
    // Nothing was written by the discarded edit.
    EXPECT_EQ(ssh::find_profile(config().ssh_profiles, db.id)->user, "");
}

TEST_F(SshPageTest, ClosingTheOverlayWithEditsAsksFirst) {
    load(web);
    on_root([&](rv::RootView& r, auto& cx) { st::close_settings_checked(r, window(), cx); });
    EXPECT_FALSE(st::settings_of(app, window_id));
    on_root([](rv::RootView& r, auto& cx) { st::open_settings_section(r, *cx.app().window(r.window_id()), cx, st::SettingsSection::Ssh); });
    load(web);
    type(settings().ssh_form->host, "elsewhere.example");
    on_root([&](rv::RootView& r, auto& cx) { st::close_settings_checked(r, window(), cx); });
    ASSERT_EQ(platform.prompts().size(), 1u);
    EXPECT_EQ(platform.prompts()[0].message, "Discard unsaved changes?");
    platform.answer_prompt(0);
    frame();
    ASSERT_TRUE(st::settings_of(app, window_id));
    on_root([&](rv::RootView& r, auto& cx) { st::close_settings_checked(r, window(), cx); });
    platform.answer_prompt(1);
    frame();
    EXPECT_FALSE(st::settings_of(app, window_id));
    EXPECT_EQ(ssh::find_profile(config().ssh_profiles, web.id)->host, "web.example");
}

TEST_F(SshPageTest, FoldingTheSelectedHostsGroupShowsTheDefaults) {
    load(web);
    auto header = where("Prod");
    ASSERT_TRUE(header);
    press(*header);
    EXPECT_EQ(settings().ssh_selection, st::SshSelection::Defaults);
    EXPECT_FALSE(settings().ssh_form);
    EXPECT_FALSE(where("web.example"));
    // Unfolded again, the host is not selected again.
    press(*header);
    EXPECT_TRUE(where("web.example"));
    EXPECT_EQ(settings().ssh_selection, st::SshSelection::Defaults);
}

TEST_F(SshPageTest, TheRowMenusQuestionsNameWhatElseIsAffected) {
    auto twin = web;
    twin.id = lorv_core::base::Uuid::new_v4();
    twin.name = "twin";
    auto inner = page_host("inner", "10.0.0.2");
    inner.jump_host = web.id;
    lorv_app::config::change(app, [&](lorv_core::config::Config& c) { c.ssh_profiles.insert(c.ssh_profiles.end(), {twin, inner}); });
    on_root([&](rv::RootView& r, auto& cx) { ssh::ask_forget_password(r, window(), cx, web.id); });
    ASSERT_EQ(platform.prompts().size(), 1u);
    EXPECT_EQ(platform.prompts()[0].message, "Forget the saved password for @web.example:22?");
    EXPECT_EQ(platform.prompts()[0].detail,
              "1 other host profile uses @web.example:22 as well, so that connection will have to enter the password again too.");
    platform.answer_prompt(std::nullopt);
    frame();
    on_root([&](rv::RootView& r, auto& cx) { ssh::ask_delete_profile(r, window(), cx, web.id); });
    ASSERT_EQ(platform.prompts().size(), 2u);
    EXPECT_EQ(platform.prompts()[1].message, "Delete \"web\"?");
    EXPECT_EQ(platform.prompts()[1].detail,
              "The password saved for it goes too, unless another connection still uses the same address. "
              "1 other host jumps through it and will not connect until it gets another jump host.");
    // Cancel comes first, as in every confirmation.
    EXPECT_EQ(platform.prompts()[0].buttons, (std::vector<std::string>{"Cancel", "Forget Password"}));
    EXPECT_EQ(platform.prompts()[1].buttons, (std::vector<std::string>{"Cancel", "Delete"}));
    platform.answer_prompt(0);
    frame();
    EXPECT_TRUE(ssh::find_profile(config().ssh_profiles, web.id));
    // A duplicate is added last and selected.
    on_root([&](rv::RootView& r, auto& cx) { ssh::duplicate_profile(r, window(), cx, web.id); });
    ASSERT_EQ(config().ssh_profiles.back().name, "web (copy)");
    EXPECT_EQ(settings().ssh_selected, config().ssh_profiles.back().id);
    ssh::copy_address(app, db.id);
    EXPECT_EQ(platform.read_clipboard()->text(), "db.example");
}

TEST_F(SshPageTest, ANewerImportNoticeTakesThePlaceOfTheOlderOne) {
    std::filesystem::create_directories(home.path() / ".ssh");
    std::ofstream(home.path() / ".ssh" / "config") << "Host lab\n  HostName lab.local\n";
    on_root([&](rv::RootView& r, auto& cx) { ssh::import_ssh_config(r, window(), cx); });
    on_root([&](rv::RootView& r, auto& cx) { ssh::import_ssh_config(r, window(), cx); });
    const auto shown = notices();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Nothing new — 0 updated, 1 already current");
    EXPECT_EQ(shown[0].key, "ssh-config-import");
    EXPECT_EQ(config().ssh_profiles.back().group, std::string(lorv_app::ssh::kImportedGroup));
}

TEST_F(SshPageTest, AKeyringThatFailsShowsOnTheFormAndTheSaveStands) {
    load(web);
    store->fail(true);
    type(settings().ssh_form->password, "pw");
    on_root([&](rv::RootView& r, auto& cx) { ssh::save_host_form(r, window(), cx); });
    ASSERT_TRUE(until([&] { return settings().ssh_form->busy == 0; }));
    ASSERT_TRUE(settings().ssh_form->keychain_error);
    EXPECT_EQ(*settings().ssh_form->keychain_error,
              "Could not save the password for @web.example:22: credential store error: locked");
    EXPECT_FALSE(ssh::has_unsaved_edits(app, window_id));
}

// Typing a key's path goes on while the passphrase of each new key is
// looked up: only the passphrase waits, and a folder on the way ("~") is
// no key.
TEST_F(SshPageTest, TypingAnIdentityFileKeepsTheRestOfTheFormOpen) {
    std::filesystem::create_directories(home.path() / ".ssh");
    std::ofstream(home.path() / ".ssh" / "id_lab") << "KEY";
    load(web);
    auto& f = *settings().ssh_form;
    f.identity_files.update(app, [&](lorv::kit::TextInput& t, Context<lorv::kit::TextInput>& cx) { t.set_value("~", cx); });
    app.flush_effects();
    EXPECT_EQ(f.busy, 0);
    EXPECT_FALSE(f.baseline.passphrase_key);
    f.identity_files.update(app, [&](lorv::kit::TextInput& t, Context<lorv::kit::TextInput>& cx) { t.set_value("~/.ssh/id_lab", cx); });
    app.flush_effects();
    EXPECT_EQ(f.busy, 0);
    EXPECT_EQ(f.passphrase_loading, 1);
    ASSERT_TRUE(until([&] { return f.passphrase_loading == 0; }));
    EXPECT_EQ(f.baseline.passphrase_key, (home.path() / ".ssh" / "id_lab").string());
}

}  // namespace
