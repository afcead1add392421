// The tab strip and the tab sidebar painted through Qt: strips of 1, 6 and
// 30 tabs (marks, git parts, a hovered close button, key hints), the
// sidebar grouped by repository with agents in several states, and drags
// in progress, in the dark and light themes. The pictures are kept for a
// person to look at; a few facts are checked.

#include "lorv_app/tab_strip/labels.hpp"
#include "lorv_app/tab_strip/sidebar_view.hpp"
#include "lorv_app/tab_strip/tab_area.hpp"
#include "lorv_kit/text_input.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_app_qt/themed_app.hpp"
#include "lorv_qt/window.hpp"
#include "lorv_ui/recording_painter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
namespace ts = lorv_app::tab_strip;
using ts::GroupKey;

struct AreaHost {
    std::shared_ptr<ts::AreaModel> model;
    std::shared_ptr<std::optional<ui::Entity<ts::AreaState>>> seen;
    ts::AreaOps ops;
    ui::AnyElement render(ui::Window& w, ui::Context<AreaHost>& cx) {
        auto state = ts::area_state(w, cx.app());
        *seen = state;
        auto area = ts::tab_area_of(*model, ops, state, w, cx.app());
        const auto& theme = kit::Theme::of(cx.app());
        auto root = ui::div().size_full().flex().flex_col().bg(theme.color(kit::Slot::Background)).text_color(theme.color(kit::Slot::Foreground));
        root.child(ui::div().flex().items_center().h(ui::px(40)).w_full().flex_shrink_0().border_b(1).border_color(theme.color(kit::Slot::TitleBarBorder)).child(std::move(area.strip)));
        auto body = ui::div().flex().flex_1().min_h(ui::px(0)).w_full();
        if (area.sidebar) body.child(std::move(area.sidebar));
        body.child(ui::div().flex_1());
        root.child(std::move(body));
        return ui::AnyElement(std::move(root));
    }
};

ts::TabInfo info(std::string label, std::optional<std::string> identity, std::optional<std::string> dir,
                 std::optional<ts::GitStatus> git = std::nullopt) {
    ts::TabInfo t;
    t.label = std::move(label);
    t.identity = std::move(identity);
    t.directory = dir;
    if (dir) t.suffix = lorv_app::tab_strip::short_title(*dir, std::nullopt);
    t.git = std::move(git);
    return t;
}

std::vector<ts::TabInfo> six() {
    std::vector<ts::TabInfo> t;
    t.push_back(info("lorv", "ana@dev-box", "~/src/lorv", ts::GitStatus{"main", 42, 7}));
    t.back().agent = ts::CLIAgent::Claude;
    t.back().status = ts::AgentStatus::Working;
    t.push_back(info("server", std::nullopt, "~/src/lorv/server", ts::GitStatus{"feature/tab-strip", 3, 0}));
    t.back().agent = ts::CLIAgent::Codex;
    t.back().status = ts::AgentStatus::Waiting;
    t.push_back(info("logs", "ops@web-01", "/var/log/nginx"));
    t.back().ssh_dot = true;
    t.back().machine = "web-01";
    t.push_back(info("docs", std::nullopt, "~/notes", std::nullopt));
    t.back().name = "Release notes";
    t.back().zoomed = true;
    t.push_back(info("api", std::nullopt, "~/src/api", ts::GitStatus{"main", 0, 12}));
    t.back().agent = ts::CLIAgent::Gemini;
    t.back().status = ts::AgentStatus::Done;
    t.back().unread = 3;
    t.back().broadcast = true;
    t.push_back(info("\u6f22\u5b57 build \U0001F680", std::nullopt, "~/src/\u6f22\u5b57-project"));
    return t;
}

// The x of the first text run that reads `what` in a recorded scene.
std::optional<float> text_x(const std::vector<std::string>& scene, const std::string& what) {
    for (const auto& line : scene)
        if (line.starts_with("text ") && line.find("\"" + what + "\"") != std::string::npos) return std::stof(line.substr(5));
    return std::nullopt;
}
// The left edge of the first icon drawn from an asset whose path holds `asset`.
std::optional<float> icon_x(const std::vector<std::string>& scene, const std::string& asset) {
    for (const auto& line : scene)
        if (line.starts_with("icon ") && line.find(asset) != std::string::npos) return std::stof(line.substr(5));
    return std::nullopt;
}

