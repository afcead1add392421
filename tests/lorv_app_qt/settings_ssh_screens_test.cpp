// The SSH hosts and password-trigger pages painted through Qt in the dark
// and light themes: the list with its groups beside the Defaults, a host's
// form in each way of signing in, its port forwards and advanced options,
// the empty state that offers the aliases of ~/.ssh/config, and the rules
// of the password triggers with the form of one. The pictures are kept for a
// person to look at; a few pixels are checked.

#include <fstream>

#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/settings/ssh/host_form.hpp"
#include "lorv_app/settings/ssh/ssh_actions.hpp"
#include "lorv_app/settings/triggers/triggers_page.hpp"
#include "lorv_app/ssh/ssh_config.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app_qt/terminal_screens.hpp"
#include "lorv_kit/notifications.hpp"
#include "testing/memory_credentials.hpp"

#include <QTest>
#include <gtest/gtest.h>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
namespace rv = lorv_app::window::view;
namespace w = lorv_app::window::model;
namespace st = lorv_app::settings;
namespace ssh = lorv_app::settings::ssh;
namespace sp = lorv_core::config::ssh_profile;

// Builds one profile for the fixture's list. Fields not set here keep what with_name gives them;
// the user is "dev" in each, and leaving out the group leaves the host outside any group, as for
// "bastion".
sp::SshProfile host(std::string name, std::string address, std::uint16_t port, std::optional<std::string> group = {}) {
    auto p = sp::SshProfile::with_name(std::move(name));
    p.host = std::move(address);
    p.port = port;
    p.user = "dev";
    p.group = std::move(group);
    return p;
}

class SshScreens : public testing::TerminalScreens {
protected:
    SshScreens() : TerminalScreens("settings_ssh_") {}
    // The handles are members of this class and would outlive the base's TearDown, so they are let
    // go first.
    void TearDown() override {
        root = {};
        state = {};
        TerminalScreens::TearDown();
    }
    // Points HOME into the temporary directory, so a test can supply its own ~/.ssh/config. dir is
    // inherited and therefore already built when this initialiser reads it.
    lorv_testing::ScopedEnv home{"HOME", dir.path().c_str()};

    // Runs body once per theme on a window already showing the SSH section, then takes the
    // picture. Since body runs more than once, it has to set up all it needs itself, such as
    // opening the host's form, and not count on an earlier pass.
    void each_theme(const std::string& name, const std::function<void()>& body, ui::Size size = {1180, 760}) {
        in_both_themes(
            [&] {
                // Credentials are held in memory. The store is set before the settings are
                // installed and before any form can ask for a password.
                ssh::set_credential_store(*app, std::make_shared<lorv_testing::MemoryCredentials>());
                st::install(*app);
                show(size);
                body();
                // Bodies often end with type() or set_auth(), which do not wait for a repaint, so
                // the wait is made here.
                settle_all();
                QImage image = frame(name);
                // The overlay covers the window: the corner is the theme's
                // background, not black.
                EXPECT_GT(testing::pixel(image, 4, image.height() - 4).lightness(), 5);
            },
            [](ui::App&, lorv_app::config::Config& c) {
                // The order matters: open_host takes an index into this list, so 0 is "web" and 1
                // is "db", the one on port 2222. "bastion" is the host with no group.
                c.ssh_profiles = {host("web", "web.example.com", 22, std::string("Prod")),
                                  host("db", "10.0.0.5", 2222, std::string("Prod")),
                                  host("bastion", "gw.example.com", 22),
                                  host("lab", "lab.local", 22, std::string(lorv_app::ssh::kImportedGroup))};
                // TheFormOfAPasswordTrigger opens index 0, the sudo rule. The second rule has an
                // empty first field and a pattern for its prompt, so the list shows both kinds.
                c.password_triggers = {{"sudo", "[sudo] password for dev:", false, "sudo-dev", true, true, 1500},
                                       {"", "Password: ?$", true, "su-root", false, false, 3000}};
            });
    }
    // Opens a window without tabs and puts the settings over it. The section is opened only after
    // a first frame has been presented, and settings() depends on it having been opened.
    void show(ui::Size size) {
        ui::WindowOptions wo;
        wo.size = size;
        wo.client_side_title = true;
        id = app->open_window(wo, [&](ui::Window& win, ui::App& a) {
            state = a.new_entity<w::LorvApp>([&](ui::Context<w::LorvApp>& cx) {
                return w::LorvApp(cx, win.id(), w::WorkspaceId::new_v4(), std::nullopt, 13);
            });
            root = a.new_entity<rv::RootView>([&](ui::Context<rv::RootView>& cx) { return rv::RootView(cx, win.id(), state); });
            win.focus(state.read(a)->focus_handle);
            return ui::AnyView(kit::Root::make(a, ui::AnyView(root)));
        });
        ASSERT_TRUE(testing::wait_until([&] { return qt_window().frames_presented() > 0; }));
        on_root([](rv::RootView& r, ui::Window& win, st::RootCx& cx) { st::open_settings_section(r, win, cx, st::SettingsSection::Ssh); });
    }
    // Hands f the root view, the window and the view's context together, as the settings functions
    // want them, and waits for the result to be painted before returning.
    template <class F>
    void on_root(F&& f) {
        root.update(*app, [&](rv::RootView& r, st::RootCx& cx) { f(r, window(), cx); });
        settle_all();
    }
    void settle_all() {
        testing::pump_for(150ms);
        settle();
    }
    // Dereferences without a check, so it may be called only after show() has opened the settings
    // for the window id.
    st::SettingsState& settings() { return *st::settings_of(*app, id); }
    // There is a form only once load_host_form has run, through open_host or directly; calling
    // this earlier would dereference nothing.
    ssh::HostForm& form() { return *settings().ssh_form; }
    // Sets the whole value at once instead of sending keys, replacing what the field held. It does
    // not wait for a repaint.
    void type(const ssh::Input& input, std::string text) {
        input.update(*app, [&](kit::TextInput& t, ui::Context<kit::TextInput>& cx) { t.set_value(std::move(text), cx); });
    }
    // The profile is copied out of the configuration first, so loading the form does not work on a
    // reference into the global list.
    void open_host(std::size_t i) {
        const auto profile = app->try_global<lorv_app::config::Config>()->ssh_profiles[i];
        on_root([&](rv::RootView& r, ui::Window& win, st::RootCx& cx) { ssh::load_host_form(r, win, cx, profile); });
    }
    // Writes the flag straight into the form, outside any entity update, so the redraw has to be
    // asked for. The form must already be open.
    void set_auth(sp::AuthMode mode) {
        form().flags.auth = mode;
        window().refresh();
    }

