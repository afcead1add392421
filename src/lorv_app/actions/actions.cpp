/*
 * Expands the header's one list of kinds twice: into kRecords, the constant table that the lookup
 * by short name searches, and into the calls that register each kind with the framework. A kind
 * added to the list therefore reaches both the table and the registry.
 */
#include "lorv_app/actions/actions.hpp"

#include <array>

#include "lorv_core/base/json.hpp"

namespace lorv_app::actions {

namespace {

template <class A>
std::unique_ptr<lorv::ui::Action> build_kind(lorv_core::base::json::Value) {
    return std::make_unique<A>();
}

// Kinds not named here have no description, which is a normal result.
std::optional<std::string_view> documentation_of(std::string_view short_name) {
    if (short_name == "CopyTab") return "Open a new tab that reconnects like the current pane (host + cwd).";
    if (short_name == "ToggleBroadcastPane") return "Exclude / re-include the focused pane from the tab's broadcast group.";
    if (short_name == "ToggleBroadcastInput")
        return "Mirror keyboard and paste input to every pane of the current tab that has not opted out.\n"
               "The broadcast stays inside the tab: other tabs never receive it.";
    return std::nullopt;
}

template <class A>
ActionRecord record_of(std::string_view short_name) {
    return ActionRecord{short_name, A::action_name, typeid(A), documentation_of(short_name), &build_kind<A>};
}

// X(NewTab) becomes record_of<NewTab>("NewTab"), and the comma chains the entries. The array's
// length is deduced from them.
#define LORV_APP_RECORD(Name) record_of<Name>(#Name),
const std::array kRecords{LORV_APP_ACTIONS(LORV_APP_RECORD)};
#undef LORV_APP_RECORD

}  // namespace

bool register_application_actions() {
#define LORV_APP_REGISTER(Name) lorv::ui::register_action<Name>();
    // The header's inline constant gets here during static initialization, so this must not read
    // kRecords, which may not be built yet.
    static const bool registered = [] {
        LORV_APP_ACTIONS(LORV_APP_REGISTER)
        return true;
    }();
#undef LORV_APP_REGISTER
    return registered;
}

std::span<const ActionRecord> application_actions() { return kRecords; }

const ActionRecord* find_by_short_name(std::string_view short_name) {
    for (const auto& record : kRecords)
        if (record.short_name == short_name) return &record;
    return nullptr;
}

}  // namespace lorv_app::actions
