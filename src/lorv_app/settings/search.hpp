#pragma once
// The settings search: a fixed index of the rows of every page (each row's
// label and a list of keywords, both catalogue messages), the query as the
// search field gives it, and the hit counts the sidebar shows and the page
// choice follows. The hits follow the search text and the language: the
// index's texts are lowered once per language and the pages' hits counted
// once per query.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/section.hpp"

namespace lorv_app::settings {

struct SearchEntry {
    lorv_app::i18n::L10nKey label;
    lorv_app::i18n::L10nKey keywords;
    SettingsSection section;
};

std::span<const SearchEntry> search_index();

// The search text trimmed at both ends and lower-cased (full Unicode); an
// empty result means no search is active.
std::string normalize_query(std::string_view text);

// The matching rules; `query` is normalised and not empty.
bool entry_matches(const SearchEntry& entry, std::string_view query);
// A row of `section` shown with `label`: its label holds the query, or an
// index entry of that page with exactly that label matches it.
bool row_matches_query(SettingsSection section, std::string_view label, std::string_view query);
// A binding of the Keybindings page: its label or its action name holds
// the query (normalised, not empty).
bool keybinding_matches_query(std::string_view action, std::string_view query);
// The page's index hits, and on the Keybindings page every matching binding.
std::size_t section_match_count(SettingsSection section, std::string_view query);
std::size_t total_match_count(std::string_view query);

// The page a changed query moves to: none when the query is empty, the
// shown page has hits, or no page has any; else the page with the most
// hits, ties to the earlier page.
std::optional<SettingsSection> page_for_query(SettingsSection shown, std::string_view query);

}  // namespace lorv_app::settings
