/*
 * Asks the local server whether its layout writes fail and tells the windows when they do.
 * `check_layout_saving_soon` arms a delayed `look`, which sends the blocking question to the
 * background, and `land` compares the answer with the failure last told. The state is one app
 * global, used by these three steps but not by the background part.
 */
#include "lorv_app/servers/layout_saving.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/servers/local_link.hpp"
#include "lorv_app/servers/msg_ids.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/client/control_client.hpp"

namespace lorv_app::servers {

namespace {

namespace log = lorv_core::base::log;
namespace control = lorv_core::wire::control;
namespace msg = lorv_app::i18n::msg;
using lorv::ui::App;
using namespace std::chrono_literals;

constexpr std::string_view kLayoutSavingLog = "lorv_app::servers";
// Past the server's write-behind window and its first write.
constexpr auto kLookAfter = 600ms;

struct LayoutSaving {
    std::shared_ptr<lorv::ui::Task> task = std::make_shared<lorv::ui::Task>();
    bool due = false;
    // The failure the windows were last told of.
    std::optional<std::string> told;
};

LayoutSaving& state(App& app) {
    if (!app.has_global<LayoutSaving>()) app.set_global(LayoutSaving{});
    return *app.try_global<LayoutSaving>();
}

// The server's answer: its write failure or none; nothing when it did not
// answer.
using Answer = std::optional<std::optional<std::string>>;

Answer ask(const std::shared_ptr<ControlClient>& client) {
    auto reply = client->call_full(control::req::Status{});
    if (!reply) return std::nullopt;
    const auto* status = std::get_if<control::reply::Status>(&reply->reply);
    if (!status) return std::nullopt;
    return status->status.layout_write_error;
}

void land(App& app, const Answer& answer) {
    LayoutSaving& st = state(app);
    // No answer says nothing about the writes, so the remembered failure stays as it is.
    if (!answer) return;
    if (!*answer) {
        if (st.told) log::info(kLayoutSavingLog, "the server writes the layout again");
        st.told.reset();
        return;
    }
    // The same text twice gives one notice; a success in between resets `told`, so the failure is
    // announced again.
    if (st.told == *answer) return;
    st.told = *answer;
    log::warn(kLayoutSavingLog, "the server cannot save the layout: {}", **answer);
    if (auto& notify = lorv_app::hooks::Seams::of(app).windows.notify)
        notify(app, i18n::t_fmt(msg::LayoutNotSaved, {{"error", **answer}}));
}

void look(App& app) {
    LayoutSaving& st = state(app);
    // Cleared before the link check, so that the early return does not block later looks.
    st.due = false;
    const LocalLink& link = LocalLink::of(app);
    // With the link down this look is dropped, not retried; the next call arms another.
    if (!link.client || !link.client->is_alive()) return;
    app.spawn_background<std::shared_ptr<Answer>>([client = link.client] { return std::make_shared<Answer>(ask(client)); },
                                                  [](std::shared_ptr<Answer> answer, App& a) { land(a, *answer); })
        .detach();
}

}  // namespace

void check_layout_saving_soon(App& app) {
    LayoutSaving& st = state(app);
    // Later calls do not push the look back: calls at 0, 200 and 500 ms share the one due at 600
    // ms.
    if (st.due) return;
    st.due = true;
    *st.task = app.spawn_after(kLookAfter, look);
}

}  // namespace lorv_app::servers
