/*
 * Holds the table that turns action names into new action objects. register_action fills it
 * through add, and build later runs the stored factory.
 */
#include "lorv_ui/action.hpp"

#include <algorithm>

namespace lorv::ui {

// Constructed on first call, so registrations run during static initialisation find it ready
// whichever unit starts first.
ActionRegistry& ActionRegistry::global() {
    static ActionRegistry registry;
    return registry;
}

// A name added again replaces its type and factory, so names stay unique.
void ActionRegistry::add(std::string_view name, std::type_index type, std::function<std::unique_ptr<Action>()> make) {
    for (auto& e : entries_) {
        if (e.name == name) {
            e.type = type;
            e.make = std::move(make);
            return;
        }
    }
    entries_.push_back({std::string(name), type, std::move(make)});
}

std::unique_ptr<Action> ActionRegistry::build(std::string_view name) const {
    for (const auto& e : entries_)
        if (e.name == name) return e.make();
    return nullptr;
}

bool ActionRegistry::contains(std::string_view name) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
}

std::vector<std::string> ActionRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& e : entries_) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace lorv::ui
