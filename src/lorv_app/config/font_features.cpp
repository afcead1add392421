/*
 * Copies the configured tag and value pairs into the shaper's list type, which is then shared as
 * const so no view can alter it.
 */
#include "lorv_app/config/font_features.hpp"

namespace lorv_app::config {

std::shared_ptr<const lorv::text::FontFeatures> framework_font_features(
    const lorv_core::config::FontFeatures& features) {
    lorv::text::FontFeatures out;
    out.reserve(features.list().size());
    for (const auto& [tag, value] : features.list()) out.emplace_back(tag, value);
    return std::make_shared<const lorv::text::FontFeatures>(std::move(out));
}

}  // namespace lorv_app::config
