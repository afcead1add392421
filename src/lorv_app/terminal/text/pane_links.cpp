/*
 * Keeps the pane's hover link in step with the pointer, the modifier and late answers. A lookup
 * runs under the terminal lock against cached path answers and queues what is unknown; after the
 * lock is released the queue goes to the pane's host as one job. When path answers or a repository
 * root land, the hover can be worked out again at the remembered cell, so a link may appear
 * without the pointer moving.
 */
#include "lorv_app/terminal/text/pane_links.hpp"

#include "lorv_core/base/text.hpp"

namespace lorv_app::terminal::text {

namespace host_ops = lorv_app::hosts;

std::shared_ptr<PaneLinks> PaneLinks::create(LinkView& view) { return std::shared_ptr<PaneLinks>(new PaneLinks(view)); }

LinkResolution PaneLinks::resolve_link_at(ViewCell cell, bool loopback_plan) {
    probes_.bind(view_.host_field());
    ResolveInputs in;
    in.cwd_is_on_host = view_.cwd_is_on_host();
    in.roots = [this] { return link_roots(); };
    if (loopback_plan) in.loopback = [this](std::string_view word) { return view_.parse_loopback(word); };
    LinkResolution out;
    const auto now = Clock::now();
    view_.with_terminal(
        [&](const lorv_vt::Terminal& term) { out = resolve_link(term, cell.col, cell.row, probes_, in, now); });
    // A hyperlink a program attached needs no probe.
    flush_link_probes();
    return out;
}

void PaneLinks::clear_hover() {
    if (!hover_link_) return;
    hover_link_.reset();
    view_.repaint();
}

void PaneLinks::hover_link_at(ViewCell cell, bool modifier) {
    if (hover_pos_ == cell && modifier_ == modifier) return;
    hover_pos_ = cell;
    modifier_ = modifier;
    if (!view_.link_url()) {
        // Forgetting the cell lets the next call on it past the early return, so turning the
        // setting on takes effect without leaving the cell.
        hover_pos_.reset();
        clear_hover();
        return;
    }
    if (!modifier && view_.on_alt_screen()) {
        clear_hover();
        return;
    }
    // Stays true for a point outside the grid, so that case clears the link too. Both halves of a
    // wide character count as text.
    bool blank = true;
    view_.with_terminal([&](const lorv_vt::Terminal& term) {
        const auto& g = term.grid();
        const int line = cell.row - term.display_offset();
        if (line < -g.history() || line >= g.lines() || cell.col < 0 || cell.col >= g.cols()) return;
        const auto c = g.line(line).cell(cell.col);
        blank = lorv_core::base::text::is_white_space(c.ch()) && !c.has(lorv_vt::WIDE | lorv_vt::SPACER);
    });
    if (blank) {
        clear_hover();
        return;
    }
    auto found = resolve_link_at(cell, view_.loopback_plan());
    if (auto* m = std::get_if<LinkMatch>(&found)) {
        HoverLink next{m->start, m->end, modifier, std::nullopt};
        if (const auto* url = std::get_if<UrlLink>(&m->target); url && url->attached) next.attached_address = url->url;
        // Moving within one link gives an equal value and no repaint; a modifier change makes it
        // differ.
        if (hover_link_ == next) return;
        hover_link_ = next;
        view_.repaint();
        return;
    }
    clear_hover();
}

void PaneLinks::modifier_changed(bool modifier) {
    if (!hover_pos_) {
        modifier_ = modifier;
        return;
    }
    hover_link_at(*hover_pos_, modifier);
}

void PaneLinks::forget_hover() {
    hover_pos_.reset();
    clear_hover();
}

void PaneLinks::hover_again() {
    if (!hover_pos_) return;
    // Copied and reset first, because `hover_link_at` returns at once for an unchanged cell and
    // modifier.
    const ViewCell at = *hover_pos_;
    hover_pos_.reset();
    hover_link_at(at, modifier_);
}

LinkRoots PaneLinks::link_roots() {
    std::optional<std::string> base = view_.git_cwd();
    if (!base && view_.cwd_is_on_host()) base = view_.cwd();
    LinkRoots out;
    // Windows style needs non-local paths and a base that is absolute by Windows rules; everything
    // else, a missing base included, is Unix style.
    out.style = !view_.paths_are_local() && base && is_absolute(PathStyle::Windows, *base) ? PathStyle::Windows
                                                                                           : PathStyle::Unix;
    out.local = view_.host_field().is_local();
    if (!base) return out;
    // One request runs at a time, and a cached root counts only for the same base. While a request
    // runs, the result lists the base alone; the landing repeats the hover to use the full list.
    if (!repo_root_requested_ && !(root_cache_ && root_cache_->first == *base)) {
        if (auto known = view_.cached_repo_root(view_.host_id(), *base)) {
            root_cache_ = std::pair{*base, *known};
        } else if (auto host = view_.lookup_host(view_.host_field())) {
            request_repo_root(*base, std::move(host));
        }
    }
    out.roots.push_back(*base);
    if (root_cache_ && root_cache_->first == *base && root_cache_->second && *root_cache_->second != *base)
        out.roots.push_back(*root_cache_->second);
    return out;
}

void PaneLinks::request_repo_root(std::string base, std::shared_ptr<lorv_core::host::Host> host) {
    repo_root_requested_ = true;
    host_ops::HostOps::run(
        view_.poster(), weak_from_this(), [host, base] { return host->repo_root(base); },
        [base](PaneLinks& self, lorv_core::base::Result<std::optional<std::string>> root) {
            self.repo_root_requested_ = false;
            // A failed request is stored as no repository, which keeps the repeated hover below
            // from asking again for this base.
            self.root_cache_ = std::pair{base, root ? *root : std::nullopt};
            self.hover_again();
        });
}

void PaneLinks::flush_link_probes() {
    auto host = view_.lookup_host(view_.host_field());
    // Checked before the queue is taken, so without a host the queued paths stay for a later call.
    if (!host) return;
    auto batch = probes_.take_queued();
    if (batch.paths.empty()) return;
    host_ops::HostOps::run(
        view_.poster(), weak_from_this(),
        [host, paths = batch.paths] {
            std::vector<std::pair<std::string, Existence>> answers;
            for (const auto& p : paths) answers.emplace_back(p, existence_of(host->stat(p)));
            return answers;
        },
        [generation = batch.generation, paths = batch.paths](
            PaneLinks& self, lorv_core::base::Result<std::vector<std::pair<std::string, Existence>>> r) {
            // A job that failed as a whole answers nothing for every path.
            std::vector<std::pair<std::string, Existence>> missing;
            if (!r)
                for (const auto& p : paths) missing.emplace_back(p, Existence::Missing);
            // The hover is repeated only when `land` returns true; that lookup may queue further
            // paths and so start another job.
            if (self.probes_.land(generation, r ? *r : missing, Clock::now())) self.hover_again();
        });
}

}  // namespace lorv_app::terminal::text
