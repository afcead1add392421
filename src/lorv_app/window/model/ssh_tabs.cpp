// Opening saved SSH hosts as tabs and panes of the window.

#include "lorv_app/window/model/ssh_tabs.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/shell/shell_quote.hpp"
#include "lorv_app/ssh/ssh_config.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/window/model/msg_ids.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_app/ssh/typed_ssh.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/layout/tab_view.hpp"

namespace lorv_app::window::model {

namespace sp = lorv_core::config::ssh_profile;
namespace base_text = lorv_core::base::text;
namespace log = lorv_core::base::log;
using lorv_core::base::Uuid;
using namespace lorv::ui;

namespace {

constexpr std::string_view kSshTabsLog = "lorv_app::window::model";
namespace msg = lorv_app::i18n::msg;

// Ten uses, the last one seven days ago, give 10 / (1 + 1) = 5, so six uses today rank higher. A
// last use later than now, as after a clock change, counts as today; the unsigned subtraction
// would otherwise wrap to a huge age.
double score(const ProfileUsage* u, std::uint64_t now) {
    if (!u) return 0;
    const double days = u->last_used > now ? 0 : static_cast<double>(now - u->last_used) / 86400.0;
    return u->count / (1 + days / 7);
}

// Null until a config is set as a global, so callers either test it or fall back to a default.
const lorv_app::config::Config* config_of(App& app) { return app.try_global<lorv_app::config::Config>(); }

}  // namespace

std::vector<SshProfile> ssh_profiles_by_frecency(const std::vector<SshProfile>& profiles,
                                                 const std::map<Uuid, ProfileUsage>& usage, std::uint64_t now) {
    struct Ranked {
        // The pointer refers into the caller's vector, so sorting moves small records and the
        // profiles are copied once, at the end.
        double score;
        std::string name;  // lower-cased once, not on each comparison
        const SshProfile* profile;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(profiles.size());
    for (const auto& p : profiles) {
        auto it = usage.find(p.id);
        ranked.push_back({score(it == usage.end() ? nullptr : &it->second, now), base_text::to_lower(p.name), &p});
    }
    // Stable, so profiles equal in both score and name keep their saved order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.name < b.name;
    });
    std::vector<SshProfile> out;
    out.reserve(ranked.size());
    for (const auto& r : ranked) out.push_back(*r.profile);
    return out;
}

// Checks the jump chain and the words for ssh first, and only then builds the command. Errors come
// back as text for start_ssh_pane to show; nothing is started here.
std::expected<SshOpen, std::string> ssh_open_for(const SshProfile& profile, const std::vector<SshProfile>& all,
                                                 bool verify_host_keys) {
    // A jump host that was deleted fails the connection rather than letting
    // it go direct.
    std::set<lorv_core::base::Uuid> seen;
    // Follows the chain by id until a host has no jump host or was seen before. If A jumps through
    // B and B through A, the walk goes A, B, A and ends at the failed insert instead of going
    // round forever.
    for (const SshProfile* hop = &profile; hop->jump_host && seen.insert(hop->id).second;) {
        auto next = std::find_if(all.begin(), all.end(), [&](const SshProfile& p) { return p.id == *hop->jump_host; });
        if (next == all.end()) {
            // The message names the profile whose jump host is missing, by its address if it has
            // no name.
            const std::string name = hop->name.empty() ? hop->host : hop->name;
            return std::unexpected(lorv_app::i18n::fill_once(lorv_app::i18n::t(msg::SshJumpHostGone), {{"name", name}}));
        }
        hop = &*next;
    }
    sp::SshConnectPlan plan = sp::ssh_connect_plan(profile, all);
    // Both are checked because both are used: the command line is built from the plan's profile,
    // the pane's identity from the one passed in.
    for (const SshProfile* p : {&profile, static_cast<const SshProfile*>(&plan.profile)}) {
        if (auto ok = sp::check_ssh_word("host", p->host); !ok) return std::unexpected(ok.error().to_string());
        if (auto ok = sp::check_ssh_word("user", p->user); !ok) return std::unexpected(ok.error().to_string());
    }
    if (base_text::trim(plan.profile.host).empty()) return std::unexpected(std::string("the SSH host has no address"));
    // Fields the user left unset come from ~/.ssh/config, except host-key
    // checking: ssh applies the file's StrictHostKeyChecking itself, so only
    // what the user set here goes on the command line.
    const auto own_verify = plan.profile.verify_host_keys;
    lorv_app::ssh::fill_optional_from_ssh_config(plan.profile);
    plan.profile.verify_host_keys = own_verify;
    SshOpen out;
    out.shell = ShellSpec{"ssh", sp::openssh_argv(plan.profile, all, verify_host_keys), false};
    for (const auto& line : plan.follow_ups)
        out.follow_up.push_back(lorv_app::shell::quote_as(line, lorv_app::shell::QuoteStyle::Posix));
    out.prompt = plan.hop_ready_prompt;
    // Taken from the requested profile, so the pane stands for the host that was picked even where
    // the plan connects to another one first.
    out.identity = lorv_core::layout::tab_view::connection_identity(profile.user, profile.host);
    return out;
}

