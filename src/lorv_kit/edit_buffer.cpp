/*
 * Edits UTF-8 text through byte offsets that are snapped to character starts before they touch the
 * string. Moves compute a target from the head, and edits record a snapshot first and then splice
 * the text. `last_` remembers the kind of the latest edit, which lets a run of typing share one
 * snapshot; caret moves and undo reset it. A composition from the input method is held in
 * `marked_` and replaced by each update until it is committed or cleared.
 */
#include "lorv_kit/edit_buffer.hpp"

#include "lorv_text/graphemes.hpp"

#include <algorithm>

namespace lorv::kit {

namespace {

// Expects the first byte of a character: a continuation byte would be taken for a two-byte lead.
std::size_t char_len(unsigned char c) { return c < 0x80 ? 1 : c < 0xE0 ? 2
                                                          : c < 0xF0   ? 3
                                                                       : 4; }
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Word characters: letters and digits of ASCII, the underscore, and every
// character beyond ASCII (so that words of other scripts move as words).
bool word_byte(unsigned char c) { return c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
bool space_byte(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Classes for word moves and double-click selection: space, word, other.
int byte_class(unsigned char c) { return space_byte(c) ? 0 : word_byte(c) ? 1
                                                                          : 2; }

}  // namespace

// A four-byte character is a surrogate pair and counts as 2 units, any other as 1. For a one-, a
// two- and a four-byte character in a row, byte 3 gives 2 units and byte 7 gives 4. A character
// that begins before `bytes` is counted whole.
std::size_t utf16_offset(std::string_view text, std::size_t bytes) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size() && i < bytes;) {
        std::size_t len = char_len(static_cast<unsigned char>(text[i]));
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

// An offset between the halves of a surrogate pair lands after the character. The final clamp
// covers text whose last character is cut short, where `i` would run past the end.
std::size_t byte_offset(std::string_view text, std::size_t utf16) {
    std::size_t units = 0, i = 0;
    while (i < text.size() && units < utf16) {
        std::size_t len = char_len(static_cast<unsigned char>(text[i]));
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return std::min(i, text.size());
}

void EditBuffer::set_text(std::string text) {
    text_ = std::move(text);
    anchor_ = head_ = text_.size();
    marked_.reset();
    undo_.clear();
    redo_.clear();
    last_ = EditKind::None;
}

std::string EditBuffer::selected_text() const {
    TextRange s = selection();
    return text_.substr(s.start, s.end - s.start);
}

// Steps back over continuation bytes, so offset 1 inside a two-byte character becomes 0. The end
// of the text is itself a valid position and has no byte to test.
std::size_t EditBuffer::snap(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    while (offset > 0 && offset < text_.size() && continuation(static_cast<unsigned char>(text_[offset]))) --offset;
    return offset;
}

void EditBuffer::move_to(std::size_t offset, bool extend) {
    head_ = snap(offset);
    if (!extend) anchor_ = head_;
    // Ends the current run of typing, so text typed at the new place gets its own undo step.
    last_ = EditKind::None;
}

// The start becomes the anchor and the end the head, so a range given backwards keeps its
// direction.
void EditBuffer::select(TextRange range) {
    anchor_ = snap(range.start);
    head_ = snap(range.end);
    last_ = EditKind::None;
}

void EditBuffer::select_word_at(std::size_t offset) {
    offset = snap(offset);
    if (text_.empty()) return select({0, 0});
    // At the end of the text there is no character to look at, so the last one decides. In "ab
    // cd", offset 6 selects 4 to 6 and offset 3 selects the spaces, 2 to 4.
    std::size_t at = offset < text_.size() ? offset : prev_grapheme(offset);
    int cls = byte_class(static_cast<unsigned char>(text_[at]));
    std::size_t start = at, end = at;
    while (start > 0 && byte_class(static_cast<unsigned char>(text_[start - 1])) == cls) --start;
    while (end < text_.size() && byte_class(static_cast<unsigned char>(text_[end])) == cls) ++end;
    select({snap(start), end});
}

std::size_t EditBuffer::prev_grapheme(std::size_t offset) const {
    if (offset == 0) return 0;
    auto b = text::grapheme_boundaries(text_);
    // Finds the first boundary at or after the offset, then takes the one before it. With
    // boundaries 0, 1, 4, both 4 and 3 lead to 1.
    auto it = std::lower_bound(b.begin(), b.end(), offset);
    return it == b.begin() ? 0 : *(it - 1);
}

std::size_t EditBuffer::next_grapheme(std::size_t offset) const {
    if (offset >= text_.size()) return text_.size();
    auto b = text::grapheme_boundaries(text_);
    // Finds the first boundary strictly after the offset, so a caret already on one still
    // advances.
    auto it = std::upper_bound(b.begin(), b.end(), offset);
    return it == b.end() ? text_.size() : *it;
}

// Skips spaces backwards, then one run of a single class: in "foo  bar", offset 5 goes to 0. All
// bytes from 0x80 up share the word class, so a run does not break inside a character.
std::size_t EditBuffer::prev_word(std::size_t offset) const {
    std::size_t i = offset;
    while (i > 0 && space_byte(static_cast<unsigned char>(text_[i - 1]))) --i;
    if (i == 0) return 0;
    int cls = byte_class(static_cast<unsigned char>(text_[i - 1]));
    while (i > 0 && byte_class(static_cast<unsigned char>(text_[i - 1])) == cls) --i;
    return snap(i);
}

// Skips spaces first, so it stops at the end of a run: in "foo  bar", 0 goes to 3, and 3 goes to
// 8.
std::size_t EditBuffer::next_word(std::size_t offset) const {
    std::size_t i = offset, n = text_.size();
    while (i < n && space_byte(static_cast<unsigned char>(text_[i]))) ++i;
    if (i == n) return n;
    int cls = byte_class(static_cast<unsigned char>(text_[i]));
    while (i < n && byte_class(static_cast<unsigned char>(text_[i])) == cls) ++i;
    return snap(i);
}

std::size_t EditBuffer::target(Move m) const {
    switch (m) {
        case Move::Left: return prev_grapheme(head_);
        case Move::Right: return next_grapheme(head_);
        case Move::WordLeft: return prev_word(head_);
        case Move::WordRight: return next_word(head_);
        case Move::LineStart: {
            // The search starts before the head, since a newline right at the caret ends this line
            // rather than starting it. At head 0 the subtraction would wrap round and search the
            // whole text.
            std::size_t nl = head_ == 0 ? std::string::npos : text_.rfind('\n', head_ - 1);
            return nl == std::string::npos ? 0 : nl + 1;
        }
        case Move::LineEnd: {
            std::size_t nl = text_.find('\n', head_);
            return nl == std::string::npos ? text_.size() : nl;
        }
        case Move::Start: return 0;
        case Move::End: return text_.size();
    }
    return head_;
}

void EditBuffer::move(Move m, bool extend) {
    TextRange s = selection();
    // Only Left and Right collapse a selection to its edge; other moves start from the head,
    // wherever the anchor is.
    if (!extend && !s.empty() && (m == Move::Left || m == Move::Right)) {
        std::size_t to = m == Move::Left ? s.start : s.end;
        anchor_ = head_ = to;
    } else {
        head_ = target(m);
        if (!extend) anchor_ = head_;
    }
    marked_.reset();
    last_ = EditKind::None;
}

// Must run before the text changes, because the snapshot is the state that undo returns to. The
// early return leaves redo_ alone, which is already empty then: step, which fills it, also resets
// last_.
void EditBuffer::remember(EditKind kind) {
    if (kind == EditKind::Typing && last_ == EditKind::Typing && !undo_.empty()) return;
    undo_.push_back({text_, anchor_, head_});
    redo_.clear();
    last_ = kind;
}

void EditBuffer::replace(TextRange range, std::string_view with) {
    range.start = snap(range.start);
    // A reversed range becomes an empty one at its start, so the length below cannot wrap.
    range.end = snap(std::max(range.end, range.start));
    text_.replace(range.start, range.end - range.start, with);
    anchor_ = head_ = range.start + with.size();
}

void EditBuffer::insert(std::string_view text) {
    TextRange range = marked_.value_or(selection());
    // A space ends the typing step, so that undo takes back word by word.
    remember(text == " " || !selection().empty() ? EditKind::Other : EditKind::Typing);
    // Has to follow remember, which sets last_ itself. Typing "hi yo" makes snapshots before "h",
    // the space and "y", so undo goes back to "hi ", then "hi", then empty.
    if (text == " ") last_ = EditKind::None;
    replace(range, text);
    marked_.reset();
}

void EditBuffer::replace_selection(std::string_view text) {
    remember(EditKind::Other);
    replace(marked_.value_or(selection()), text);
    marked_.reset();
    last_ = EditKind::None;
}

void EditBuffer::delete_by(Move m) {
    TextRange s = selection();
    if (s.empty()) {
        std::size_t t = target(m);
        // The target can lie on either side of the head, so the two are put in order.
        s = {std::min(t, head_), std::max(t, head_)};
    }
    // Deleting left at the start, for example, spans nothing and must not leave an undo step that
    // changes nothing.
    if (s.empty()) return;
    remember(EditKind::Other);
    replace(s, {});
    marked_.reset();
    last_ = EditKind::None;
}

void EditBuffer::set_marked(std::optional<TextRange> range, std::string_view text, std::optional<TextRange> selected) {
    TextRange r = range.value_or(marked_.value_or(selection()));
    // Only the first update of a composition takes a snapshot. Later ones find marked_ set, so one
    // undo removes the whole composition.
    if (!marked_) remember(EditKind::Other);
    r.start = snap(r.start);
    r.end = snap(std::max(r.end, r.start));
    text_.replace(r.start, r.end - r.start, text);
    // Empty text cancels the composition: the old marked text is gone and the caret stays where it
    // began.
    if (text.empty()) {
        marked_.reset();
        anchor_ = head_ = r.start;
        return;
    }
    marked_ = TextRange{r.start, r.start + text.size()};
    if (selected) {
        // These offsets count from the start of the new text and are clamped to its length. With
        // the start at 4 and three ASCII characters, a selection of 1 to 9 becomes 5 to 7.
        anchor_ = snap(r.start + std::min(selected->start, text.size()));
        head_ = snap(r.start + std::min(selected->end, text.size()));
    } else {
        anchor_ = head_ = marked_->end;
    }
}

void EditBuffer::commit(std::optional<TextRange> range, std::string_view text) {
    // Plain typing arrives as a commit of the selection.
    if (!range && !marked_) return insert(text);
    TextRange r = range.value_or(marked_.value_or(selection()));
    // The composition already made its undo step.
    if (!marked_) remember(EditKind::Other);
    replace(r, text);
    marked_.reset();
    last_ = EditKind::None;
}

// Saves the present state on the other stack before overwriting it, so undo and redo are the same
// operation with the stacks swapped. An empty source returns false and changes nothing.
bool EditBuffer::step(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
    if (from.empty()) return false;
    to.push_back({text_, anchor_, head_});
    Snapshot s = std::move(from.back());
    from.pop_back();
    text_ = std::move(s.text);
    anchor_ = s.anchor;
    head_ = s.head;
    marked_.reset();
    last_ = EditKind::None;
    return true;
}

bool EditBuffer::undo() { return step(undo_, redo_); }
bool EditBuffer::redo() { return step(redo_, undo_); }

}  // namespace lorv::kit
