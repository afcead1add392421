// Restarting the local server from a window, the answer to a server of
// another version, and quitting with the server stopped. The server's own
// work runs on the background pool; the window's part on the interface
// thread, ending quietly when the window is gone.

#include <memory>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_app/servers/server_prompts.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::window::model {

namespace log = lorv_core::base::log;
namespace spawn = lorv_core::server::spawn;
using namespace lorv::ui;

namespace {

constexpr std::string_view kServerRestartLog = "lorv_app::window::model";
namespace msg = lorv_app::i18n::msg;

// Replaces the server in place with this build, keeping every shell, when
// it can; otherwise stops it and starts a fresh one.
std::optional<std::string> restart_server() {
    if (spawn::local_daemon_supports("handoff")) {
        if (auto r = spawn::hand_off_to(spawn::server_executable().string()); !r) return r.error().to_string();
        return std::nullopt;
    }
    spawn::stop();
    if (auto r = spawn::ensure_running(); !r) return r.error().to_string();
    return std::nullopt;
}

}  // namespace

bool LorvApp::show_prompt(lorv_app::servers::ServerPrompt text, lorv::ui::PromptAnswer answer, App& app) const {
    Window* w = window(app);
    if (!w) return false;
    Prompt prompt;
    prompt.level = PromptLevel::Warning;
    prompt.message = std::move(text.title);
    prompt.detail = std::move(text.detail);
    prompt.buttons = std::move(text.buttons);
    app.platform().prompt(&w->platform_window(), prompt, std::move(answer));
    return true;
}

void LorvApp::ask_prompt(lorv_app::servers::ServerPrompt text, PromptAnswer on_answer, Context<LorvApp>& cx) {
    App* app = &cx.app();
    auto weak = cx.weak_entity();
    show_prompt(
        std::move(text),
        [app, weak, on_answer = std::move(on_answer)](std::optional<std::size_t> answer) {
            weak.update(*app, [&](LorvApp& s, Context<LorvApp>& scx) { on_answer(s, answer, scx); });
        },
        *app);
}

void LorvApp::restart_daemon(Context<LorvApp>& cx) {
    ask_prompt(
        lorv_app::servers::restart_prompt(spawn::local_daemon_supports("handoff")),
        [](LorvApp& self, std::optional<std::size_t> answer, Context<LorvApp>& cx) {
            if (answer == 1) self.restart_daemon_confirmed(cx);
        },
        cx);
}

void LorvApp::restart_daemon_confirmed(Context<LorvApp>& cx) {
    // The layout is in the server's tree; the views let go of their panes
    // without ending the shells, and the tabs come back from the tree.
    save_session(cx);
    // Until they are back, nothing this window does may pass for the
    // workspace's whole layout and close the tree's tabs.
    if (auto* st = layout_sync::find_state(cx.app(), workspace_id)) st->informed = false;
    zoomed.reset();
    tabs.clear();
    active = 0;
    cx.notify();
    using Outcome = std::shared_ptr<std::optional<std::string>>;
    auto task = cx.template spawn_background<Outcome>(
        [] { return std::make_shared<std::optional<std::string>>(restart_server()); },
        [](LorvApp& self, Outcome failure, Context<LorvApp>& cx) {
            if (*failure) {
                log::error(kServerRestartLog, "restart background service failed, resyncing from the tree: {}", **failure);
                std::string text = lorv_app::i18n::t_fmt(msg::RestartServerFailed, {{"error", **failure}});
                self.notice = text;
                self.notify_window_error(std::move(text), cx);
            }
            // The link to the old process goes (the next one is made to the
            // server that answers now) and every window of this computer
            // rebuilds from the tree: attached to the shells that kept
            // running, or with fresh ones where they ended.
            lorv_app::hooks::Seams::of(cx.app()).remote.drop_local_link(cx.app());
            layout_sync::resync_local_windows_from_tree(cx.app());
            self.focus_active(cx);
            cx.notify();
        });
    task.detach();
}

void LorvApp::prompt_daemon_version_mismatch(spawn::DaemonMismatch mismatch, Context<LorvApp>& cx) {
    ask_prompt(
        lorv_app::servers::mismatch_prompt(mismatch),
        [mismatch](LorvApp& self, std::optional<std::size_t> answer, Context<LorvApp>& cx) {
            if (answer == 1) return self.restart_daemon_confirmed(cx);
            if (answer == 0) return cx.app().quit();
            // Unanswered: the question stays pending for a later window.
            spawn::settle_daemon_mismatch(mismatch);
        },
        cx);
}

void LorvApp::ask_about_local_server(Context<LorvApp>& cx) {
    if (auto mismatch = spawn::take_mismatched_daemon()) prompt_daemon_version_mismatch(std::move(*mismatch), cx);
}

void LorvApp::quit_stop_sessions(Context<LorvApp>& cx) {
    if (Window* w = window(cx.app())) w->activate_window();
    ask_prompt(
        lorv_app::servers::quit_stop_prompt(),
        [](LorvApp&, std::optional<std::size_t> answer, Context<LorvApp>& cx) {
            if (answer != 1) return;
            spawn::stop_when_ending();
            cx.app().quit();
        },
        cx);
}

}  // namespace lorv_app::window::model
