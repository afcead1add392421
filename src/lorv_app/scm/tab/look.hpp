#pragma once
// The colours and small pieces the Source Control tab draws with: theme
// roles, the panel's row, hover and selected surfaces, the status tones,
// the action tile, the note line, the chip, the letter badge and the
// empty-state block.

#include <optional>
#include <string>

#include "lorv_app/scm/tab/groups.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::scm::tab {

struct Look {
    lorv::ui::Hsla foreground, muted, accent, success, warning, info, danger, border, transparent;
    lorv::ui::Hsla row, hover, selected, mid;
    std::string mono;
};
Look look_of(lorv::ui::App& app);
lorv::ui::Hsla tone_colour(Tone t, const Look& l);

// An 18 px icon button of a row or a header; a disabled one says why.
lorv::ui::AnyElement scm_tile(lorv::ui::ElementId id, std::string icon, std::string tooltip, bool enabled,
                              std::function<void(lorv::ui::Window&, lorv::ui::App&)> on_click, lorv::ui::App& app);
// A fainter line under the groups.
lorv::ui::AnyElement scm_note(std::string text, lorv::ui::App& app);
lorv::ui::AnyElement chip(std::string text, lorv::ui::Hsla background, lorv::ui::Hsla colour, const Look& l,
                          float weight = 400);
lorv::ui::AnyElement letter_badge(char letter, lorv::ui::Hsla colour, const Look& l);
// The message and its fainter detail line where the tab has nothing else.
lorv::ui::AnyElement empty_state(std::string message, std::optional<std::string> detail, const Look& l);
// Buttons over the end of a hovered row; a press on them never reaches it.
lorv::ui::Div hover_strip(std::string group, lorv::ui::Hsla background);

}  // namespace lorv_app::scm::tab
