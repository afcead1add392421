#pragma once
// The small row pieces the panel's tabs share: an empty state, a section
// header, a chip, and a strip of buttons over the end of a hovered row.

#include <optional>
#include <string>

#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::right_panel {

// The title and, if given, a fainter detail, in the muted colour.
lorv::ui::AnyElement panel_empty(std::string title, std::optional<std::string> detail, lorv::ui::App& app);
// A section header: the label upper-cased, with a rule above when `top_border`.
lorv::ui::AnyElement panel_subtitle(std::string label, bool top_border, lorv::ui::App& app);
// A small rounded chip of monospace text.
lorv::ui::AnyElement info_chip(std::string text, lorv::ui::Hsla background, lorv::ui::Hsla color, lorv::ui::App& app);
// Buttons over the right end of a row of hover group `group`, hidden until
// the row is hovered; a press on the strip never reaches the row.
lorv::ui::Div action_strip(std::string group, lorv::ui::Hsla background);
// An 18 px square icon button of a strip.
lorv::ui::AnyElement strip_button(lorv::ui::ElementId id, std::string icon, std::string tooltip,
                                  std::function<void(lorv::ui::App&)> on_click, lorv::ui::App& app);

}  // namespace lorv_app::right_panel
