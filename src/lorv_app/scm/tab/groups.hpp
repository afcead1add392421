#pragma once
// The changed files of a status in four groups (conflicts, staged, changed,
// untracked), each folded or open, at most 300 rows shown per group, with
// git's own status letters and the verbs of a row and of a group header.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_app/scm/tab/state.hpp"
#include "lorv_core/git/ops.hpp"
#include "lorv_core/git/status.hpp"

namespace lorv_app::scm::tab {

namespace gst = lorv_core::git::status;
namespace gops = lorv_core::git::ops;

inline constexpr std::size_t kRowLimit = 300;
inline constexpr std::size_t kUntrackedFoldAbove = 20;

enum class RowVerb : std::uint8_t { Discard,
                                    Stage,
                                    Unstage,
                                    OpenConflict,
                                    MarkResolved };
// The colour a status letter takes, by role.
enum class Tone : std::uint8_t { Success,
                                 Warning,
                                 Info,
                                 Muted,
                                 Danger };

std::string_view group_name(ScmGroup g);
std::string_view verb_name(RowVerb v);
// The verbs on each row of the group, and those of its header.
std::vector<RowVerb> row_verbs(ScmGroup g);
std::vector<RowVerb> header_verbs(ScmGroup g);

bool in_group(const gst::StatusEntry& e, ScmGroup g);
// The indices of the group's entries, in the status's order.
std::vector<std::size_t> members(const gst::WorkingTreeStatus& status, ScmGroup g);
// The entries that are staged and not conflicted.
std::size_t staged_count(const gst::WorkingTreeStatus& status);

bool group_collapsed(ScmGroup g, std::size_t count, const std::set<ScmGroup>& overrides,
                     const std::set<ScmGroup>& collapsed);
// A header click: the group keeps the state the user gave it.
void toggle_group(ScmGroup g, std::size_t count, std::set<ScmGroup>& overrides, std::set<ScmGroup>& collapsed);

struct Letter {
    char letter = 'M';
    Tone tone = Tone::Warning;
};
Letter letter_for(ScmGroup g, const gst::StatusEntry& e);
// The same letters for a file of a commit.
Letter commit_file_letter(lorv_core::git::diff::FileStatus s);

// A path's last part and the folders before it (an untracked folder's
// trailing "/" dropped first).
struct NameAndFolder {
    std::string name, folder;
};
NameAndFolder split_path(std::string_view path);

// The operation of a verb on the paths of one group (none for a verb that
// opens the diff, or for no paths).
std::optional<gops::GitOp> verb_op(ScmGroup g, RowVerb v, std::vector<gops::RepoPath> paths);
// The old path of an entry renamed or copied on the group's side.
const gst::RepoPath* moved_from(const gst::StatusEntry& e, ScmGroup g);
// The paths an action on the entry's row takes: none when git cannot be
// asked about it, both sides of a rename (or half of it stays behind).
std::vector<gops::RepoPath> entry_paths(const gst::StatusEntry& e, ScmGroup g);
// The actionable paths of the group's members (all of them, not only the
// rows shown).
std::vector<gops::RepoPath> actionable_paths(const gst::WorkingTreeStatus& status, ScmGroup g,
                                             const std::vector<std::size_t>& idx);
// A row's name and folder; a renamed or copied file reads "old → new".
NameAndFolder row_text(const gst::StatusEntry& e, ScmGroup g);

// The groups as the list draws them, top to bottom: a header per group
// with members, its rows while open (at most 300), the note of a cut
// group, and the note of a cut status at the end. Each has a fixed height,
// so a frame builds only the items in view.
struct GroupItem {
    enum class Kind : std::uint8_t { Header,
                                     Row,
                                     MoreNote,
                                     TruncatedNote } kind = Kind::Row;
    ScmGroup group = ScmGroup::Changes;
    std::size_t entry = 0;   // Row: index in the status
    std::size_t count = 0;   // Header: members; MoreNote: rows left out
    bool collapsed = false;  // Header
};
inline constexpr float kItemHeight = 26;
inline constexpr float kNoteHeight = 22;
float item_height(const GroupItem& item);
std::vector<GroupItem> group_items(const gst::WorkingTreeStatus& status, const std::set<ScmGroup>& overrides,
                                   const std::set<ScmGroup>& collapsed);
// The items [first, end) that meet the view from `top` down `height` px
// (with some room above and below), and the space before and after them.
struct ItemWindow {
    std::size_t first = 0, end = 0;
    float before = 0, after = 0;
};
inline constexpr float kItemOverdraw = 260;
ItemWindow item_window(const std::vector<GroupItem>& items, float top, float height);
// Where the item's top stands below the first item's.
float item_top(const std::vector<GroupItem>& items, std::size_t index);

// The name the keys know an item by from frame to frame: a header by its
// group, a row by its group and path; none for a note, which takes no keys.
std::optional<std::string> item_key(const GroupItem& item, const gst::WorkingTreeStatus& status);
std::string header_key(ScmGroup g);
std::string row_key(ScmGroup g, std::string_view path);
// The item a list key moves to from `at` (none: from outside the items),
// passing over the notes; none where the list ends.
enum class ItemStep : std::uint8_t { Previous,
                                     Next,
                                     First,
                                     Last };
std::optional<std::size_t> step_item(const std::vector<GroupItem>& items, std::optional<std::size_t> at, ItemStep step);
// The header of the group the item at `at` belongs to.
std::optional<std::size_t> header_of(const std::vector<GroupItem>& items, std::size_t at);

}  // namespace lorv_app::scm::tab
