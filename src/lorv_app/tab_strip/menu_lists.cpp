/*
 * Builds the menu's rows from the shell inventory and the saved SSH profiles. Hosts are filtered,
 * sorted by a key parsed from their label, and then dealt into groups in that order, so sorting
 * must come before grouping for each group's rows to end up sorted. The results own their strings
 * and keep no pointers into the inputs.
 */
#include "lorv_app/tab_strip/menu_lists.hpp"

#include <algorithm>
#include <charconv>

#include "lorv_core/base/text.hpp"

namespace lorv_app::tab_strip {

namespace base_text = lorv_core::base::text;
namespace sp = lorv_core::config::ssh_profile;

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Accepts one leading "+" and then digits only: "+12" gives 12, while "", "+", "-1" and
// 4294967296, which overflows, give no value.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty() || !std::all_of(s.begin(), s.end(), ascii_digit)) return std::nullopt;
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

// "12.Web" gives (false, "web", true, 12, "12.web"). Since false sorts before true, "gray-3.web"
// comes ahead of "1.web" within the same suffix.
HostSortKey menu_host_sort_key(const SshProfile& p) {
    const std::string label = base_text::is_blank(p.name) ? p.host : p.name;
    const std::string lower = base_text::ascii_lower(label);
    const HostSortKey other{true, "", true, 0, lower};
    const auto dot = label.rfind('.');
    if (dot == std::string::npos) return other;
    const std::string_view suffix = std::string_view(label).substr(dot + 1);
    if (suffix.empty() || !ascii_letter(suffix.front()) ||
        !std::all_of(suffix.begin(), suffix.end(), [](char c) { return ascii_letter(c) || ascii_digit(c); }))
        return other;
    std::string_view number = std::string_view(label).substr(0, dot);
    bool plain = true;
    if (number.starts_with("gray-") && number.size() > 5) {
        number.remove_prefix(5);
        plain = false;
    }
    const auto n = parse_u32(number);
    if (!n) return other;
    return {false, base_text::ascii_lower(suffix), plain, *n, lower};
}

std::vector<ShellEntry> menu_local_shells(const ShellInventory& inv) {
    std::vector<ShellEntry> out;
    for (const auto& s : inv.shells)
        if (s.user_authored || s.label == inv.default_name) out.push_back({s.label, {s.program, s.args, s.args_are_lorv_defaults}});
    if (out.empty() && !inv.shells.empty()) {
        const auto& s = inv.shells.front();
        out.push_back({s.label, {s.program, s.args, s.args_are_lorv_defaults}});
    }
    return out;
}

std::vector<HostGroup> menu_host_groups(const std::vector<SshProfile>& by_frecency, const std::vector<SshProfile>& all) {
    std::vector<const SshProfile*> visible;
    // A profile without a group passes this test too.
    for (const auto& p : by_frecency)
        if (p.group != "Imported from ssh_config") visible.push_back(&p);
    std::stable_sort(visible.begin(), visible.end(),
                     [](const SshProfile* a, const SshProfile* b) { return menu_host_sort_key(*a) < menu_host_sort_key(*b); });
    std::vector<HostGroup> groups;
    for (const auto* p : visible) {
        const std::string connect = sp::to_connect_string(*p);
        HostRow row{p->id, base_text::is_blank(p->name) ? connect : p->name, ""};
        // Searched in `all`, so a jump host that the menu itself leaves out can still be named. An
        // id that matches nothing leaves the row with its plain subtitle.
        const SshProfile* jump = nullptr;
        if (p->jump_host)
            for (const auto& q : all)
                if (q.id == *p->jump_host) jump = &q;
        if (jump)
            row.subtitle = "via " + (base_text::is_blank(jump->name) ? jump->host : jump->name);
        else if (row.title != connect)
            row.subtitle = connect;
        const std::string name = p->group.value_or("");
        auto it = std::find_if(groups.begin(), groups.end(), [&](const HostGroup& g) { return g.name == name; });
        if (it == groups.end()) {
            groups.push_back({name, {}});
            // `push_back` may move the vector's storage, so the iterator is taken anew.
            it = groups.end() - 1;
        }
        it->rows.push_back(std::move(row));
    }
    std::stable_sort(groups.begin(), groups.end(), [](const HostGroup& a, const HostGroup& b) {
        // When just one name is empty, that group goes last; otherwise names compare bytewise,
        // "Zeta" before "alpha".
        if (a.name.empty() != b.name.empty()) return b.name.empty();
        return a.name < b.name;
    });
    return groups;
}

}  // namespace lorv_app::tab_strip
