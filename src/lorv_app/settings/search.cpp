#include "lorv_app/settings/search.hpp"

#include <algorithm>
#include <array>

#include "lorv_core/base/text.hpp"

namespace lorv_app::settings {

namespace {

using S = SettingsSection;
namespace i18n = lorv_app::i18n;

// One row per searchable row of a page, in page order; a row's label is
// the very message its page shows.
constexpr std::array<SearchEntry, 79> kIndex{{
    {118, 123, S::Appearance},  // Language
    {77, 650, S::Appearance},  // Theme
    {399, 647, S::Appearance},  // Sync with system
    {401, 403, S::Appearance},  // Legible bright colors
    {153, 568, S::Appearance},  // Custom themes
    {125, 593, S::Appearance},  // Opacity
    {127, 555, S::Appearance},  // Blur
    {140, 571, S::Appearance},  // Dim inactive panes
    {80, 576, S::Appearance},  // Font size
    {84, 588, S::Appearance},  // Interface font family
    {86, 587, S::Appearance},  // Line height
    {88, 574, S::Appearance},  // Font family
    {90, 556, S::Appearance},  // Bold font
    {92, 557, S::Appearance},  // Draw bold in bold font
    {94, 583, S::Appearance},  // Italic font
    {96, 575, S::Appearance},  // Font ligatures
    {99, 567, S::Appearance},  // Cursor shape
    {101, 565, S::Appearance},  // Cursor blink
    {103, 566, S::Appearance},  // Blink interval
    {106, 114, S::Appearance},  // Show user@host
    {108, 115, S::Appearance},  // Show folder name
    {110, 116, S::Appearance},  // Show git branch
    {112, 117, S::Appearance},  // Show agent icon
    {152, 551, S::Appearance},  // ANSI colors
    {150, 552, S::Appearance},  // Background image
    {146, 553, S::Appearance},  // Image opacity
    {324, 633, S::Terminal},  // Program
    {326, 554, S::Terminal},  // Arguments
    {329, 646, S::Terminal},  // Start in
    {339, 642, S::Terminal},  // Scrollback
    {341, 640, S::Terminal},  // Scroll speed
    {343, 641, S::Terminal},  // Smooth scrolling
    {346, 573, S::Terminal},  // Focus follows mouse
    {348, 581, S::Terminal},  // Hide mouse while typing
    {353, 638, S::Terminal},  // Report mouse to apps
    {356, 649, S::Terminal},  // Terminal bell
    {359, 569, S::Terminal},  // Detect URLs
    {361, 577, S::Terminal},  // Forward remote ports
    {363, 594, S::Terminal},  // Open files with
    {387, 596, S::Input},  // Alt acts as Meta
    {380, 645, S::Input},  // Smart selection
    {382, 564, S::Input},  // Copy on select
    {384, 651, S::Input},  // Trim trailing spaces on copy
    {162, 582, S::Ssh},  // Hosts
    {196, 652, S::Ssh},  // Verify host keys
    {198, 653, S::Ssh},  // Warn before closing
    {249, 598, S::Ssh},  // Port forwarding
    {601, 599, S::PasswordTriggers},  // Password triggers
    {614, 600, S::PasswordTriggers},  // Send Enter / 自动回车
    {531, 558, S::Agents},  // Claude Code
    {532, 559, S::Agents},  // Codex
    {533, 560, S::Agents},  // TraeCode
    {534, 563, S::Agents},  // Copilot CLI
    {535, 595, S::Agents},  // OpenCode
    {536, 597, S::Agents},  // Pi
    {537, 580, S::Agents},  // Grok Build
    {538, 592, S::Agents},  // Oh My Pi
    {539, 578, S::Agents},  // Gemini
    {540, 572, S::Agents},  // Droid
    {541, 634, S::Agents},  // Qwen Code
    {542, 579, S::Agents},  // Goose
    {543, 586, S::Agents},  // Kimi Code
    {544, 635, S::Agents},  // Qoder CLI
    {545, 636, S::Agents},  // Crush
    {418, 654, S::WindowAndTabs},  // Startup window
    {420, 637, S::WindowAndTabs},  // Remember window size & position
    {424, 643, S::WindowAndTabs},  // Show tray icon
    {427, 589, S::WindowAndTabs},  // New tab position
    {429, 648, S::WindowAndTabs},  // Tab bar position
    {431, 644, S::WindowAndTabs},  // Sidebar grouping
    {433, 570, S::WindowAndTabs},  // Open diff preview from sidebar counts
    {439, 590, S::WindowAndTabs},  // Notify on command finish
    {441, 591, S::WindowAndTabs},  // Notify threshold
    {585, 584, S::Keybindings},  // Keybindings
    {70, 547, S::About},  // About
    {528, 546, S::About},  // Proxy for updates
    {500, 550, S::About},  // Update channel
    {521, 549, S::About},  // Check for updates on launch
    {498, 548, S::About},  // Download updates in the background
}};

bool holds(std::string_view text, std::string_view query) {
    return lorv_core::base::text::to_lower(text).find(query) != std::string::npos;
}

}  // namespace

std::span<const SearchEntry> search_index() { return kIndex; }

std::string normalize_query(std::string_view text) {
    namespace t = lorv_core::base::text;
    return t::to_lower(t::trim_end(t::trim_start(text)));
}

bool entry_matches(const SearchEntry& entry, std::string_view query) {
    return holds(i18n::t(entry.label), query) || holds(i18n::t(entry.keywords), query);
}

bool row_matches_query(SettingsSection section, std::string_view label, std::string_view query) {
    if (holds(label, query)) return true;
    for (const SearchEntry& e : kIndex)
        if (e.section == section && i18n::t(e.label) == label && entry_matches(e, query)) return true;
    return false;
}

std::size_t section_match_count(SettingsSection section, std::string_view query) {
    if (query.empty()) return 0;
    return std::size_t(std::ranges::count_if(kIndex, [&](const SearchEntry& e) {
        return e.section == section && entry_matches(e, query);
    }));
}

std::size_t total_match_count(std::string_view query) {
    std::size_t n = 0;
    for (const auto& info : sections()) n += section_match_count(info.section, query);
    return n;
}

std::optional<SettingsSection> page_for_query(SettingsSection shown, std::string_view query) {
    if (query.empty() || section_match_count(shown, query) > 0) return std::nullopt;
    std::optional<SettingsSection> best;
    std::size_t most = 0;
    for (const auto& info : sections()) {
        const std::size_t n = section_match_count(info.section, query);
        if (n > most) {
            most = n;
            best = info.section;
        }
    }
    return best;
}

}  // namespace lorv_app::settings
