// The registry of open windows: one entry per workspace, entries of
// released windows swept before any answer, and the choice of the most
// recent window (of any machine, or of this computer).

#include <gtest/gtest.h>

#include "lorv_app/window/registry/windows_fixture.hpp"

namespace {

using namespace windows_testing;

// A view marked active is not enough for an answer: no window was opened, so both lookups come
// back empty, and a locale refresh over zero entries must simply do nothing.
TEST_F(WindowsTest, AnEmptyRegistryAnswersNothing) {
    view(10);
    views().active = views().views[0].id;
    EXPECT_FALSE(lorv_app::window::model::WindowRegistry::most_recent(app));
    EXPECT_FALSE(lorv_app::window::model::WindowRegistry::most_recent_local(app));
    lorv_app::window::model::WindowRegistry::refresh_locale(app, std::nullopt);
    EXPECT_EQ(lorv_app::window::model::WindowRegistry::count(app), 0u);
}

TEST_F(WindowsTest, EachWindowIsRegisteredOnceWithItsWorkspace) {
    const auto a = view(1), b = view(2);
    open(a);
    open(b);
    const auto entries = lorv_app::window::model::WindowRegistry::entries(app);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].workspace, a);
    EXPECT_EQ(entries[1].workspace, b);
    // `ids` follows the order of the `open` calls, so index 1 is the window showing b.
    EXPECT_EQ(entries[1].window, ids[1]);
    EXPECT_EQ(lorv_app::window::model::WindowRegistry::window_for(app, b), ids[1]);
    EXPECT_FALSE(lorv_app::window::model::WindowRegistry::window_for(app, WorkspaceId::new_v4()));
}

TEST_F(WindowsTest, AReleasedWindowIsSweptWithEveryOtherEntryOfItsWorkspace) {
    const auto a = view(1), b = view(2);
    open(a);
    open(a);  // should never happen; the sweep drops it with the first
    open(b);
    release(0);
    EXPECT_EQ(raw_entries(), 3u);  // nothing looked yet
    // This lookup is what triggers the sweep, so the raw count has to be taken both before and
    // after it. Three entries (a, a, b) become one: the second entry of a goes too, although only
    // window 0 was released.
    EXPECT_FALSE(lorv_app::window::model::WindowRegistry::app_for(app, a));
    EXPECT_EQ(raw_entries(), 1u);
    EXPECT_TRUE(lorv_app::window::model::WindowRegistry::app_for(app, b));
}

TEST_F(WindowsTest, UnregisterRemovesEveryEntryOfTheWorkspaceAndNothingElse) {
    const auto a = view(1), b = view(2);
    open(a);
    open(b);
    // An id that no entry carries must leave both entries alone; the raw count shows this without
    // a sweep having a part in it.
    lorv_app::window::model::WindowRegistry::unregister(app, WorkspaceId::new_v4());
    EXPECT_EQ(raw_entries(), 2u);
    lorv_app::window::model::WindowRegistry::unregister(app, a);
    ASSERT_EQ(lorv_app::window::model::WindowRegistry::entries(app).size(), 1u);
    EXPECT_EQ(lorv_app::window::model::WindowRegistry::entries(app)[0].workspace, b);
}

TEST_F(WindowsTest, SwitchingWorkspaceKeepsTheEntryInItsPlace) {
    const auto a = view(1), b = view(2), c = view(3);
    open(a);
    open(b);
    // The entry of a is rewritten where it stands, giving c, b rather than b, c. Position matters
    // because `most_recent` falls back to the earliest entry.
    roots[0].update(app, [&](w::LorvApp& s, Context<w::LorvApp>& cx) { s.adopt_workspace(c, w::Session{}, cx); });
    const auto entries = lorv_app::window::model::WindowRegistry::entries(app);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].workspace, c);
    EXPECT_EQ(entries[1].workspace, b);
}

TEST_F(WindowsTest, MostRecentIsTheActiveWorkspaceWhenAWindowShowsItElseTheEarliestWindow) {
    const auto a = view(1), b = view(2), closed = view(9, false, false);
    open(a);
    open(b);
    views().active = b;
    EXPECT_EQ(lorv_app::window::model::WindowRegistry::most_recent(app), b);
    // `closed` has a view but no window, so being active does not make it the answer. The fallback
    // goes by opening order, not by the views' numbers: a wins with 1 against 2 for b.
    views().active = closed;
    EXPECT_EQ(lorv_app::window::model::WindowRegistry::most_recent(app), a);
    views().active.reset();
    EXPECT_EQ(lorv_app::window::model::WindowRegistry::most_recent(app), a);
}

TEST_F(WindowsTest, MostRecentLocalPassesOverRemoteWindowsAndPrefersTheLaterOnATie) {
    const auto remote = view(50, true), old_local = view(5), tied_first = view(20), tied_second = view(20);
    for (const auto& id : {remote, old_local, tied_first, tied_second}) open(id);
    views().active = remote;
    EXPECT_EQ(lorv_app::window::model::WindowRegistry::most_recent(app), remote);
    // The active workspace is remote, so the local windows compete by number: 5, 20 and 20. The
    // tie goes to the one opened last.
    EXPECT_EQ(lorv_app::window::model::WindowRegistry::most_recent_local(app), tied_second);
    // An active local workspace wins outright, even with 5 against 20.
    views().active = old_local;
    EXPECT_EQ(lorv_app::window::model::WindowRegistry::most_recent_local(app), old_local);
    // A window whose workspace has no view is not a candidate.
    views().active.reset();
    // The tied windows stay open and lose only their views. With no active workspace set,
    // `old_local` has to win on its number, while the remote 50 is still passed over.
    std::erase_if(views().views, [&](const WindowView& v) { return v.id == tied_second || v.id == tied_first; });
    EXPECT_EQ(lorv_app::window::model::WindowRegistry::most_recent_local(app), old_local);
}

TEST_F(WindowsTest, RefreshLocaleRedrawsEveryWindowButTheSkippedOne) {
    const auto a = view(1), b = view(2);
    open(a);
    open(b);
    // Drawing still pending from opening the windows must finish first, or it would be counted as
    // part of the refresh.
    platform.run_until_parked();
    const auto before0 = platform.window(0).presents(), before1 = platform.window(1).presents();
    lorv_app::window::model::WindowRegistry::refresh_locale(app, a);
    platform.run_until_parked();
    EXPECT_EQ(platform.window(0).presents(), before0);
    EXPECT_GT(platform.window(1).presents(), before1);
}

}  // namespace
