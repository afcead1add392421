#pragma once
// The editing model of text inputs: UTF-8 text, a selection (anchor and
// head, byte offsets on character boundaries), the input method's marked
// text, and undo / redo. Moves go by grapheme cluster, word moves by runs
// of word characters. Pure logic: the input view draws it and feeds it
// keys, the pointer and the input method.

#include "lorv_ui/platform.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorv::kit {

struct TextRange {
    std::size_t start = 0;
    std::size_t end = 0;
    bool empty() const { return start == end; }
    bool operator==(const TextRange&) const = default;
};

class EditBuffer {
public:
    const std::string& text() const { return text_; }
    // Replaces everything; the selection goes to the end, history is cleared.
    void set_text(std::string text);

    std::size_t anchor() const { return anchor_; }
    std::size_t head() const { return head_; }
    // The selection as an ordered range (empty: the caret).
    TextRange selection() const { return {std::min(anchor_, head_), std::max(anchor_, head_)}; }
    std::string selected_text() const;
    const std::optional<TextRange>& marked() const { return marked_; }

    // Moves the caret (or the head only, when `extend`) to a byte offset,
    // snapped down to a character boundary and clamped to the text.
    void move_to(std::size_t offset, bool extend = false);
    void select(TextRange range);
    void select_all() { select({0, text_.size()}); }
    // The word (or run of other characters) around `offset`.
    void select_word_at(std::size_t offset);

    enum class Move : std::uint8_t { Left,
                                     Right,
                                     WordLeft,
                                     WordRight,
                                     LineStart,
                                     LineEnd,
                                     Start,
                                     End };
    // Without `extend` a selection collapses to its side for Left / Right.
    void move(Move m, bool extend);

    // Typing: replaces the marked text, else the selection. Consecutive
    // typing is undone as one step.
    void insert(std::string_view text);
    // Replaces the selection as one undo step (paste, cut, a newline).
    void replace_selection(std::string_view text);
    // Deletes the selection, else what the move spans from the caret.
    void delete_by(Move m);

    // Input method. `range` is in bytes; none means the marked text, else
    // the selection. `selected` (relative to the new text) places the caret.
    void set_marked(std::optional<TextRange> range, std::string_view text, std::optional<TextRange> selected);
    void unmark() { marked_.reset(); }
    // Commit: replaces `range` (else the marked text, else the selection).
    void commit(std::optional<TextRange> range, std::string_view text);

    bool undo();
    bool redo();
    bool can_undo() const { return !undo_.empty(); }

    // Offsets of the previous / next grapheme and word boundary.
    std::size_t prev_grapheme(std::size_t offset) const;
    std::size_t next_grapheme(std::size_t offset) const;
    std::size_t prev_word(std::size_t offset) const;
    std::size_t next_word(std::size_t offset) const;

private:
    struct Snapshot {
        std::string text;
        std::size_t anchor = 0, head = 0;
    };
    enum class EditKind : std::uint8_t { None,
                                         Typing,
                                         Other };
    void remember(EditKind kind);
    // Moves one snapshot from `from` into the buffer, the current state to `to`.
    bool step(std::vector<Snapshot>& from, std::vector<Snapshot>& to);
    void replace(TextRange range, std::string_view with);
    std::size_t snap(std::size_t offset) const;
    std::size_t target(Move m) const;

    std::string text_;
    std::size_t anchor_ = 0, head_ = 0;
    std::optional<TextRange> marked_;
    std::vector<Snapshot> undo_, redo_;
    EditKind last_ = EditKind::None;
};

// UTF-16 code units of the text up to byte offset `bytes`, and back (the
// input method counts in UTF-16).
std::size_t utf16_offset(std::string_view text, std::size_t bytes);
std::size_t byte_offset(std::string_view text, std::size_t utf16);

}  // namespace lorv::kit
