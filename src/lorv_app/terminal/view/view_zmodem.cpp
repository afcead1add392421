// File transfers in the pane: the transfer driver wired to the pane's
// link, the platform's pickers, the framework's timers and the input path.

#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/theme/background.hpp"

namespace lorv_app::terminal::view {

lorv_app::terminal::transfer::PaneZmodem& TerminalView::zmodem_driver(Context<TerminalView>& cx) {
    if (zmodem_) return *zmodem_;
    auto& app = cx.app();
    auto weak = cx.weak_entity();
    lorv_app::terminal::transfer::PaneHooks hooks;
    // The driver only calls its hooks from this view's own handlers, so the
    // view is there and already being updated.
    hooks.send_input = [this](std::span<const std::uint8_t> b) {
        send_input(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    };
    hooks.open_folder_picker = [this, weak, &app] { open_zmodem_picker(true, window_id, weak, app); };
    hooks.open_file_picker = [this, weak, &app] { open_zmodem_picker(false, window_id, weak, app); };
    hooks.arm_watchdog = [weak, &app] { arm_zmodem_watchdog(weak, app); };
    hooks.repaint = [&app, id = cx.entity_id()] { app.notify(id); };
    hooks.now = [&app] { return app.now(); };
    zmodem_ = std::make_unique<lorv_app::terminal::transfer::PaneZmodem>(terminal.state->zmodem_pipe, std::move(hooks));
    return *zmodem_;
}

void TerminalView::poll_zmodem(Context<TerminalView>& cx) {
    // Nothing to start and nothing running: the common case costs one load.
    if (!zmodem_ && !terminal.state->zmodem_pipe->active()) return;
    zmodem_driver(cx).poll_zmodem();
}

void TerminalView::finish_zmodem(bool ok, const std::string& message, Context<TerminalView>& cx) {
    if (zmodem_) zmodem_->finish_zmodem(ok, message);
    cx.notify();
}

void TerminalView::arm_zmodem_watchdog(lorv::ui::WeakEntity<TerminalView> weak, App& app) {
    app.spawn_repeating(lorv_app::terminal::transfer::PaneZmodem::kWatchdogPeriod, [weak](App& a) {
           bool again = false;
           weak.update(a, [&](TerminalView& v, Context<TerminalView>&) { again = v.zmodem_ && v.zmodem_->watchdog_tick(); });
           return again;
       })
        .detach();
}

void TerminalView::open_zmodem_picker(bool folder, lorv::ui::WindowId window, lorv::ui::WeakEntity<TerminalView> weak, App& app) {
    // The dialog follows the desktop's light or dark mode while it is open.
    lorv_app::theme::begin_system_file_dialog_appearance(app);
    lorv::ui::PathPickerOptions options;
    options.files = !folder;
    options.directories = folder;
    options.multiple = !folder;
    // The dialog is over once answered, whether or not the pane still exists,
    // and also when the platform drops the request unanswered.
    auto open = std::shared_ptr<bool>(new bool(true), [](bool* still_open) {
        if (*still_open) lorv_app::theme::SYSTEM_FILE_DIALOG_DEPTH.fetch_sub(1, std::memory_order_acq_rel);
        delete still_open;
    });
    lorv::ui::Window* owner = app.window(window);
    app.platform().pick_paths(owner ? &owner->platform_window() : nullptr, options, [weak, token = app.token(), folder, open](std::optional<std::vector<std::filesystem::path>> paths) {
        auto t = token.lock();
        if (!t) return;
        App& a = **t;
        if (*open) {
            *open = false;
            lorv_app::theme::end_system_file_dialog_appearance(a);
        }
        weak.update(a, [&](TerminalView& v, Context<TerminalView>& cx) {
            if (!v.zmodem_) return;
            if (folder) {
                std::optional<std::filesystem::path> chosen;
                if (paths && !paths->empty()) chosen = paths->front();
                v.zmodem_->folder_chosen(chosen);
            } else {
                v.zmodem_->files_chosen(paths ? *paths : std::vector<std::filesystem::path>{});
            }
            cx.notify();
        });
    });
}

bool TerminalView::zmodem_takes_input(std::string_view bytes) {
    return zmodem_ && zmodem_->gate_input(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace lorv_app::terminal::view
