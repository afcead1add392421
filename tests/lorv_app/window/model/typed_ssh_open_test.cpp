// A typed ssh command line opened in a live window: read into a profile
// (the user's SSH configuration consulted for an alias) and opened as a new
// SSH tab, or refused with a notice in the user's words; and the settings'
// SSH page opened with a saved or a new profile in its form.

#include <fstream>

#include "lorv_app/window/view/services.hpp"
#include "lorv_core/config/ssh_profile.hpp"
#include "lorv_kit/notifications.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

#include "lorv_app/window/view/root_fixture.hpp"

namespace {

using namespace root_testing;
namespace sp = lorv_core::config::ssh_profile;

class TypedSshOpen : public RootServerTest {
protected:
    // The ssh configuration the alias is read from; its proxy command never
    // answers, so ssh stays up without reaching any network.
    lorv_testing::TempDir home;
    std::optional<lorv_testing::ScopedEnv> home_env;

    void SetUp() override {
        RootServerTest::SetUp();
        std::filesystem::create_directories(home.path() / ".ssh");
        std::ofstream(home.path() / ".ssh" / "config") << "Host box\n  HostName box.invalid\n  Port 2022\n  ProxyCommand sleep 600\n";
        home_env.emplace("HOME", home.path().c_str());
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        if (auto r = lorv::kit::Root::of(window()))
            for (const auto& n : r->read(app)->notifications()) out.push_back(n.n.text);
        return out;
    }
    void type_ssh(const char* line) {
        on_state([line](w::LorvApp& s, auto& cx) { s.open_typed_ssh_connect(line, cx); });
    }
};

TEST_F(TypedSshOpen, AnAliasOpensAsANewFocusedSshTab) {
    open_tabs(1);
    type_ssh("ssh -l me box");
    ASSERT_EQ(st().tabs.size(), 2u);
    ASSERT_TRUE(all_landed());
    const auto view = st().tabs[st().active].pane.terminals().at(0);
    const auto* v = view.read(app);
    ASSERT_TRUE(v && v->shell);
    EXPECT_EQ(v->shell->program, "ssh");
    const auto& args = v->shell->args;
    EXPECT_EQ(args.back(), "me@box.invalid");
    EXPECT_NE(std::find(args.begin(), args.end(), "2022"), args.end());
    EXPECT_TRUE(v->focus_handle.is_focused(window()));
    EXPECT_TRUE(notices().empty());
}

TEST_F(TypedSshOpen, ALineThatDoesNotReadSaysWhyAndOpensNothing) {
    const std::pair<const char*, const char*> cases[] = {
        {"ssh box uptime", "Remote commands aren't supported here"},
        {"ssh", "Enter a host to connect to"},
        {"ssh -p 0 box", "Invalid port \"0\""},
    };
    for (const auto& [line, why] : cases) {
        type_ssh(line);
        EXPECT_TRUE(st().tabs.empty()) << line;
        const auto shown = notices();
        EXPECT_NE(std::find(shown.begin(), shown.end(), why), shown.end()) << line;
    }
}

TEST_F(TypedSshOpen, AQuickConnectTargetOpensLikeATypedLine) {
    open_tabs(1);
    on_state([](w::LorvApp& s, auto& cx) { s.quick_connect(sp::QuickConnect{"me", "box", 2222}, cx); });
    ASSERT_EQ(st().tabs.size(), 2u);
    ASSERT_TRUE(all_landed());
    const auto* v = st().tabs[st().active].pane.terminals().at(0).read(app);
    ASSERT_TRUE(v && v->shell);
    const auto& args = v->shell->args;
    // The alias's host name, the target's user and port, after "--".
    EXPECT_EQ(args.back(), "me@box.invalid");
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args[args.size() - 2], "--");
    EXPECT_NE(std::find(args.begin(), args.end(), "2222"), args.end());
}

// A target from a URL that ssh could read as an option, or that would
// split into several words, opens nothing and says so.
TEST_F(TypedSshOpen, AHostileQuickConnectTargetIsRefused) {
    const sp::QuickConnect cases[] = {
        {std::nullopt, "-oProxyCommand=touch /tmp/x", std::nullopt},
        {"-l", "box", std::nullopt},
        {"me -oProxyCommand=x", "box", std::nullopt},
        {std::nullopt, "''-oProxyCommand=x", std::nullopt},
        {std::nullopt, "box\n-v", std::nullopt},
        {std::nullopt, "box\"", std::nullopt},
    };
    for (const auto& qc : cases) {
        on_state([&](w::LorvApp& s, auto& cx) { s.quick_connect(qc, cx); });
        EXPECT_TRUE(st().tabs.empty()) << qc.host;
        const auto shown = notices();
        ASSERT_FALSE(shown.empty()) << qc.host;
        EXPECT_TRUE(shown.back().starts_with("Invalid host")) << shown.back();
    }
}

class SshSettings : public RootWindowTest {
protected:
    std::vector<rv::SettingsPage> pages;
    std::vector<sp::SshProfile> forms;
    void SetUp() override {
        RootWindowTest::SetUp();
        auto& s = rv::Services::of(app);
        s.open_settings_section = [this](rv::RootView&, Window&, Context<rv::RootView>&, rv::SettingsPage p) { pages.push_back(p); };
        s.load_ssh_form = [this](rv::RootView&, Window&, Context<rv::RootView>&, const sp::SshProfile& p) { forms.push_back(p); };
    }
};

TEST_F(SshSettings, ASavedProfileOrANewOneFromATargetFillsTheForm) {
    auto saved = sp::SshProfile::with_name("build");
    saved.host = "build.example";
    config().ssh_profiles = {saved};
    on_root([&](rv::RootView& r, auto& cx) { r.open_ssh_profile_in_settings(saved.id, window(), cx); });
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].id, saved.id);
    EXPECT_EQ(forms[0].host, "build.example");
    // No such profile: the page shows its form as it was.
    on_root([&](rv::RootView& r, auto& cx) { r.open_ssh_profile_in_settings(lorv_core::base::Uuid::new_v4(), window(), cx); });
    EXPECT_EQ(forms.size(), 1u);
    on_root([&](rv::RootView& r, auto& cx) { r.open_ssh_profile_new_from_target("me@db.example:2200", window(), cx); });
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[1].name, "db.example");
    EXPECT_EQ(forms[1].host, "db.example");
    EXPECT_EQ(forms[1].port, 2200);
    EXPECT_EQ(forms[1].user, "me");
    EXPECT_NE(forms[1].id, saved.id);
    on_root([&](rv::RootView& r, auto& cx) { r.open_ssh_profile_new_from_target("db.example", window(), cx); });
    EXPECT_EQ(forms.back().port, 22);
    EXPECT_EQ(forms.back().user, "");
    // A target that does not read leaves the new profile empty.
    on_root([&](rv::RootView& r, auto& cx) { r.open_ssh_profile_new_from_target("a b", window(), cx); });
    EXPECT_EQ(forms.back().name, "");
    EXPECT_EQ(forms.back().host, "");
    EXPECT_EQ(pages, std::vector<rv::SettingsPage>(5, rv::SettingsPage::Ssh));
}

}  // namespace
