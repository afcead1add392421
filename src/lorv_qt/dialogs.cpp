#include "lorv_qt/dialogs.hpp"

#include "lorv_qt/convert.hpp"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

#include <memory>

namespace lorv::qt {

namespace {

QMessageBox::Icon icon_of(ui::PromptLevel level) {
    switch (level) {
        case ui::PromptLevel::Info: return QMessageBox::Information;
        case ui::PromptLevel::Warning: return QMessageBox::Warning;
        case ui::PromptLevel::Critical: return QMessageBox::Critical;
    }
    return QMessageBox::Information;
}

// "&" marks a mnemonic in Qt's button texts; the prompt's texts are literal.
QString literal(const std::string& text) { return to_qstring(text).replace('&', QStringLiteral("&&")); }

// Shows `dialog` over `parent` with the keyboard: a window the desktop maps
// without the focus (no window manager, or one that keeps the focus where
// it was) could not be reached by keys. When it closes the keys go back to
// the window it came from.
void present(QDialog* dialog, QWindow* parent) {
    dialog->winId();
    if (parent && dialog->windowHandle()) dialog->windowHandle()->setTransientParent(parent);
    // The window is the connection's context: if it goes first, so does
    // the connection.
    if (parent)
        QObject::connect(dialog, &QDialog::finished, parent, [parent] {
            if (parent->isVisible()) parent->requestActivate();
        });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace

QWidget* show_prompt(ui::Dispatcher& dispatcher, QWindow* parent, const QString& title, const ui::Prompt& prompt,
                     ui::PromptAnswer answer) {
    auto* box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setIcon(icon_of(prompt.level));
    box->setWindowTitle(title);
    box->setText(to_qstring(prompt.message));
    if (!prompt.detail.empty()) box->setInformativeText(to_qstring(prompt.detail));
    // A screen reader names the dialog by its window and says what it asks.
    box->setAccessibleName(title);
    box->setAccessibleDescription(to_qstring(prompt.detail.empty() ? prompt.message : prompt.message + "\n" + prompt.detail));

    // Action buttons keep the order they were added in.
    std::vector<QAbstractButton*> buttons;
    for (const auto& label : prompt.buttons) buttons.push_back(box->addButton(literal(label), QMessageBox::ActionRole));
    if (buttons.empty()) buttons.push_back(box->addButton(QMessageBox::Ok));
    if (auto* first = qobject_cast<QPushButton*>(buttons.front())) box->setDefaultButton(first);
    // Escape and the close button press a hidden button that stands for
    // "dismissed".
    QPushButton* dismiss = box->addButton(QMessageBox::Cancel);
    dismiss->hide();
    box->setEscapeButton(dismiss);

    auto shared_answer = std::make_shared<ui::PromptAnswer>(std::move(answer));
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, shared_answer, &dispatcher] {
        if (!*shared_answer) return;
        std::optional<std::size_t> index;
        QAbstractButton* clicked = box->clickedButton();
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i] == clicked) index = i;
        dispatcher.post_main([answer = std::move(*shared_answer), index] { answer(index); });
        *shared_answer = nullptr;
    });

    present(box, parent);
    return box;
}

QWidget* show_path_picker(ui::Dispatcher& dispatcher, QWindow* parent, const QString& title,
                          const ui::PathPickerOptions& options, ui::PathsAnswer answer) {
    auto* dialog = new QFileDialog();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setWindowTitle(title);
    dialog->setAccessibleName(title);
    if (options.start_directory) dialog->setDirectory(path_to_qstring(*options.start_directory));
    if (options.directories && !options.files) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(options.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }

    auto shared_answer = std::make_shared<ui::PathsAnswer>(std::move(answer));
    auto deliver = [shared_answer, &dispatcher](std::optional<std::vector<std::filesystem::path>> paths) {
        if (!*shared_answer) return;
        dispatcher.post_main([answer = std::move(*shared_answer), paths = std::move(paths)] { answer(paths); });
        *shared_answer = nullptr;
    };
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [deliver](const QStringList& files) {
        std::vector<std::filesystem::path> paths;
        for (const QString& f : files) paths.push_back(path_from_qstring(f));
        deliver(std::move(paths));
    });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [deliver](int) { deliver(std::nullopt); });
    present(dialog, parent);
    return dialog;
}

}  // namespace lorv::qt