// Five panes give √5 ≈ 2.24, so three to a row: 3, 2. Seven give 3, 3, 1, and two give a single
// row of 2. The lengths add up to k, which open_checked_hosts relies on when it takes the panes
// row by row.
std::vector<std::size_t> grid_rows(std::size_t k) {
    if (k == 0) return {};
    const auto c = std::max<std::size_t>(static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(k)))), 1);
    std::vector<std::size_t> rows;
    // Subtracts at most what is left, so the unsigned count ends at exactly 0.
    for (std::size_t left = k; left > 0; left -= std::min(left, c)) rows.push_back(std::min(left, c));
    return rows;
}

// Hosts are compared trimmed and without regard to ASCII case, users exactly and only if the hop
// names one. So "Box" finds the first saved profile for box whoever its user is, while "ann@Box"
// needs one with the user ann.
std::optional<SshHostTarget> ssh_host_target(std::string_view hop, const std::vector<SshProfile>& saved) {
    auto qc = sp::parse_quick_connect(base_text::trim(hop));
    if (!qc) return std::nullopt;
    const std::string host = base_text::ascii_lower(qc->host);
    for (const auto& p : saved)
        if (base_text::ascii_lower(base_text::trim(p.host)) == host && (!qc->user || *qc->user == p.user))
            return SshHostTarget{p.id, p};
    // The name keeps the hop as it was written, apart from outer blanks, while the host is the
    // lower-cased one. No user stays empty, and no port becomes 22, the standard SSH port.
    SshProfile made = SshProfile::with_name(std::string(base_text::trim(hop)));
    made.host = host;
    made.user = qc->user.value_or("");
    made.port = qc->port.value_or(22);
    return SshHostTarget{std::nullopt, std::move(made)};
}

// --- the window's operations ------------------------------------------------------

void LorvApp::bump_ssh_frecency(const Uuid& id, Context<LorvApp>& cx) {
    // Without a config there is no usage record to add to.
    if (!config_of(cx.app())) return;
    cx.app().update_global<lorv_app::config::Config>([&](lorv_app::config::Config& c, App&) { c.record_ssh_profile_use(id); });
}

// The old tab is left before the new one is added, while it is still the active one. Afterwards
// the new tab is active, which open_checked_hosts needs for switching on its broadcast.
void LorvApp::insert_pane_tab(Pane pane, Context<LorvApp>& cx) {
    notice.reset();
    leave_active_tab(cx);
    add_tab(Tab(std::move(pane)), cx);
}

// Reports a failure to the user itself, so callers just stop when they get nothing. As with
// new_terminal, the caller has to place the slot in a tab.
std::optional<PaneSlot> LorvApp::start_ssh_pane(const SshProfile& profile, const std::vector<SshProfile>& all,
                                                Context<LorvApp>& cx) {
    const auto* c = config_of(cx.app());
    auto open = ssh_open_for(profile, all, !c || c->verify_host_keys);  // checking is the default
    if (!open) {
        log::error(kSshTabsLog, "ssh spawn failed: {}", open.error());
        notify_window_error(lorv_app::i18n::t_fmt(msg::CouldNotOpenTerminal, {{"error", open.error()}}), cx);
        return std::nullopt;
    }
    PaneSlot slot = new_terminal(std::nullopt, std::nullopt, std::move(open->shell), cx);
    // The spawn is already under way, but these are read when it lands, from the entry under the
    // placeholder's id.
    if (auto it = spawns_.find(slot.id()); it != spawns_.end()) {
        it->second.follow_up = std::move(open->follow_up);
        it->second.follow_up_prompt = std::move(open->prompt);
        it->second.identity = std::move(open->identity);
    }
    return slot;
}

// Opens a saved host beside the focused pane, or as a new tab when no split is asked for or none
// can be made. An unknown id does nothing.
void LorvApp::connect_ssh_profile_at(const Uuid& id, bool split, Context<LorvApp>& cx) {
    const auto* config = config_of(cx.app());
    if (!config) return;
    // A copy, since recording the use below updates the config while the iterator into this list
    // is still needed.
    const std::vector<SshProfile> all = config->ssh_profiles;
    auto it = std::find_if(all.begin(), all.end(), [&](const SshProfile& p) { return p.id == id; });
    if (it == all.end()) return;
    bump_ssh_frecency(id, cx);
    if (!guard_local_spawn(cx)) return;
    auto slot = start_ssh_pane(*it, all, cx);
    if (!slot) return;
    Window* w = window(cx.app());
    Tab* tab = active_tab();
    auto source = split && w && tab ? tab->pane.focused_or_first(*w, cx.app()) : std::nullopt;
    // When the tree refuses the split, the pane that was already started goes into a new tab
    // below, so it is not left without a slot.
    if (source && tab->pane.split_leaf(source->id(), pane_tree::Axis::Horizontal, false, *slot)) {
        zoomed.reset();
        focus_leaf(*slot, cx);
        save_session(cx);
        cx.notify();
        return;
    }
    insert_pane_tab(Pane::leaf(*slot), cx);
}