    ui::Entity<w::LorvApp> state;
    ui::Entity<rv::RootView> root;
};

TEST_F(SshScreens, TheListBesideTheDefaults) {
    each_theme("list_defaults", [&] {
        on_root([](rv::RootView& r, ui::Window&, st::RootCx& cx) { ssh::select_defaults(r, cx); });
    });
}

TEST_F(SshScreens, AFormInEachWayOfSigningIn) {
    for (auto [mode, name] : {std::pair{sp::AuthMode::Auto, "form_auto"}, std::pair{sp::AuthMode::Password, "form_password"},
                              std::pair{sp::AuthMode::PublicKey, "form_key"}, std::pair{sp::AuthMode::Agent, "form_agent"}}) {
        // The init-capture gives the lambda a variable of its own, because not every compiler lets
        // a structured binding be captured directly.
        each_theme(name, [&, mode = mode] {
            open_host(1);
            set_auth(mode);
        });
    }
}

TEST_F(SshScreens, ANewHostWithErrorsAndAJumpHost) {
    each_theme("form_errors", [&] {
        on_root([](rv::RootView& r, ui::Window& win, st::RootCx& cx) { ssh::load_host_form(r, win, cx, sp::SshProfile::with_name("")); });
        type(form().name, "staging");
        // One above the range would do: a port has 16 bits, so 65535 is the highest and 70000
        // cannot be one.
        type(form().port, "70000");
        // Contains a space and matches none of the four profile names.
        type(form().jump_host, "nosuch host");
    });
}

TEST_F(SshScreens, PortForwardsAndAdvancedOptions) {
    // The window is 1900 high instead of the usual 760 so that both unfolded sections have room in
    // one picture.
    each_theme(
        "forwards_advanced",
        [&] {
            open_host(0);
            on_root([](rv::RootView& r, ui::Window&, st::RootCx& cx) {
                ssh::add_forward_row(r, cx, {sp::ForwardKind::Local, {"", 8080}, {"127.0.0.1", 80}, "web"});
                ssh::add_forward_row(r, cx, {sp::ForwardKind::Dynamic, {"", 1080}, {}, "socks"});
                ssh::add_forward_row(r, cx);
            });
            type(form().forwards[2].listen_port, "9000");
            form().forwards_open = true;
            form().advanced_open = true;
            type(form().proxy_command, "nc -X 5 -x proxy:1080 %h %p");
            type(form().socks_proxy, "proxy:1080");
            // The port is out of range on purpose (99999 is above 65535), while the SOCKS proxy
            // above has a valid one.
            type(form().http_proxy, "proxy:99999");
            type(form().kex, "curve25519-sha256, diffie-hellman-group14-sha256");
        },
        {1180, 1900});
}

TEST_F(SshScreens, TheEmptyStateOffersTheAliasesOfTheConfigFile) {
    // Written before each_theme, so the file is there when the page is first shown. The stream is
    // a temporary and is closed at the end of its statement, which flushes it. The Host line names
    // three aliases: "lab" is also a profile in the fixture, "web2" and "build" are not.
    std::filesystem::create_directories(dir.path() / ".ssh");
    std::ofstream(dir.path() / ".ssh" / "config") << "Host lab web2 build\n  HostName 10.1.1.1\nHost *\n  User me\n";
    each_theme("empty_state", [&] { type(settings().ssh_quick_connect, "me@box.example.com"); });
}

TEST_F(SshScreens, ThePasswordTriggerRules) {
    each_theme("triggers_list", [&] {
        on_root([](rv::RootView& r, ui::Window&, st::RootCx& cx) { st::select_settings_section(r, st::SettingsSection::PasswordTriggers, cx); });
    });
}

TEST_F(SshScreens, TheFormOfAPasswordTrigger) {
    each_theme("triggers_form", [&] {
        // Index 0 is the sudo rule of the fixture's password_triggers.
        on_root([](rv::RootView& r, ui::Window&, st::RootCx& cx) { lorv_app::settings::triggers::open_trigger_form(r, cx, 0); });
    });
}

}  // namespace
}  // namespace lorv::qt
