// The application's themes and menus painted through Qt: the kit's gallery
// under three built-in themes and the menus in each language, as pictures
// to look at, with checks that each is a drawn page in the theme's colours.

#include "lorv_app/assets/assets.hpp"
#include "lorv_app/theme/apply.hpp"
#include "lorv_app/actions/menus.hpp"
#include "lorv_app/theme/registry.hpp"
#include "lorv_app/config/app_config.hpp"
#include "lorv_kit/gallery/gallery_view.hpp"
#include "lorv_qt/platform.hpp"
#include "lorv_qt/qt_test_support.hpp"
#include "lorv_app_qt/themed_app.hpp"
#include "lorv_qt/window.hpp"
#include "lorv_ui/recording_painter.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"
#include "lorv_app/i18n/msg_ids.hpp"

#include <gtest/gtest.h>

#include <set>

namespace lorv::qt {
namespace {

using namespace std::chrono_literals;
namespace theme = lorv_app::theme;
namespace i18n = lorv_app::i18n;

// Stands in for an action of the vocabulary this test runs without, so the
// menus show their entries enabled.
template <int N>
struct StandIn : ui::Action {
    // There is one string for each N, so every instantiation carries its own action name. name()
    // returns a view into it, so the string has to be set before the action is used and left
    // unchanged afterwards.
    static inline std::string registered;
    std::string_view name() const override { return registered; }
    std::type_index type() const override { return typeid(StandIn); }
    std::unique_ptr<ui::Action> clone() const override { return std::make_unique<StandIn>(); }
};

template <int... N>
void register_stand_ins(std::integer_sequence<int, N...>) {
    // The missing names are collected in full before the first one is added, so the contains()
    // test sees the registry as it was at the start. Entries without a label are passed over.
    std::vector<std::string> names;
    for (const auto& m : lorv_app::actions::menu_table())
        for (const auto& e : m.entries)
            if (e.label && !ui::ActionRegistry::global().contains(e.action)) names.emplace_back(e.action);
    // The index arrives as a type, which keeps n a compile-time constant that can select
    // StandIn<n>. Indexes past the end of the list do nothing: with 10 names, 0 to 9 register and
    // 10 to 63 return at once.
    auto add = [&](auto tag) {
        constexpr int n = decltype(tag)::value;
        if (static_cast<std::size_t>(n) >= names.size()) return;
        StandIn<n>::registered = names[n];
        ui::ActionRegistry::global().add(names[n], typeid(StandIn<n>), [] { return std::make_unique<StandIn<n>>(); });
    };
    (add(std::integral_constant<int, N>{}), ...);
}

class ThemedScreens : public testing::ThemedApp {
protected:
    void SetUp() override {
        static bool once = (register_stand_ins(std::make_integer_sequence<int, 64>{}), true);
        (void)once;
    }
};

class ThemedGallery : public ThemedScreens, public ::testing::WithParamInterface<const char*> {};

TEST_P(ThemedGallery, PaintsInTheThemesColours) {
    ui::App& app = start(GetParam());
    ui::WindowId id = kit::gallery::open_gallery(app);
    // start() applied the theme with a null window, before the gallery was open; this call passes
    // the gallery's own window.
    theme::apply_theme(app.window(id), app);
    auto& window = static_cast<QtWindow&>(app.window(id)->platform_window());
    ASSERT_TRUE(testing::wait_until([&] { return window.frames_presented() > 0; }));
    testing::pump_for(300ms);
    QImage frame = window.snapshot();
    testing::keep_screenshot(frame, std::string("themed_gallery_") + GetParam());
    std::set<QRgb> colours;
    // Every fifth pixel in each direction is sampled. A blank page would give a single colour, so
    // more than 40 means that something was drawn.
    for (int y = 0; y < frame.height(); y += 5)
        for (int x = 0; x < frame.width(); x += 5) colours.insert(frame.pixel(x, y));
    EXPECT_GT(colours.size(), 40u);
    // The pixel three in from the bottom right corner is expected to be bare background. It is
    // compared with the theme's first background colour, with a tolerance of 4.
    theme::Rgb base = theme::first_colour(theme::by_id(app, GetParam()).background);
    QColor bg = testing::pixel(frame, frame.width() - 3, frame.height() - 3);
    EXPECT_TRUE(testing::near(bg, QColor(theme::red(base), theme::green(base), theme::blue(base)), 4))
        << testing::describe(bg);
}

INSTANTIATE_TEST_SUITE_P(Themes, ThemedGallery, ::testing::Values("light", "dark", "dracula"),
                         [](const auto& info) { return std::string(info.param); });

// A page with one drop-down that holds the application's menus.
struct MenuPage {
    // The padding of 16 puts the button near the top left corner, where the test clicks at 40, 30.
    // A change to this layout has to keep the button under that point.
    ui::AnyElement render(ui::Window&, ui::Context<MenuPage>& cx) {
        const auto& t = kit::Theme::of(cx.app());
        return ui::AnyElement(ui::div()
                                  .size_full()
                                  .p(ui::px(16))
                                  .bg(t.color(kit::Slot::Background))
                                  .child(kit::DropdownMenu("app-menu")
                                             .anchor(ui::Corner::TopLeft)
                                             .trigger(kit::Button("app-menu-button").label("lorv"))
                                             .menu([](kit::PopupMenu m, ui::Window&, ui::App& app) {
                                                 return lorv_app::actions::append_menu_submenus(std::move(m), app);
                                             })));
    }
};

class MenuLanguages : public ThemedScreens, public ::testing::WithParamInterface<const char*> {};

TEST_P(MenuLanguages, ShowTheMenusInTheLanguage) {
    i18n::set_language_from_code(GetParam());
    ui::App& app = start("one_light");
    app.bind_keys({*ui::KeyBinding::make("ctrl-shift-t", "lorv::NewTab"), *ui::KeyBinding::make("ctrl-shift-c", "terminal::CopyText")});
    ui::WindowOptions o;
    o.size = {620, 660};
    ui::WindowId id = app.open_window(o, [](ui::Window&, ui::App& a) {
        auto page = a.new_entity<MenuPage>([](ui::Context<MenuPage>&) { return MenuPage{}; });
        return ui::AnyView(kit::Root::make(a, ui::AnyView(page)));
    });
    ui::Window& w = *app.window(id);
    auto& window = static_cast<QtWindow&>(w.platform_window());
    ASSERT_TRUE(testing::wait_until([&] { return window.frames_presented() > 0; }));
    testing::pump_for(200ms);
    ui::Point at{40, 30};
    // The move, press and release share one point, so together they make a complete click on the
    // menu button.
    w.dispatch_event(ui::MouseMoveEvent{at, std::nullopt, {}});
    w.dispatch_event(ui::MouseDownEvent{ui::MouseButton::Left, at, {}, 1, false});
    w.dispatch_event(ui::MouseUpEvent{ui::MouseButton::Left, at, {}, 1});
    testing::pump_for(100ms);
    // Down to "File", into it.
    for (const char* k : {"down", "down", "right"}) w.dispatch_event(ui::KeyDownEvent{*ui::Keystroke::parse(k), false});
    // The count is read after the keys are dispatched, so the wait ends only with a frame
    // presented later than this point.
    std::uint64_t before = window.frames_presented();
    ASSERT_TRUE(testing::wait_until([&] { return window.frames_presented() > before; }));
    testing::pump_for(200ms);
    testing::keep_screenshot(window.snapshot(), std::string("menus_") + GetParam());
    // The recorded scene is searched as text, so the check does not depend on how glyphs are
    // rasterised. The newline keeps a match from running across two records.
    std::string scene;
    for (const auto& l : ui::record(w.last_scene())) scene += l + "\n";
    // t() reads the active language, so it is set to the parameter's before the expected words are
    // looked up.
    i18n::set_active_language(i18n::language_for_code(GetParam()));
    EXPECT_NE(scene.find(std::string(i18n::t(i18n::msg::FileMenu))), std::string::npos) << scene;
    EXPECT_NE(scene.find(std::string(i18n::t(i18n::msg::NewTab))), std::string::npos) << scene;
    // The active language outlives the test, so it is put back for whichever test runs next.
    i18n::set_active_language(0);
}

INSTANTIATE_TEST_SUITE_P(Languages, MenuLanguages, ::testing::Values("en", "zh-CN", "ja-JP"), [](const auto& info) {
    // GoogleTest allows only letters, digits and underscores in these names, so "zh-CN" becomes
    // "zhCN".
    std::string s = info.param;
    std::erase(s, '-');
    return s;
});

}  // namespace
}  // namespace lorv::qt
