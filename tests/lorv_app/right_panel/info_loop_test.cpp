// The Info tab's cycle in a window over a real server: a pane running a
// listening web server shows its processes and its port; the question is
// asked again every 2 s while the tab shows and stops once it is hidden;
// an answer for a pane no longer shown is dropped; a server that never
// answers gives "unavailable" within the local query's limit.

#include <csignal>
#include <future>

#include "lorv_app/right_panel/info_loop.hpp"
#include "lorv_app/right_panel/info_model.hpp"
#include "lorv_app/right_panel/panel_state.hpp"
#include "lorv_app/right_panel/panel_view.hpp"

#include "lorv_app/diff/overlay.hpp"
#include "lorv_kit/icons.hpp"

#include "../window/view/root_fixture.hpp"
#include "testing/git_fixture.hpp"

namespace {

using namespace root_testing;
using namespace std::chrono_literals;
namespace rp = lorv_app::right_panel;
namespace protocol = lorv_core::wire::protocol;
using lorv_core::config::RightPanelTab;

class InfoTabTest : public RootServerTest {
protected:
    void SetUp() override {
        RootServerTest::SetUp();
        rp::install(app);
    }
    rp::InfoState& info() { return rp::panel_state(app, window_id).info; }
    std::string drawn() {
        window().refresh();
        frame();
        std::string out;
        for (const auto& line : record(window().last_scene()))
            if (line.rfind("text", 0) == 0) out += line + "\n";
        return out;
    }
    void show_info() {
        on_root([](rv::RootView& r, auto& cx) { r.set_right_panel_tab(RightPanelTab::Info, cx); });
    }
    void hide_panel() {
        on_root([](rv::RootView& r, auto& cx) { r.toggle_right_panel(cx); });
    }
    // The centre of a drawn icon of this asset, if one shows.
    std::optional<Point> icon_centre(const std::string& asset) {
        window().refresh();
        frame();
        for (const auto& l : record(window().last_scene())) {
            float x = 0, y = 0, wd = 0, ht = 0;
            char name[256] = {};
            if (std::sscanf(l.c_str(), "icon %f,%f %fx%f %255s", &x, &y, &wd, &ht, name) == 5 && asset == name &&
                l.find("opacity=0") == std::string::npos)
                return Point{x + wd / 2, y + ht / 2};
        }
        return std::nullopt;
    }
    static protocol::PaneProcs two_procs(std::string name) {
        protocol::PaneProcs p;
        p.procs = {{1, "sh", 0, false}, {2, std::move(name), 1, true}};
        return p;
    }
};

TEST_F(InfoTabTest, ListeningWebServerShowsItsProcessAndPort) {
    if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
    on_state([](w::LorvApp& s, auto& cx) {
        s.new_tab_with_cwd(std::nullopt, sh("python3 -m http.server 0 --bind 127.0.0.1; true"), cx);
    });
    ASSERT_TRUE(all_landed());
    show_info();
    std::optional<std::uint16_t> port;
    ASSERT_TRUE(until([&] {
        const auto& p = info().procs;
        if (!p || p->ports.empty()) return false;
        port = p->ports.front().port;
        return true;
    })) << drawn();
    ASSERT_TRUE(until([&] {
        const auto text = drawn();
        return text.find(std::to_string(*port)) != std::string::npos &&
               text.find("python3") != std::string::npos && text.find("PORTS") != std::string::npos &&
               text.find("PROCESSES") != std::string::npos;
    })) << drawn();
    const auto text = drawn();
    EXPECT_NE(text.find("SESSION"), std::string::npos);
    EXPECT_NE(text.find("\"shell\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"sh\""), std::string::npos) << text;

    // This computer reaches the port: its row offers the browser, at the
    // address the server is bound to.
    const auto at = RootWindowTest::drawn(std::to_string(*port));
    ASSERT_TRUE(at);
    move(*at + Point{2, -4});
    const auto globe = icon_centre(lorv::kit::icon_path(lorv::kit::IconName::Globe));
    ASSERT_TRUE(globe) << "no Open in Browser on the port's row";
    click(*globe);
    EXPECT_EQ(platform.opened_urls(), std::vector<std::string>{"http://127.0.0.1:" + std::to_string(*port)});
}

// The "changes" value of a pane in a repository with changes opens the
// diff over HEAD.
TEST_F(InfoTabTest, TheChangesOpenTheDiffOverHead) {
    lorv_app::diff::install(app, {[](App&, lorv_app::diff::HostId, const std::string&) -> std::uint64_t { return 0; },
                                  [](std::int64_t, std::int64_t) { return std::string(); },
                                  {}});
    lorv_testing::GitRepo repo;
    repo.write("a.txt", "one\n");
    repo.commit_all("first");
    repo.write("a.txt", "one\ntwo\n");
    on_state([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(repo.path(), sh("sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    show_info();
    // The tabs may show the counts too; the panel's are the rightmost.
    const auto panel_counts = [&]() -> std::optional<Point> {
        std::optional<Point> best;
        for (const auto& l : scene()) {
            float x = 0, y = 0;
            if (l.find("\"+1\"") != std::string::npos && std::sscanf(l.c_str(), "text %f,%f", &x, &y) == 2 &&
                x > 800 - 250 && (!best || x > best->x))
                best = Point{x, y};
        }
        return best;
    };
    ASSERT_TRUE(until([&] { return panel_counts().has_value(); })) << drawn();
    click(*panel_counts() + Point{2, -4});
    const auto* d = lorv_app::diff::overlay_of(st());
    ASSERT_TRUE(d) << "no diff overlay";
    EXPECT_EQ(d->repo, repo.path());
    EXPECT_TRUE(std::holds_alternative<lorv_core::git::diff::DiffSource::Head>(d->source.value));
    EXPECT_FALSE(d->focus_file);
}

TEST_F(InfoTabTest, AskedEveryTwoSecondsWhileShownAndNotOnceHidden) {
    open_tabs(1);
    std::atomic<int> asked{0};
    info().query = [&](std::shared_ptr<lorv_core::host::Host>, std::uint64_t) {
        ++asked;
        rp::ProcsAnswer a;
        a.procs = two_procs("vim");
        return a;
    };
    frame();
    EXPECT_EQ(asked.load(), 0) << "nothing is asked while the tab is not shown";
    show_info();
    ASSERT_TRUE(eventually([&] { frame(); return info().procs.has_value(); }));
    EXPECT_EQ(asked.load(), 1);
    platform.advance_clock(1900ms);
    frame();
    EXPECT_EQ(asked.load(), 1);
    platform.advance_clock(200ms);
    ASSERT_TRUE(eventually([&] { frame(); return asked.load() == 2; }));
    hide_panel();
    platform.advance_clock(2100ms);
    // The second answer lands in its own time, maybe after these frames:
    // hidden, the cycle ends then, or when the wait after it runs out.
    ASSERT_TRUE(eventually([&] { frame(); return !info().query_in_flight; }));
    platform.advance_clock(5000ms);
    frame();
    EXPECT_EQ(asked.load(), 2);
    EXPECT_FALSE(info().query_in_flight);
    // Shown again: the cycle starts again at once.
    show_info();
    ASSERT_TRUE(eventually([&] { frame(); return asked.load() == 3; }));
}

TEST_F(InfoTabTest, AnswerForAPaneNoLongerShownIsDropped) {
    open_tabs(1);
    std::promise<void> release_first;
    auto first_gate = release_first.get_future().share();
    std::atomic<int> asked{0};
    info().query = [&, first_gate](std::shared_ptr<lorv_core::host::Host>, std::uint64_t) {
        const int n = ++asked;
        if (n == 1) first_gate.wait();
        rp::ProcsAnswer a;
        a.procs = two_procs(n == 1 ? "first-pane" : "second-pane");
        return a;
    };
    show_info();
    ASSERT_TRUE(eventually([&] { frame(); return asked.load() == 1; }));
    const auto first_generation = info().generation;
    open_tabs(1);  // the new tab is active: another pane is in view
    ASSERT_TRUE(eventually([&] { frame(); return asked.load() == 2 && info().procs.has_value(); }));
    EXPECT_GT(info().generation, first_generation);
    release_first.set_value();
    platform.advance_clock(100ms);
    frame();
    ASSERT_TRUE(info().procs);
    EXPECT_EQ(info().procs->procs[1].name, "second-pane");
}

TEST_F(InfoTabTest, StoppedServerGivesUnavailableWithinTheLimit) {
    open_tabs(1);
    const auto pid = server.dir().recorded_pid();
    ASSERT_GT(pid, 0);
    std::uint64_t pane = 0;
    for (const auto& v : st().tabs[0].pane.terminals()) pane = v.read(app)->pane_id;
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    const auto started = std::chrono::steady_clock::now();
    auto answer = rp::query_procs(nullptr, pane);
    const auto took = std::chrono::steady_clock::now() - started;
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(answer.procs);
    EXPECT_EQ(answer.procs->probe.state, protocol::PortProbe::State::Unavailable);
    EXPECT_TRUE(answer.procs->procs.empty());
    // The limit is 2 s; the server's general reply wait is 15 s.
    EXPECT_LT(took, 10s);
    EXPECT_EQ(rp::no_ports_text(rp::no_ports_reason(false, answer.procs)), "Couldn't check what this pane is listening on.");
}

}  // namespace
