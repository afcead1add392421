#pragma once
// The small controls of the Appearance page: the value stepper (− value +
// with a Reset button), a switch, a font drop-down, and the rule between
// sections. Each hands its event to a callback given the window and the
// application; none keeps state.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::settings::appearance {

// A message in the language of the moment.
inline std::string tr(lorv_app::i18n::L10nKey key) { return std::string(lorv_app::i18n::t(key)); }

using WindowAction = std::function<void(lorv::ui::Window&, lorv::ui::App&)>;

struct StepperIds {
    const char* dec;
    const char* inc;
    const char* reset;
};

// `value` is drawn between the step buttons; a screen reader is told
// `told`: the number with its bounds and step, and its text (`value`
// where it has none).
lorv::ui::AnyElement stepper(const StepperIds& ids, std::string value, lorv::ui::AccessValue told, WindowAction dec, WindowAction inc,
                             WindowAction reset, lorv::ui::Window& window, lorv::ui::App& app);
lorv::ui::AnyElement switch_control(std::string id, bool on, std::function<void(bool, lorv::ui::Window&, lorv::ui::App&)> changed);
// A searchable drop-down over the entries; `chosen` gets the row.
lorv::ui::AnyElement font_select(std::string id, std::vector<std::string> entries, std::optional<std::size_t> selected,
                                 std::function<void(std::size_t, lorv::ui::Window&, lorv::ui::App&)> chosen);
lorv::ui::AnyElement section_rule(lorv::ui::App& app);

}  // namespace lorv_app::settings::appearance
