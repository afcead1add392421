#pragma once
// Prompts and path pickers as Qt dialogs opened without blocking: each
// answer is delivered exactly once, through the dispatcher, after the
// dialog has closed. The dialog is returned for its owner to close when it
// goes first; it deletes itself once closed.

#include "lorv_ui/platform.hpp"

class QString;
class QWidget;
class QWindow;

namespace lorv::qt {

// A message box with the prompt's buttons in the given order (the first is
// the default). Escape or closing the box answers none. Each dialog stands
// over `parent` when given and bears `title`.
QWidget* show_prompt(ui::Dispatcher& dispatcher, QWindow* parent, const QString& title, const ui::Prompt& prompt,
                     ui::PromptAnswer answer);

QWidget* show_path_picker(ui::Dispatcher& dispatcher, QWindow* parent, const QString& title,
                          const ui::PathPickerOptions& options, ui::PathsAnswer answer);

}  // namespace lorv::qt
