/*
 * Fills a popup menu for one tab from a model snapshot and ties each entry to a callback in the
 * ops table. The entries are added from top to bottom, and whole sections are left out when the
 * tab has no agent, no SSH target or cannot be forked, or when grouping is off. Handlers run after
 * the builder has returned, so they capture copies of the ops, the index and the texts they need.
 * Each one tests its callback first, so an unset callback makes the entry do nothing.
 */
#include "lorv_app/tab_strip/tab_menu.hpp"

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/tab_strip/sections.hpp"

namespace lorv_app::tab_strip {

using lorv::kit::MenuItem;
using lorv::kit::PopupMenu;
using namespace lorv::ui;

namespace {

namespace msg = lorv_app::i18n::msg;
// The fork entry reads the same in every interface language.
constexpr std::string_view kForkSession = "Fork Session";

std::string menu_text(lorv_app::i18n::L10nKey k) { return std::string(lorv_app::i18n::t(k)); }

// An empty action name skips the registry, and a name it cannot build leaves the entry without an
// action; the select handler is attached in either case.
MenuItem item(lorv_app::i18n::L10nKey label, std::string_view action, std::function<void()> f) {
    MenuItem it(menu_text(label));
    if (!action.empty())
        if (auto a = ActionRegistry::global().build(action)) it.with_action(std::move(a));
    it.on_select([f = std::move(f)](Window&, App&) {
        if (f) f();
    });
    return it;
}

// Keeps one element per tab in tab order, with an empty key for a tab that has no group.
std::vector<std::optional<GroupKey>> keys_of(const AreaModel& m) {
    std::vector<std::optional<GroupKey>> out;
    for (const auto& t : m.tabs) out.push_back(t.group);
    return out;
}

}  // namespace

PopupMenu tab_context_menu(PopupMenu menu, std::size_t i, bool vertical, const std::shared_ptr<const AreaModel>& model,
                           const AreaOps& ops) {
    if (!model) return menu;
    const AreaModel& m = *model;
    // An index past the end gives a null tab: the sections that need one are dropped, the working
    // directory entry is disabled, and the rest still gets built.
    const TabInfo* tab = i < m.tabs.size() ? &m.tabs[i] : nullptr;
    menu.min_width(200);
    menu.item(item(msg::RenameTab, "lorv::RenameTab", [ops, i] { if (ops.rename_tab) ops.rename_tab(i); }));
    if (tab && tab->agent)
        menu.item(item(msg::MarkUnread, "lorv::MarkTabUnread", [ops, i] { if (ops.mark_unread) ops.mark_unread(i); })
                      .set_disabled(tab->status != AgentStatus::Done));
    if (m.settings.grouping != lorv_core::config::SidebarGrouping::None) {
        menu.separator().heading(menu_text(msg::MoveToGroup));
        // Stays empty for a tab grouped by path, so no name below is checked and the entry that
        // returns to automatic grouping is not added.
        const std::optional<std::string> current =
            tab && tab->group && tab->group->as_custom() ? std::optional(tab->group->as_custom()->name) : std::nullopt;
        for (const auto& name : custom_group_names(keys_of(m))) {
            MenuItem it(name);
            it.set_checked(current == name);
            it.on_select([ops, i, name](Window&, App&) {
                if (ops.set_group) ops.set_group(i, GroupKey::custom(name));
            });
            menu.item(std::move(it));
        }
        // The free name is worked out on selection, against the groups of the captured snapshot,
        // which the shared pointer keeps alive until then. The tab is given the key before the
        // rename of that key starts.
        menu.item(item(msg::NewGroupPrompt, "", [ops, i, model] {
            auto key = GroupKey::custom(next_group_name(lorv_app::i18n::t(msg::NewGroup), custom_group_names(keys_of(*model))));
            if (!key) return;
            if (ops.set_group) ops.set_group(i, key);
            if (ops.rename_group) ops.rename_group(key);
        }));
        if (current) menu.item(item(msg::GroupAutomatically, "", [ops, i] { if (ops.set_group) ops.set_group(i, std::nullopt); }));
    }
    if (tab && tab->can_fork) {
        menu.separator();
        MenuItem fork{std::string(kForkSession)};
        if (auto a = ActionRegistry::global().build("lorv::ForkAgentSession")) fork.with_action(std::move(a));
        fork.on_select([ops, i](Window&, App&) {
            if (ops.fork_session) ops.fork_session(i);
        });
        menu.item(std::move(fork.set_disabled(!tab->session_id || tab->pane_remote)));
    }
    if (tab && tab->ssh_target) {
        menu.separator();
        menu.item(item(tab->ssh_target->saved ? msg::EditHost : msg::SaveAsSshHost, "", [ops, target = *tab->ssh_target] {
            if (ops.edit_host) ops.edit_host(target);
        }));
    }
    menu.separator();
    menu.item(item(msg::CopyTab, "lorv::CopyTab", [ops, i] { if (ops.copy_tab) ops.copy_tab(i); }));
    menu.separator();
    const std::optional<std::string> cwd = tab ? tab->cwd_text : std::nullopt;
    menu.item(item(msg::CopyWorkingDirectory, "lorv::CopyWorkingDirectory", [ops, cwd] {
                  if (cwd && ops.copy_text) ops.copy_text(*cwd);
              }).set_disabled(!cwd));
    if (tab && tab->agent) {
        const std::optional<std::string> sid = tab->session_id;
        menu.item(item(msg::CopyAgentSessionId, "lorv::CopyAgentSessionId", [ops, sid] {
                      if (sid && ops.copy_text) ops.copy_text(*sid);
                  }).set_disabled(!sid));
    }
    menu.separator();
    menu.item(item(msg::CloseTab, "lorv::CloseActiveTab", [ops, i] { if (ops.close_tab) ops.close_tab(i); }));
    menu.item(item(msg::CloseOtherTabs, "lorv::CloseOtherTabs", [ops, i] { if (ops.close_others) ops.close_others(i); })
                  .set_disabled(m.tabs.size() < 2));
    // Disabled on the last tab: index 2 of 3 gives 3 >= 3. Adding to the index rather than
    // subtracting from the size avoids wrapping round on an empty list.
    menu.item(item(vertical ? msg::CloseTabsBelow : msg::CloseTabsToTheRight, "lorv::CloseTabsToTheRight", [ops, i] {
                  if (ops.close_right) ops.close_right(i);
              }).set_disabled(i + 1 >= m.tabs.size()));
    return menu;
}

}  // namespace lorv_app::tab_strip
