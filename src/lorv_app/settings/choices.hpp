#pragma once
// Every segmented choice of the settings pages: its element id, its row's
// texts, its options, the option the configuration selects, and what a
// click writes. A click takes the configuration for writing (every window
// reapplies it) and saves; the scrollback choice also hands the new limit
// to this window's panes at once, the start directory and the update
// channel write only a change, and a new update channel forgets what the
// last channel's updates left behind and checks the new one.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/rows.hpp"
#include "lorv_app/settings/segmented.hpp"
#include "lorv_core/config/config.hpp"

namespace lorv_app::settings {

enum class WriteVariant : std::uint8_t {
    Plain,          // stores and saves, also an unchanged value
    WhenChanged,    // stores and saves only a change
    Scrollback,     // plain, then this window's panes take the limit at once
    UpdateChannel,  // only a change, then the update state is reset
};

struct Choice {
    std::string_view id;
    SettingsSection section;
    lorv_app::i18n::L10nKey label;
    lorv_app::i18n::L10nKey description;
    std::vector<SegmentOption> (*options)(const lorv_core::config::Config&);
    std::optional<std::size_t> (*selected)(const lorv_core::config::Config&);
    void (*store)(lorv_core::config::Config&, std::size_t value);
    WriteVariant variant;
};

std::span<const Choice> choices();
const Choice* find_choice(std::string_view id);

// A click on option `value` of `choice` in the window of `root`; nothing
// once that window has gone.
void choose(const Choice& choice, std::size_t value, const lorv::ui::WeakEntity<lorv_app::window::view::RootView>& root,
            lorv::ui::Window& window, lorv::ui::App& app);

// The choice's row on its page.
lorv::ui::AnyElement choice_row(PageScope& scope, const Choice& choice);

// 25000 reads "25,000".
std::string grouped_digits(std::uint64_t n);

}  // namespace lorv_app::settings
