#include "lorv_app/settings/pages.hpp"

#include <span>

#include "lorv_app/settings/choices.hpp"
#include "lorv_app/settings/ssh/ssh_page.hpp"
#include "lorv_app/settings/triggers/triggers_page.hpp"
#include "lorv_app/i18n/msg_ids.hpp"

namespace lorv_app::settings {

namespace msg = lorv_app::i18n::msg;

namespace {

using namespace lorv::ui;
namespace i18n = lorv_app::i18n;

// A section of a page: its header and the choices under it, by id.
struct SectionRows {
    SettingsSection page;
    i18n::L10nKey header;
    std::span<const std::string_view> choice_ids;
};

constexpr std::string_view kShell[] = {"wd-strategy"};
constexpr std::string_view kScrolling[] = {"term-scrollback"};
constexpr std::string_view kMouse[] = {"term-mouse-zoom"};
constexpr std::string_view kBell[] = {"term-bell"};
constexpr std::string_view kLinks[] = {"term-link-file-open"};
constexpr std::string_view kWindow[] = {"wt-startup"};
constexpr std::string_view kTabs[] = {"wt-new-tab-pos", "wt-tab-bar-pos", "wt-sidebar-grouping"};
constexpr std::string_view kNotifications[] = {"wt-notify", "wt-notify-threshold"};
constexpr std::string_view kUpdates[] = {"wt-update-channel"};

constexpr SectionRows kSections[] = {
    {SettingsSection::Terminal, msg::SettingsSectionShell, kShell},
    {SettingsSection::Terminal, msg::SettingsSectionScrolling, kScrolling},
    {SettingsSection::Terminal, msg::SettingsSectionMouse, kMouse},
    {SettingsSection::Terminal, msg::SettingsSectionBell, kBell},
    {SettingsSection::Terminal, msg::SettingsSectionLinks, kLinks},
    {SettingsSection::WindowAndTabs, msg::SettingsSectionWindow, kWindow},
    {SettingsSection::WindowAndTabs, msg::SettingsSectionTabs, kTabs},
    {SettingsSection::WindowAndTabs, msg::SettingsSectionNotifications, kNotifications},
    {SettingsSection::About, msg::SettingsSectionUpdates, kUpdates},
};

constexpr float kSectionGap = 2;  // rem between sections

}  // namespace

AnyElement render_page(PageScope& scope) {
    if (scope.state.section == SettingsSection::Ssh) return ssh::render_ssh_detail(scope);
    if (scope.state.section == SettingsSection::PasswordTriggers) return triggers::render_triggers_page(scope);
    auto page = div().id("settings-page").flex().flex_col().w_full().gap(rems(kSectionGap));
    for (const SectionRows& s : kSections) {
        if (s.page != scope.state.section) continue;
        auto section = div().flex().flex_col();
        section.child(section_header(scope, std::string(i18n::t(s.header))));
        for (std::string_view id : s.choice_ids)
            if (const Choice* c = find_choice(id)) section.child(choice_row(scope, *c));
        page.child(AnyElement(std::move(section)));
    }
    return AnyElement(std::move(page));
}

}  // namespace lorv_app::settings
