// A window's sidebar groups through its real LorvApp: the keys its tabs
// take from what the repository cache knows, the group a new tab starts
// in, and the tab-number keys counting the tabs in the sidebar's order.

#include <filesystem>

#include "lorv_app/actions/actions.hpp"
#include "lorv_app/tab_strip/tab_area.hpp"
#include "lorv_app/terminal/view/pane_status.hpp"
#include "lorv_app/window/view/root_fixture.hpp"

namespace {

using namespace root_testing;
namespace a = lorv_app::actions;
namespace cfg = lorv_core::config;
namespace tv = lorv_app::terminal::view;
using lorv_core::layout::group_key::GroupKey;
using Key = std::optional<GroupKey>;
using Grouping = cfg::SidebarGrouping;

// What the cache says of a directory: never asked, outside any repository, or its root.
enum class Known { Never,
                   Outside,
                   InRepo };

const std::string kRoot = "/srv/repos/proj";

Key custom(std::string_view name) { return GroupKey::custom(name); }
Key path(std::string p) { return GroupKey::path(std::move(p)); }

class SidebarGroupTest : public RootServerTest {
protected:
    lorv_testing::TempDir tmp;
    std::string dir = std::filesystem::canonical(tmp.path()).string();

    // The repository cache holding only `known` for `dir` on `host`.
    void cache_knows(Known known, cfg::HostId host = cfg::HostId::local()) {
        tv::GitStatusCache cache;
        if (known == Known::Outside) cache.repo_by_dir.insert(host, dir, std::nullopt);
        if (known == Known::InRepo) cache.repo_by_dir.insert(host, dir, std::filesystem::path(kRoot));
        app.set_global(std::move(cache));
    }
    // One tab whose shell stands in `dir`, with that directory known to its pane.
    void open_tab_in_dir() {
        on_state([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(dir, sh("sleep 600"), cx); });
        ASSERT_TRUE(all_landed());
        ASSERT_TRUE(until([&] {
            const auto* v = st().tabs.at(0).pane.terminals().at(0).read(app);
            return v && v->cwd() == std::filesystem::path(dir);
        }));
    }
};

TEST_F(SidebarGroupTest, TabKeysFollowWhatTheRepositoryCacheKnows) {
    open_tab_in_dir();
    struct Case {
        const char* what;
        Grouping grouping;
        Known known;
        Key before;
        Key shown;
        Key cell_after;
    };
    const Case cases[] = {
        {"repository root", Grouping::Repo, Known::InRepo, std::nullopt, path(kRoot), path(kRoot)},
        {"root replaces an older path", Grouping::Repo, Known::InRepo, path("/old"), path(kRoot), path(kRoot)},
        {"outside a repository, repo", Grouping::Repo, Known::Outside, path("/old"), std::nullopt, std::nullopt},
        {"outside a repository, repo-or-directory", Grouping::RepoOrDirectory, Known::Outside, std::nullopt, path(dir),
         path(dir)},
        {"not answered yet keeps the previous key", Grouping::Repo, Known::Never, path("/old"), path("/old"), path("/old")},
        {"custom group kept", Grouping::Repo, Known::InRepo, custom("work"), custom("work"), custom("work")},
        {"none: no key, custom cell untouched", Grouping::None, Known::InRepo, custom("work"), std::nullopt,
         custom("work")},
        {"none: no key, path cell untouched", Grouping::None, Known::Outside, path("/old"), std::nullopt, path("/old")},
    };
    for (const auto& c : cases) {
        config().sidebar_grouping = c.grouping;
        cache_knows(c.known);
        st().tabs.at(0).group = c.before;
        const auto keys = st().sidebar_group_keys(app);
        ASSERT_EQ(keys.size(), 1u) << c.what;
        EXPECT_EQ(keys[0], c.shown) << c.what;
        EXPECT_EQ(st().tabs.at(0).group, c.cell_after) << c.what;
    }
    // The tab area's model shows the refreshed key.
    config().sidebar_grouping = Grouping::Repo;
    cache_knows(Known::InRepo);
    st().tabs.at(0).group.reset();
    const auto model = lorv_app::tab_strip::area_model_of(st(), lorv_app::tab_strip::area_state(window(), app), window(), app);
    EXPECT_EQ(model.tabs.at(0).group, path(kRoot));
}

TEST_F(SidebarGroupTest, KeysComeFromThePanesOwnMachine) {
    open_tab_in_dir();
    // Known only for another machine: not known for this pane.
    cache_knows(Known::InRepo, cfg::HostId{42});
    st().tabs.at(0).group = path("/old");
    EXPECT_EQ(st().sidebar_group_keys(app).at(0), path("/old"));
}

TEST(SpawnGroup, DecidesFromTheActiveTabAndTheRepositoryCache) {
    using Decision = std::optional<Key>;
    TestPlatform platform;
    App app{platform};
    app.set_global(lorv_app::config::Config{});
    const std::string dir = "/home/u/notes";
    Entity<w::LorvApp> state;
    app.open_window({}, [&](Window& win, App& a) {
        state = a.new_entity<w::LorvApp>(
            [&](Context<w::LorvApp>& cx) { return w::LorvApp(cx, win.id(), w::WorkspaceId::new_v4(), std::nullopt, 14); });
        return AnyView(state);
    });
    auto& s = *const_cast<w::LorvApp*>(state.read(app));
    const auto decide = [&](std::optional<std::string> cwd) { return s.spawn_group(cwd, app); };

    EXPECT_EQ(decide(dir), Decision{}) << "no cache installed";
    tv::GitStatusCache cache;
    cache.repo_by_dir.insert(cfg::HostId::local(), "/src/proj/lib", std::filesystem::path("/src/proj"));
    cache.repo_by_dir.insert(cfg::HostId::local(), dir, std::nullopt);
    app.set_global(cache);

    struct Case {
        const char* what;
        std::optional<std::string> cwd;
        Grouping grouping;
        Decision expected;
    };
    const Case cases[] = {
        {"repository root", "/src/proj/lib", Grouping::Repo, Decision{path("/src/proj")}},
        {"outside, repo: no group", dir, Grouping::Repo, Decision{Key{}}},
        {"outside, repo-or-directory: the directory", dir, Grouping::RepoOrDirectory, Decision{path(dir)}},
        {"not answered yet", "/elsewhere", Grouping::Repo, Decision{}},
        {"no directory", std::nullopt, Grouping::Repo, Decision{}},
    };
    for (const auto& c : cases) {
        app.try_global<lorv_app::config::Config>()->sidebar_grouping = c.grouping;
        EXPECT_EQ(decide(c.cwd), c.expected) << c.what;
    }

    // A window of a workspace elsewhere asks under that machine's id.
    cfg::session::RemoteTarget target{cfg::session::RemoteTarget::Alias{"box"}};
    s.remote = lorv_app::terminal::link::PaneWorkspace{std::nullopt, target};
    EXPECT_EQ(decide("/src/proj/lib"), Decision{}) << "known only on this computer";
    app.update_global<tv::GitStatusCache>([&](tv::GitStatusCache& c, App&) {
        c.repo_by_dir.insert(target.host_id(), "/src/proj/lib", std::filesystem::path("/src/proj"));
    });
    EXPECT_EQ(decide("/src/proj/lib"), Decision{path("/src/proj")});
}

TEST_F(SidebarGroupTest, ANewTabJoinsTheActiveTabsCustomGroupElseItsDirectorysSection) {
    open_tab_in_dir();
    cache_knows(Known::Outside);
    // A plain folder with the default grouping: no folder section, the tab is in "Scratch".
    on_state([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(dir, sh("sleep 600"), cx); });
    ASSERT_EQ(st().tabs.size(), 2u);
    EXPECT_EQ(st().tabs.at(st().active).group, Key{});
    // From a tab in a custom group, even a directory in a repository joins that group.
    cache_knows(Known::InRepo);
    st().tabs.at(st().active).group = custom("work");
    on_state([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(dir, sh("sleep 600"), cx); });
    ASSERT_EQ(st().tabs.size(), 3u);
    EXPECT_EQ(st().tabs.at(st().active).group, custom("work"));
    on_state([&](w::LorvApp& s, auto& cx) { s.copy_tab(0, cx); });
    ASSERT_EQ(st().tabs.size(), 4u);
    EXPECT_EQ(st().tabs.at(st().active).group, custom("work"));
    ASSERT_TRUE(all_landed());
}

TEST_F(SidebarGroupTest, TabNumberKeysCountInTheSidebarsOrder) {
    // Outside any repository, whichever folder the tests run from, and
    // once the panes' own probes have said so: tab 0 stays in "Scratch".
    for (int i = 0; i < 4; ++i)
        on_state([&](w::LorvApp& s, auto& cx) { s.new_tab_with_cwd(dir, sh("sleep 600"), cx); });
    ASSERT_TRUE(all_landed());
    ASSERT_TRUE(until([&] {
        const auto* cache = app.try_global<tv::GitStatusCache>();
        const auto known = cache ? cache->known_repo_for(cfg::HostId::local(), dir) : std::nullopt;
        return known && !*known;
    }));
    config().tab_bar_position = cfg::TabBarPosition::Left;
    // Sections: "work" (tabs 1 and 3), "ops" (tab 2), then "Scratch" (tab 0).
    st().tabs.at(1).group = custom("work");
    st().tabs.at(2).group = custom("ops");
    st().tabs.at(3).group = custom("work");
    frame();
    ASSERT_TRUE(view().sidebar_shown(app));
    dispatch(a::ActivateTab1{});
    EXPECT_EQ(st().active, 1u);
    dispatch(a::ActivateTab2{});
    EXPECT_EQ(st().active, 3u);
    dispatch(a::ActivateTab4{});
    EXPECT_EQ(st().active, 0u);
    dispatch(a::ActivateTab9{});
    EXPECT_EQ(st().active, 0u) << "fewer tabs than the digit";
    // Without grouping the sidebar has one section in tab order.
    config().sidebar_grouping = Grouping::None;
    dispatch(a::ActivateTab2{});
    EXPECT_EQ(st().active, 1u);
    // With the tabs on top the digits count in tab order.
    config().sidebar_grouping = Grouping::Repo;
    config().tab_bar_position = cfg::TabBarPosition::Top;
    dispatch(a::ActivateTab4{});
    EXPECT_EQ(st().active, 3u);
}

}  // namespace