// Text that does not parse ends in an error message before anything is started. The result always
// opens as a tab.
void LorvApp::open_typed_ssh_connect(std::string_view text, Context<LorvApp>& cx) {
    auto typed = lorv_app::ssh::parse_typed_ssh(text, lorv_app::ssh::resolve_alias_to_profile);
    if (!typed) return notify_window_error(std::move(typed.error()), cx);
    if (!guard_local_spawn(cx)) return;
    const auto* config = config_of(cx.app());
    // The tab's jump chain is resolved against the saved profiles and the
    // hops the line named.
    std::vector<SshProfile> all = config ? config->ssh_profiles : std::vector<SshProfile>{};
    // ssh_open_for looks up jump hosts in this list alone, so a hop known only from the typed line
    // would otherwise be reported as gone.
    all.insert(all.end(), typed->jumps.begin(), typed->jumps.end());
    auto slot = start_ssh_pane(typed->profile, all, cx);
    if (!slot) return;
    insert_pane_tab(Pane::leaf(*slot), cx);
}

// Turns the target into a typed line and opens it the same way. A missing user is left out, but a
// user that is present and empty is refused, like an empty host.
void LorvApp::quick_connect(const lorv_core::config::ssh_profile::QuickConnect& target, Context<LorvApp>& cx) {
    // A target from a URL may hold anything: a word ssh could take for an
    // option, or one that the line's quoting would split or join, never
    // becomes a line.
    for (const std::string* word : {target.user ? &*target.user : nullptr, &target.host})
        if (word && (word->empty() || !sp::check_ssh_word("host", *word) ||
                     word->find_first_of("'\"\\") != std::string::npos))
            return notify_window_error(lorv_app::i18n::t_fmt(msg::SshInvalidHost, {{"host", *word}}), cx);
    // The same words a user would type: the host bracketed when it holds a
    // colon, the port as ssh's option.
    std::string line = target.user ? *target.user + "@" : std::string();
    // User ann, host ::1 and port 2222 become "ann@[::1] -p 2222"; without the brackets the
    // address's colons could be read as the start of a port.
    line += target.host.find(':') == std::string::npos ? target.host : "[" + target.host + "]";
    if (target.port) line += " -p " + std::to_string(*target.port);
    open_typed_ssh_connect(line, cx);
}

// One host opens as an ordinary tab. Several open as one grid whose panes share their input, and
// hosts that cannot be started are left out of it.
void LorvApp::open_checked_hosts(const std::vector<Uuid>& ids, Context<LorvApp>& cx) {
    if (ids.empty()) return;
    if (ids.size() == 1) return connect_ssh_profile_at(ids.front(), false, cx);
    if (!guard_local_spawn(cx)) return;
    const auto* config = config_of(cx.app());
    if (!config) return;
    const std::vector<SshProfile> all = config->ssh_profiles;
    std::vector<Pane> panes;
    // The limit counts the ids looked at, so an id without a profile uses up a place and none
    // further down the list takes it.
    for (std::size_t i = 0; i < std::min(ids.size(), kMaxHostsTogether); ++i) {
        auto it = std::find_if(all.begin(), all.end(), [&](const SshProfile& p) { return p.id == ids[i]; });
        if (it == all.end()) continue;
        bump_ssh_frecency(ids[i], cx);
        if (!guard_local_spawn(cx)) continue;
        if (auto slot = start_ssh_pane(*it, all, cx)) panes.push_back(Pane::leaf(*slot));
    }
    if (panes.empty()) return;
    // When just one host of several could be started, its tab is a plain one without broadcast.
    if (panes.size() == 1) return insert_pane_tab(std::move(panes.front()), cx);
    std::vector<Pane> rows;
    std::size_t next = 0;
    // Laid out from the panes that did start, not from the ids asked for, so a failed host leaves
    // no hole in the grid.
    for (std::size_t len : grid_rows(panes.size())) {
        std::vector<Pane> row;
        for (std::size_t j = 0; j < len; ++j) row.push_back(std::move(panes[next++]));
        // A row of one, such as the last of seven panes, goes in as it is, since a split needs two
        // sides.
        rows.push_back(row.size() == 1 ? std::move(row.front()) : pane_tree::even_split(pane_tree::Axis::Horizontal, std::move(row)));
    }
    insert_pane_tab(rows.size() == 1 ? std::move(rows.front()) : pane_tree::even_split(pane_tree::Axis::Vertical, std::move(rows)),
                    cx);
    // Comes after the insert, because only then is the active tab the new one; the roles are then
    // brought in line with the flag.
    if (Tab* tab = active_tab()) tab->broadcast = true;
    sync_broadcast_roles(cx);
    if (ids.size() > kMaxHostsTogether)
        notify_window(lorv_app::i18n::t_fmt(msg::OpenedFirstHosts, {{"max", std::to_string(kMaxHostsTogether)}}), cx);
    cx.notify();
}

}  // namespace lorv_app::window::model
