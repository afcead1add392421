#pragma once
// The one question a check asks when it finds something newer: install now,
// on the next launch, or later; or, when this copy cannot update itself,
// open the release page or later. "Later" keeps the version quiet for
// three days.

#include "lorv_app/update/status.hpp"

namespace lorv_app::update {

inline constexpr std::uint64_t kRemindDelaySeconds = 259200;

// The question's title, text and buttons.
lorv::ui::Prompt update_prompt(const AvailableUpdate& update, std::string_view current);
// The sentence for why this copy cannot install it.
std::string install_hint(const InstallBlock& block);

// Asks on the first window (waiting up to five seconds for one) and
// carries the answer out.
void prompt_update(lorv::ui::App& app, const AvailableUpdate& update);
// What each answer does: the index of the button, none for closed.
void answer_prompt(lorv::ui::App& app, const AvailableUpdate& update, std::optional<std::size_t> answer);

// The release page of the configured channel, in the system's browser.
void open_releases_page(lorv::ui::App& app);

}  // namespace lorv_app::update
