// The Password triggers page in a window on the test platform: a problem
// of the form shows as a notice and keeps it open, the delete question
// names a rule by its pattern when it has no name and is answered later,
// and deleting a rule keeps an open form on the rule it edits.

#include "../../window/view/root_fixture.hpp"
#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/settings/ssh/host_form.hpp"
#include "lorv_app/settings/triggers/triggers_page.hpp"
#include "testing/memory_credentials.hpp"

namespace {

using namespace root_testing;
namespace st = lorv_app::settings;
namespace tr = lorv_app::settings::triggers;
using lorv_core::config::PasswordTrigger;

// Sets three fields and leaves the rest of the rule at its defaults, so a test's rules differ only
// in name, pattern and credential.
PasswordTrigger rule(std::string name, std::string pattern, std::string credential) {
    PasswordTrigger r;
    r.name = std::move(name);
    r.pattern = std::move(pattern);
    r.credential = std::move(credential);
    return r;
}

class TriggersPageTest : public RootWindowTest {
protected:
    std::shared_ptr<lorv_testing::MemoryCredentials> store = std::make_shared<lorv_testing::MemoryCredentials>();

    void SetUp() override {
        // The base fixture goes first because the app and window used below come from it. The
        // memory store is put in before the section opens, so keychain work started from the page
        // lands where a test can inspect it or make it fail.
        RootWindowTest::SetUp();
        st::install(app);
        lorv_app::settings::ssh::set_credential_store(app, store);
        lorv_app::config::change(app, [](lorv_core::config::Config& c) {
            // The first and third rules share credential "a", and the first has no name. The tests
            // lean on both, and on the positions 0 to 2.
            c.password_triggers = {rule("", "Password:", "a"), rule("sudo", "[sudo]", "b"), rule("su", "su:", "a")};
        });
        on_root([](rv::RootView& r, auto& cx) {
            st::open_settings_section(r, *cx.app().window(r.window_id()), cx, st::SettingsSection::PasswordTriggers);
        });
    }
    st::SettingsState& settings() { return *st::settings_of(app, window_id); }
    // Replaces the whole value instead of sending keys, so an empty text clears the field, then
    // draws a frame.
    void type(const tr::Input& input, std::string text) {
        input.update(app, [&](lorv::kit::TextInput& t, Context<lorv::kit::TextInput>& cx) { t.set_value(std::move(text), cx); });
        frame();
    }
    std::vector<lorv::kit::Notification> notices() {
        std::vector<lorv::kit::Notification> out;
        for (const auto& s : lorv::kit::Root::of(window())->read(app)->notifications()) out.push_back(s.n);
        return out;
    }
};

TEST_F(TriggersPageTest, AProblemIsANoticeAndTheFormStaysOpen) {
    on_root([](rv::RootView& r, auto& cx) { tr::open_trigger_form(r, cx, std::nullopt); });
    type(settings().trigger_form->pattern, "Password:");
    type(settings().trigger_form->credential, "c");
    // The secret is still empty too, yet the notice below speaks of the cooldown: only the first
    // problem is reported, and the cooldown is checked before the secret.
    type(settings().trigger_form->cooldown, "1.5");
    on_root([&](rv::RootView& r, auto& cx) { tr::save_trigger_form(r, window(), cx); });
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices()[0].text, "Cooldown must be a number of milliseconds.");
    EXPECT_TRUE(settings().trigger_form);
    EXPECT_EQ(config().password_triggers.size(), 3u);
    // A keyring that fails keeps the rule unsaved and the form open.
    type(settings().trigger_form->cooldown, "");
    // With the cooldown emptied, which is allowed, and a secret typed, the form passes its checks
    // and the save gets as far as the store.
    type(settings().trigger_form->secret, "pw");
    store->fail(true);
    on_root([&](rv::RootView& r, auto& cx) { tr::save_trigger_form(r, window(), cx); });
    // The store answers later, and busy returns to 0 once it has. The rule count below would prove
    // nothing if read before that.
    ASSERT_TRUE(until([&] { return settings().trigger_form->busy == 0; }));
    EXPECT_EQ(notices().back().text, "Could not save the secret for c: credential store error: locked");
    EXPECT_EQ(config().password_triggers.size(), 3u);
}

TEST_F(TriggersPageTest, DeletingARuleKeepsTheFormOnTheRuleItEdits) {
    on_root([](rv::RootView& r, auto& cx) { tr::open_trigger_form(r, cx, 2); });
    ASSERT_TRUE(until([&] { return settings().trigger_form->busy == 0; }));
    // Stored only after the form has finished loading. Rules 0 and 2 both use this account, so the
    // entry must outlive the first delete and go with the second.
    ASSERT_TRUE(store->set("lorv-password-trigger", "a", "secret"));
    on_root([](rv::RootView& r, auto& cx) { tr::delete_trigger(r, cx, 0); });
    ASSERT_EQ(config().password_triggers.size(), 2u);
    // Removing rule 0 moves "su" from index 2 to 1, and the form's index has to follow or a save
    // would hit the wrong rule.
    EXPECT_EQ(settings().trigger_form->editing, 1u);
    // Rule "su" still uses credential "a": its secret stays.
    frame();
    EXPECT_EQ(store->items().size(), 1u);
    // Index 1 is now "su" itself, so its form closes. No rule uses "a" any more and the entry
    // goes, but in the background, hence the wait.
    on_root([](rv::RootView& r, auto& cx) { tr::delete_trigger(r, cx, 1); });
    EXPECT_FALSE(settings().trigger_form);
    EXPECT_TRUE(until([&] { return store->items().empty(); }));
}

TEST_F(TriggersPageTest, TheDeleteQuestionNamesARuleWithoutANameByItsPattern) {
    // The first row's Delete button, as the last frame drew it.
    window().refresh();
    frame();
    std::optional<Point> at;
    for (const auto& line : record(window().last_scene())) {
        float x = 0, y = 0;
        // A recorded text line starts with its position. Only the first "Delete" is kept, and the
        // small offset moves the click from the text's corner onto the button.
        if (!at && line.find("\"Delete\"") != std::string::npos && std::sscanf(line.c_str(), "text %f,%f", &x, &y) == 2)
            at = Point{x + 4, y + 4};
    }
    ASSERT_TRUE(at);
    click(*at);
    ASSERT_EQ(platform.prompts().size(), 1u);
    EXPECT_EQ(platform.prompts()[0].message, "Delete “Password:”?");
    EXPECT_EQ(platform.prompts()[0].detail,
              "The rule is removed from settings. Its keyring entry is deleted only if no other rule uses the same credential.");
    EXPECT_EQ(platform.prompts()[0].buttons, (std::vector<std::string>{"Cancel", "Delete"}));
    platform.answer_prompt(0);
    frame();
    EXPECT_EQ(config().password_triggers.size(), 3u);
    // The cancelled question changed no rule, so the button is still where it was found and the
    // point can be used again.
    click(*at);
    platform.answer_prompt(1);
    frame();
    ASSERT_EQ(config().password_triggers.size(), 2u);
    EXPECT_EQ(config().password_triggers[0].name, "sudo");
}

}  // namespace
