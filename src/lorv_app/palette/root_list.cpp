#include "lorv_app/palette/root_list.hpp"

namespace lorv_app::palette {

namespace {

namespace i18n = lorv_app::i18n;
using G = CommandGroup;

struct Row {
    std::string_view id;
    i18n::L10nKey label;
    i18n::L10nKey secondary = 0;  // 0: none
};

struct GroupRows {
    G group;
    std::vector<Row> rows;
};

// The fixed vocabulary. The View group's two toggles are labelled by the
// window's state and added apart.
const std::vector<GroupRows>& fixed_rows() {
    static const std::vector<GroupRows> rows{
        {G::TabsPanes,
         {{"new-tab", 1148},          {"rename-tab", 1152},        {"split-right", 1153},       {"split-down", 1154},
          {"zoom-pane", 1155},        {"broadcast-input", 1156},   {"broadcast-pane", 1157},    {"next-pane", 1158},
          {"prev-pane", 1159},        {"focus-pane-left", 1160},   {"focus-pane-right", 1161},  {"focus-pane-up", 1162},
          {"focus-pane-down", 1163},  {"resize-pane-left", 1164},  {"resize-pane-right", 1165}, {"resize-pane-up", 1166},
          {"resize-pane-down", 1167}, {"swap-pane-next", 1168},    {"swap-pane-prev", 1169},    {"next-tab", 1170},
          {"prev-tab", 1171},         {"copy-cwd", 1172},          {"copy-tab", 1173},
          {"copy-agent-session-id", 1174, 1175},                   {"fork-agent-session", 1176, 1177},
          {"mark-tab-unread", 1178},  {"close-pane", 1179},        {"close-other-tabs", 1182},  {"close-tabs-right", 1183},
          {"reopen-closed-tab", 1184}}},
        {G::View, {{"change-theme", 1202}, {"reset-font-size", 1203}, {"full-screen", 1204}, {"diff-view-mode", 1205}}},
        {G::Git,
         {{"git-commit", 1212}, {"git-stage-all", 1213}, {"git-unstage-all", 1214}, {"git-discard-all", 1215, 1216},
          {"git-checkout", 1217}, {"git-create-branch", 1218}, {"git-sync", 1219, 1220}, {"git-push", 1221},
          {"git-pull", 1222}, {"git-fetch", 1223}}},
        {G::Terminal,
         {{"clear-scrollback", 1225}, {"find", 1226}, {"find-next", 1227}, {"find-previous", 1228}, {"copy", 1229},
          {"cut", 1230}, {"paste", 1231}, {"select-all", 1233}}},
        {G::Ssh, {{"ssh-add-connection", 1234}, {"ssh-manage-profiles", 1235}, {"ssh-reconnect", 1236}}},
        {G::Agents, {{"agent-send-selection", 1240, 1241}, {"agent-send-diff", 1242, 1243}}},
        {G::Application,
         {{"new-window", 1149}, {"settings", 1244}, {"keyboard-shortcuts", 1245}, {"about", 1246},
          {"check-for-updates", 1247}, {"documentation", 1248}, {"community", 1249}, {"report-issue", 1250},
          {"close-window", 1180, 1181}, {"quit", 1253, 1254}}},
    };
    return rows;
}

Command row_command(const Row& r, G group) {
    Command c = Command::localized(r.label, *CommandKind::of(r.id));
    if (r.secondary) c.secondary = std::string(i18n::t(r.secondary));
    c.group = group;
    return c;
}

}  // namespace

std::vector<Command> root_commands(const RootInputs& in) {
    std::vector<Command> out;
    for (const auto& g : fixed_rows()) {
        if (g.group == G::View) {
            const bool sidebar_shown = in.tab_bar_left && !in.sidebar_collapsed;
            out.push_back(row_command({"left-sidebar", sidebar_shown ? i18n::L10nKey(1193) : i18n::L10nKey(1192)}, G::View));
            out.push_back(row_command({"tab-bar-position", in.tab_bar_left ? i18n::L10nKey(1197) : i18n::L10nKey(1198)}, G::View));
        }
        for (const auto& r : g.rows) out.push_back(row_command(r, g.group));
    }
    for (const auto& p : in.profiles) {
        const std::string connect = lorv_core::config::ssh_profile::to_connect_string(p);
        Command c = Command::make(i18n::fill_once(i18n::t(1300), {{"title", p.name.empty() ? connect : p.name}}),
                                  CommandKind::for_profile(CommandKind::Data::OpenSshProfile, p.id));
        c.secondary = connect;
        c.group = G::Ssh;
        out.push_back(std::move(c));
    }
    for (std::size_t i = 0; i < in.tab_labels.size(); ++i) {
        if (i == in.active) continue;
        Command c = Command::make(i18n::fill_once(i18n::t(1301), {{"label", in.tab_labels[i]}}),
                                  CommandKind::numbered(CommandKind::Data::SwitchToTab, i));
        c.group = G::TabsPanes;
        out.push_back(std::move(c));
    }
    return out;
}

}  // namespace lorv_app::palette