class TabAreaScreens : public testing::ThemedApp {
protected:
    std::vector<std::string> scene() { return ui::record(window().last_scene()); }
    std::string texts() {
        std::string out;
        for (const auto& l : scene())
            if (l.starts_with("text ") || l.starts_with("icon ")) out += l + "\n";
        return out;
    }
    void show(ts::AreaModel m, ui::Size size) {
        model = std::make_shared<ts::AreaModel>(std::move(m));
        ui::WindowOptions wo;
        wo.size = size;
        auto mod = model;
        auto out = seen;
        id = app->open_window(wo, [mod, out](ui::Window&, ui::App& a) {
            return ui::AnyView(a.new_entity<AreaHost>([&](ui::Context<AreaHost>&) { return AreaHost{mod, out, {}}; }));
        });
        ASSERT_TRUE(testing::wait_until([&] { return qt_window().frames_presented() > 0; }));
        settle();
    }
    // Two frames: a preview reads the pointer of the frame before.
    void settle() {
        ASSERT_TRUE(testing::present_frame(window()));
        ASSERT_TRUE(testing::present_frame(window()));
    }
    void move(ui::Point p, std::optional<ui::MouseButton> held = std::nullopt) {
        window().dispatch_event(ui::MouseMoveEvent{p, held, {}});
        settle();
    }
    QImage frame(const std::string& name) {
        QImage image = qt_window().snapshot();
        testing::keep_screenshot(image, "tab_area_" + name + "_" + preset);
        return image.convertToFormat(QImage::Format_ARGB32);
    }
    const ts::AreaState& state() { return *seen->value().read(*app); }
    ui::Window& window() { return *app->window(id); }
    QtWindow& qt_window() { return static_cast<QtWindow&>(window().platform_window()); }
    void in_both_themes(const std::function<void()>& body) {
        for (const char* p : {"dark", "light"}) {
            SCOPED_TRACE(p);
            preset = p;
            start(p);
            body();
            TearDown();
        }
    }

    std::string preset;
    std::shared_ptr<ts::AreaModel> model;
    std::shared_ptr<std::optional<ui::Entity<ts::AreaState>>> seen = std::make_shared<std::optional<ui::Entity<ts::AreaState>>>();
    ui::WindowId id = 0;
};

TEST_F(TabAreaScreens, StripsOfOneSixAndThirtyTabs) {
    in_both_themes([&] {
        ts::AreaModel m;
        m.settings.tabs_left = false;
        m.tabs = {six()[0]};
        show(m, {1100, 120});
        frame("strip_1");
        // The chip's git part ends the chip; hovered, the chip's close button
        // takes the end and the git part moves out from under it.
        const ui::Bounds first = state().tab_bounds.at(0);
        const auto removed_at = text_x(scene(), "\u22127");
        ASSERT_TRUE(removed_at) << texts();
        const float removed_width = first.right() - 1 - 6 - *removed_at;
        move({first.left() + 20, first.center().y});
        frame("strip_1_hover");
        const auto moved_to = text_x(scene(), "\u22127");
        const auto close_at = icon_x(scene(), "close");
        ASSERT_TRUE(moved_to && close_at) << texts();
        EXPECT_LE(*moved_to + removed_width, *close_at + 0.5f) << "the close button covers the git part";
        app->close_window(id);

        m.tabs = six();
        m.active = 1;
        show(m, {1400, 120});
        const ui::Bounds third = state().tab_bounds.at(2);
        move(third.center());
        const QImage hovered = frame("strip_6_hover");
        EXPECT_GT(third.size.width, 100.f);
        app->close_window(id);

        m.key_hints = true;
        show(m, {1400, 120});
        frame("strip_6_hints");
        app->close_window(id);

        m.key_hints = false;
        m.tabs.clear();
        for (int i = 0; i < 5; ++i)
            for (auto& t : six()) m.tabs.push_back(t);
        m.active = 4;
        show(m, {1400, 120});
        frame("strip_30");
        EXPECT_EQ(state().tab_bounds.size(), 30u);
        app->close_window(id);
    });
}

