/*
 * Keeps the overlay's row list and its scroll list in step with the probe, the focused file, the
 * expansion and the view mode. `refresh_rows` gathers those inputs into a `RowsKey`, and
 * `rows_stale` decides whether the rows on hand still match it. Only a mismatch assembles new
 * rows, which are then spliced into the list. Rows, key, list and digit count describe one build,
 * so they have to change together.
 */
#include "lorv_app/diff/overlay_state.hpp"

#include <filesystem>

namespace lorv_app::diff {

namespace {

// Pointer equality comes first, so an unchanged snapshot costs no deep comparison; one null
// against a value counts as different.
template <class T>
bool same_shared(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return *a == *b;
}

}  // namespace

bool rows_stale(const std::optional<RowsKey>& built, const RowsKey& wanted) {
    if (!built) return true;
    const RowsKey& b = *built;
    return b.unified != wanted.unified || b.focus_index != wanted.focus_index || b.collapse_all != wanted.collapse_all ||
           b.expanded != wanted.expanded || !same_shared(b.preview, wanted.preview) ||
           !same_shared(b.snapshot, wanted.snapshot);
}

// The second comparison adds a trailing separator to both sides: "/r/a" and "/r/a/" differ in the
// first one, but both become "/r/a/" in the second. The check is purely lexical, so symbolic links
// are not followed.
bool same_path(const std::string& a, const std::string& b) {
    if (a == b) return true;
    return std::filesystem::path(a).lexically_normal().compare(std::filesystem::path(b).lexically_normal()) == 0 ||
           (std::filesystem::path(a) / "").lexically_normal() == (std::filesystem::path(b) / "").lexically_normal();
}

bool DiffOverlayState::same_target(HostId h, const std::string& r, const gd::DiffSource& s) const {
    return host == h && same_path(repo, r) && source.eq(s);
}

// The path gets the same trailing separator as in `same_path`, so "/r" and "/r/" share one key.
std::pair<std::uint64_t, std::string> probe_key(HostId host, const std::string& repo, const gd::DiffSource& source) {
    std::string path = source.tag();
    path += '\x01';
    path += (std::filesystem::path(repo) / "").lexically_normal().string();
    return {host.value, std::move(path)};
}

void refresh_rows(DiffOverlayState& state, bool unified) {
    if (!state.probe.ready()) return;
    const SharedSnapshot& snap = state.probe.snapshot;
    RowsKey wanted;
    wanted.snapshot = snap;
    wanted.unified = unified;
    wanted.focus_index = focus_index_of(*snap, state.focus_file);
    // A focused file that the snapshot contains is never collapsed by this rule.
    wanted.collapse_all = !wanted.focus_index && collapse_all(*snap);
    wanted.expanded = state.expanded;
    // The preview counts only while it belongs to the focused file and the snapshot has no diff
    // for that file; a preview left from another focus is ignored.
    if (state.preview && state.focus_file && state.preview->first == *state.focus_file && !wanted.focus_index)
        wanted.preview = state.preview->second;
    if (!rows_stale(state.rows_key, wanted)) {
        // The values are equal but may be different objects. Taking the new pointers lets the next
        // comparison stop at the pointer check and releases the old snapshot.
        state.rows_key->retarget(wanted.snapshot, wanted.preview);
        return;
    }
    auto rows = std::make_shared<std::vector<DiffRow>>(assemble_rows(
        {snap.get(), wanted.focus_index, wanted.preview.get(), &wanted.expanded, wanted.unified}));
    // Needs the old rows, so it has to run before `state.rows` is replaced.
    const Splice s = splice_of(*state.rows, *rows);
    // The other view of the same diff: the list stays on what was at its top.
    const bool switched = state.rows_key && state.rows_key->unified != unified && state.list.count() == state.rows->size();
    // Read before the list is reset or spliced, as both positions refer to the old rows.
    const std::size_t top = state.list.top_item();
    const float into = state.list.top_offset();
    // The first rows start at the top; later ones replace only what changed.
    if (!state.rows_key || state.list.count() != state.rows->size())
        state.list.reset(rows->size());
    else
        state.list.splice({s.start, s.start + s.old_count}, s.new_count);
    if (switched && !rows->empty()) {
        // The offset is capped at the new row's height: 22 into a row whose counterpart is 19 high
        // scrolls 19 into it.
        const std::size_t at = counterpart_row(*state.rows, top, *rows);
        state.list.scroll_to_offset(state.list.item_top(at) + std::min(into, state.list.height(at)));
    }
    state.rows = std::move(rows);
    state.rows_key = std::move(wanted);
    // A widest line number of 1234 gives 4 digits.
    state.number_digits = std::to_string(widest_line_number(*state.rows)).size();
}

void set_wrap(DiffOverlayState& state, bool wrap) {
    if (state.wrap == wrap) return;
    state.wrap = wrap;
    // Every line row's height changes: measured again, from the same row.
    const std::size_t top = state.list.top_item();
    state.list.reset(state.list.count());
    // Goes to the start of the row, without the offset into it. In an empty list the condition
    // fails and nothing scrolls.
    if (top < state.list.count()) state.list.scroll_to_offset(state.list.item_top(top));
}

}  // namespace lorv_app::diff
