/*
 * Finds which settings rows and pages a search text hits. Queries are expected in the form
 * normalize_query returns and are looked for as plain substrings in labels, keywords and key
 * binding names. Two caches keep this cheap while rows are drawn: lowered() holds the lower-cased
 * texts of each language, and counted() holds every page's hits for the latest query. Positions
 * tie them together, since the lowered texts follow the order of kIndex and of the key table.
 * page_for_query builds on the same counts to choose a page to move to.
 */
#include "lorv_app/settings/search.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "lorv_app/actions/key_table.hpp"
#include "lorv_app/actions/overrides.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_app/i18n/msg_ids.hpp"

namespace lorv_app::settings {

namespace msg = lorv_app::i18n::msg;

namespace {

using S = SettingsSection;
namespace i18n = lorv_app::i18n;

// One row per searchable row of a page, in page order; a row's label is
// the very message its page shows.
constexpr std::array<SearchEntry, kAltMetaChoosable ? 79 : 78> kIndex{{
    {msg::SettingsLanguage, msg::SettingsLanguageKeywords, S::Appearance},
    {msg::SettingsTheme, msg::SettingsThemeKeywords, S::Appearance},
    {msg::SettingsSyncWithSystem, msg::SettingsSyncWithSystemKeywords, S::Appearance},
    {msg::SettingsLegibleBrightColors, msg::SettingsLegibleBrightColorsKeywords, S::Appearance},
    {msg::SettingsCustomThemes, msg::SettingsCustomThemesKeywords, S::Appearance},
    {msg::SettingsOpacity, msg::SettingsOpacityKeywords, S::Appearance},
    {msg::SettingsBlur, msg::SettingsBlurKeywords, S::Appearance},
    {msg::SettingsDimInactivePanes, msg::SettingsDimInactivePanesKeywords, S::Appearance},
    {msg::SettingsFontSize, msg::SettingsFontSizeKeywords, S::Appearance},
    {msg::SettingsInterfaceFontFamily, msg::SettingsInterfaceFontFamilyKeywords, S::Appearance},
    {msg::SettingsLineHeight, msg::SettingsLineHeightKeywords, S::Appearance},
    {msg::SettingsFontFamily, msg::SettingsFontFamilyKeywords, S::Appearance},
    {msg::SettingsBoldFont, msg::SettingsBoldFontKeywords, S::Appearance},
    {msg::SettingsDrawBoldInBoldFont, msg::SettingsDrawBoldInBoldFontKeywords, S::Appearance},
    {msg::SettingsItalicFont, msg::SettingsItalicFontKeywords, S::Appearance},
    {msg::SettingsFontLigatures, msg::SettingsFontLigaturesKeywords, S::Appearance},
    {msg::SettingsCursorShape, msg::SettingsCursorShapeKeywords, S::Appearance},
    {msg::SettingsCursorBlink, msg::SettingsCursorBlinkKeywords, S::Appearance},
    {msg::SettingsBlinkInterval, msg::SettingsBlinkIntervalKeywords, S::Appearance},
    {msg::SettingsShowUserHost, msg::SettingsShowUserHostKeywords, S::Appearance},
    {msg::SettingsShowFolderName, msg::SettingsShowFolderNameKeywords, S::Appearance},
    {msg::SettingsShowGitBranch, msg::SettingsShowGitBranchKeywords, S::Appearance},
    {msg::SettingsShowAgentIcon, msg::SettingsShowAgentIconKeywords, S::Appearance},
    {msg::SettingsANSIColors, msg::SettingsANSIColorsKeywords, S::Appearance},
    {msg::SettingsBackgroundImage, msg::SettingsBackgroundImageKeywords, S::Appearance},
    {msg::SettingsImageOpacity, msg::SettingsImageOpacityKeywords, S::Appearance},
    {msg::SettingsProgram, msg::SettingsProgramKeywords, S::Terminal},
    {msg::SettingsArguments, msg::SettingsArgumentsKeywords, S::Terminal},
    {msg::SettingsStartIn, msg::SettingsStartInKeywords, S::Terminal},
    {msg::SettingsScrollback, msg::SettingsScrollbackKeywords, S::Terminal},
    {msg::SettingsScrollSpeed, msg::SettingsScrollSpeedKeywords, S::Terminal},
    {msg::SettingsSmoothScrolling, msg::SettingsSmoothScrollingKeywords, S::Terminal},
    {msg::SettingsFocusFollowsMouse, msg::SettingsFocusFollowsMouseKeywords, S::Terminal},
    {msg::SettingsHideMouseWhileTyping, msg::SettingsHideMouseWhileTypingKeywords, S::Terminal},
    {msg::SettingsReportMouseToApps, msg::SettingsReportMouseToAppsKeywords, S::Terminal},
    {msg::SettingsTerminalBell, msg::SettingsTerminalBellKeywords, S::Terminal},
    {msg::SettingsDetectURLs, msg::SettingsDetectURLsKeywords, S::Terminal},
    {msg::SettingsForwardRemotePorts, msg::SettingsForwardRemotePortsKeywords, S::Terminal},
    {msg::SettingsOpenFilesWith, msg::SettingsOpenFilesWithKeywords, S::Terminal},
#if defined(__APPLE__)
    {msg::SettingsAltActsAsMeta, msg::SettingsAltActsAsMetaKeywords, S::Input},
#endif
    {msg::SettingsSmartSelection, msg::SettingsSmartSelectionKeywords, S::Input},
    {msg::SettingsCopyOnSelect, msg::SettingsCopyOnSelectKeywords, S::Input},
    {msg::SettingsTrimTrailingSpacesOnCopy, msg::SettingsTrimTrailingSpacesOnCopyKeywords, S::Input},
    {msg::SettingsHosts, msg::SettingsHostsKeywords, S::Ssh},
    {msg::SettingsVerifyHostKeys, msg::SettingsVerifyHostKeysKeywords, S::Ssh},
    {msg::SettingsWarnBeforeClosing, msg::SettingsWarnBeforeClosingKeywords, S::Ssh},
    {msg::SettingsPortForwarding, msg::SettingsPortForwardingKeywords, S::Ssh},
    {msg::SettingsPasswordTriggers, msg::SettingsPasswordTriggersKeywords, S::PasswordTriggers},
    {msg::SettingsSendEnter, msg::SettingsSendEnterKeywords, S::PasswordTriggers},
    {msg::SettingsClaudeCode, msg::SettingsClaudeCodeKeywords, S::Agents},
    {msg::SettingsCodex, msg::SettingsCodexKeywords, S::Agents},
    {msg::SettingsTraeCode, msg::SettingsTraeCodeKeywords, S::Agents},
    {msg::SettingsCopilotCLI, msg::SettingsCopilotCLIKeywords, S::Agents},
    {msg::SettingsOpenCode, msg::SettingsOpenCodeKeywords, S::Agents},
    {msg::SettingsPi, msg::SettingsPiKeywords, S::Agents},
    {msg::SettingsGrokBuild, msg::SettingsGrokBuildKeywords, S::Agents},
    {msg::SettingsOhMyPi, msg::SettingsOhMyPiKeywords, S::Agents},
    {msg::SettingsGemini, msg::SettingsGeminiKeywords, S::Agents},
    {msg::SettingsDroid, msg::SettingsDroidKeywords, S::Agents},
    {msg::SettingsQwenCode, msg::SettingsQwenCodeKeywords, S::Agents},
    {msg::SettingsGoose, msg::SettingsGooseKeywords, S::Agents},
    {msg::SettingsKimiCode, msg::SettingsKimiCodeKeywords, S::Agents},
    {msg::SettingsQoderCLI, msg::SettingsQoderCLIKeywords, S::Agents},
    {msg::SettingsCrush, msg::SettingsCrushKeywords, S::Agents},
    {msg::SettingsStartupWindow, msg::SettingsStartupWindowKeywords, S::WindowAndTabs},
    {msg::SettingsRememberWindowSizePosition, msg::SettingsRememberWindowSizePositionKeywords, S::WindowAndTabs},
    {msg::SettingsShowTrayIcon, msg::SettingsShowTrayIconKeywords, S::WindowAndTabs},
    {msg::SettingsNewTabPosition, msg::SettingsNewTabPositionKeywords, S::WindowAndTabs},
    {msg::SettingsTabBarPosition, msg::SettingsTabBarPositionKeywords, S::WindowAndTabs},
    {msg::SettingsSidebarGrouping, msg::SettingsSidebarGroupingKeywords, S::WindowAndTabs},
    {msg::SettingsOpenDiffPreviewFromSidebarCounts, msg::SettingsOpenDiffPreviewFromSidebarCountsKeywords, S::WindowAndTabs},
    {msg::SettingsNotifyOnCommandFinish, msg::SettingsNotifyOnCommandFinishKeywords, S::WindowAndTabs},
    {msg::SettingsNotifyThreshold, msg::SettingsNotifyThresholdKeywords, S::WindowAndTabs},
    {msg::SettingsKeybindings, msg::SettingsKeybindingsKeywords, S::Keybindings},
    {msg::SettingsAbout, msg::SettingsAboutKeywords, S::About},
    {msg::SettingsProxyForUpdates, msg::SettingsProxyForUpdatesKeywords, S::About},
    {msg::SettingsUpdateChannel, msg::SettingsUpdateChannelKeywords, S::About},
    {msg::SettingsCheckForUpdatesOnLaunch, msg::SettingsCheckForUpdatesOnLaunchKeywords, S::About},
    {msg::SettingsDownloadUpdatesInTheBackground, msg::SettingsDownloadUpdatesInTheBackgroundKeywords, S::About},
}};

// Only the text is lower-cased here, so a query with capitals would find nothing. An empty query
// is found in every text, which is why the callers rule it out first.
bool holds(std::string_view text, std::string_view query) {
    return lorv_core::base::text::to_lower(text).find(query) != std::string::npos;
}

// The index's and the bindings' texts lower-cased, for each language: the
// catalogue's tables never change, and a keystroke in the search asks every
// row of the page shown how many hits its page has.
struct Lowered {
    // Position i belongs to kIndex[i]; lowered_entry_matches relies on that.
    std::vector<std::pair<std::string, std::string>> entries;  // per index entry: label, keywords
    // Per row of the key table: its label and its name, none where it is
    // not offered here.
    std::vector<std::optional<std::pair<std::string, std::string>>> bindings;
};

// The texts of a language are built on the first request for it and then kept, so the returned
// reference stays valid after the interface language changes. Filling and reading take no lock, so
// callers must stay on one thread.
const Lowered& lowered() {
    namespace t = lorv_core::base::text;
    static std::array<std::optional<Lowered>, i18n::SUPPORTED_LANGUAGES.size()> by_language;
    // The active language is used as an index into the array, and at() throws if it is out of
    // range.
    std::optional<Lowered>& l = by_language.at(i18n::active_language());
    if (l) return *l;
    l.emplace();
    for (const SearchEntry& e : kIndex) l->entries.emplace_back(t::to_lower(i18n::t(e.label)), t::to_lower(i18n::t(e.keywords)));
    for (const auto& row : lorv_app::actions::key_table()) {
        // A binding that is not offered still takes a place, as an empty one. Leaving it out would
        // shift the later ones, and a row number from the key table would then point at the wrong
        // texts.
        if (!lorv_app::actions::offered_here(row.name))
            l->bindings.emplace_back();
        else
            l->bindings.emplace_back(std::pair{t::to_lower(lorv_app::actions::action_entry(row.name).label), t::to_lower(row.name)});
    }
    return *l;
}

// The label and the keywords are searched separately, so a query cannot match across the end of
// one and the start of the other. A label lowered to "font size" is hit by "nt si" as well as by
// "font".
bool lowered_entry_matches(std::size_t entry, std::string_view query) {
    const auto& [label, keywords] = lowered().entries[entry];
    return label.find(query) != std::string::npos || keywords.find(query) != std::string::npos;
}

// An empty place never matches, which keeps bindings that are not offered out of the counts.
bool lowered_binding_matches(std::size_t row, std::string_view query) {
    const auto& b = lowered().bindings[row];
    return b && (b->first.find(query) != std::string::npos || b->second.find(query) != std::string::npos);
}

// Every page's hits for the last query asked, in its language.
struct Counts {
    // The language is part of what the counts are valid for: the same query can hit other rows
    // once the texts are in another language.
    std::size_t language = 0;
    std::string query;
    // Indexed by the numeric value of SettingsSection, so kSectionCount must cover every value the
    // index uses.
    std::array<std::size_t, kSectionCount> hits{};
};

// Remembers one query only. The first request after a keystroke counts all pages in one pass, and
// the page's other rows and the other pages then read the stored numbers. Alternating between two
// queries would recount each time.
std::size_t counted(SettingsSection section, std::string_view query) {
    static std::optional<Counts> last;
    if (!last || last->language != i18n::active_language() || last->query != query) {
        // Starts again from zero hits; without this the new query's hits would be added to the old
        // ones.
        last.emplace();
        last->language = i18n::active_language();
        last->query = std::string(query);
        // An entry counts once even when both its label and its keywords match.
        for (std::size_t i = 0; i < kIndex.size(); ++i)
            if (lowered_entry_matches(i, query)) ++last->hits.at(static_cast<std::size_t>(kIndex[i].section));
        // Binding hits come on top of the index's own Keybindings entry: if that entry and three
        // bindings match, the page has four hits.
        for (std::size_t row = 0; row < lowered().bindings.size(); ++row)
            if (lowered_binding_matches(row, query)) ++last->hits.at(static_cast<std::size_t>(S::Keybindings));
    }
    return last->hits.at(static_cast<std::size_t>(section));
}

}  // namespace

// The span views the static table itself, so its entries can be handed to entry_matches and found
// there by address.
std::span<const SearchEntry> search_index() { return kIndex; }

// Only the ends are trimmed: "  Font Size " becomes "font size" with its inner space kept. Text
// made of blanks alone becomes empty and so counts as no search.
std::string normalize_query(std::string_view text) {
    namespace t = lorv_core::base::text;
    return t::to_lower(t::trim_end(t::trim_start(text)));
}

// An entry inside kIndex is recognised by its address, and its distance from the start gives the
// position of its lowered texts. A copied entry fails that test and has its texts lower-cased on
// the spot, with the same result but more work.
bool entry_matches(const SearchEntry& entry, std::string_view query) {
    if (&entry >= kIndex.data() && &entry < kIndex.data() + kIndex.size())
        return lowered_entry_matches(static_cast<std::size_t>(&entry - kIndex.data()), query);
    return holds(i18n::t(entry.label), query) || holds(i18n::t(entry.keywords), query);
}

// The row's own label is tried first, so a row without an index entry can still match by what it
// shows. Otherwise the index entry is found by its translated label, which must equal `label`
// exactly, and its keywords may then match. The section test keeps an equal label on another page
// from lending its keywords to this row. Callers exclude an empty query, which would match here.
bool row_matches_query(SettingsSection section, std::string_view label, std::string_view query) {
    if (holds(label, query)) return true;
    for (const SearchEntry& e : kIndex)
        if (e.section == section && i18n::t(e.label) == label && entry_matches(e, query)) return true;
    return false;
}

// An empty query matches no binding, and neither does an action that is not offered here, so the
// answers agree with the counts of the Keybindings page.
bool keybinding_matches_query(std::string_view action, std::string_view query) {
    if (query.empty() || !lorv_app::actions::offered_here(action)) return false;
    // The distance from the start of the key table is the row number, which is also the position
    // in the lowered bindings. An action outside the table is compared directly below.
    if (const auto* row = lorv_app::actions::find_row(action))
        return lowered_binding_matches(static_cast<std::size_t>(row - lorv_app::actions::key_table().data()), query);
    return holds(lorv_app::actions::action_entry(action).label, query) || holds(action, query);
}

// Zero for an empty query has to be decided before counting, since every entry would otherwise be
// a hit.
std::size_t section_match_count(SettingsSection section, std::string_view query) {
    if (query.empty()) return 0;
    return counted(section, query);
}

// The sum covers the pages that sections() lists. After the first page has been asked, the rest
// come from the stored counts.
std::size_t total_match_count(std::string_view query) {
    std::size_t n = 0;
    for (const auto& info : sections()) n += section_match_count(info.section, query);
    return n;
}

// Gives no page when the shown one already has hits, so typing does not pull the user away from
// it, and none when no listed page has any.
std::optional<SettingsSection> page_for_query(SettingsSection shown, std::string_view query) {
    if (query.empty() || section_match_count(shown, query) > 0) return std::nullopt;
    std::optional<SettingsSection> best;
    std::size_t most = 0;
    for (const auto& info : sections()) {
        const std::size_t n = section_match_count(info.section, query);
        // The strict comparison gives a tie to the page listed first: with counts of 2, 5 and 5
        // the second page wins. As `most` starts at 0, a page without hits is never chosen.
        if (n > most) {
            most = n;
            best = info.section;
        }
    }
    return best;
}

}  // namespace lorv_app::settings
