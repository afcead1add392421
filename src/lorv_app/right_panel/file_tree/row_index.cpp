/*
 * Turns a tab's roots and open folders into one flat list of rows, each folder directly followed
 * by its contents. sync compares the new input with what it kept, then either calls rebuild or
 * hands each changed folder to refresh, which cuts out that folder's range and has flatten make it
 * again. open_ records which listing each shown folder was made from, and sources_ holds those
 * listings so that rows can name them by slot number. rows_ and list must change together and by
 * the same ranges, or heights and scroll position would belong to other rows. A reference got from
 * path is good only until the next sync.
 */
#include "lorv_app/right_panel/file_tree/row_index.hpp"

#include <algorithm>
#include <iterator>

namespace lorv_app::right_panel::file_tree {

namespace {

// A named object, because path_of and path return references and must not hand out one to a
// temporary.
const std::string kNoPath;

}  // namespace

// A released slot is null and both indexes are checked, so a row that points nowhere gives the
// empty path instead of a read past the end.
const std::string& RowIndex::path_of(const Ref& r) const {
    if (r.source == kRoots) return r.entry < roots_.size() ? roots_[r.entry] : kNoPath;
    const auto& listing = r.source < sources_.size() ? sources_[r.source] : nullptr;
    if (!listing || r.entry >= listing->entries.size()) return kNoPath;
    return listing->entries[r.entry].path;
}

const std::string& RowIndex::path(std::size_t i) const { return i < rows_.size() ? path_of(rows_[i]) : kNoPath; }

bool RowIndex::is_placeholder(std::size_t i) const { return i < rows_.size() && rows_[i].placeholder != kNoPlaceholder; }

TreeRow RowIndex::row(std::size_t i) const {
    TreeRow out;
    if (i >= rows_.size()) return out;
    const Ref& r = rows_[i];
    out.path = path_of(r);
    out.depth = r.depth;
    out.is_root = r.is_root;
    out.expanded = r.expanded;
    out.ignored = r.ignored;
    out.is_dir = r.is_dir;
    if (r.placeholder != kNoPlaceholder) {
        out.placeholder = static_cast<RowPlaceholder>(r.placeholder);
        out.more = r.more;
    } else if (r.is_root) {
        out.name = leaf_name(out.path);
    } else if (r.source < sources_.size() && sources_[r.source] && r.entry < sources_[r.source]->entries.size()) {
        out.name = sources_[r.source]->entries[r.entry].name;
    }
    return out;
}

// Placeholders are passed over because path_of gives them the path of the folder they stand in;
// searching from the end, they would match before the folder's own row.
std::optional<std::size_t> RowIndex::find(const std::string& p) const {
    for (std::size_t i = rows_.size(); i-- > 0;)
        if (rows_[i].placeholder == kNoPlaceholder && path_of(rows_[i]) == p) return i;
    return std::nullopt;
}

std::optional<std::size_t> RowIndex::step(std::size_t i, bool forward) const {
    if (forward) {
        for (std::size_t k = i + 1; k < rows_.size(); ++k)
            if (rows_[k].placeholder == kNoPlaceholder) return k;
    } else {
        // `i` may lie past the last row: the clamp then starts the search at the last one.
        for (std::size_t k = std::min(i, rows_.size()); k-- > 0;)
            if (rows_[k].placeholder == kNoPlaceholder) return k;
    }
    return std::nullopt;
}

std::optional<std::size_t> RowIndex::parent(std::size_t i) const {
    if (i >= rows_.size() || rows_[i].depth == 0) return std::nullopt;
    const auto want = rows_[i].depth - 1;
    // A folder stands before its contents, so the nearest earlier row one level up is the parent.
    // From a row of depth 3 the walk passes siblings and deeper rows until it meets depth 2.
    for (std::size_t k = i; k-- > 0;)
        if (rows_[k].placeholder == kNoPlaceholder && rows_[k].depth == want) return k;
    return std::nullopt;
}

// Rows store slot numbers, so a gap is refilled and never closed up. With slots 0 to 2 in use and
// 1 released, the next listing goes into 1, and rows pointing at 0 and 2 stay right.
std::uint32_t RowIndex::take_slot(ListingPtr listing) {
    if (!free_.empty()) {
        const auto slot = free_.back();
        free_.pop_back();
        sources_[slot] = std::move(listing);
        return slot;
    }
    sources_.push_back(std::move(listing));
    return static_cast<std::uint32_t>(sources_.size() - 1);
}

// `source` and `entry` locate the row of `dir` itself and serve its placeholders; entries point
// into the listing of `dir`. Placeholders take the depth of the contents, not of the folder, so
// that refresh removes them along with the range.
void RowIndex::flatten(const std::string& dir, std::uint16_t depth, bool ignored, std::uint32_t source,
                       std::uint32_t entry, std::vector<Ref>& out) {
    const auto placeholder = [&](RowPlaceholder kind, std::uint32_t more = 0) {
        Ref r;
        r.source = source;
        r.entry = entry;
        r.more = more;
        r.depth = depth;
        r.placeholder = static_cast<std::uint8_t>(kind);
        out.push_back(r);
    };
    Open open;
    open.listing = state_->listing_of(host_, dir);
    open.failed = state_->is_failed(host_, dir);
    if (open.listing) open.slot = take_slot(open.listing);
    // For a folder already shown, emplace keeps the first record. The second slot is then unknown
    // to release_under, so the flag has sync make everything again instead of splicing.
    if (!open_.emplace(dir, open).second) ambiguous_ = true;
    if (!open.listing) return placeholder(open.failed ? RowPlaceholder::Failed : RowPlaceholder::Reading);
    const auto& entries = open.listing->entries;
    bool any = false;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const TreeEntry& e = entries[k];
        if (!dotfiles_ && e.name.starts_with('.')) continue;
        any = true;
        Ref r;
        r.source = open.slot;
        r.entry = static_cast<std::uint32_t>(k);
        r.depth = depth;
        r.is_dir = e.is_dir;
        r.ignored = ignored || e.ignored;
        r.expanded = e.is_dir && expanded_.contains(e.path);
        out.push_back(r);
        if (r.expanded) flatten(e.path, static_cast<std::uint16_t>(depth + 1), r.ignored, r.source, r.entry, out);
    }
    if (!any)
        placeholder(open.failed ? RowPlaceholder::Failed : entries.empty() ? RowPlaceholder::Empty
                                                                           : RowPlaceholder::OnlyHidden);
    // A listing that holds 1000 entries of a total of 5000 ends in a row for 4000 more. Dotfiles
    // skipped above are not part of that number.
    if (open.listing->total > entries.size())
        placeholder(RowPlaceholder::More, static_cast<std::uint32_t>(open.listing->total - entries.size()));
}

