// What the kit's controls tell a screen reader: their roles, names, states
// and values, and never a masked field's characters.

#include "kit_fixture.hpp"

#include "lorv_kit/all.hpp"

namespace lorv::kit::testing {
namespace {

class KitAccessibilityTest : public KitTest {
protected:
    const ui::AccessNode* node(ui::AccessRole role, const std::string& name) {
        const auto& tree = window().access_tree();
        int i = tree.find_if([&](const ui::AccessNode& n) { return n.info.role == role && n.info.name == name; });
        return i < 0 ? nullptr : &tree.nodes[static_cast<std::size_t>(i)];
    }
};

TEST_F(KitAccessibilityTest, ControlsCarryTheirRolesNamesStatesAndValues) {
    ui::Entity<TextInput> field, secret;
    bool wrap = true;
    open([&](ui::Window&, ui::Context<FnView>& cx) -> ui::AnyElement {
        if (!field) {
            field = cx.app().new_entity<TextInput>([](ui::Context<TextInput>& c) {
                TextInputOptions o;
                o.placeholder = "Search";
                TextInput t(c, o);
                t.set_value("ls -la", c);
                return t;
            });
            secret = cx.app().new_entity<TextInput>([](ui::Context<TextInput>& c) {
                TextInputOptions o;
                o.placeholder = "Passphrase";
                o.masked = true;
                TextInput t(c, o);
                t.set_value("hunter2", c);
                return t;
            });
        }
        return ui::div()
            .flex_col()
            .child(Button("save").label("Save").on_click([](const ui::ClickEvent&, ui::Window&, ui::App&) {}))
            .child(Button("close").icon(IconName::Close).tooltip("Close Tab").on_click([](const ui::ClickEvent&, ui::Window&, ui::App&) {}))
            .child(Button("files").label("Files").access_role(ui::AccessRole::Tab).selected())
            .child(Toggle::switch_("wrap").checked(wrap).access_name("Wrap lines").on_change([](bool, ui::Window&, ui::App&) {}))
            .child(Toggle::checkbox("bell").label("Bell").on_change([](bool, ui::Window&, ui::App&) {}))
            .child(Slider("size").value(14).scale({8, 32, false, 1}).access_name("Font size").value_text("14 pt").on_change([](float, float, ui::Window&, ui::App&) {}))
            .child(Select("theme", {"Dark", "Light"}).selected(1).access_name("Theme"))
            .child(field)
            .child(secret);
    },
         {500, 600});
    app.set_accessibility_active(true);
    platform.run_until_parked();

    ASSERT_TRUE(node(ui::AccessRole::Button, "Save"));
    // An icon's button is named by its tooltip.
    ASSERT_TRUE(node(ui::AccessRole::Button, "Close Tab"));
    EXPECT_FALSE(node(ui::AccessRole::Button, "Save")->info.actions.empty());
    // A button that stands for a page is a tab, selected while its page shows.
    const ui::AccessNode* tab = node(ui::AccessRole::Tab, "Files");
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->info.has(ui::access_state::Selected));
    const ui::AccessNode* sw = node(ui::AccessRole::Switch, "Wrap lines");
    ASSERT_TRUE(sw);
    EXPECT_TRUE(sw->info.has(ui::access_state::Checked));
    ASSERT_TRUE(node(ui::AccessRole::CheckBox, "Bell"));
    EXPECT_FALSE(node(ui::AccessRole::CheckBox, "Bell")->info.has(ui::access_state::Checked));
    const ui::AccessNode* slider = node(ui::AccessRole::Slider, "Font size");
    ASSERT_TRUE(slider && slider->info.value);
    EXPECT_EQ(slider->info.value->current, 14);
    EXPECT_EQ(slider->info.value->max, 32);
    EXPECT_EQ(slider->info.value->text, "14 pt");
    EXPECT_EQ(slider->info.value->min, 8);
    EXPECT_EQ(slider->info.value->step, 1);
    // How it reads is its text too, for a client reading the text.
    ASSERT_TRUE(slider->info.text);
    EXPECT_EQ(slider->info.text->text(), "14 pt");
    const ui::AccessNode* select = node(ui::AccessRole::Select, "Theme");
    ASSERT_TRUE(select && select->info.value);
    EXPECT_EQ(select->info.value->text, "Light");
    // What is chosen is the choice's text as well, for a reader that reads it.
    ASSERT_TRUE(select->info.text);
    EXPECT_EQ(select->info.text->text(), "Light");
    const ui::AccessNode* input = node(ui::AccessRole::TextInput, "Search");
    ASSERT_TRUE(input && input->info.text);
    EXPECT_EQ(input->info.text->text(), "ls -la");
    EXPECT_EQ(input->info.text->caret(), 6);
    const ui::AccessNode* pass = node(ui::AccessRole::TextInput, "Passphrase");
    ASSERT_TRUE(pass && pass->info.text);
    EXPECT_TRUE(pass->info.has(ui::access_state::Protected));
    EXPECT_EQ(pass->info.text->text(), "");
    for (const auto& n : window().access_tree().nodes) EXPECT_EQ(n.info.name.find("hunter2"), std::string::npos) << n.info.name;
}

TEST_F(KitAccessibilityTest, AClientPressingAButtonRunsItsClick) {
    int clicks = 0;
    open([&](ui::Window&, ui::Context<FnView>&) -> ui::AnyElement {
        return Button("save").label("Save").on_click([&](const ui::ClickEvent&, ui::Window&, ui::App&) { ++clicks; });
    });
    app.set_accessibility_active(true);
    platform.run_until_parked();
    const ui::AccessNode* save = node(ui::AccessRole::Button, "Save");
    ASSERT_TRUE(save);
    EXPECT_TRUE(window().run_access_action(save->key, "press"));
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace lorv::kit::testing
