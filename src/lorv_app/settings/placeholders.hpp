#pragma once
// Inputs of the settings overlay whose placeholder is a catalogue text. An
// input keeps the text it was given, so each one is noted with how to word
// it; a change of the interface language while the overlay is open words
// every noted input that is still alive again.

#include <functional>
#include <string>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/state.hpp"

namespace lorv_app::settings {

void note_placeholder(SettingsState& state, const lorv::ui::Entity<lorv::kit::TextInput>& input,
                      std::function<std::string()> words);
void note_placeholder(SettingsState& state, const lorv::ui::Entity<lorv::kit::TextInput>& input, lorv_app::i18n::L10nKey key);

// Sets each noted input's placeholder in the language of the moment and
// forgets the inputs that are gone.
void reword_placeholders(SettingsState& state, lorv::ui::App& app);

}  // namespace lorv_app::settings
