#pragma once
// The application's asset source: the program's own SVG icons, compiled
// in, in front of the widget kit's icon set. Own icons replace kit icons of
// the same path; a path starting with "stock/" always reaches the kit's
// icon, so a replaced one stays available. Nothing is read from disk.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lorv_ui/platform.hpp"

namespace lorv_app::assets {

class Assets : public lorv::ui::AssetSource {
public:
    using Bytes = std::span<const std::uint8_t>;
    // The asset's bytes; nothing for no asset (not an error); or the
    // error "could not find asset at path "{path}"".
    std::expected<std::optional<Bytes>, std::string> fetch(const std::string& path) const;
    // The kit's asset paths under `prefix` (the own icons are not listed).
    std::vector<std::string> list(const std::string& prefix) const;

    std::optional<std::vector<std::uint8_t>> load(const std::string& path) const override;
};

// The own assets' paths, sorted.
std::vector<std::string> own_paths();

}  // namespace lorv_app::assets
