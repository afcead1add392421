#include "lorv_app/settings/section.hpp"

namespace lorv_app::settings {

namespace {

using S = SettingsSection;

constexpr std::array<SectionInfo, kSectionCount> kSections{{
    {S::Appearance, 62, "icons/palette.svg", "settings:appearance"},
    {S::Terminal, 63, "icons/square-terminal.svg", "settings:terminal"},
    {S::Input, 64, "icons/settings-2.svg", "settings:input"},
    {S::Ssh, 65, "icons/globe.svg", "settings:ssh"},
    {S::PasswordTriggers, 66, "icons/eye.svg", "settings:password-triggers"},
    {S::Agents, 67, "icons/bot.svg", "settings:agents"},
    {S::WindowAndTabs, 68, "icons/window-restore.svg", "settings:window-tabs"},
    {S::Keybindings, 69, "icons/case-sensitive.svg", "settings:keybindings"},
    {S::About, 70, "icons/circle-info.svg", "settings:about"},
}};

}  // namespace

const std::array<SectionInfo, kSectionCount>& sections() { return kSections; }

const SectionInfo& section_info(SettingsSection section) {
    const auto i = static_cast<std::size_t>(section);
    return kSections[i < kSectionCount ? i : 0];
}

}  // namespace lorv_app::settings
