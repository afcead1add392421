#pragma once
// The horizontal tab strip of a window's title bar: one chip per tab
// (marks, name or user@host and directory, git branch and counts, close
// button or shortcut number), the new-tab button, a free stretch and the
// window chrome. With the tabs in the sidebar it shows no chips; a
// collapsed sidebar leaves a small new-tab button and one to expand it.

#include "lorv_app/tab_strip/area_model.hpp"

namespace lorv_app::tab_strip {

// The model is shared with the sidebar: its rows are copied once a frame.
lorv::ui::AnyElement tab_strip(std::shared_ptr<const AreaModel> model, const AreaOps& ops,
                               const lorv::ui::Entity<AreaState>& state, lorv::ui::Window& window, lorv::ui::App& app);

// The tiles at the title bar's right end: hiding the right panel (while it
// is shown with tabs) and the application menu. Laid out even when not
// `visible`, so the row around it keeps its place; drawn while the menu
// is open.
lorv::ui::AnyElement window_chrome(bool visible, const AreaModel& model, const AreaOps& ops,
                                   const lorv::ui::Entity<AreaState>& state, lorv::ui::Window& window, lorv::ui::App& app);

// The tab rename input in place of a chip's or a row's label; presses in
// it stay in it.
lorv::ui::AnyElement rename_slot(lorv::ui::ElementId id, const lorv::ui::Entity<lorv::kit::TextInput>& input);

}  // namespace lorv_app::tab_strip
