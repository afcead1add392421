// A failed update told where the user looks: a sentence in the most recent
// window with the error mark, kept until closed (a start-up failure is
// told while the window is still appearing, and read later), and the
// updater's whole account behind Details.

#include "lorv_app/update/status.hpp"

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/servers/server_prompts.hpp"
#include "lorv_app/update/installation.hpp"
#include "lorv_app/update/msg_ids.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_app/window/model/registry.hpp"
#include "lorv_kit/notifications.hpp"

namespace lorv_app::update {

namespace {

using lorv::ui::App;
using lorv_app::window::model::LorvApp;
using lorv_app::window::model::WindowRegistry;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;

// One notice of a failed update at a time: a later failure replaces it.
constexpr std::string_view kNoticeKey = "update-failure";

}  // namespace

std::string failure_sentence(const FailureRecord& failure) {
    // The updater's own words for the refusals a user should tell apart.
    struct Cause {
        std::string_view says;
        i18n::L10nKey sentence;
    };
    static constexpr Cause kCauses[] = {
        {"failed sha256 verification", msg::UpdateRefusedChecksum},
        {"is not signed by this build's update key", msg::UpdateRefusedSignature},
        {"refusing to install an unsigned release", msg::UpdateRefusedUnsigned},
    };
    for (const Cause& c : kCauses)
        if (failure.detail.find(c.says) != std::string::npos)
            return i18n::t_fmt(c.sentence, {{"version", std::string_view(failure.version)}});
    return i18n::t_fmt(msg::UpdateAttemptFailed,
                       {{"version", std::string_view(failure.version)}, {"current", running_version()}});
}

bool show_failure_notice(App& app, const FailureRecord& failure) {
    const auto ws = WindowRegistry::most_recent(app);
    const auto id = ws ? WindowRegistry::window_for(app, *ws) : std::nullopt;
    lorv::ui::Window* window = id ? app.window(*id) : nullptr;
    if (!window) return false;
    const std::string sentence = failure_sentence(failure);
    auto n = lorv::kit::Notification::error(sentence);
    n.duration = lorv::ui::Duration::zero();
    n.key = std::string(kNoticeKey);
    const lorv::ui::WindowId shown_in = *id;
    n.action = lorv::kit::Notification::Action{
        std::string(i18n::t(msg::UpdateFailureDetails)), [shown_in, sentence, detail = failure.detail](lorv::ui::Window&, App& a) {
            const auto root = WindowRegistry::app_in(a, shown_in);
            if (!root) return;
            root->update(a, [&](LorvApp& l, lorv::ui::Context<LorvApp>& cx) {
                l.ask_prompt(
                    lorv_app::servers::ServerPrompt{sentence, detail, {std::string(i18n::t(msg::Ok))}},
                    [](LorvApp&, std::optional<std::size_t>, lorv::ui::Context<LorvApp>&) {}, cx);
            });
        }};
    return lorv::kit::push_notification(*window, app, std::move(n));
}

}  // namespace lorv_app::update
