// Small view helpers: path forms, the profiling switch, and selecting a
// prefilled input box over the next frames.

#include <gtest/gtest.h>

#include "lorv_app/hosts/path_display.hpp"
#include "lorv_app/kit/prefill.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_ui/ui_fixture.hpp"

namespace lorv_app::hosts {
namespace {


TEST(PathDisplay, Normalized) {
    EXPECT_EQ(normalized("C:\\Users\\Me\\Projects\\"), "c:/users/me/projects");
    EXPECT_EQ(normalized("/"), "");
    EXPECT_EQ(normalized("/Work/Src//"), "/work/src");
    EXPECT_EQ(normalized("/Ünïcode/X"), "/Ünïcode/x");
}

TEST(PathDisplay, AbbreviateHome) {
    std::optional<std::string_view> home = "/Users/me";
    struct Case {
        const char* path;
        const char* want;
    } cases[] = {
        {"/Users/me", "~"},
        {"/Users/me/", "~"},
        {"/users/me/Projects/App", "~/Projects/App"},
        {"/Users/me/src/", "~/src/"},
        {"/Users/me\\docs\\a.txt", "~/docs/a.txt"},
        {"/Users/mee", "/Users/mee"},
        {"/tmp", "/tmp"},
    };
    for (const Case& c : cases) EXPECT_EQ(abbreviate_home(c.path, home), c.want) << c.path;
    EXPECT_EQ(abbreviate_home("/Users/me/x", std::nullopt), "/Users/me/x");
    EXPECT_EQ(abbreviate_home("/Users/me/x", "/"), "/Users/me/x");
    EXPECT_EQ(abbreviate_home("/Users/me/x", ""), "/Users/me/x");
}

TEST(PathDisplay, SplitPathLeaf) {
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(split_path_leaf("docs/guide/intro.md"), (P{"docs/guide/", "intro.md"}));
    EXPECT_EQ(split_path_leaf("a/b\\c"), (P{"a/b\\", "c"}));
    EXPECT_EQ(split_path_leaf("name"), (P{"", "name"}));
    EXPECT_EQ(split_path_leaf("dir/"), (P{"", "dir/"}));
}

class Prefill : public lorv::ui::testing::UiTest {
protected:
    void SetUp() override { lorv::kit::init(app); }
    lorv::ui::Entity<lorv::kit::TextInput> input;
    bool show = true;
    void open_with(const std::string& value) {
        input = app.new_entity<lorv::kit::TextInput>([&](lorv::ui::Context<lorv::kit::TextInput>& cx) {
            lorv::kit::TextInput t(cx);
            t.set_value(value, cx);
            return t;
        });
        open([this](lorv::ui::Window&, lorv::ui::Context<lorv::ui::testing::FnView>&) {
            if (!show) return lorv::ui::AnyElement(lorv::ui::div());
            return lorv::ui::AnyElement(lorv::ui::div().w(lorv::ui::px(200)).child(input));
        });
    }
    lorv::kit::TextRange selection() { return app.read(input)->buffer().selection(); }
};

TEST_F(Prefill, SelectsTheWholeTextOnTheFirstFrame) {
    open_with("main");
    lorv_app::kit::try_select(window(), input, lorv_app::kit::kAttempts);
    platform.run_until_parked();
    EXPECT_EQ(selection().start, 0u);
    EXPECT_EQ(selection().end, 4u);
    EXPECT_FALSE(selection().empty());
}

TEST_F(Prefill, GivesUpAfterItsAttempts) {
    open_with("");
    int frames = 0;
    lorv_app::kit::try_select(window(), input, lorv_app::kit::kAttempts);
    for (int i = 0; i < 10; ++i) {
        window().on_next_frame([&](lorv::ui::Window&, lorv::ui::App&) { ++frames; });
        redraw();
    }
    EXPECT_TRUE(selection().empty());
    EXPECT_EQ(frames, 10);
}

TEST_F(Prefill, SelectsOnceTheBoxIsDrawn) {
    show = false;
    open_with("main");
    lorv_app::kit::try_select(window(), input, lorv_app::kit::kAttempts);
    // The box shows on a frame within the attempts.
    show = true;
    redraw();
    platform.run_until_parked();
    EXPECT_EQ(selection().start, 0u);
    EXPECT_EQ(selection().end, 4u);
}

}  // namespace
}  // namespace lorv_app::hosts
