#pragma once
// The application actions a window answers: one table, a row per action
// kind with its handler on the root view, registered on the root element
// in the table's order at every frame. A row's listener stops its action
// there, except the rows that let it go on to the elements' and the
// application's listeners.

#include <functional>
#include <span>
#include <string_view>
#include <typeindex>

#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::window::view {

class RootView;

struct ActionRow {
    std::type_index kind;
    std::string_view name;
    void (*run)(RootView&, lorv::ui::Window&, lorv::ui::Context<RootView>&);
    bool passes_on = false;
};

std::span<const ActionRow> action_rows();

// Registers one listener for every row on the root element; a listener whose view has gone
// does nothing.
void bind_actions(lorv::ui::Div& root, lorv::ui::WeakEntity<RootView> view);

}  // namespace lorv_app::window::view