// An agent in the foreground whose hooks never said anything is idle: its
// avatar without a dot, beside a working one and a plain shell.
TEST_F(TabAreaScreens, AnIdleAgentsTab) {
    in_both_themes([&] {
        ts::AreaModel m;
        m.tabs = {info("api", std::nullopt, "~/src/api"), six()[0], info("shell", std::nullopt, "~")};
        m.tabs[0].agent = ts::CLIAgent::Codex;
        m.tabs[0].status = ts::AgentStatus::Idle;
        show(m, {900, 120});
        frame("strip_idle_agent");
        EXPECT_TRUE(icon_x(scene(), "agents/codex")) << texts();
        EXPECT_TRUE(icon_x(scene(), "agents/claude")) << texts();
        app->close_window(id);
    });
}

TEST_F(TabAreaScreens, StripDragInProgress) {
    in_both_themes([&] {
        ts::AreaModel m;
        m.tabs = six();
        show(m, {1400, 120});
        const ui::Point from = state().tab_bounds.at(0).center();
        window().dispatch_event(ui::MouseDownEvent{ui::MouseButton::Left, from, {}, 1, false});
        for (float dx : {5.f, 60.f, 200.f, 260.f, 260.f}) move({from.x + dx, from.y}, ui::MouseButton::Left);
        frame("strip_drag");
        ASSERT_TRUE(state().reorder);
        EXPECT_EQ(state().reorder->target, 1u);
        window().dispatch_event(ui::MouseUpEvent{ui::MouseButton::Left, {from.x + 260, from.y}, {}, 1});
        app->close_window(id);
    });
}

ts::AreaModel grouped() {
    ts::AreaModel m;
    m.settings.tabs_left = true;
    m.tabs = six();
    const auto lorv = GroupKey::path("/home/ana/src/lorv");
    m.tabs[0].group = m.tabs[1].group = lorv;
    m.tabs[1].git = m.tabs[0].git;
    m.tabs[2].group = GroupKey::custom("servers");
    m.tabs[4].group = GroupKey::path("/home/ana/src/api");
    m.tabs[5].group = GroupKey::custom("servers");
    m.active = 1;
    return m;
}

TEST_F(TabAreaScreens, SidebarGroupedByRepository) {
    in_both_themes([&] {
        show(grouped(), {900, 560});
        frame("sidebar");
        EXPECT_TRUE(text_x(scene(), "Search tabs\u2026")) << "the sidebar's search says what it searches";
        EXPECT_TRUE(state().row_bounds.at(0).has_value());
        const ui::Point from = state().row_bounds.at(0)->center();
        window().dispatch_event(ui::MouseDownEvent{ui::MouseButton::Left, from, {}, 1, false});
        const float to = state().row_bounds.at(1)->bottom() + 6;
        for (float y : {from.y + 4, from.y + 20, to, to}) move({from.x, y}, ui::MouseButton::Left);
        frame("sidebar_drag");
        window().dispatch_event(ui::MouseUpEvent{ui::MouseButton::Left, {from.x, to}, {}, 1});
        app->close_window(id);
    });
}

// A thousand tabs in three groups, the active one far down: the list opens
// scrolled to it, rows of both heights around it, and a group header in
// view keeps its place among them.
TEST_F(TabAreaScreens, SidebarOfAThousandTabsScrolledToTheActiveOne) {
    in_both_themes([&] {
        ts::AreaModel m;
        m.settings.tabs_left = true;
        for (int i = 0; i < 1000; ++i) {
            auto t = info("tab " + std::to_string(i), std::nullopt, "~/src/t" + std::to_string(i));
            t.id = lorv_app::window::model::TabId::new_v4();
            if (i % 3 == 0) t.git = ts::GitStatus{"topic-" + std::to_string(i), 3, 1};
            t.group = i < 400 ? GroupKey::path("/home/ana/src/lorv") : i < 700 ? GroupKey::custom("servers")
                                                                               : GroupKey::path("/home/ana/src/api");
            m.tabs.push_back(std::move(t));
        }
        m.active = 702;
        show(m, {900, 560});
        settle();
        frame("sidebar_thousand");
        ASSERT_TRUE(state().row_bounds.at(702).has_value());
        ASSERT_TRUE(state().sidebar_list.has_value());
        EXPECT_GE(state().row_bounds.at(702)->top(), state().sidebar_list->top());
        EXPECT_LE(state().row_bounds.at(702)->bottom(), state().sidebar_list->bottom() + 1);
        EXPECT_TRUE(text_x(scene(), "tab 702"));
        EXPECT_FALSE(text_x(scene(), "tab 10"));
        app->close_window(id);
    });
}

