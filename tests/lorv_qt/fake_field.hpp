/*
 * Keeps a text, a selection and an optional marked range in memory, all counted in UTF-16 units,
 * and changes them as an input method asks. Both replacing methods log their call and go through
 * put, which edits the text and moves the caret to the end of what was inserted; they differ in
 * whether the new text ends up marked. Tests set and read the public fields directly.
 */
#pragma once
// A text field for input-method tests: the framework's input handler over
// a UTF-16 string, with a selection and marked text.

#include "lorv_ui/platform.hpp"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace lorv::qt::testing {

// A one-line text field over UTF-16 code units.
class FakeField : public ui::InputHandler {
public:
    std::u16string text;
    ui::Utf16Range selection;
    std::optional<ui::Utf16Range> marked;
    // Log of the replacing calls in order, such as "mark n" or "replace Z"; queries and
    // unmark_text leave no entry.
    std::vector<std::string> calls;

    std::string utf8() const { return QString::fromStdU16String(text).toStdString(); }

    std::optional<ui::Utf16Range> selected_text_range() override { return selection; }
    std::optional<ui::Utf16Range> marked_text_range() override { return marked; }
    std::optional<std::string> text_for_range(ui::Utf16Range r) override {
        // A reversed range or one past the end has no text; an empty range inside the text gives
        // an empty string.
        if (r.start > r.end || r.end > text.size()) return std::nullopt;
        return QString::fromStdU16String(text.substr(r.start, r.end - r.start)).toStdString();
    }
    void replace_text_in_range(std::optional<ui::Utf16Range> range, const std::string& s) override {
        calls.push_back("replace " + s);
        // The target is the given range, else the marked text, else the selection. That is how a
        // commit takes the place of the composition.
        put(range.value_or(marked.value_or(selection)), s);
        marked.reset();
    }
    void replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range, const std::string& s,
                                        std::optional<ui::Utf16Range> selected) override {
        calls.push_back("mark " + s);
        auto at = range.value_or(marked.value_or(selection));
        std::size_t n = put(at, s);
        marked = ui::Utf16Range{at.start, at.start + n};
        // Applied after put, which has already set the caret to the end. The offsets count from
        // the start of the new text: "ni" placed at 1 with {2, 2} selected gives a mark of 1 to 3
        // and a caret at 3.
        if (selected) selection = {at.start + selected->start, at.start + selected->end};
    }
    void unmark_text() override { marked.reset(); }
    std::optional<ui::Bounds> bounds_for_range(ui::Utf16Range r) override {
        return ui::Bounds{{10.f + 7.f * float(r.start), 20}, {0, 14}};
    }

private:
    // The range must lie within the text, since a start past the end makes the string's replace
    // throw. Returns the inserted length in UTF-16 units, not UTF-8 bytes.
    std::size_t put(ui::Utf16Range at, const std::string& s) {
        std::u16string u = QString::fromStdString(s).toStdU16String();
        text.replace(at.start, at.end - at.start, u);
        selection = {at.start + u.size(), at.start + u.size()};
        return u.size();
    }
};

}  // namespace lorv::qt::testing
