// Sections of the sidebar and the orders made from them.

#include "lorv_app/tab_strip/sections.hpp"

#include <algorithm>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::tab_strip {

namespace {

namespace msg = lorv_app::i18n::msg;

// Empty and "." parts are left out, while ".." is kept as it stands. Each part goes through lossy
// because it is used for display; same_key compares the raw bytes instead.
std::vector<std::string> normal_components(const std::string& path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(start, i - start);
            if (!part.empty() && part != ".") out.push_back(lorv_core::base::text::lossy(part));
            start = i + 1;
        }
    return out;
}

// Gives each path the shortest tail that sets it apart: /work/api, /home/api and /x/web become
// work/api, home/api and web. Every key must hold a path, as as_path() is dereferenced unchecked.
std::vector<std::string> path_names(const std::vector<const GroupKey*>& keys) {
    struct Name {
        std::vector<std::string> parts;
        std::size_t used = 1;
        std::string text() const {
            std::string out;
            // With no parts, used is still 1 and the subtraction below would wrap.
            if (parts.empty()) return out;
            for (std::size_t i = parts.size() - used; i < parts.size(); ++i) out += (out.empty() ? "" : "/") + parts[i];
            return out;
        }
    };
    std::vector<Name> names;
    for (const auto* k : keys) names.push_back({normal_components(k->as_path()->bytes)});
    for (bool changed = true; changed;) {
        changed = false;
        // The texts are fixed for the whole round, so names that clash grow together. The loop
        // ends because used only rises and stops at the number of parts, even if two names are
        // still equal then.
        std::vector<std::string> texts;
        for (const auto& n : names) texts.push_back(n.text());
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i].parts.empty()) continue;
            if (std::count(texts.begin(), texts.end(), texts[i]) < 2) continue;
            if (names[i].used < names[i].parts.size()) {
                ++names[i].used;
                changed = true;
            }
        }
    }
    // A path without parts, such as "/", is shown by its own text.
    std::vector<std::string> out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out.push_back(names[i].parts.empty() ? lorv_core::base::text::lossy(keys[i]->as_path()->bytes) : names[i].text());
    return out;
}

}  // namespace

// Keyed sections stand in the order their first tab appears, and each holds its tab indices in
// rising order. Keys A, none, B, A give A with 0 and 3, B with 2, then the loose section with 1.
std::vector<Section> sidebar_sections(const std::vector<std::optional<GroupKey>>& keys) {
    std::vector<Section> sections;
    std::vector<std::size_t> loose;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i]) {
            loose.push_back(i);
            continue;
        }
        auto it = std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return same_key(s.key, keys[i]); });
        if (it == sections.end()) {
            sections.push_back({keys[i], {}, std::nullopt});
            // push_back may move the storage, so the iterator is taken again.
            it = sections.end() - 1;
        }
        it->tabs.push_back(i);
    }
    // Without any keyed tab there is one section with neither key nor name; with no tabs at all it
    // is empty.
    if (sections.empty()) return {Section{std::nullopt, loose, std::nullopt}};
    // These pointers reach into sections, so nothing may be added to it before path_names has
    // returned.
    std::vector<const GroupKey*> paths;
    for (const auto& s : sections)
        if (s.key->as_path()) paths.push_back(&*s.key);
    const auto names = path_names(paths);
    // The names follow the order of the path sections, so this index advances only when a section
    // is not custom.
    std::size_t next = 0;
    for (auto& s : sections) s.name = s.key->as_custom() ? s.key->as_custom()->name : names[next++];  // NOLINT(clang-analyzer-core.NonNullParamChecker): the same key's getter, checked just before
    if (!loose.empty()) sections.push_back({std::nullopt, loose, std::string(lorv_app::i18n::t(msg::ScratchSection))});
    return sections;
}

std::vector<std::string> custom_group_names(const std::vector<std::optional<GroupKey>>& keys) {
    std::vector<std::string> out;
    for (const auto& k : keys)
        if (k && k->as_custom() && std::find(out.begin(), out.end(), k->as_custom()->name) == out.end())
            out.push_back(k->as_custom()->name);
    return out;
}

// The tab order the sidebar shows: the example of sidebar_sections gives 0, 3, 2, 1.
std::vector<std::size_t> concatenated(const std::vector<Section>& sections) {
    std::vector<std::size_t> out;
    for (const auto& s : sections) out.insert(out.end(), s.tabs.begin(), s.tabs.end());
    return out;
}

// group_order counts keyed sections only; a section without a key keeps its place. With A holding
// 0 and 3, B holding 2 and a loose 1, the order 1, 0 gives 2, 0, 3, 1.
std::vector<std::size_t> tabs_in_group_order(const std::vector<Section>& sections,
                                             const std::vector<std::size_t>& group_order) {
    std::vector<const Section*> keyed;
    for (const auto& s : sections)
        if (s.key) keyed.push_back(&s);
    std::vector<std::size_t> out;
    std::size_t next = 0;
    for (const auto& s : sections) {
        const Section* shown = &s;
        if (s.key) {
            const std::size_t at = next++;
            // Where the order is too short or names a group out of range, the section's own tabs
            // are used.
            shown = at < group_order.size() && group_order[at] < keyed.size() ? keyed[group_order[at]] : &s;
        }
        out.insert(out.end(), shown->tabs.begin(), shown->tabs.end());
    }
    return out;
}

// rows are positions inside the dragged tab's section, not tab indices: for a section with tabs 0
// and 3, rows 1, 0 give 3, 0. Other sections keep their order, as does this one when the row count
// differs. A row beyond the section makes at() throw.
std::vector<std::size_t> tabs_after_row_move(const std::vector<std::optional<GroupKey>>& keys, std::size_t dragged,
                                             const std::vector<std::size_t>& rows) {
    const auto sections = sidebar_sections(keys);
    std::vector<std::size_t> out;
    for (const auto& s : sections) {
        if (std::find(s.tabs.begin(), s.tabs.end(), dragged) == s.tabs.end() || rows.size() != s.tabs.size()) {
            out.insert(out.end(), s.tabs.begin(), s.tabs.end());
            continue;
        }
        for (std::size_t r : rows) out.push_back(s.tabs.at(r));
    }
    return out;
}

// Takes the lowest free number, so gaps are filled: with "Group" and "Group 3" in use the result
// is "Group 2". The names are finite, so the loop ends.
std::string next_group_name(std::string_view base, const std::vector<std::string>& names) {
    for (std::size_t n = 1;; ++n) {
        std::string candidate = n == 1 ? std::string(base) : std::string(base) + " " + std::to_string(n);
        if (std::find(names.begin(), names.end(), candidate) == names.end()) return candidate;
    }
}

}  // namespace lorv_app::tab_strip
