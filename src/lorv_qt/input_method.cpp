/*
 * Turns Qt's input method events into edits on the handler, and answers Qt's queries by reading
 * the handler back. No state is kept between calls: marked text, selection and caret are looked up
 * each time. Both directions rest on one convention: while text is marked, Qt's cursor sits at its
 * start, because Qt does not count the preedit as part of the document.
 */
#include "lorv_qt/input_method.hpp"

#include "lorv_qt/convert.hpp"

#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>

#include <algorithm>

namespace lorv::qt {

namespace {

// Text kept around the caret for the input method's surrounding text.
constexpr std::size_t kContext = 256;

// Where Qt's cursor is: before the marked text, else the caret (the end
// of the selection).
std::size_t cursor_of(ui::InputHandler& handler) {
    if (auto marked = handler.marked_text_range()) return marked->start;
    if (auto selected = handler.selected_text_range()) return selected->end;
    return 0;
}

// Takes the first Cursor attribute, clamped to the preedit: a start of 9 in a preedit of 4 units
// gives the empty range 4..4. The offset counts from the start of the preedit, not of the
// document.
std::optional<ui::Utf16Range> caret_in_preedit(const QInputMethodEvent& event) {
    for (const auto& a : event.attributes()) {
        if (a.type != QInputMethodEvent::Cursor) continue;
        auto at = std::size_t(std::clamp<qsizetype>(a.start, 0, event.preeditString().size()));
        return ui::Utf16Range{at, at};
    }
    return std::nullopt;
}

}  // namespace

void apply_input_method_event(const QInputMethodEvent& event, ui::InputHandler& handler) {
    const QString& commit = event.commitString();
    const QString& preedit = event.preeditString();
    bool had_marked = handler.marked_text_range().has_value();

    // A replacement is tested before the commit string, so one with an empty commit still reaches
    // the handler and deletes its range. The start is relative to Qt's cursor and may be negative:
    // cursor 10, start -3 and length 3 replace 7..10.
    if (event.replacementLength() > 0) {
        qsizetype from = qsizetype(cursor_of(handler)) + event.replacementStart();
        std::size_t start = std::size_t(std::max<qsizetype>(from, 0));
        handler.replace_text_in_range(ui::Utf16Range{start, start + std::size_t(event.replacementLength())},
                                      from_qstring(commit));
    } else if (!commit.isEmpty()) {
        handler.replace_text_in_range(std::nullopt, from_qstring(commit));
    } else if (preedit.isEmpty() && had_marked) {
        // The composition was cancelled: its text goes.
        handler.replace_text_in_range(std::nullopt, std::string());
    }

    // This has to come last: an event may carry a commit and a new preedit together, and the
    // commit must replace the old marked text before the new text is marked.
    if (!preedit.isEmpty()) handler.replace_and_mark_text_in_range(std::nullopt, from_qstring(preedit), caret_in_preedit(event));
}

void answer_input_method_query(QInputMethodQueryEvent& query, ui::InputHandler* handler) {
    Qt::InputMethodQueries asked = query.queries();
    // The one answer given without a handler; everything below reads from it.
    if (asked.testFlag(Qt::ImEnabled)) query.setValue(Qt::ImEnabled, handler != nullptr);
    if (!handler) return;

    auto selected = handler->selected_text_range();
    auto marked = handler->marked_text_range();
    ui::Utf16Range sel = selected.value_or(marked.value_or(ui::Utf16Range{}));
    std::size_t anchor = sel.start, caret = sel.end;
    // Anchor and caret collapse to the start of the marked text, but `sel` is left alone, so the
    // cursor rectangle below still follows the caret inside the composition.
    if (marked) anchor = caret = marked->start;

    if (asked.testFlag(Qt::ImCursorRectangle)) {
        if (auto b = handler->bounds_for_range(ui::Utf16Range{sel.end, sel.end})) {
            QRectF r = to_qrect(*b);
            // A zero-width caret still needs a width for the candidate window.
            if (r.width() <= 0) r.setWidth(1);
            query.setValue(Qt::ImCursorRectangle, r);
        }
    }
    if (asked.testFlag(Qt::ImHints)) query.setValue(Qt::ImHints, int(Qt::ImhNone));
    if (asked.testFlag(Qt::ImAbsolutePosition)) query.setValue(Qt::ImAbsolutePosition, qlonglong(caret));

    // The comparison keeps the unsigned subtraction from wrapping: a caret at 1000 gives a context
    // start of 744, one at 100 gives 0. The cursor and anchor positions reported below are
    // relative to this start, so they must use the same value as the surrounding text.
    std::size_t context_start = std::min(anchor, caret) > kContext ? std::min(anchor, caret) - kContext : 0;
    auto surrounding = [&]() -> std::optional<std::string> {
        // Up to the caret is always there; after it as much as the handler
        // has, up to the context size (found by halving when it has less).
        std::size_t end = std::max(anchor, caret);
        if (auto all = handler->text_for_range(ui::Utf16Range{context_start, end + kContext})) return all;
        // The search relies on the handler returning nothing for a range that runs past its text.
        // `end + kContext` has just failed, so the highest candidate is one less.
        std::size_t lo = end, hi = end + kContext - 1;
        while (lo < hi) {
            // Rounding up guarantees progress: lo 5 and hi 6 give mid 6, while rounding down would
            // give 5 and `lo = mid` would repeat forever.
            std::size_t mid = lo + (hi - lo + 1) / 2;
            if (handler->text_for_range(ui::Utf16Range{context_start, mid}))
                lo = mid;
            else
                hi = mid - 1;
        }
        return handler->text_for_range(ui::Utf16Range{context_start, lo});
    };
    if (asked.testFlag(Qt::ImSurroundingText)) {
        if (auto text = surrounding()) query.setValue(Qt::ImSurroundingText, to_qstring(*text));
    }
    if (asked.testFlag(Qt::ImCursorPosition)) query.setValue(Qt::ImCursorPosition, qlonglong(caret - context_start));
    if (asked.testFlag(Qt::ImAnchorPosition)) query.setValue(Qt::ImAnchorPosition, qlonglong(anchor - context_start));
    if (asked.testFlag(Qt::ImCurrentSelection)) {
        QString text;
        // During a composition the selection is reported as empty, matching the collapsed anchor
        // and caret.
        if (selected && selected->end > selected->start && !marked)
            if (auto t = handler->text_for_range(*selected)) text = to_qstring(*t);
        query.setValue(Qt::ImCurrentSelection, text);
    }
    if (asked.testFlag(Qt::ImTextBeforeCursor)) {
        if (auto t = handler->text_for_range(ui::Utf16Range{context_start, caret}))
            query.setValue(Qt::ImTextBeforeCursor, to_qstring(*t));
    }
}

}  // namespace lorv::qt
