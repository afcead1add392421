/*
 * Puts diff rows into words for assistive technology. `spoken_rows` wraps the rows and their
 * snapshot in an object that builds its text on the first request, calling `spoken_row` for each
 * row. That function picks the wording by row kind and leaves changed lines, side-by-side pairs
 * and cut-off notes to helpers. The wording comes from the message catalogue.
 */
#include "lorv_app/diff/row_speech.hpp"

#include "lorv_app/diff/msg_ids.hpp"
#include "lorv_app/diff/probe.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"

#include <cstdint>
#include <functional>

namespace lorv_app::diff {

namespace {

namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;

// A changed line: added lines are told by their new number, removed ones
// by their old one; an unchanged line by both.
std::string line_said(LineKind kind, std::optional<std::uint32_t> old_line, std::optional<std::uint32_t> new_line,
                      const std::string& text) {
    switch (kind) {
        case LineKind::Added:
            return i18n::fill_once(i18n::t(msg::DiffSaysAdded), {{"line", line_number_text(new_line)}, {"text", text}});
        case LineKind::Removed:
            return i18n::fill_once(i18n::t(msg::DiffSaysRemoved), {{"line", line_number_text(old_line)}, {"text", text}});
        case LineKind::Context:
            break;
    }
    return i18n::fill_once(i18n::t(msg::DiffSaysUnchanged), {{"old", line_number_text(old_line)}, {"new", line_number_text(new_line)}, {"text", text}});
}

std::string split_said(const SplitRow& r) {
    const auto& [left, right] = r;
    // With both sides unchanged one sentence carries both numbers, and the left text speaks for
    // the two.
    if (left && right && !left->changed && !right->changed) return line_said(LineKind::Context, left->line_no, right->line_no, left->text);
    std::string out;
    // An unchanged side that is not part of an unchanged pair is still told as context, with the
    // other side's number missing.
    if (left) out = line_said(left->changed ? LineKind::Removed : LineKind::Context, left->line_no, std::nullopt, left->text);
    if (right) {
        if (!out.empty()) out += '\n';
        out += line_said(right->changed ? LineKind::Added : LineKind::Context, std::nullopt, right->line_no, right->text);
    }
    return out;
}

std::string note_said(const row::FileNote& v) {
    // Answered first, as this note uses none of the counts.
    if (v.not_loaded) return std::string(i18n::t(msg::DiffNotLoaded));
    const std::string limit = std::to_string(v.shown), removed = std::to_string(v.removed_left), added = std::to_string(v.added_left);
    // The cap that was hit picks the wording: 2000 lines shown is still within the per-file cap
    // and gives the first message, while a file cut at 50000 gives the second.
    return i18n::fill_once(i18n::t(v.shown <= kProbeLinesPerFile ? msg::DiffTruncatedLeftOut : msg::DiffTruncatedRunGit),
                           {{"limit", limit}, {"removed", removed}, {"added", added}});
}

// Shares ownership of the rows and the snapshot, so the text can still be built after the overlay
// has moved on to newer ones. `text()` fills its cache without a lock, so calls must not overlap.
class SpokenRows final : public lorv::ui::AccessText {
public:
    // The revision mixes the address of the row list, the language in the top byte and the row
    // count. A render that kept its rows and language therefore gets the same revision, although
    // it makes a new object. It reads `rows_`, which is declared first and so already set, and not
    // the moved-from parameter.
    SpokenRows(std::shared_ptr<const std::vector<DiffRow>> rows, std::shared_ptr<const DiffSnapshot> snapshot)
        : rows_(std::move(rows)),
          snapshot_(std::move(snapshot)),
          revision_(std::hash<const void*>{}(rows_.get()) ^ (std::uint64_t(i18n::active_language()) << 56) ^ rows_->size()) {}
    std::string text() const override {
        // A flag and not a test for empty text, because rows that say nothing leave the text empty
        // and would be walked again on each call.
        if (!read_) {
            // Silent rows are skipped and a side-by-side row may add two lines, so a line's
            // position in the text is not its row index.
            for (const DiffRow& r : *rows_)
                if (std::string line = spoken_row(r, snapshot_.get()); !line.empty()) text_ += line + '\n';
            read_ = true;
        }
        return text_;
    }
    std::uint64_t revision() const override { return revision_; }

private:
    std::shared_ptr<const std::vector<DiffRow>> rows_;
    std::shared_ptr<const DiffSnapshot> snapshot_;
    std::uint64_t revision_;
    mutable bool read_ = false;
    mutable std::string text_;
};

}  // namespace

// The snapshot matters only to the `TooLarge` row, which says nothing when it is null; the other
// kinds speak from their own fields.
std::string spoken_row(const DiffRow& r, const DiffSnapshot* snapshot) {
    return std::visit(
        [snapshot](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, row::Gap>) {
                // The empty string is how a row stays silent: `text()` adds no line for it.
                return {};
            } else if constexpr (std::is_same_v<T, row::TooLarge>) {
                return snapshot ? too_large_text(*snapshot) : std::string();
            } else if constexpr (std::is_same_v<T, row::FileHeader>) {
                std::string said = i18n::fill_once(i18n::t(msg::DiffSaysFile),
                                                   {{"path", v.label}, {"added", std::to_string(v.added)}, {"removed", std::to_string(v.removed)}});
                if (v.binary) said += ", " + std::string(i18n::t(msg::DiffBinary));
                return said;
            } else if constexpr (std::is_same_v<T, row::HunkHeader>) {
                return v.header;
            } else if constexpr (std::is_same_v<T, row::Split>) {
                return split_said(v.row);
            } else if constexpr (std::is_same_v<T, row::Unified>) {
                return line_said(v.row.kind, v.row.old_line, v.row.new_line, v.row.text);
            } else if constexpr (std::is_same_v<T, row::FileNote>) {
                return note_said(v);
            } else if constexpr (std::is_same_v<T, row::MoreFiles>) {
                return i18n::t_plural(msg::DiffMoreFiles, v.count);
            } else if constexpr (std::is_same_v<T, row::UntrackedHeader>) {
                return i18n::t_plural(msg::DiffUntrackedHeader, v.count);
            } else if constexpr (std::is_same_v<T, row::Untracked>) {
                return v.path;
            } else {
                // Takes whichever row kind has no branch above. A kind added later would land here
                // too and, if it has a `count`, compile with this wording, so it needs its own
                // branch.
                return i18n::t_plural(msg::DiffMoreUntracked, v.count);
            }
        },
        r);
}

std::shared_ptr<const lorv::ui::AccessText> spoken_rows(std::shared_ptr<const std::vector<DiffRow>> rows,
                                                        std::shared_ptr<const DiffSnapshot> snapshot) {
    // Only the revision is worked out here; no row is put into words until the text is asked for,
    // which keeps the call cheap on each render.
    return std::make_shared<SpokenRows>(std::move(rows), std::move(snapshot));
}

}  // namespace lorv_app::diff
