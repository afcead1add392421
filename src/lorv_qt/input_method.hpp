#pragma once
// The input method on the framework's protocol. Qt keeps composing text
// outside the document and reports it as a preedit string; the framework
// keeps it inside as marked text. So a preedit becomes marked text
// replacing the previous marked text (or the selection), a commit replaces
// the marked text, and an empty event with marked text left removes it.
// Positions on both sides are UTF-16 code units.

#include "lorv_ui/platform.hpp"

class QInputMethodEvent;
class QInputMethodQueryEvent;

namespace lorv::qt {

void apply_input_method_event(const QInputMethodEvent& event, ui::InputHandler& handler);

// Answers the input method's questions (enabled, caret rectangle, text
// around the caret, selection) from the handler; none when `handler` is
// null (the method is then disabled).
void answer_input_method_query(QInputMethodQueryEvent& query, ui::InputHandler* handler);

}  // namespace lorv::qt
