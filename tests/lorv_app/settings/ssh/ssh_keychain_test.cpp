// The SSH page's secrets in a real Secret Service (a private bus with an
// unlocked keyring daemon): a host saved with a password keeps it in the
// keyring and not in config.json, the password follows the endpoint, a
// shared endpoint keeps its password when one host goes, a passphrase
// belongs to the SHA-512 of its key file, and a password trigger's secret is
// stored, moved with its credential and removed only when unused.

#include <fstream>

#include "../../window/view/root_fixture.hpp"
#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/settings/ssh/host_form.hpp"
#include "lorv_app/settings/ssh/ssh_actions.hpp"
#include "lorv_app/settings/triggers/triggers_page.hpp"
#include "lorv_core/config/keychain.hpp"
#include "testing/scoped_env.hpp"
#include "testing/secret_service.hpp"

namespace {

using namespace root_testing;
namespace st = lorv_app::settings;
namespace ssh = lorv_app::settings::ssh;
namespace tr = lorv_app::settings::triggers;
namespace sp = lorv_core::config::ssh_profile;
namespace kc = lorv_core::config::keychain;

class SshKeychainTest : public RootWindowTest {
protected:
    lorv_testing::TempDir home;
    lorv_testing::ScopedEnv home_env{"HOME", home.path().c_str()};
    lorv_app::hosts::OsCredentialStore store;

