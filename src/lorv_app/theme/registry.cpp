/*
 * Builds the list of themes from the built-in ones and the files in the user's theme directory,
 * and looks themes up by id. load_registry puts the list and the rejected files in globals; all
 * and by_id read the list and fall back to the built-ins until it has run. A file that fails to
 * load is logged and reported without stopping the others.
 */
#include "lorv_app/theme/registry.hpp"

#include <unicode/unistr.h>

#include <algorithm>
#include <fmt/format.h>
#include <set>

#include "lorv_app/theme/theme_files.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::theme {

namespace {

// The whole path lower-cased by full case mapping, invalid UTF-8 replaced.
std::string sort_key(const std::filesystem::path& p) {
    const std::string& s = p.native();
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    u.toLower();
    std::string out;
    u.toUTF8String(out);
    return out;
}

// The round trip through UTF-16 replaces invalid UTF-8, so the name can be shown. A path without a
// file name is shown whole.
std::string display_file_name(const std::filesystem::path& p) {
    std::string name = p.filename().string();
    if (name.empty()) name = p.string();
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace

UserThemes load_user_themes() {
    auto dir = themes_dir();
    if (!dir) return {};
    return load_user_themes(*dir);
}

UserThemes load_user_themes(const std::filesystem::path& dir) {
    UserThemes out;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    // A directory that is absent or can't be opened gives an empty result, not an error.
    if (ec) return out;
    std::vector<std::filesystem::path> paths;
    // A failed increment ends the walk, and the paths gathered so far are still loaded.
    for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
        if (ec) break;
        paths.push_back(it->path());
    }
    std::vector<std::pair<std::string, std::filesystem::path>> keyed;
    // std::move is only a cast here; the path is emptied inside emplace_back, after sort_key has
    // read it.
    for (auto& p : paths) keyed.emplace_back(sort_key(p), std::move(p));
    // Directory order is unspecified, so sorting makes the theme order, and with it the suffixes
    // given by dedupe, repeatable. Paths differing only in case have equal keys and keep their
    // listing order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    for (const auto& [key, path] : keyed) {
        auto ext = theme_extension(path);
        if (!ext) continue;
        std::string lower = *ext;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c); });
        std::expected<Theme, std::string> theme;
        if (lower == "yaml" || lower == "yml")
            theme = load_yaml_theme(path);
        else if (lower == "itermcolors")
            theme = load_colour_preset(path);
        else
            continue;
        if (theme) {
            out.themes.push_back(std::move(*theme));
        } else {
            lorv_core::base::log::warn("lorv_app::theme", "skipping theme {}: {}", path.string(), theme.error());
            out.rejected.push_back({display_file_name(path), theme.error()});
        }
    }
    return out;
}

// The first holder of an id keeps it. Ids a, a-2, a become a, a-2, a-3, because a candidate
// already taken is skipped; the name gets the same number.
std::vector<Theme> dedupe(std::vector<Theme> themes) {
    std::set<std::string> seen;
    for (Theme& t : themes) {
        if (seen.insert(t.id).second) continue;
        for (int n = 2;; ++n) {
            std::string id = fmt::format("{}-{}", t.id, n);
            if (seen.insert(id).second) {
                t.id = std::move(id);
                t.name = fmt::format("{} ({})", t.name, n);
                break;
            }
        }
    }
    return themes;
}

void load_registry(lorv::ui::App& app) {
    // Built-ins go first, so a user theme with the same id is the one renamed.
    std::vector<Theme> list = builtins();
    UserThemes user = load_user_themes();
    for (Theme& t : user.themes) list.push_back(std::move(t));
    app.set_global(Themes{dedupe(std::move(list))});
    app.set_global(RejectedThemes{std::move(user.rejected)});
}

std::vector<Theme> all(lorv::ui::App& app) {
    if (const Themes* t = app.try_global<Themes>()) return t->list;
    return builtins();
}

Theme by_id(lorv::ui::App& app, std::string_view id) {
    // Declared out here so that the pointer to it stays valid through the searches below.
    std::vector<Theme> fallback;
    const std::vector<Theme>* list = nullptr;
    if (const Themes* t = app.try_global<Themes>())
        list = &t->list;
    else
        list = &(fallback = builtins());
    for (const Theme& t : *list)
        if (t.id == id) return t;
    // An unknown id, such as that of a deleted user theme, falls back to "light" and then to the
    // first entry, so the list must not be empty.
    for (const Theme& t : *list)
        if (t.id == "light") return t;
    return list->front();
}

}  // namespace lorv_app::theme
