// The Agents page of the settings overlay painted through Qt, in the light
// and dark themes: a window with an SSH tab (so the machine picker shows),
// the agents in their three states with an outcome under one row, the
// reason a host cannot be read, and a narrow window. The pictures are kept
// for a person to look at; a few pixels are checked.

#include "lorv_app/agents/fork.hpp"
#include "lorv_app/agents/machines.hpp"
#include "lorv_app/settings/overlay.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_core/agents/agent_hooks.hpp"
#include "lorv_kit/notifications.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_app_qt/terminal_screens.hpp"
#include "lorv_qt/window.hpp"

#include <gtest/gtest.h>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
namespace ptree = lorv_app::pane_tree;
namespace rv = lorv_app::window::view;
namespace w = lorv_app::window::model;
namespace st = lorv_app::settings;
namespace hk = lorv_core::agents::agent_hooks;

constexpr std::string_view kPrompt = "\x1b[1;32mdev@box\x1b[0m:\x1b[1;34m~/src/lorv\x1b[0m$ ";

class AgentsPageScreens : public testing::TerminalScreens {
protected:
    AgentsPageScreens() : TerminalScreens("agents_page_") {}
    void TearDown() override {
        root = {};
        state = {};
        TerminalScreens::TearDown();
    }
    // Once per theme: the page open over a window of two tabs (the second
    // one inside an ssh hop), its state set by `fill`, then the picture.
    void each_theme(const std::string& name, ui::Size size, const std::function<void(st::AgentHooksPage&)>& fill) {
        in_both_themes([&] {
            st::install(*app);
            lorv_app::agents::install(*app);
            show(size);
            root.update(*app, [](rv::RootView& r, ui::Context<rv::RootView>& cx) {
                st::open_settings_section(r, *cx.app().window(r.window_id()), cx, st::SettingsSection::Agents);
            });
            testing::pump_for(300ms);
            if (auto* s = st::settings_of(*app, id)) fill(s->agents);
            window().refresh();
            testing::pump_for(200ms);
            settle();
            QImage image = frame(name);
            // The overlay covers the window: its corner is not the panes' background.
            EXPECT_FALSE(testing::near(testing::pixel(image, int(size.width) - 5, int(size.height) - 5),
                                       testing::pixel(image, 5, 5), 0));
        });
    }
    void show(ui::Size size) {
        ui::WindowOptions wo;
        wo.size = size;
        wo.client_side_title = true;
        id = app->open_window(wo, [&](ui::Window& win, ui::App& a) {
            state = a.new_entity<w::LorvApp>([&](ui::Context<w::LorvApp>& cx) {
                return w::LorvApp(cx, win.id(), w::WorkspaceId::new_v4(), std::nullopt, 13);
            });
            state.update(a, [&](w::LorvApp& s, ui::Context<w::LorvApp>&) {
                s.tabs.emplace_back(ptree::Pane(terminal(kPrompt)));
                s.tabs.emplace_back(ptree::Pane(terminal(kPrompt)));
            });
            root = a.new_entity<rv::RootView>([&](ui::Context<rv::RootView>& cx) { return rv::RootView(cx, win.id(), state); });
            return ui::AnyView(kit::Root::make(a, ui::AnyView(root)));
        });
        // The second tab's shell runs ssh to a build host.
        views.back().read(*app)->terminal.state->remote_context.set(lorv_core::wire::protocol::RemoteContext{
            lorv_core::wire::protocol::RemoteKind::Ssh, {"ssh", "-p", "2222", "dev@build.example.org"}, "dev@build.example.org"});
        ASSERT_TRUE(testing::wait_until([&] { return qt_window().frames_presented() > 0; }));
        wait_for_text();
    }

public:
    static std::vector<st::AgentHookRow> rows() {
        std::vector<st::AgentHookRow> out;
        for (hk::HookAgent a : hk::kHookAgents) {
            hk::HooksState s = hk::HooksState::NotInstalled;
            if (a == hk::HookAgent::Claude || a == hk::HookAgent::Kimi) s = hk::HooksState::Installed;
            if (a == hk::HookAgent::Codex) s = hk::HooksState::Outdated;
            out.push_back({a, s, "~/." + std::string(hk::slug(a)) + "/settings.json"});
        }
        return out;
    }

protected:
    ui::Entity<w::LorvApp> state;
    ui::Entity<rv::RootView> root;
};

void with_rows(st::AgentHooksPage& p) {
    p.list = st::AgentHooksView::of_rows(AgentsPageScreens::rows());
    p.status = std::pair{hk::HookAgent::Codex,
                         std::string("Installed, but could not run `codex features enable hooks` (codex: not found) — run it once manually")};
}

TEST_F(AgentsPageScreens, Rows) { each_theme("rows", {1100, 760}, with_rows); }

TEST_F(AgentsPageScreens, HostChosenAndUnreachable) {
    each_theme("error", {1100, 500}, [](st::AgentHooksPage& p) {
        p.host = lorv_app::agents::machine_host_id("dev@build:2222");
        p.list = st::AgentHooksView::failed(
            "No open SSH tab to this machine, so its agent config can't be read or written. Open an SSH tab to it, then "
            "come back to install.");
    });
}

TEST_F(AgentsPageScreens, Loading) {
    each_theme("loading", {1100, 500}, [](st::AgentHooksPage& p) { p.list = st::AgentHooksView::loading(); });
}

TEST_F(AgentsPageScreens, NarrowWindow) { each_theme("narrow", {560, 760}, with_rows); }

}  // namespace
}  // namespace lorv::qt
