// Closing the settings over the SSH page's host form: an untouched form
// closes at once, an edited one asks "Discard unsaved changes?" and only
// "Discard" closes.

#include "pages_fixture.hpp"
#include "lorv_app/settings/ssh/host_form.hpp"
#include "testing/memory_credentials.hpp"
#include "testing/scoped_env.hpp"

namespace {

using namespace pages_testing;
namespace ssh = lorv_app::settings::ssh;
namespace sp = lorv_core::config::ssh_profile;

// Starts each test with the settings open on the form of a saved host, "web", loaded and not yet
// edited.
class CloseOverFormTest : public PagesTest {
protected:
    lorv_testing::TempDir home;
    // Must stay below home: members are built in the order they are declared, and this one reads
    // home's path.
    lorv_testing::ScopedEnv home_env{"HOME", home.path().c_str()};
    std::shared_ptr<lorv_testing::MemoryCredentials> store = std::make_shared<lorv_testing::MemoryCredentials>();
    sp::SshProfile web = [] {
        auto p = sp::SshProfile::with_name("web");
        p.host = "web.example";
        return p;
    }();

    void SetUp() override {
        PagesTest::SetUp();
        ssh::set_credential_store(app, store);
        // The host is in the configuration before its form opens, so the last check can compare
        // the stored profile with the edit.
        lorv_app::config::change(app, [&](lorv_core::config::Config& c) { c.ssh_profiles = {web}; });
        open_with_form();
    }
    void open_with_form() {
        open_at(S::Ssh);
        on_root([&](rv::RootView& r, auto& cx) { ssh::load_host_form(r, window(), cx, web); });
        // Loading may still be running when load_host_form returns; busy back at 0 means the form
        // can be read and typed into.
        ASSERT_TRUE(until([&] { return settings()->ssh_form && settings()->ssh_form->busy == 0; }));
    }
};

TEST_F(CloseOverFormTest, AnEditedFormAsksAndOnlyDiscardCloses) {
    set_text(settings()->ssh_form->user, "ops");
    key("escape");
    ASSERT_TRUE(settings());
    ASSERT_EQ(platform.prompts().size(), 1u);
    EXPECT_EQ(platform.prompts()[0].message, "Discard unsaved changes?");
    EXPECT_EQ(platform.prompts()[0].detail, "The connection you are editing has changes that were never saved.");
    // Answer 0 keeps editing: the settings stay open and the typed "ops" is still in the input.
    platform.answer_prompt(0);
    frame();
    ASSERT_TRUE(settings());
    EXPECT_EQ(settings()->ssh_form->user.read(app)->value(), "ops");
    // The first answer settled only its own question, so Escape asks again; answer 1 discards.
    key("escape");
    platform.answer_prompt(1);
    frame();
    EXPECT_FALSE(settings());
    // The discarded user name never reached the configuration, where the profile still has the
    // empty one it began with.
    EXPECT_EQ(config().ssh_profiles.at(0).user, "");
}

TEST_F(CloseOverFormTest, AnUntouchedFormClosesAtOnce) {
    key("escape");
    EXPECT_FALSE(settings());
    EXPECT_TRUE(platform.prompts().empty());
}

// A new host's page holds nothing of the user's until something is typed:
// untouched, Escape closes it; with a host name typed, it asks.
TEST_F(CloseOverFormTest, ANewHostPageAsksOnlyOnceSomethingIsTyped) {
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "a host name typed" : "untouched");
        // The untouched round closes the settings, so the typed round has to open them again.
        if (!settings()) open_at(S::Ssh);
        on_root([&](rv::RootView& r, auto& cx) { ssh::load_host_form(r, window(), cx, sp::SshProfile::with_name("")); });
        ASSERT_TRUE(until([&] { return settings()->ssh_form && settings()->ssh_form->busy == 0; }));
        if (typed) set_text(settings()->ssh_form->host, "db.example");
        key("escape");
        // The untouched round adds no prompt, so the count is 0 after it and 1 after the typed
        // round.
        EXPECT_EQ(platform.prompts().size(), typed ? 1u : 0u);
        EXPECT_EQ(settings() == nullptr, !typed);
    }
}

}  // namespace