    void SetUp() override {
        ASSERT_TRUE(lorv_testing::shared_secret_service().ready()) << "no private Secret Service could be started";
        RootWindowTest::SetUp();
        st::install(app);
        lorv_app::config::ConfigSaver::of(app).write = [](const lorv_core::config::Config& c) { c.save(); };
        on_root([](rv::RootView& r, auto& cx) { st::open_settings_section(r, *cx.app().window(r.window_id()), cx, st::SettingsSection::Ssh); });
    }
    std::optional<std::string> secret(std::string_view service, std::string_view account) {
        auto got = store.get(service, account);
        EXPECT_TRUE(got) << got.error().to_string();
        return got ? *got : std::nullopt;
    }
    st::SettingsState& settings() { return *st::settings_of(app, window_id); }
    ssh::HostForm& form() { return *settings().ssh_form; }
    void type(const ssh::Input& input, std::string text) {
        input.update(app, [&](lorv::kit::TextInput& t, Context<lorv::kit::TextInput>& cx) { t.set_value(std::move(text), cx); });
        frame();
    }
    void load(const sp::SshProfile& p) {
        on_root([&](rv::RootView& r, auto& cx) { ssh::load_host_form(r, window(), cx, p); });
        ASSERT_TRUE(until([&] { return form().busy == 0; }));
    }
    std::optional<lorv_core::base::Uuid> save() {
        std::optional<lorv_core::base::Uuid> id;
        on_root([&](rv::RootView& r, auto& cx) { id = ssh::save_host_form(r, window(), cx); });
        EXPECT_TRUE(until([&] { return !settings().ssh_form || form().busy == 0; }));
        return id;
    }
    std::string config_file() {
        std::ifstream in(lorv_core::config::config_dir().value() / "config.json");
        return {std::istreambuf_iterator<char>(in), {}};
    }
    const std::vector<sp::SshProfile>& profiles() { return config().ssh_profiles; }
};

TEST_F(SshKeychainTest, APasswordIsKeptForItsEndpointAndFollowsAChangedPort) {
    load(sp::SshProfile::with_name(""));
    type(form().host, "srv");
    type(form().user, "me");
    type(form().password, "hunter2 secret");
    ASSERT_TRUE(save());
    EXPECT_EQ(secret(kc::kPasswordService, "me@srv:22"), "hunter2 secret");
    ASSERT_EQ(profiles().size(), 1u);
    EXPECT_NE(config_file().find("\"srv\""), std::string::npos);
    EXPECT_EQ(config_file().find("hunter2"), std::string::npos);
    // Saved unchanged, the form has nothing to save.
    EXPECT_FALSE(ssh::has_unsaved_edits(app, window_id));

    type(form().port, "2222");
    EXPECT_TRUE(ssh::has_unsaved_edits(app, window_id));
    ASSERT_TRUE(save());
    EXPECT_EQ(secret(kc::kPasswordService, "me@srv:22"), std::nullopt);
    EXPECT_EQ(secret(kc::kPasswordService, "me@srv:2222"), "hunter2 secret");

    // Opened again, the form shows the stored password; cleared and saved,
    // the entry goes.
    load(profiles()[0]);
    EXPECT_EQ(form().password.read(app)->value(), "hunter2 secret");
    type(form().password, "");
    ASSERT_TRUE(save());
    EXPECT_EQ(secret(kc::kPasswordService, "me@srv:2222"), std::nullopt);
}

TEST_F(SshKeychainTest, AnEndpointSharedWithAnotherHostKeepsItsPassword) {
    auto a = sp::SshProfile::with_name("a");
    a.host = "shared";
    a.user = "ops";
    auto b = a;
    b.id = lorv_core::base::Uuid::new_v4();
    b.name = "b";
    lorv_app::config::change(app, [&](lorv_core::config::Config& c) { c.ssh_profiles = {a, b}; });
    ASSERT_TRUE(store.set(kc::kPasswordService, "ops@shared:22", "pw"));
    // Moving one host to another port leaves the other its password.
    load(a);
    EXPECT_EQ(form().password.read(app)->value(), "pw");
    type(form().port, "2200");
    ASSERT_TRUE(save());
    EXPECT_EQ(secret(kc::kPasswordService, "ops@shared:22"), "pw");
    EXPECT_EQ(secret(kc::kPasswordService, "ops@shared:2200"), "pw");
    // Deleting the host that shares the endpoint with nobody now removes it;
    // deleting one of two that share keeps it.
    auto c = b;
    c.id = lorv_core::base::Uuid::new_v4();
    c.name = "c";
    lorv_app::config::change(app, [&](lorv_core::config::Config& cfg) { cfg.ssh_profiles.push_back(c); });
    on_root([&](rv::RootView& r, auto& cx) { ssh::delete_profile(r, window(), cx, b.id); });
    ASSERT_TRUE(until([&] { return profiles().size() == 2; }));
    frame();
    EXPECT_EQ(secret(kc::kPasswordService, "ops@shared:22"), "pw");
    on_root([&](rv::RootView& r, auto& cx) { ssh::delete_profile(r, window(), cx, c.id); });
    ASSERT_TRUE(until([&] { return !store.get(kc::kPasswordService, "ops@shared:22").value().has_value(); }));
    // The host shown in the form went with its form.
    on_root([&](rv::RootView& r, auto& cx) { ssh::delete_profile(r, window(), cx, a.id); });
    EXPECT_FALSE(settings().ssh_form);
    EXPECT_EQ(settings().ssh_selection, st::SshSelection::None);
    EXPECT_TRUE(until([&] { return !store.get(kc::kPasswordService, "ops@shared:2200").value().has_value(); }));
}

TEST_F(SshKeychainTest, APassphraseBelongsToTheContentsOfItsKeyFile) {
    std::filesystem::create_directories(home.path() / ".ssh");
    std::ofstream(home.path() / ".ssh" / "id_work") << "PRIVATE KEY BYTES";
    const std::string account = kc::key_account_from_contents("PRIVATE KEY BYTES");
    ASSERT_EQ(account.size(), 128u);
    load(sp::SshProfile::with_name(""));
    type(form().host, "srv");
    // No key yet: a typed passphrase is refused with a notice.
    EXPECT_FALSE(form().baseline.passphrase_key);
    type(form().passphrase, "open sesame");
    ASSERT_TRUE(save());
    EXPECT_EQ(secret(kc::kKeyPassphraseService, account), std::nullopt);
    type(form().identity_files, "~/.ssh/id_work");
    ASSERT_TRUE(until([&] { return form().baseline.passphrase_key.has_value() && form().passphrase_loading == 0; }));
    type(form().passphrase, "open sesame");
    ASSERT_TRUE(save());
    EXPECT_EQ(secret(kc::kKeyPassphraseService, account), "open sesame");
    // Another host listing the same key shows the same passphrase.
    auto other = sp::SshProfile::with_name("other");
    other.host = "elsewhere";
    other.identity_files = {"~/.ssh/id_work"};
    load(other);
    EXPECT_EQ(form().passphrase.read(app)->value(), "open sesame");
}

TEST_F(SshKeychainTest, ATriggerSecretIsStoredMovedWithItsCredentialAndRemovedWhenUnused) {
    const auto service = kc::kPasswordTriggerService;
    auto open_form = [&](std::optional<std::size_t> i) {
        on_root([&](rv::RootView& r, auto& cx) { tr::open_trigger_form(r, cx, i); });
        ASSERT_TRUE(until([&] { return settings().trigger_form && settings().trigger_form->busy == 0; }));
    };
    auto save_form = [&] {
        on_root([&](rv::RootView& r, auto& cx) { tr::save_trigger_form(r, window(), cx); });
        EXPECT_TRUE(until([&] { return !settings().trigger_form || settings().trigger_form->busy == 0; }));
    };
    open_form(std::nullopt);
    auto* f = settings().trigger_form.get();
    type(f->pattern, "Password:");
    type(f->credential, " su-root ");
    type(f->secret, " s3cret ");
    save_form();
    ASSERT_EQ(config().password_triggers.size(), 1u);
    EXPECT_EQ(config().password_triggers[0].credential, "su-root");
    EXPECT_EQ(secret(service, "su-root"), " s3cret ");
    EXPECT_EQ(config_file().find("s3cret"), std::string::npos);

    // A second rule shares the credential; renaming the first moves the
    // secret but keeps the old entry for the second.
    lorv_app::config::change(app, [](lorv_core::config::Config& c) { c.password_triggers.push_back(c.password_triggers[0]); });
    open_form(0);
    EXPECT_TRUE(settings().trigger_form->has_secret);
    type(settings().trigger_form->credential, "su-admin");
    save_form();
    EXPECT_EQ(secret(service, "su-admin"), " s3cret ");
    EXPECT_EQ(secret(service, "su-root"), " s3cret ");
    // Deleting the last rule that uses a credential removes its entry.
    on_root([&](rv::RootView& r, auto& cx) { tr::delete_trigger(r, cx, 1); });
    EXPECT_TRUE(until([&] { return !store.get(service, "su-root").value().has_value(); }));
    EXPECT_EQ(secret(service, "su-admin"), " s3cret ");
}

}  // namespace
