/*
 * Resolves an asset path to bytes from two sources, the compiled-in files first and the kit's
 * icons second. load is the override of the framework's interface and copies what fetch finds;
 * fetch turns to from_kit when no own file matches or when the path begins with "stock/". Icons
 * taken from the kit this way are cached for the rest of the run.
 */
#include "lorv_app/assets/assets.hpp"

#include <fmt/format.h>

#include "lorv_kit/icons.hpp"
#include "lorv_ui/embedded_files.hpp"
#include "lorv_ui/log.hpp"

namespace lorv::embedded {
extern const File app_assets[];
extern const std::size_t app_assets_count;
}  // namespace lorv::embedded

namespace lorv_app::assets {

namespace {

std::span<const lorv::embedded::File> own() { return {lorv::embedded::app_assets, lorv::embedded::app_assets_count}; }

// The kit's icon set as the application names it: "icons/search.svg" is
// the kit's "search" icon.
std::string kit_name(const std::string& path) {
    constexpr std::string_view prefix = "icons/";
    // An empty name tells from_kit that the path is not an icon path, which ends in its error.
    if (!path.starts_with(prefix)) return {};
    return "stock/" + path.substr(prefix.size());
}

std::expected<std::optional<Assets::Bytes>, std::string> from_kit(const std::string& path) {
    static const lorv::kit::StockAssets kit;
    // Entries are not removed, and when the list grows the inner vectors are moved with their
    // buffers, so spans returned earlier stay valid.
    static std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cache;
    std::string name = kit_name(path);
    if (!name.empty()) {
        for (const auto& [p, bytes] : cache)
            if (p == path) return Assets::Bytes(bytes);
        if (auto bytes = kit.load(name)) {
            cache.emplace_back(path, std::move(*bytes));
            return Assets::Bytes(cache.back().second);
        }
    }
    return std::unexpected(fmt::format("could not find asset at path \"{}\"", path));
}

}  // namespace

std::expected<std::optional<Assets::Bytes>, std::string> Assets::fetch(const std::string& path) const {
    constexpr std::string_view stock = "stock/";
    if (path.starts_with(stock)) {
        // "stock/icons/search.svg" becomes "icons/search.svg" and goes straight to the kit, past
        // an own icon of that path.
        std::string rest = path.substr(stock.size());
        if (rest.empty()) return std::optional<Bytes>{};
        return from_kit(rest);
    }
    if (const lorv::embedded::File* f = lorv::embedded::find_file(own(), path))
        return std::optional<Bytes>(Bytes(f->data, f->size));
    if (path.empty()) return std::optional<Bytes>{};
    return from_kit(path);
}

std::vector<std::string> Assets::list(const std::string& prefix) const {
    std::vector<std::string> out;
    for (lorv::kit::IconName n : lorv::kit::all_icons()) {
        // The reverse of kit_name: "stock/search.svg" is listed as "icons/search.svg", and the
        // prefix is compared with that form.
        std::string p = "icons/" + lorv::kit::icon_path(n).substr(std::string_view("stock/").size());
        if (p.starts_with(prefix)) out.push_back(std::move(p));
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> Assets::load(const std::string& path) const {
    // The kit's own components ask for their icons by the kit's paths.
    if (path.starts_with("stock/") && !path.starts_with("stock/icons/")) {
        static const lorv::kit::StockAssets kit;
        // A miss goes on to fetch, where from_kit accepts "icons/" paths only, so an unknown name
        // ends as a logged warning.
        if (auto bytes = kit.load(path)) return bytes;
    }
    auto found = fetch(path);
    if (!found) {
        lorv::ui::log_warn("{}", found.error());
        return std::nullopt;
    }
    if (!*found) return std::nullopt;
    // The caller gets its own copy, since the span points into the compiled-in data or the cache.
    return std::vector<std::uint8_t>((*found)->begin(), (*found)->end());
}

std::vector<std::string> own_paths() {
    std::vector<std::string> out;
    // The order is that of the compiled-in table; nothing is sorted here.
    for (const auto& f : own()) out.emplace_back(f.path);
    return out;
}

}  // namespace lorv_app::assets
