#include "lorv_app/settings/section.hpp"
#include "lorv_app/i18n/msg_ids.hpp"

namespace lorv_app::settings {

namespace msg = lorv_app::i18n::msg;

namespace {

using S = SettingsSection;

constexpr std::array<SectionInfo, kSectionCount> kSections{{
    {S::Appearance, msg::SettingsPageAppearance, "icons/palette.svg", "settings:appearance"},
    {S::Terminal, msg::SettingsPageTerminal, "icons/square-terminal.svg", "settings:terminal"},
    {S::Input, msg::SettingsPageInput, "icons/settings-2.svg", "settings:input"},
    {S::Ssh, msg::SshHeading, "icons/globe.svg", "settings:ssh"},
    {S::PasswordTriggers, msg::SettingsPagePasswordTriggers, "icons/eye.svg", "settings:password-triggers"},
    {S::Agents, msg::SettingsPageAgents, "icons/bot.svg", "settings:agents"},
    {S::WindowAndTabs, msg::SettingsPageWindowTabs, "icons/window-restore.svg", "settings:window-tabs"},
    {S::Keybindings, msg::SettingsPageKeybindings, "icons/case-sensitive.svg", "settings:keybindings"},
    {S::About, msg::SettingsAbout, "icons/circle-info.svg", "settings:about"},
}};

}  // namespace

const std::array<SectionInfo, kSectionCount>& sections() { return kSections; }

const SectionInfo& section_info(SettingsSection section) {
    const auto i = static_cast<std::size_t>(section);
    return kSections[i < kSectionCount ? i : 0];
}

}  // namespace lorv_app::settings
