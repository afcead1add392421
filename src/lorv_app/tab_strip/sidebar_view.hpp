#pragma once
// The vertical tab sidebar: a title area with the new-tab and collapse
// buttons, a search field, and the tabs in sections (repository, folder or
// custom group, "Scratch" last) under folding group headers; rows and whole
// groups reorder by dragging, and a row dropped on another group's header
// moves into that group. Its right edge resizes it.

#include "lorv_app/tab_strip/area_model.hpp"

namespace lorv_app::tab_strip {

lorv::ui::AnyElement tab_sidebar(std::shared_ptr<const AreaModel> model, const AreaOps& ops,
                                 const lorv::ui::Entity<AreaState>& state, lorv::ui::Window& window, lorv::ui::App& app);

// The sidebar's search field, made on first use: the sidebar draws it, and
// the search key gives it the keyboard before the sidebar has been drawn.
lorv::ui::Entity<lorv::kit::TextInput> sidebar_search(const lorv::ui::Entity<AreaState>& state, lorv::ui::App& app);

// Whether a tab matches the search query (trimmed, lower-cased): its label,
// its raw title or its branch holds it.
bool matches_query(const TabInfo& tab, std::string_view query);

// The full Unicode upper case of a text.
std::string upper(std::string_view text);

}  // namespace lorv_app::tab_strip
