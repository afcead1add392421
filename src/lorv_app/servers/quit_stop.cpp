/*
 * Asks before quitting from outside a window and, once confirmed, requests the server's stop ahead
 * of the application's quit.
 */
#include "lorv_app/servers/quit_stop.hpp"

#include <memory>
#include <optional>

#include "lorv_app/servers/server_prompts.hpp"
#include "lorv_core/server/ensure_server.hpp"

namespace lorv_app::servers {

namespace spawn = lorv_core::server::spawn;
using lorv::ui::App;

void quit_stop_windowless(App& app) {
    ServerPrompt text = quit_stop_prompt();
    lorv::ui::Prompt prompt;
    prompt.level = lorv::ui::PromptLevel::Warning;
    prompt.message = std::move(text.title);
    prompt.detail = std::move(text.detail);
    prompt.buttons = std::move(text.buttons);
    std::weak_ptr<App*> token = app.token();
    app.platform().prompt(nullptr, prompt, [token](std::optional<std::size_t> answer) {
        auto alive = token.lock();
        // The weak token covers an application that ended while the prompt was open; an empty
        // answer also differs from 1 and cancels.
        if (!alive || answer != 1) return;
        spawn::stop_when_ending();
        (**alive).quit();
    });
}

}  // namespace lorv_app::servers
