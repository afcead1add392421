#pragma once
// The pieces the SSH page and the password-trigger page are drawn with: the
// small error and note lines under a control, the heading of a group of
// rows, a collapsible section's header, the host form's labelled field row,
// an input in a box of fixed width, a switch, and the warning prompt whose
// answer arrives later.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/i18n/l10n_key.hpp"
#include "lorv_app/settings/rows.hpp"
#include "lorv_kit/text_input.hpp"
#include "lorv_kit/theme_slots.hpp"

namespace lorv_app::settings::ssh {

// The message in the interface language; a colour of the theme.
std::string tr(lorv_app::i18n::L10nKey id);
lorv::ui::Hsla theme_color(lorv::ui::App& app, lorv::kit::Slot slot);
std::string value_of(const lorv::ui::Entity<lorv::kit::TextInput>& input, lorv::ui::App& app);

lorv::ui::AnyElement field_error(std::string text, lorv::ui::App& app);
lorv::ui::AnyElement field_note(std::string text, lorv::ui::App& app);
lorv::ui::AnyElement subgroup_header(std::string text, lorv::ui::App& app);

using Toggle = std::function<void(lorv::ui::Window&, lorv::ui::App&)>;
lorv::ui::AnyElement disclosure_header(std::string id, bool expanded, std::string title, std::string summary,
                                       Toggle on_toggle, lorv::ui::App& app);

// Label on the left (above the control when the column is narrow), the
// control and its notes on the right.
lorv::ui::AnyElement ssh_field_row(PageScope& scope, std::string label, lorv::ui::AnyElement control,
                                   std::vector<lorv::ui::AnyElement> notes);

// The input in a box `width` px wide (at most the row's width), with
// `notes` under it.
lorv::ui::AnyElement boxed(const lorv::ui::Entity<lorv::kit::TextInput>& input, float width,
                           std::vector<lorv::ui::AnyElement> notes = {});

lorv::ui::AnyElement switch_control(std::string id, bool on, std::function<void(bool, lorv::ui::Window&, lorv::ui::App&)> f,
                                    lorv::ui::App& app);

// The interface scale: the interface font size over 16.
float ui_scale(lorv::ui::App& app);

// A warning prompt of the window; `then` runs on the interface thread with
// the chosen index (none: dismissed).
void ask(lorv::ui::Window& window, lorv::ui::App& app, std::string message, std::string detail,
         std::vector<std::string> buttons, std::function<void(std::optional<std::size_t>, lorv::ui::App&)> then);
// A confirmation: Cancel first (the default button), then `proceed`;
// `then` runs only when `proceed` is chosen.
void confirm(lorv::ui::Window& window, lorv::ui::App& app, std::string message, std::string detail, std::string proceed,
             std::function<void(lorv::ui::App&)> then);

}  // namespace lorv_app::settings::ssh
