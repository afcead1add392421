#include "lorv_app/settings/placeholders.hpp"

#include <algorithm>

namespace lorv_app::settings {

using namespace lorv::ui;
using lorv::kit::TextInput;

void note_placeholder(SettingsState& state, const Entity<TextInput>& input, std::function<std::string()> words) {
    // Forms come and go while the overlay is open: their inputs' notes go
    // with them, and a second note of one input replaces the first.
    std::erase_if(state.placeholders,
                  [&](const WordedPlaceholder& p) { return p.input.expired() || p.input.id() == input.id(); });
    state.placeholders.push_back({input.downgrade(), std::move(words)});
}

void note_placeholder(SettingsState& state, const Entity<TextInput>& input, lorv_app::i18n::L10nKey key) {
    note_placeholder(state, input, [key] { return std::string(lorv_app::i18n::t(key)); });
}

void reword_placeholders(SettingsState& state, App& app) {
    std::erase_if(state.placeholders, [&](const WordedPlaceholder& p) {
        return !p.input.update(app, [&](TextInput& t, Context<TextInput>& cx) { t.set_placeholder(p.words(), cx); });
    });
}

}  // namespace lorv_app::settings
