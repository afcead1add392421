/*
 * Finds the links in a terminal pane and opens, reveals or copies what they point to. PaneLinks
 * does the searching and reads the pane through ViewLinkSource, so attach_links must run before a
 * link can be found; until then the operations that need one do nothing. A click resolves the link
 * at its cell and goes on to open_url or open_file_link, while the context menu works on the file
 * link that keep_context_link stored when it was asked to. Files are handed to PlatformOpener, and
 * whatever cannot be opened ends as a notice.
 */
#include "lorv_app/terminal/view/view_links.hpp"

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/terminal/link/loopback.hpp"
#include "lorv_app/terminal/text/address_open.hpp"
#include "lorv_app/terminal/view/pane_status.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/hosts/host_registry.hpp"
#include "lorv_app/hosts/open_local.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_kit/notifications.hpp"

namespace lorv_app::terminal::view {

namespace registry = lorv_app::hosts;
namespace msg = lorv_app::i18n::msg;
using lorv_app::terminal::text::HostId;
using lorv_app::terminal::text::LinkMatch;
using lorv_app::terminal::text::UnresolvedLink;

namespace {

constexpr std::string_view kLog = "lorv_app::terminal::view";

const lorv_core::config::Config* links_config(App& app) { return app.try_global<lorv_app::config::Config>(); }

// An absent path stays absent instead of becoming an empty string, which would read as a path.
std::optional<std::string> as_text(const std::optional<std::filesystem::path>& p) {
    if (!p) return std::nullopt;
    return p->string();
}

}  // namespace

// --- the platform's opener ---------------------------------------------------------

lorv_core::base::Result<void> PlatformOpener::open_path(const std::string& path) {
    // The call reports nothing back, so success here means the request was made, not that a
    // program showed the file.
    lorv_app::hosts::open_or_reveal(app_, path);
    return {};
}

lorv_core::base::Result<void> PlatformOpener::reveal_path(const std::string& path) {
    app_.reveal_path(path);
    return {};
}

lorv_core::base::Result<void> PlatformOpener::start(const std::vector<std::string>& argv) {
    // An empty command counts as done; front() and begin() + 1 below need at least one element.
    if (argv.empty()) return {};
    // The first element is the program and the rest are its arguments: {"ed", "a.txt"} starts ed
    // with one argument.
    return lorv_core::platform::process::start_detached(argv.front(), {argv.begin() + 1, argv.end()});
}

// --- what the links read of the view ------------------------------------------------

void ViewLinkSource::with_terminal(const std::function<void(const lorv_vt::Terminal&)>& f) {
    // The lock is held until f returns, so f sees one unchanging screen. It must not keep the
    // reference or take this lock again.
    auto term = view_.terminal.term->lock();
    f(*term);
}

HostId ViewLinkSource::host_field() const { return HostId{view_.host_id}; }
// The host after the view has worked out which one applies now, where host_field gives the stored
// number as it is.
HostId ViewLinkSource::host_id() const { return HostId{view_.effective_host_id()}; }
bool ViewLinkSource::cwd_is_on_host() const { return view_.cwd_is_on_host(); }
bool ViewLinkSource::paths_are_local() const { return view_.paths_are_local(); }
std::optional<std::string> ViewLinkSource::git_cwd() const { return as_text(view_.git_cwd); }
std::optional<std::string> ViewLinkSource::cwd() const { return as_text(view_.cwd()); }
bool ViewLinkSource::on_alt_screen() const { return view_.on_alt_screen(); }

bool ViewLinkSource::link_url() const {
    const auto* c = links_config(app_);
    // Without a configuration links are on.
    return !c || c->link_url;
}

// A pane whose workspace is reached through a local program has its
// localhost addresses offered as links and opened here.
bool ViewLinkSource::loopback_plan() const { return view_.loopback_plan(app_); }

std::optional<std::string> ViewLinkSource::parse_loopback(std::string_view word) const {
    auto url = lorv_app::terminal::link::parse_loopback_url(word);
    // A word that is not a loopback address gives nothing; otherwise the caller gets one common
    // spelling of it.
    if (!url) return std::nullopt;
    return url->normalized();
}

// Two layers of answer: an empty outer value means the cache does not know this directory, while
// an empty inner one means it knows there is no repository. Merging them would take "not looked up
// yet" for "none".
std::optional<std::optional<std::string>> ViewLinkSource::cached_repo_root(HostId host, const std::string& dir) const {
    const auto* cache = app_.try_global<GitStatusCache>();
    if (!cache) return std::nullopt;
    const auto root = cache->known_repo_for(host, dir);
    if (!root) return std::nullopt;
    return as_text(*root);
}

std::shared_ptr<lorv_core::host::Host> ViewLinkSource::lookup_host(HostId host) const {
    const auto* hosts = app_.try_global<std::optional<registry::HostRegistry>>();
    // A registry that was never set is passed as an empty one, so lookup handles both cases alike.
    return registry::HostRegistry::lookup(hosts ? *hosts : std::optional<registry::HostRegistry>{}, host);
}

lorv_app::hosts::Post ViewLinkSource::poster() {
    return [dispatcher = &app_.dispatcher(), token = app_.token()](std::function<void()> f) {
        // The dispatcher is held as a bare pointer into the app, so the token is checked before it
        // is touched; work that finishes after the app has gone is dropped.
        if (token.expired()) return;
        dispatcher->post_main(std::move(f));
    };
}

void ViewLinkSource::repaint() { app_.notify(id_); }

// --- the view's link operations -----------------------------------------------------

void TerminalView::attach_links(Context<TerminalView>& cx) {
    // The source is made first because the links are created on a reference to it, and it has to
    // outlive them.
    link_source_ = std::make_unique<ViewLinkSource>(*this, cx.app(), cx.entity_id());
    links = lorv_app::terminal::text::PaneLinks::create(*link_source_);
}

void TerminalView::hover_link_at(lorv_app::terminal::text::ViewCell cell, bool modifier) {
    if (links) links->hover_link_at(cell, modifier);
}

void TerminalView::link_modifier_changed(bool held) {
    // Kept even when no links are attached, so the view knows the modifier's state either way.
    link_modifier_active = held;
    if (links) links->modifier_changed(held);
}

// Stores the file link under the pointer for the menu's open, reveal and copy entries. A web
// address is not kept.
void TerminalView::keep_context_link(lorv_app::terminal::text::ViewCell cell, bool resolve) {
    if (!links) return;
    std::optional<lorv_app::terminal::text::LinkTarget> kept;
    if (resolve && link_source_->link_url()) {
        auto found = links->resolve_link_at(cell, link_source_->loopback_plan());
        if (const auto* m = std::get_if<LinkMatch>(&found); m && std::holds_alternative<lorv_app::terminal::text::FileLink>(m->target))
            kept = m->target;
    }
    // Runs also when nothing was found or resolve is false, so a link from an earlier menu cannot
    // be acted on by this one.
    links->set_context_link(std::move(kept));
}

void TerminalView::show_notice(std::string text, Window& window, App& app) {
    // If the window does not take the notification, the text goes to the log instead of being
    // lost.
    if (!lorv::kit::push_notification(window, app, text)) lorv_core::base::log::info(kLog, "{}", text);
}

// Sorts an address before it reaches the system: a refused one ends in a notice, a local file
// takes the route of file links, and a loopback address of another machine may end in a notice,
// because opened here it would reach this machine instead.
void TerminalView::open_url(const std::string& url, Window& window, App& app) {
    auto action = lorv_app::terminal::text::address_action(url, lorv_app::terminal::text::this_host_name());
    if (auto* refused = std::get_if<lorv_app::terminal::text::RefusedAddress>(&action)) {
        lorv_core::base::log::info(kLog, "a link was not opened: {}", refused->notice);
        return show_notice(std::move(refused->notice), window, app);
    }
    if (auto* file = std::get_if<lorv_app::terminal::text::OpenLocalFile>(&action))
        return open_file_link(lorv_app::terminal::text::FileLink{file->path, std::nullopt, std::nullopt}, window, app);
    // A localhost address of the pane's machine opens here when the pane's
    // link forwards it (not for an SSH hop inside the pane: that address
    // lives on the hop's machine).
    const bool forwarded = !is_ssh_hop() && loopback_plan(app);
    if (auto loopback = lorv_app::terminal::link::parse_loopback_url(url); loopback && !paths_are_local() && !forwarded) {
        // Inside an SSH hop the address belongs to the hop's machine, so that name goes before the
        // pane's own; with neither known the name is empty.
        const auto machine = hop_target ? hop_target : identity;
        auto step = lorv_app::terminal::link::loopback_action(*loopback, machine.value_or(std::string()));
        // An outcome other than a notice falls through and the address is opened as given.
        if (auto* notice = std::get_if<lorv_app::terminal::link::LoopbackNotice>(&step)) {
            show_notice(notice->message, window, app);
            return;
        }
    }
    app.open_url(url);
}

void TerminalView::open_file_link(const lorv_app::terminal::text::FileLink& link, Window& window, App& app) {
    const auto* config = links_config(app);
    PlatformOpener opener(app);
    auto notice = lorv_app::terminal::text::open_file_link(link, HostId{effective_host_id()},
                                                           config ? *config : lorv_core::config::Config{}, opener);
    if (notice) show_notice(std::move(*notice), window, app);
}

void TerminalView::open_context_link(Window& window, App& app) {
    if (!links) return;
    const auto* config = links_config(app);
    PlatformOpener opener(app);
    // The same opening as a click, but on the link stored when the menu opened, so moving the
    // pointer since then does not change the target.
    auto notice = lorv_app::terminal::text::open_link_under_pointer(links->context_link(), HostId{effective_host_id()},
                                                                    config ? *config : lorv_core::config::Config{}, opener);
    if (notice) show_notice(std::move(*notice), window, app);
}

void TerminalView::reveal_context_link(Window& window, App& app) {
    std::optional<lorv_app::terminal::text::LinkTarget> link;
    if (links) link = links->context_link();
    const auto* file = link ? std::get_if<lorv_app::terminal::text::FileLink>(&*link) : nullptr;
    // Checked before deferring, which is why the deferred part can take the file out of the link
    // without testing again.
    if (!file) return;
    // The window's tree takes it after this action's dispatch, when the
    // window's views are free to change.
    app.defer([id = window.id(), host = effective_host_id(), link = std::move(link)](App& a) {
        // The window may have closed in the meantime, so it is looked up again by its id rather
        // than held by reference.
        Window* w = a.window(id);
        if (!w) return;
        const std::string& path = std::get<lorv_app::terminal::text::FileLink>(*link).path;
        // The window's own tree gets the first try. With no hook set, or one that returns false,
        // the steps below take over.
        if (auto& reveal = lorv_app::hooks::Seams::of(a).windows.reveal_in_files; reveal && reveal(a, id, host, path)) return;
        // The platform's file manager is used for host 0 alone; a path on another host would name
        // the wrong file or none, so the user gets a notice with the path.
        if (host != 0)
            return show_notice(lorv_app::i18n::fill_once(lorv_app::i18n::t(msg::FileLinkOutsideFiles),
                                                         {{"path", lorv_core::base::text::lossy(path)}}),
                               *w, a);
        PlatformOpener opener(a);
        if (auto notice = lorv_app::terminal::text::reveal_link_under_pointer(link, opener)) show_notice(std::move(*notice), *w, a);
    });
}

void TerminalView::copy_context_link_path(Context<TerminalView>& cx) {
    if (!links) return;
    // With no path to give, the clipboard keeps what it had.
    if (auto text = lorv_app::terminal::text::link_path_under_pointer(links->context_link()))
        cx.write_to_clipboard(lorv::ui::ClipboardItem{{lorv::ui::ClipboardEntry::of_text(std::move(*text))}});
}

// Opens the link at a cell and tells whether the click was used, by opening something or by
// showing why not. On false the caller is free to treat it as an ordinary click.
bool TerminalView::open_link_at(lorv_app::terminal::text::ViewCell cell, Window& window, App& app) {
    if (!links || !link_source_->link_url()) return false;
    auto found = links->resolve_link_at(cell, link_source_->loopback_plan());
    if (const auto* m = std::get_if<LinkMatch>(&found)) {
        if (const auto* url = std::get_if<lorv_app::terminal::text::UrlLink>(&m->target))
            open_url(url->url, window, app);
        else
            open_file_link(std::get<lorv_app::terminal::text::FileLink>(m->target), window, app);
        return true;
    }
    if (const auto* missing = std::get_if<UnresolvedLink>(&found)) {
        // The path looked like a file but was not found, or its check is still pending. If there
        // is nothing to tell the user, the click counts as unused.
        auto notice = lorv_app::terminal::text::unresolved_notice(missing->path, missing->pending, links->link_roots());
        if (!notice) return false;
        show_notice(std::move(*notice), window, app);
        return true;
    }
    return false;
}

}  // namespace lorv_app::terminal::view
