// One commit in place of the status groups: Back and the hash to copy,
// subject, author and age, the message body folded after four lines, its
// refs and parents, and the files it changed, each opening the commit's
// diff in the overlay. Loaded once per opened commit, off the interface
// thread.

#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/scm/msg_ids.hpp"
#include "lorv_app/scm/path.hpp"
#include "lorv_app/scm/scm_runtime.hpp"
#include "lorv_app/scm/tab/detail.hpp"
#include "lorv_app/scm/tab/graph.hpp"
#include "lorv_app/scm/tab/panel.hpp"
#include "lorv_core/base/tabs.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/tooltip.hpp"

namespace lorv_app::scm::tab {

using namespace lorv::ui;
namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;

namespace {

using Loaded = std::pair<std::optional<glog::Commit>, std::optional<std::vector<glog::CommitFile>>>;

// Starts the read that fills d. render_commit_detail calls it only when the view is neither
// loading nor loaded, and the flag set first keeps later frames from starting a second read. The
// worker gets copies of the directory and hash and does not touch d; the landing callback writes
// the result into the panel state.
void load_commit_detail(CommitDetailView& d, std::shared_ptr<lorv_core::host::Host> host, RootView& root, RootCx& cx) {
    d.loading = true;
    lorv_app::hosts::HostOps::run_detached(
        lorv_app::hosts::poster_of(cx.app()),
        [host, dir = d.repo.root.string(), hash = d.hash, held = d.commit != nullptr,
         reads = tab_reads(panel_state(cx.app(), root.window_id()))]() -> Loaded {
            // The read scope is chosen on the interface thread and must be in force while both git
            // reads run, so it lives to the end of the worker.
            const lorv_core::host::ReadScope within(reads);
            std::optional<glog::Commit> commit;
            // A commit handed over by a history row is already held, so only its file list is
            // read; a parent opened by its hash needs both.
            if (!held) commit = glog::load_commit(*host, dir, hash);
            return {std::move(commit), glog::commit_files(*host, dir, hash)};
        },
        [weak = cx.weak_entity(), token = cx.app().token(), id = root.window_id(), repo = d.repo, hash = d.hash](
            lorv_core::base::Result<Loaded> got) {
            auto alive = token.lock();
            if (!alive || !*alive) return;
            App& a = **alive;
            weak.update(a, [&](RootView&, RootCx& c) {
                // The view is looked up again by window id because d may have been closed or
                // replaced while the read ran. A result for a different repository or hash is
                // dropped, as when a parent was opened before the first commit's files arrived.
                auto& open = panel_state(a, id).detail;
                if (!open || !(open->repo == repo) || open->hash != hash) return;
                open->loading = false;
                // Set on failure too: with loaded left false, render_commit_detail would start the
                // same read again on the next frame.
                open->loaded = true;
                // An empty first part leaves a commit that was already held in place; with none
                // held, the view then shows ScmCommitMissing.
                if (got && got->first) open->commit = std::make_shared<const glog::Commit>(std::move(*got->first));
                // A failed result and a missing file list both end as files_failed, which keeps an
                // unreadable list apart from one that is merely empty.
                if (got && got->second)
                    open->files = std::make_shared<const std::vector<glog::CommitFile>>(std::move(*got->second));
                else
                    open->files_failed = true;
                c.notify();
            });
        });
}

gd::DiffSource commit_source(const std::string& hash) { return gd::DiffSource{gd::DiffSource::Commit{hash, std::nullopt}}; }

Div small_button(const char* id, const Look& l) {
    return div().id(id).flex().flex_row().items_center().gap(px(2)).pt(px(1)).pb(px(1)).p_x(px(4)).rounded(px(4)).cursor_pointer().hover([h = l.hover](Style& x) { x.background = Fill(h); });
}

// The handlers outlive this call, so they hold the root handle and a copied hash, not references
// to d or shown.
AnyElement header_row(const CommitDetailView& d, const Shown& shown) {
    const Look& l = shown.look;
    auto back = small_button("scm-detail-back", l)
                    .child(svg().path(lorv::kit::icon_path(lorv::kit::IconName::ChevronLeft)).size(px(12)).text_color(l.muted))
                    .child(div().text_size(rems(0.875f)).text_color(l.muted).child(std::string(i18n::t(msg::ScmBack))));
    back.on_click([root = shown.root](const ClickEvent&, Window&, App& a) {
        root.update(a, [&](RootView& r, RootCx& c) {
            // Dropping the whole view is what goes back: render_commit_detail then returns
            // nothing. Fold state and loaded files go with it.
            panel_state(a, r.window_id()).detail.reset();
            c.notify();
        });
    });
    auto sha = div().id("scm-detail-sha").flex_none().pt(px(1)).pb(px(1)).p_x(px(4)).rounded(px(4)).cursor_pointer().hover([h = l.hover](Style& x) { x.background = Fill(h); }).text_size(rems(0.6875f)).font_family(l.mono).text_color(l.muted).tooltip(lorv::kit::tooltip(std::string(i18n::t(msg::ScmCopyCommitSha)))).child(short_hash(d.hash));
    // Copies the full hash, though the label shows only its first seven characters.
    sha.on_click([hash = d.hash](const ClickEvent&, Window&, App& a) { copy_text(a, hash); });
    return AnyElement(div().flex().flex_row().items_center().h(px(26)).p_x(px(8)).gap(px(4)).child(AnyElement(std::move(back))).child(div().flex_grow(1).flex_shrink(1).flex_basis(px(0)).min_w(px(0))).child(AnyElement(std::move(sha))));
}

AnyElement line(std::string text, float py, const Look& l) {
    return AnyElement(div().pt(px(py)).pb(px(py)).p_x(px(12)).text_size(rems(0.75f)).text_color(l.muted).child(std::move(text)));
}

AnyElement message_block(const CommitDetailView& d, const glog::Commit& c, const Shown& shown) {
    const Look& l = shown.look;
    auto col = div().flex().flex_col().gap(px(3)).p_x(px(12)).pb(px(4)).child(div().text_size(rems(0.875f)).font_weight(600).text_color(l.foreground).overflow_hidden().whitespace_normal().child(lorv_core::base::text::expand_tabs(c.subject, lorv_core::base::text::kGitTabWidth))).child(div().text_size(rems(0.75f)).text_color(l.muted).child(meta_line(c.author.name, c.author.time, unix_seconds())));
    const auto body = fold_body(c.body, d.body_expanded);
    if (body.text.empty()) return AnyElement(std::move(col));
    auto text = div().pt(rems(0.125f)).text_size(rems(0.75f)).line_height(rems(1.1875f)).text_color(l.muted).whitespace_normal().child(lorv_core::base::text::expand_tabs(body.text, lorv_core::base::text::kGitTabWidth));
    // Four lines of 1.1875 rem plus the 0.125 rem of top padding make 4.875 rem. The cap matters
    // when one of the four lines is long and wraps: the text still takes no more than that height.
    if (body.folded) text.max_h(rems(4.875f)).overflow_hidden();
    col.child(AnyElement(std::move(text)));
    // foldable stays true after expanding, so the toggle remains and can fold the body again.
    if (body.foldable) {
        auto toggle = div().id("scm-detail-body-fold").w_full().pt(px(1)).pb(px(1)).cursor_pointer().text_size(rems(0.75f)).text_color(l.info).child(std::string(i18n::t(d.body_expanded ? msg::ScmShowLess : msg::ScmShowMore)));
        toggle.on_click([root = shown.root](const ClickEvent&, Window&, App& a) {
            root.update(a, [&](RootView& r, RootCx& x) {
                // The view may have been closed between the frame that built the toggle and the
                // click, hence the test.
                if (auto& open = panel_state(a, r.window_id()).detail) open->body_expanded = !open->body_expanded;
                x.notify();
            });
        });
        col.child(AnyElement(std::move(toggle)));
    }
    return AnyElement(std::move(col));
}

// A tag is tested before is_head, so tag colours win if both apply. Other refs are plain text
// without a chip. Refs that do not fit are cut off at the row's edge.
AnyElement decorations(const glog::Commit& c, const Look& l) {
    auto row = div().flex().flex_row().overflow_hidden().items_center().gap(px(6)).p_x(px(12)).pb(px(6));
    for (const auto& deco : c.decorations) {
        if (deco.kind == glog::RefKind::Tag)
            row.child(chip(deco.short_name, l.warning.opacity(0.16f), l.warning, l));
        else if (deco.is_head)
            row.child(chip(deco.short_name, l.accent.opacity(0.28f), l.foreground, l));
        else
            row.child(div().flex_none().text_size(rems(0.6875f)).font_family(l.mono).text_color(l.muted).child(deco.short_name));
    }
    return AnyElement(std::move(row));
}

// Following a parent replaces the current view instead of stacking on it, so Back then leads out
// of the detail and not to the child commit.
AnyElement parents(const CommitDetailView& d, const glog::Commit& c, const Shown& shown) {
    const Look& l = shown.look;
    auto row = div().flex().flex_row().overflow_hidden().items_center().gap(px(6)).p_x(px(12)).pb(px(4)).child(div().text_size(rems(0.75f)).text_color(l.muted).child(std::string(i18n::t(msg::ScmParents))));
    for (const auto& p : c.parents) {
        auto parent = div().id(ElementId("scm-detail-parent-" + p)).pt(px(1)).pb(px(1)).p_x(px(4)).rounded(px(4)).cursor_pointer().hover([h = l.hover](Style& x) { x.background = Fill(h); }).text_size(rems(0.6875f)).font_family(l.mono).text_color(l.info).child(short_hash(p));
        parent.on_click([root = shown.root, repo = d.repo, p](const ClickEvent&, Window&, App& a) {
            root.update(a, [&](RootView& r, RootCx& x) {
                // Only the parent's hash is known here; passing no commit makes load_commit_detail
                // read it along with the files.
                open_commit_detail(panel_state(a, r.window_id()), repo, p, std::nullopt);
                x.notify();
            });
        });
        row.child(AnyElement(std::move(parent)));
    }
    return AnyElement(std::move(row));
}

// Needs d.files to be set, which render_commit_detail checks before the call. A row is built for
// each file, unlike the windowed history list.
AnyElement file_list(const CommitDetailView& d, const Shown& shown) {
    const Look& l = shown.look;
    const auto& files = *d.files;
    const auto totals = line_totals(files);
    auto summary = div().flex().flex_row().items_center().gap(px(6)).pt(px(11.5f)).pr(px(12)).pb(px(3.5f)).pl(px(12)).mt(px(6)).border_t(1).border_color(l.border).child(div().text_size(rems(0.75f)).text_color(l.muted).child(i18n::t_plural(msg::ScmFilesChanged, files.size())));
    // Both totals are zero when, for example, all files are binary and carry no counts; the pair
    // is then left out rather than shown as two zeros.
    if (totals.first || totals.second)
        summary.child(div().flex().flex_row().gap(px(5)).text_size(rems(0.6875f)).font_family(l.mono).child(div().text_color(l.success).child("+" + std::to_string(totals.first))).child(div().text_color(l.danger).child("\u2212" + std::to_string(totals.second))));
    auto list = div().flex().flex_col().p_x(px(8));
    const auto source = commit_source(d.hash);
    for (const auto& f : files) {
        const Letter letter = commit_file_letter(f.status);
        const auto parts = split_path(f.path);
        const bool deleted = letter.letter == 'D';
        const bool selected = diff_shows(shown.overlay, d.repo, source, f.path);
        auto name = div().flex_none().text_size(rems(0.8125f)).font_family(l.mono).text_color(deleted ? l.muted : l.foreground).whitespace_nowrap().child(parts.name);
        if (deleted) name.line_through();
        auto row = div().id(ElementId("scm-detail-file-" + f.path)).flex().flex_row().items_center().h(px(26)).pt(px(3)).pb(px(3)).p_x(px(4)).gap(px(8)).rounded(px(5)).cursor_pointer().hover([h = l.hover](Style& x) { x.background = Fill(h); }).child(letter_badge(letter.letter, tone_colour(letter.tone, l), l)).child(AnyElement(std::move(name)));
        if (selected) row.bg(l.selected);
        if (!parts.folder.empty())
            row.child(div().flex_grow(1).flex_shrink(1).flex_basis(px(0)).min_w(px(0)).truncate().text_size(rems(0.75f)).text_color(l.muted).child(parts.folder));
        row.on_click([root = shown.root, repo = d.repo, source, path = f.path](const ClickEvent&, Window&, App& a) {
            open_diff(root, a, repo, source, path);
        });
        list.child(AnyElement(std::move(row)));
    }
    return AnyElement(div().flex().flex_col().child(AnyElement(std::move(summary))).child(AnyElement(std::move(list))));
}

}  // namespace

std::int64_t unix_seconds() {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A clock set before 1970 gives 0 instead of a negative time.
    return s < 0 ? 0 : s;
}

std::string meta_line(std::string_view author, std::int64_t time, std::int64_t now) {
    const std::string name(lorv_core::base::text::trim(author));
    // Zero and negative times count as unknown. An author of blanks only trims to an empty name,
    // so without a time the result is an empty string.
    if (time < 1) return name;
    const std::string age = relative_time(now, time);
    return name.empty() ? age : name + " \u00b7 " + age;
}

// Lines are counted on the trimmed text, so blank lines around the body neither trigger the fold
// nor use up one of the four. A blank body returns all defaults, which message_block reads as
// nothing to show.
FoldedBody fold_body(std::string_view body, bool expanded) {
    const std::string_view trimmed = lorv_core::base::text::trim(body);
    if (trimmed.empty()) return {};
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= trimmed.size()) {
        auto nl = trimmed.find('\n', start);
        auto part = trimmed.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // Bodies with CRLF line ends would otherwise keep a stray carriage return at the end of a
        // folded line.
        if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
        lines.push_back(part);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    FoldedBody out;
    out.foldable = lines.size() >= 5;
    if (expanded || !out.foldable) {
        out.text = std::string(trimmed);
        return out;
    }
    out.folded = true;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i) out.text += '\n';
        out.text += lines[i];
    }
    return out;
}

