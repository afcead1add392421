// The application's action vocabulary.

#include <gtest/gtest.h>

#include <set>

#include "lorv_app/actions/actions.hpp"
#include "lorv_core/base/json.hpp"

namespace {

namespace actions = lorv_app::actions;
using lorv_core::base::json::Value;

// Shares no namespace with the application's actions; it exists to be compared with NewTab below.
struct FindNext : lorv::ui::ActionBase<FindNext> {
    static constexpr std::string_view action_name = "terminal::FindNext";
};

// The counts are exact, so adding or removing an action, or documenting one, means changing 129 or
// 3 here. A failed insert into the set reveals two actions with the same registered name.
TEST(Actions, EveryKindIsRegisteredUnderItsName) {
    auto records = actions::application_actions();
    EXPECT_EQ(records.size(), 129u);
    std::set<std::string_view> names;
    int documented = 0;
    for (const auto& r : records) {
        EXPECT_EQ(r.registered_name, "lorv::" + std::string(r.short_name));
        EXPECT_TRUE(names.insert(r.registered_name).second) << r.registered_name;
        EXPECT_TRUE(lorv::ui::ActionRegistry::global().contains(r.registered_name)) << r.registered_name;
        documented += r.documentation.has_value();
    }
    EXPECT_EQ(documented, 3);
    EXPECT_EQ(actions::find_by_short_name("SelectWorkspace9")->registered_name, "lorv::SelectWorkspace9");
    EXPECT_EQ(actions::find_by_short_name("OpenCommunityChat")->registered_name, "lorv::OpenCommunityChat");
    // Lookup takes the short name alone: the full registered name finds nothing, just like an
    // unknown one.
    EXPECT_EQ(actions::find_by_short_name("lorv::NewTab"), nullptr);
    EXPECT_EQ(actions::find_by_short_name("Nope"), nullptr);
}

// Null, an object, an array and a string each have to build the same NewTab, so a stray argument
// in a binding does not stop the action from being made.
TEST(Actions, BuildingIgnoresTheJsonValue) {
    const auto* record = actions::find_by_short_name("NewTab");
    ASSERT_NE(record, nullptr);
    for (Value value : {Value(nullptr), Value::object(), Value{{"tab", 3}}, Value::array({1, 2}), Value("x")}) {
        auto action = record->build(value);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->type(), std::type_index(typeid(actions::NewTab)));
        EXPECT_EQ(action->name(), "lorv::NewTab");
    }
}

// Separate objects of one type are equal and a clone equals its source, while ActivateTab1 and
// ActivateTab2 differ because each number is a type of its own.
TEST(Actions, EqualityIsByKindOnly) {
    actions::ActivateTab1 one, another;
    actions::ActivateTab2 two;
    EXPECT_TRUE(one.same_as(another));
    EXPECT_FALSE(one.same_as(two));
    EXPECT_TRUE(one.clone()->same_as(one));
    // A kind of another namespace is another kind.
    EXPECT_FALSE(actions::NewTab{}.same_as(FindNext{}));
}

}  // namespace
