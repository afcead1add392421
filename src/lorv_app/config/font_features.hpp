#pragma once
// The configured OpenType features of terminal text in the form the text
// shaper takes.

#include <memory>

#include "lorv_core/config/config.hpp"
#include "lorv_text/font.hpp"

namespace lorv_app::config {

// Every (tag, value) pair in the given order, nothing filtered or sorted;
// one list shared by every view that shapes with it.
std::shared_ptr<const lorv::text::FontFeatures> framework_font_features(
    const lorv_core::config::FontFeatures& features);

}  // namespace lorv_app::config