void RowIndex::rebuild() {
    ++rebuilds;
    const std::size_t before = rows_.size();
    rows_.clear();
    sources_.clear();
    free_.clear();
    open_.clear();
    ambiguous_ = false;
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        for (std::size_t j = 0; j < roots_.size(); ++j)
            if (i != j && is_under(roots_[i], roots_[j])) ambiguous_ = true;
        Ref r;
        r.source = kRoots;
        r.entry = static_cast<std::uint32_t>(i);
        r.is_dir = r.expanded = r.is_root = true;
        rows_.push_back(r);
        flatten(roots_[i], 1, false, kRoots, r.entry, rows_);
    }
    // Splicing into an empty list would count the new rows above its top.
    if (before == 0)
        list.reset(rows_.size());
    else
        list.splice({0, before}, rows_.size());
}

// Freed slots can be filled again by the next flatten, so rows that still point at them must not
// have their paths read; refresh erases them before it returns.
void RowIndex::release_under(const std::string& dir) {
    for (auto it = open_.begin(); it != open_.end();) {
        if (!is_under(it->first, dir)) {
            ++it;
            continue;
        }
        if (it->second.slot != kRoots) {
            sources_[it->second.slot].reset();
            free_.push_back(it->second.slot);
        }
        it = open_.erase(it);
    }
}

void RowIndex::refresh(const std::string& dir) {
    // The folder's own row: a root's, or an entry's of an open folder.
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < rows_.size() && !at; ++i)
        if (rows_[i].is_dir && rows_[i].placeholder == kNoPlaceholder && path_of(rows_[i]) == dir) at = i;
    if (!at) return;
    Ref& row = rows_[*at];
    const bool open = row.is_root || expanded_.contains(dir);
    if (row.expanded == open && !open) return;
    if (open) {
        // An outer folder refreshed earlier in the same sync has already made this one again; the
        // matching record ends the work here.
        const auto it = open_.find(dir);
        if (it != open_.end() && it->second.listing == state_->listing_of(host_, dir) &&
            it->second.failed == state_->is_failed(host_, dir) && row.expanded)
            return;
    }
    row.expanded = open;
    const std::size_t start = *at + 1;
    // The contents are the run of deeper rows that follows. For a folder at row 4 with depth 1 and
    // depths 2, 3, 2, 1 after it, the range is rows 5 to 7.
    std::size_t end = start;
    while (end < rows_.size() && rows_[end].depth > row.depth) ++end;
    // Root rows all have depth 0, so a root's range ends at the next root.
    const std::uint16_t depth = static_cast<std::uint16_t>(row.depth + 1);
    // Copied out of `row`, since the erase and insert below invalidate that reference.
    const bool ignored = row.ignored;
    const std::uint32_t source = row.source, entry = row.entry;
    release_under(dir);
    std::vector<Ref> made;
    if (open) flatten(dir, depth, ignored, source, entry, made);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(start), rows_.begin() + static_cast<std::ptrdiff_t>(end));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(start), made.begin(), made.end());
    list.splice({start, end}, made.size());
}

RowIndex::Synced RowIndex::sync(const FileTreeState& state, HostId host, const std::vector<std::string>& roots,
                                const std::set<std::string>& expanded, const lorv_core::base::Uuid& tab) {
    Synced out;
    const bool same = state_ == &state && host_ == host && tab_ == tab && roots_ == roots && dotfiles_ == state.show_dotfiles;
    std::vector<std::string> changed;
    std::set_symmetric_difference(expanded_.begin(), expanded_.end(), expanded.begin(), expanded.end(),
                                  std::back_inserter(changed));
    // expanded_ still holds the former set here, so a changed folder found in it is one that has
    // been closed.
    for (const auto& dir : changed)
        if (expanded_.contains(dir)) out.closed = true;
    state_ = &state;
    expanded_ = expanded;
    if (!same) {
        host_ = host;
        tab_ = tab;
        roots_ = roots;
        dotfiles_ = state.show_dotfiles;
        rebuild();
        return out;
    }
    for (const auto& [dir, open] : open_)
        if (open.listing != state.listing_of(host, dir) || open.failed != state.is_failed(host, dir)) changed.push_back(dir);
    if (changed.empty()) return out;
    if (ambiguous_) {
        rebuild();
        return out;
    }
    // Outer folders first: making one again makes its inner ones too.
    std::sort(changed.begin(), changed.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    for (const auto& dir : changed) refresh(dir);
    // Making the rows may have met a folder that was already shown, which leaves the spliced
    // result unreliable.
    if (ambiguous_) rebuild();
    return out;
}

}  // namespace lorv_app::right_panel::file_tree