// The sidebar's search with the keyboard in it: the ring around its box
// shows in both themes, whole, inside the sidebar.
TEST_F(TabAreaScreens, SidebarSearchFocusRing) {
    in_both_themes([&] {
        show(grouped(), {900, 560});
        const QColor ring = [&] {
            const auto c = kit::Theme::of(*app).color(kit::Slot::Ring).to_rgba();
            return QColor(c.r, c.g, c.b);
        }();
        // The box's left edge, halfway down it: below the strip (40) and the
        // sidebar's title area (40), in the middle of its 38 px row.
        const auto ringed = [&](const QImage& image) {
            for (int x = 0; x < 16; ++x)
                if (testing::near(testing::pixel(image, x, 99), ring, 40)) return true;
            return false;
        };
        EXPECT_FALSE(ringed(frame("sidebar_search_resting")));
        auto search = ts::sidebar_search(seen->value(), *app);
        search.read(*app)->focus(window());
        search.update(*app, [](kit::TextInput& t, ui::Context<kit::TextInput>& cx) { t.set_value("ap", cx); });
        settle();
        const QImage focused = frame("sidebar_search_focused");
        EXPECT_TRUE(ringed(focused)) << testing::describe(testing::pixel(focused, 5, 99));
        app->close_window(id);
    });
}

// The sidebar's hover card for a row that left out its place and machine
// (a machine label too long for the card), and the new-tab menu with the shells of the machine and saved hosts.
TEST_F(TabAreaScreens, SidebarHoverCardAndNewTabMenu) {
    in_both_themes([&] {
        ts::AreaModel m = grouped();
        m.tabs[2].location = "ops@web-01 /var/log/nginx";
        m.tabs[2].machine = "web-01.eu-central-1.compute.internal.infrastructure.example-company.lan (jump host)";
        show(m, {900, 560});
        ASSERT_TRUE(state().row_bounds.at(2).has_value());
        const ui::Bounds row = *state().row_bounds.at(2);
        move({row.left() + 60, row.top() + 12});
        for (int i = 0; i < 8; ++i) {
            std::this_thread::sleep_for(100ms);
            settle();
        }
        frame("sidebar_card");
        app->close_window(id);

        ts::AreaModel top;
        top.tabs = {six()[0], six()[2]};
        top.shells = {{"bash", {"/bin/bash", {}, true}}, {"fish", {"/usr/bin/fish", {}, false}}};
        top.default_shell = "bash";
        top.hosts = {{"Prod", {{ts::Uuid::new_v4(), "web-01", "ops@web-01.lan"}, {ts::Uuid::new_v4(), "db-01", "ops@db-01.lan"}}},
                     {"", {{ts::Uuid::new_v4(), "lab", "me@lab:2222"}}}};
        show(top, {1000, 520});
        const ui::Point plus{state().tab_bounds.at(1).right() + 6 + 16, state().tab_bounds.at(1).center().y};
        window().dispatch_event(ui::MouseMoveEvent{plus, std::nullopt, {}});
        window().dispatch_event(ui::MouseDownEvent{ui::MouseButton::Left, plus, {}, 1, false});
        window().dispatch_event(ui::MouseUpEvent{ui::MouseButton::Left, plus, {}, 1});
        settle();
        frame("new_tab_menu");
        // Its separator is the line every menu draws, in the theme's border colour.
        const std::string line = "x1 bg=" + ui::to_string(kit::Theme::of(*app).color(kit::Slot::Border));
        const auto frame_scene = scene();
        EXPECT_TRUE(std::ranges::any_of(frame_scene, [&](const std::string& l) {
            return l.starts_with("quad ") && l.find(line) != std::string::npos;
        })) << "no separator of the border colour";
        app->close_window(id);
    });
}

}  // namespace
}  // namespace lorv::qt