// Sums in 64 bits and caps after each file, so the totals stop at 4294967295 instead of wrapping:
// 4294967290 plus 10 gives 4294967295. The casts at the end then lose nothing. A file without
// counts adds 0.
std::pair<std::uint32_t, std::uint32_t> line_totals(const std::vector<glog::CommitFile>& files) {
    constexpr std::uint64_t kMax = 4294967295u;
    std::uint64_t added = 0, deleted = 0;
    for (const auto& f : files) {
        added = std::min(kMax, added + f.added.value_or(0));
        deleted = std::min(kMax, deleted + f.deleted.value_or(0));
    }
    return {std::uint32_t(added), std::uint32_t(deleted)};
}

// The new view is built in full and then replaces the old one, so no files or fold state carry
// over. Nothing is read here: the next render_commit_detail starts the load, so callers must ask
// for a redraw.
void open_commit_detail(ScmPanelState& s, const RepoKey& repo, std::string hash, std::optional<glog::Commit> commit) {
    CommitDetailView d;
    d.repo = repo;
    d.hash = std::move(hash);
    if (commit) d.commit = std::make_shared<const glog::Commit>(std::move(*commit));
    s.detail = std::move(d);
}

std::optional<AnyElement> render_commit_detail(ScmPanelState& s, const Shown& shown, RootView& root, RootCx& cx) {
    App& app = cx.app();
    if (!s.detail) return std::nullopt;
    // A detail belongs to one repository; when another is shown it is dropped for good, so
    // switching back does not bring it up again.
    if (!(s.detail->repo == shown.repo)) {
        s.detail.reset();
        return std::nullopt;
    }
    CommitDetailView& d = *s.detail;
    // If no host is found nothing is marked as loading, so the next frame tries again.
    if (!d.loading && !d.loaded)
        if (auto host = host_of(app, d.repo.host)) load_commit_detail(d, host, root, cx);
    const Look& l = shown.look;
    auto col = div().id("scm-detail").flex().flex_col().pt(px(2)).pb(px(2)).child(header_row(d, shown));
    // A commit handed over from the history skips this branch at once, and its message shows while
    // the files still load.
    if (!d.commit) {
        col.child(line(std::string(i18n::t(d.loaded ? msg::ScmCommitMissing : msg::ScmLoading)), 4, l));
        return AnyElement(std::move(col));
    }
    const glog::Commit& c = *d.commit;
    col.child(message_block(d, c, shown));
    if (!c.decorations.empty()) col.child(decorations(c, l));
    if (!c.parents.empty()) col.child(parents(d, c, shown));
    if (!d.files)
        col.child(line(std::string(i18n::t(d.files_failed ? msg::ScmFilesUnreadable : msg::ScmLoading)), 3, l));
    else
        col.child(file_list(d, shown));
    return AnyElement(std::move(col));
}

}  // namespace lorv_app::scm::tab
