/*
 * Turns a tray snapshot into menu entries and a tooltip, and turns the id of a chosen entry back
 * into an action. `build_menu` writes the ids that `action_for_id` parses, so the two must change
 * together. Rows are shown in the order they arrive; `sort_rows` has to run beforehand to put the
 * urgent ones on top. Nothing is remembered between calls.
 */
#include "lorv_app/tray/menu.hpp"

#include <algorithm>
#include <charconv>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"

namespace lorv_app::tray {

namespace i18n = lorv_app::i18n;
using lorv::ui::StatusMenuItem;
using Kind = StatusMenuItem::Kind;

namespace {

namespace msg = lorv_app::i18n::msg;

StatusMenuItem plain(std::string id, i18n::L10nKey label) { return {Kind::Plain, std::move(id), std::string(i18n::t(label)), false, {}, {}}; }
StatusMenuItem check(std::string id, i18n::L10nKey label, bool on) {
    return {Kind::Check, std::move(id), std::string(i18n::t(label)), on, {}, {}};
}
StatusMenuItem separator() { return {Kind::Separator, {}, {}, false, {}, {}}; }

// Agent name, title and state in that order; an idle row ends after its title.
std::string row_label(const AgentRow& row) {
    std::string out(lorv_core::config::cli_agent::label(row.agent));
    out += " · " + row.title;
    switch (row.status) {
        case AgentStatus::Working: out += " — " + std::string(i18n::t(msg::TrayWorking)); break;
        case AgentStatus::Waiting: out += " — " + std::string(i18n::t(msg::TrayNeedsInput)); break;
        case AgentStatus::Done: out += " — " + std::string(i18n::t(msg::TrayDone)); break;
        case AgentStatus::Idle: break;
    }
    return out;
}

// Higher values come first in the menu, since `sort_rows` compares with greater-than.
int priority(AgentStatus s) {
    switch (s) {
        case AgentStatus::Waiting: return 3;
        case AgentStatus::Working: return 2;
        case AgentStatus::Done: return 1;
        case AgentStatus::Idle: break;
    }
    return 0;
}

}  // namespace

std::vector<StatusMenuItem> build_menu(const TraySnapshot& snapshot, const LogoMask& logo) {
    std::vector<StatusMenuItem> menu;
    menu.push_back(plain("show", msg::TrayShow));
    menu.push_back(separator());
    for (const auto& row : snapshot.rows) {
        // The pane id travels inside the entry's id: pane 42 becomes "agent:42", which
        // `action_for_id` reads back as FocusPane for 42.
        StatusMenuItem item{Kind::Plain, "agent:" + std::to_string(row.pane), row_label(row), false, {}, {}};
        // Without an avatar the row is still added, with its icon left empty.
        if (auto avatar = agent_avatar(row.agent, row.status, logo)) item.icon = std::move(*avatar);
        menu.push_back(std::move(item));
    }
    // With no rows, a second separator would directly follow the one after Show.
    if (!snapshot.rows.empty()) menu.push_back(separator());
    StatusMenuItem notify{Kind::Submenu, {}, std::string(i18n::t(msg::TrayNotifications)), false, {}, {}};
    // All three compare the same value, so at most one is ticked; a value above 2 ticks none.
    notify.items = {check("notify:never", msg::NotifyNever, snapshot.notify == 0),
                    check("notify:unfocused", msg::NotifyWhenUnfocused, snapshot.notify == 1),
                    check("notify:always", msg::NotifyAlways, snapshot.notify == 2)};
    menu.push_back(std::move(notify));
    menu.push_back(plain("settings", msg::OpenSettings));
    menu.push_back(plain("updates", msg::CheckForUpdates));
    menu.push_back(separator());
    menu.push_back(plain("quit", msg::Quit));
    return menu;
}

std::string tooltip(const TraySnapshot& snapshot) {
    std::size_t waiting = 0, working = 0, done = 0;
    for (const auto& row : snapshot.rows) {
        // Each comparison adds 0 or 1. Idle rows are counted nowhere, so they leave no trace in
        // the tooltip.
        waiting += row.status == AgentStatus::Waiting;
        working += row.status == AgentStatus::Working;
        done += row.status == AgentStatus::Done;
    }
    std::string parts;
    for (auto [count, word] : {std::pair{waiting, msg::TrayWaiting}, std::pair{working, msg::TrayWorking}, std::pair{done, msg::TrayDone}}) {
        // Zero counts are skipped before the separator is added: 2 waiting, 0 working and 1 done
        // give two parts with one separator between them.
        if (count == 0) continue;
        if (!parts.empty()) parts += i18n::t(msg::TrayListSeparator);
        parts += std::to_string(count) + " " + std::string(i18n::t(word));
    }
    // Reached with no rows and also when every row is idle.
    if (parts.empty()) return "lorv";
    return i18n::t_fmt(msg::TrayTooltip, {{"parts", parts}});
}

// Fixed ids are matched whole; what remains must be "agent:" followed by a decimal pane id.
std::optional<TrayAction> action_for_id(std::string_view id) {
    using K = TrayAction::Kind;
    if (id == "show") return TrayAction{K::Show};
    if (id == "settings") return TrayAction{K::OpenSettings};
    if (id == "updates") return TrayAction{K::CheckForUpdates};
    if (id == "quit") return TrayAction{K::QuitAndStop};
    if (id == "notify:never") return TrayAction{K::SetNotifyMode, 0};
    if (id == "notify:unfocused") return TrayAction{K::SetNotifyMode, 1};
    if (id == "notify:always") return TrayAction{K::SetNotifyMode, 2};
    constexpr std::string_view kAgent = "agent:";
    if (!id.starts_with(kAgent)) return std::nullopt;
    std::string_view number = id.substr(kAgent.size());
    // One leading plus is tolerated, so "agent:+7" means pane 7; "agent:++7" fails the digit test.
    if (number.starts_with('+')) number.remove_prefix(1);
    if (number.empty() || !std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t pane = 0;
    auto [end, err] = std::from_chars(number.data(), number.data() + number.size(), pane);
    // `from_chars` reports a number that does not fit 64 bits, so "agent:18446744073709551616"
    // yields none instead of a wrapped pane id.
    if (err != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return TrayAction{K::FocusPane, 0, pane};
}

void sort_rows(std::vector<AgentRow>& rows) {
    // The sort must be stable: rows of equal priority keep the order in which they were collected,
    // so entries do not swap places between passes.
    std::ranges::stable_sort(rows, [](const AgentRow& a, const AgentRow& b) { return priority(a.status) > priority(b.status); });
}

}  // namespace lorv_app::tray
