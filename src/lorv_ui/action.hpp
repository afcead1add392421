#pragma once
// Actions: named user commands without data ("lorv::NewTab",
// "terminal::CopyText"). Key bindings, menus and the palette name them; an
// element listens for one by its type. Every action type is registered by
// name before it is used, so that a binding's text can be turned into the
// action.
//
//   namespace lorv_actions { LORV_UI_ACTION(lorv, NewTab) }
//
// declares the type `NewTab` with the name "lorv::NewTab" and registers it
// when the program starts.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace lorv::ui {

class Action {
public:
    virtual ~Action() = default;
    virtual std::string_view name() const = 0;
    virtual std::type_index type() const = 0;
    virtual std::unique_ptr<Action> clone() const = 0;
    // Two instances are equal when they are of the same action type.
    bool same_as(const Action& other) const { return type() == other.type(); }
};

template <class Derived>
class ActionBase : public Action {
public:
    std::string_view name() const override { return Derived::action_name; }
    std::type_index type() const override { return typeid(Derived); }
    std::unique_ptr<Action> clone() const override { return std::make_unique<Derived>(static_cast<const Derived&>(*this)); }
};

// Name -> factory, process-wide.
class ActionRegistry {
public:
    static ActionRegistry& global();

    void add(std::string_view name, std::type_index type, std::function<std::unique_ptr<Action>()> make);
    // The action of that name, or null when no such action was registered.
    std::unique_ptr<Action> build(std::string_view name) const;
    bool contains(std::string_view name) const;
    // Every registered name, sorted.
    std::vector<std::string> names() const;

private:
    struct Entry {
        std::string name;
        std::type_index type;
        std::function<std::unique_ptr<Action>()> make;
    };
    std::vector<Entry> entries_;
};

template <class A>
bool register_action() {
    ActionRegistry::global().add(A::action_name, typeid(A), [] { return std::make_unique<A>(); });
    return true;
}

}  // namespace lorv::ui

// Only the type: a header that declares many actions registers them all from
// one .cpp (register_action<Name>() for each), so that every unit including
// it does not instantiate and run a registration per action.
#define LORV_UI_ACTION_TYPE(ns, Name)                                   \
    struct Name : ::lorv::ui::ActionBase<Name> {                        \
        static constexpr std::string_view action_name = #ns "::" #Name; \
    };

#define LORV_UI_ACTION(ns, Name)  \
    LORV_UI_ACTION_TYPE(ns, Name) \
    inline const bool lorv_ui_registered_##Name = ::lorv::ui::register_action<Name>();
