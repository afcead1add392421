// Background panes: shells of this computer's server that no workspace of
// its tree holds. Listed when the switcher opens and ended one by one
// after a question; both requests run on the background pool with a pane
// connection of their own.

#include "lorv_app/switcher/switcher.hpp"

#include <algorithm>
#include <thread>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/layout_sync/machine_mirror.hpp"
#include "lorv_app/switcher/msg_ids.hpp"
#include "lorv_app/terminal/link/remote_terminal.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/base/uuid.hpp"

namespace lorv_app::switcher {

namespace {

using namespace lorv::ui;
using lorv_app::window::model::LorvApp;
namespace log = lorv_core::base::log;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
namespace link = lorv_app::terminal::link;
namespace protocol = lorv_core::wire::protocol;
constexpr std::string_view kOrphansLog = "lorv::switcher";

using Listing = std::shared_ptr<lorv_core::base::Result<std::vector<protocol::PaneInfo>>>;

// Blocks while the server answers, so both callers run it inside a background job and never on the
// interface thread.
lorv_core::base::Result<std::vector<protocol::PaneInfo>> list_local() {
    return link::RemoteTerminal::try_list_panes_on(link::PaneRoute::local(), std::chrono::seconds(5));
}

// Shared end of the refresh and the close request; `closed` only picks the wording of the log
// line. The window is looked up first because it can have gone while the job ran. A failed listing
// leaves the rows shown before as they were.
void land_listing(App& app, WindowId window, const Listing& listed, std::optional<std::uint64_t> closed) {
    if (!app.window(window)) return;
    // `*listed` is the result and `**listed` the panes. The pointer itself is not tested: both
    // jobs always fill it before they return.
    if (!*listed) {
        const std::string e = listed->error().to_string();
        if (closed)
            log::warn(kOrphansLog, "closing orphan %{} failed: {}", *closed, e);
        else
            log::warn(kOrphansLog, "orphan pane listing failed: {}", e);
        return;
    }
    // The held panes are read now, not when the request started, so a pane that a workspace took
    // in meanwhile is left out. The switcher may be down by this point even though the window is
    // still there.
    if (Switcher* s = switcher_of(app, window)) s->orphan_panes = orphan_panes_of(**listed, held_local_pane_ids(app));
    if (Window* w = app.window(window)) w->refresh();
}

}  // namespace

// Keeps the server's order. With panes 3 and 5 alive, 7 dead and 3 held, only 5 is returned.
std::vector<OrphanPane> orphan_panes_of(const std::vector<protocol::PaneInfo>& panes, const std::set<std::uint64_t>& held) {
    std::vector<OrphanPane> out;
    for (const auto& p : panes) {
        if (!p.alive || held.contains(p.pane_id)) continue;
        std::optional<std::string> cwd;
        if (p.cwd) cwd = lorv_core::base::text::lossy(*p.cwd);
        // Filled by position, in the field order of `OrphanPane`; the directory and the owner are
        // both optional strings there, so the order matters.
        out.push_back({p.title, cwd, p.owner, p.pane_id});
    }
    return out;
}

// A default `HostId` stands for this computer. Without a mirrored tree the set is empty, and
// `orphan_panes_of` then keeps every live pane.
std::set<std::uint64_t> held_local_pane_ids(App& app) {
    std::set<std::uint64_t> held;
    if (const auto* tree = lorv_app::layout_sync::MachineMirrors::machine(app, HostId{}))
        for (const auto& ws : tree->workspaces)
            for (const auto& tab : ws.tabs)
                for (auto id : tab.root.pane_ids()) held.insert(id);
    return held;
}

void refresh_orphan_panes(App& app, WindowId window) {
    app.spawn_background<Listing>(
           [] { return std::make_shared<Listing::element_type>(list_local()); },
           [window](Listing listed, App& a) { land_listing(a, window, listed, std::nullopt); })
        .detach();
}

// Kill and polling share one job, so the first listing is asked for only after the kill was sent.
void close_orphan_pane(App& app, WindowId window, std::uint64_t pane_id) {
    app.spawn_background<Listing>(
           [pane_id] {
               link::RemoteTerminal::kill_pane_on(link::PaneRoute::local(), pane_id);
               // The kill is not answered: the list is asked until the shell
               // has left it (or for two seconds at most).
               Listing listed;
               // 40 rounds with a 50 ms sleep give the two seconds; the time the listings take
               // comes on top. The first round always runs, so `listed` is set.
               for (int i = 0; i < 40; ++i) {
                   listed = std::make_shared<Listing::element_type>(list_local());
                   // A failed listing ends the wait at once and is logged with the pane's id. If
                   // the rounds run out, the last listing still lands and the pane stays in the
                   // list.
                   if (!*listed || std::ranges::none_of(**listed, [&](const protocol::PaneInfo& p) { return p.pane_id == pane_id && p.alive; }))
                       break;
                   std::this_thread::sleep_for(std::chrono::milliseconds(50));
               }
               return listed;
           },
           [window, pane_id](Listing listed, App& a) { land_listing(a, window, listed, pane_id); })
        .detach();
}

void confirm_close_orphan(App& app, WindowId window, const OrphanPane& pane) {
    const std::string id = std::to_string(pane.pane_id);
    const std::string detail = !lorv_core::base::text::trim(pane.title).empty() ? pane.title : pane.cwd.value_or(std::string());
    lorv_app::servers::ServerPrompt prompt{i18n::t_fmt(msg::SwitcherEndShellTitle, {{"id", std::string_view(id)}}), detail, {std::string(i18n::t(msg::Cancel)), std::string(i18n::t(msg::SwitcherEndShellButton))}};
    // Copied because the answer comes later, when a new listing may have replaced the entry `pane`
    // refers to.
    const std::uint64_t pane_id = pane.pane_id;
    with_window(app, window, [&](LorvApp& l, Context<LorvApp>& cx) {
        l.ask_prompt(
            std::move(prompt),
            [window, pane_id](LorvApp&, std::optional<std::size_t> answer, Context<LorvApp>& scx) {
                // Answers count the buttons from 0, so 1 is the end-shell button. Cancel is 0, and
                // an empty answer equals neither.
                if (answer == 1) close_orphan_pane(scx.app(), window, pane_id);
            },
            cx);
    });
}

// Pane 12 with owner "build", no title and directory /tmp reads "%12 · build · /tmp".
std::string orphan_line(App& app, const OrphanPane& p) {
    std::string line = "%" + std::to_string(p.pane_id);
    if (p.owner) {
        std::string shown = *p.owner;
        if (auto id = lorv_core::base::Uuid::parse(*p.owner)) {
            // A UUID owner is cut to eight characters, which stay unless a workspace in the tree
            // has that id and lends its display name.
            shown = p.owner->substr(0, 8);
            if (const auto* tree = lorv_app::layout_sync::MachineMirrors::machine(app, HostId{}))
                for (const auto& ws : tree->workspaces)
                    if (ws.id.uuid == *id) shown = lorv_app::layout_sync::display_name_of(ws, tree->panes);
        }
        line += " · " + shown;
    }
    if (!p.title.empty())
        line += " · " + p.title;
    else if (p.cwd)
        line += " · " + *p.cwd;
    return line;
}

}  // namespace lorv_app::switcher
