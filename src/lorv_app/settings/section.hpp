#pragma once
// The settings pages, in sidebar order, with what the sidebar shows of each.

#include <array>
#include <cstdint>
#include <string_view>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/window/view/services.hpp"

namespace lorv_app::settings {

using SettingsSection = lorv_app::window::view::SettingsPage;

inline constexpr std::size_t kSectionCount = 9;

// Whether Alt and Meta are two keys a user can choose between. On Linux Alt
// is Meta: Alt+key always sends the escape chord, so the Input page shows
// no switch for it there (the stored choice is kept for the other desktop).
#if defined(__APPLE__)
inline constexpr bool kAltMetaChoosable = true;
#else
inline constexpr bool kAltMetaChoosable = false;
#endif

struct SectionInfo {
    SettingsSection section;
    lorv_app::i18n::L10nKey label;
    std::string_view icon;
    // The label the render time is metered under.
    std::string_view meter;
};

const std::array<SectionInfo, kSectionCount>& sections();
const SectionInfo& section_info(SettingsSection section);

}  // namespace lorv_app::settings
