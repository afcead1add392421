// Which file events reload the configuration, and one reload per burst.

#include <gtest/gtest.h>

#include "lorv_app/config/config_reload.hpp"
#include "lorv_ui/test_platform.hpp"

namespace {

using namespace lorv_app::config;
using lorv_core::platform::dir_watch::Event;
using lorv_core::platform::dir_watch::Kind;
using namespace std::chrono_literals;

// Checks the two stages between a file event and a reload, and the mapping of a language setting
// to an index. reload_relevant judges an event by its kind and paths, and ReloadDebounce turns
// repeated signals into a single callback once a wait has passed. The debounce test runs on the
// test platform's clock, so time moves only through advance_clock, and run_until_parked then lets
// due work run.
TEST(ConfigReload, WhichEventsCount) {
    struct Case {
        Kind kind;
        std::string path;
        bool relevant;
    };
    // Opening, reading and closing after a read leave the content as it was, so they do not count.
    // A theme must lie directly in themes, have a name before its extension, and may spell the
    // extension in capitals.
    for (const auto& c : std::vector<Case>{
             {Kind::Modify, "/c/config.json", true},
             {Kind::Create, "/c/sub/config.json", true},
             {Kind::Remove, "/c/config.json", true},
             {Kind::AccessCloseWrite, "/c/config.json", true},
             {Kind::Other, "/c/config.json", true},
             {Kind::AccessRead, "/c/config.json", false},
             {Kind::AccessOpen, "/c/config.json", false},
             {Kind::AccessCloseRead, "/c/config.json", false},
             {Kind::Modify, "/c/themes/dusk.YAML", true},
             {Kind::Modify, "/c/themes/dusk.yml", true},
             {Kind::Modify, "/c/themes/dusk.itermcolors", true},
             {Kind::Modify, "/c/themes/notes.txt", false},
             {Kind::Modify, "/c/themes/deeper/dusk.yaml", false},
             {Kind::Modify, "/c/themes/.yaml", false},
             {Kind::Modify, "/c/views.json", false},
         })
        EXPECT_EQ(lorv_app::config::reload_relevant(Event{c.kind, {c.path}}), c.relevant) << c.path;
    // One relevant path among several is enough.
    EXPECT_TRUE(lorv_app::config::reload_relevant(Event{Kind::Modify, {"/c/other", "/c/config.json"}}));
}

TEST(ConfigReload, ABurstGivesOneReloadAndALaterSignalAnother) {
    lorv::ui::TestPlatform platform;
    lorv::ui::App app{platform};
    int reloads = 0;
    lorv_app::config::ReloadDebounce debounce([&](lorv::ui::App&) { ++reloads; });
    // Twenty signals 5 ms apart span 100 ms, which is shorter than the 200 ms wait, so no reload
    // has happened when the loop ends.
    for (int i = 0; i < 20; ++i) {
        debounce.signal(app);
        platform.advance_clock(5ms);
    }
    platform.run_until_parked();
    EXPECT_EQ(reloads, 0);
    platform.advance_clock(200ms);
    platform.run_until_parked();
    EXPECT_EQ(reloads, 1);
    debounce.signal(app);
    // Pins the wait exactly: nothing at 199 ms, the second reload at 200 ms.
    platform.advance_clock(199ms);
    platform.run_until_parked();
    EXPECT_EQ(reloads, 1);
    platform.advance_clock(1ms);
    platform.run_until_parked();
    EXPECT_EQ(reloads, 2);
}

TEST(ConfigReload, LanguageOfTheSetting) {
    // The match is exact in case and region; "ja" and "JA-JP" both fall back to 0.
    EXPECT_EQ(lorv_app::config::language_index("zh-CN"), 1);
    EXPECT_EQ(lorv_app::config::language_index("ja-JP"), 2);
    EXPECT_EQ(lorv_app::config::language_index("ja"), 0);
    EXPECT_EQ(lorv_app::config::language_index("JA-JP"), 0);
}

}  // namespace
