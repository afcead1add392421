/*
 * Ends the application in two ways. quit_keeping_shells first passes live panes held in this
 * process to a headless server and quits only if that worked, while quit_stop_windowless asks,
 * stops the server and then quits. Both do the slow part on a background thread and call quit from
 * the landing on the interface side.
 */
#include "lorv_app/servers/quit_handoff.hpp"

#include <memory>
#include <optional>
#include <string>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/servers/server_prompts.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_core/server/handoff.hpp"

namespace lorv_app::servers {

namespace log = lorv_core::base::log;
namespace i18n = lorv_app::i18n;
namespace spawn = lorv_core::server::spawn;
namespace handoff = lorv_core::server::handoff;
using lorv::ui::App;

namespace {

constexpr std::string_view kQuitHandoffLog = "lorv_app::servers";
namespace msg = lorv_app::i18n::msg;

// One quit at a time: a second Quit while the panes move is dropped.
struct QuitUnderWay {
    bool on = false;
};

// Takes the flag and answers true, or answers false when a quit already holds it. A true answer
// must be followed by end_quit, or later quits are dropped.
bool begin_quit(App& app) {
    if (!app.has_global<QuitUnderWay>()) app.set_global(QuitUnderWay{});
    auto* q = app.try_global<QuitUnderWay>();
    if (q->on) return false;
    q->on = true;
    return true;
}

void end_quit(App& app) {
    if (auto* q = app.try_global<QuitUnderWay>()) q->on = false;
}

}  // namespace

void quit_keeping_shells(App& app) {
    if (handoff::embedded_live_panes() == 0) return app.quit();
    if (!begin_quit(app)) return;
    using Failure = std::shared_ptr<std::optional<std::string>>;
    // An empty optional means the handoff worked; otherwise it holds the error text.
    app.spawn_background<Failure>(
           [] { return std::make_shared<std::optional<std::string>>(handoff::hand_to_headless(spawn::server_executable().string())); },
           [](Failure failure, App& app) {
               // Released before the outcome is looked at, so the user can try to quit again after
               // a failed handoff.
               end_quit(app);
               if (!*failure) return app.quit();
               // Quitting now would end every shell; the application stays.
               log::error(kQuitHandoffLog, "could not hand the shells to a headless server: {}", **failure);
               lorv_app::hooks::Seams::of(app).windows.notify(app, i18n::t_fmt(msg::QuitHandoffFailed, {{"error", **failure}}));
           })
        .detach();
}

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
        // Buttons count from 0, so only the second one goes on. A prompt closed without an answer
        // gives an empty optional, which also differs from 1.
        if (!alive || answer != 1) return;
        App& app = **alive;
        app.spawn_background<bool>(
               [] {
                   spawn::stop();
                   return true;
               },
               [](bool, App& app) { app.quit(); })
            .detach();
    });
}

}  // namespace lorv_app::servers
