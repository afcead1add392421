#pragma once
// What the general settings pages share: the configuration as a page reads
// it, a page's rule between sections, a switch row that writes one key,
// the red line under an input that refused its text, and the window's
// notice. Every write takes the configuration for writing (so every
// window reapplies it), schedules the save and repaints the window.

#include <functional>
#include <string>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/rows.hpp"
#include "lorv_kit/text_input.hpp"
#include "lorv_core/config/config.hpp"

namespace lorv_app::settings::pages {

// The configuration in force, or the default one before any is installed.
lorv_core::config::Config config_now(lorv::ui::App& app);

// Writes through `f` and repaints the window of `root`; nothing when that
// window has gone.
void write_config(const lorv::ui::WeakEntity<lorv_app::window::view::RootView>& root, lorv::ui::App& app,
                  const std::function<void(lorv_core::config::Config&)>& f);

// A catalogue text in the interface language.
std::string tr(lorv_app::i18n::L10nKey key);

// The row of a segmented choice of the choices' table, by its id.
lorv::ui::AnyElement choice(PageScope& scope, std::string_view id);

// A small text input with a placeholder and a first text.
lorv::ui::Entity<lorv::kit::TextInput> make_input(lorv::ui::App& app, std::string placeholder, std::string initial);

// A 1 px line with 1.75 rem above and below, in the border colour.
lorv::ui::AnyElement rule(PageScope& scope);

// "That … was not saved." under an input, in the danger colour.
lorv::ui::AnyElement field_error(PageScope& scope, std::string text);

// Small muted text.
lorv::ui::AnyElement note(PageScope& scope, std::string text);

// A notice on the window's list.
void notify_window(lorv::ui::App& app, lorv::ui::WindowId window, std::string text);

}  // namespace lorv_app::settings::pages
