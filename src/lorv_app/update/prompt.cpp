/*
 * Puts the update question to the user and carries out the answer. update_prompt builds the
 * buttons and answer_prompt reads the answer by their index, so the two must change together.
 * Asking is recorded in the saved UpdateState, which later checks consult before asking again. An
 * answer leads to a reminder time, a web page, an installation or a staged update marked for the
 * next launch.
 */
#include "lorv_app/update/prompt.hpp"

#include <memory>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/update/msg_ids.hpp"
#include "lorv_ui/window.hpp"
#include "lorv_app/update/download.hpp"
#include "lorv_app/update/installation.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/config/config.hpp"

namespace lorv_app::update {

namespace {

namespace fs = std::filesystem;
namespace log = lorv_core::base::log;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
using lorv::ui::App;
using lorv::ui::Window;
constexpr std::string_view kPromptLog = "lorv_app::update";
// 50 looks, 100 ms apart, make up the five seconds of waiting.
constexpr int kWindowLooks = 50;
constexpr auto kWindowLookInterval = std::chrono::milliseconds(100);

// last_prompted stays set, so should_ask is quiet for this version until the saved time: asked at
// 1,000,000, it may ask again from 1,259,200. Another version is not held up by it.
void remind_later(std::uint64_t now) {
    auto state = UpdateState::load();
    state.remind_after = now + kRemindDelaySeconds;
    state.save();
}

// The saved record may outlive its files, so the updater and the staging folder are looked for
// again before the plan is relied on.
bool complete(const PendingUpdate& p) {
    std::error_code ec;
    return p.plan_version == 2 && fs::is_regular_file(p.updater, ec) && fs::is_directory(p.stage, ec);
}

void ask_on(App& app, Window& window, const AvailableUpdate& update) {
    log::info(kPromptLog, "asking about the update to {}", update.version);
    // The question can stay open longer than the application lives; the weak token lets a late
    // answer be dropped.
    std::weak_ptr<App*> token = app.token();
    app.platform().prompt(&window.platform_window(), update_prompt(update, running_version()),
                          [token, update](std::optional<std::size_t> answer) {
                              auto alive = token.lock();
                              if (!alive) return;
                              App& a = **alive;
                              // The answer is handed on through defer instead of being acted on
                              // inside the platform's callback. The update is captured by value,
                              // since the caller's reference may be gone by then.
                              a.defer([update, answer](App& a2) { answer_prompt(a2, update, answer); });
                          });
    auto state = UpdateState::load();
    // Recorded on asking, not on answering. With remind_after cleared, a question left unanswered
    // is not repeated by automatic checks for this version; only "Later" sets a new time.
    state.last_prompted = update.version;
    state.remind_after.reset();
    state.save();
}

}  // namespace

std::string install_hint(const InstallBlock& block) {
    switch (block.kind) {
        case InstallBlock::Kind::NotWritable: return std::string(i18n::t(msg::UpdateNotWritable));
        case InstallBlock::Kind::MissingPackage: return i18n::t_fmt(msg::UpdateMissingPackage, {{"name", block.package}});
        case InstallBlock::Kind::NoChecksums: return std::string(i18n::t(msg::UpdateNoChecksums));
        case InstallBlock::Kind::Packaged: return std::string(i18n::t(msg::UpdatePackaged));
    }
    return std::string(i18n::t(msg::UpdateCannotInstall));
}

lorv::ui::Prompt update_prompt(const AvailableUpdate& update, std::string_view current) {
    lorv::ui::Prompt p;
    p.level = lorv::ui::PromptLevel::Info;
    p.message = std::string(i18n::t(msg::UpdateAvailable));
    if (update.installable) {
        p.detail = i18n::t_fmt(msg::UpdateAvailableInstallable, {{"version", update.version}, {"current", std::string(current)}});
        // answer_prompt relies on this order: 0 installs now, 1 installs on the next launch, 2 is
        // later. In the blocked form below, 0 opens the release page and 1 is later.
        p.buttons = {std::string(i18n::t(msg::UpdateAndRelaunch)), std::string(i18n::t(msg::InstallOnNextLaunch)),
                     std::string(i18n::t(msg::UpdateLater))};
    } else {
        std::string hint = update.install_block ? install_hint(*update.install_block) : std::string(i18n::t(msg::UpdateCannotInstall));
        p.detail = i18n::t_fmt(msg::UpdateAvailableBlocked, {{"version", update.version}, {"current", std::string(current)}, {"hint", hint}});
        p.buttons = {std::string(i18n::t(msg::ViewRelease)), std::string(i18n::t(msg::UpdateLater))};
    }
    return p;
}

void answer_prompt(App& app, const AvailableUpdate& update, std::optional<std::size_t> answer) {
    // "Later" is the last button; closing the question counts as it.
    std::size_t later = update.installable ? 2 : 1;
    if (!answer || *answer >= later) return remind_later(lorv_core::config::unix_now());
    if (*answer == 0) {
        if (update.installable) return install_available(app);
        return open_releases_page(app);
    }
    // Only the middle button of the installable question gets here; in the blocked form, index 1
    // already counted as later.
    auto& sh = shared();
    sh.install_on_next_launch = true;
    sh.install_when_ready = false;
    UpdateStatus s = current_status(app);
    // This version is already staged, so no download is needed: the wish is written into the plan,
    // on disk to outlast this run and in the status for the windows.
    if (s.pending && s.pending->version == update.version && complete(*s.pending)) {
        s.pending->apply_on_launch = true;
        auto state = UpdateState::load();
        state.pending = s.pending;
        state.save();
        set_status(app, std::move(s));
        return;
    }
    // A download or verification under way is not started twice; the flags set above are all this
    // answer leaves for it.
    if (!std::holds_alternative<phase::Downloading>(s.phase) && !std::holds_alternative<phase::Verifying>(s.phase))
        spawn_download(app, update);
}

void prompt_update(App& app, const AvailableUpdate& update) {
    auto first = [](App& a) -> Window* {
        auto ids = a.window_ids();
        return ids.empty() ? nullptr : a.window(ids.front());
    };
    if (Window* w = first(app)) return ask_on(app, *w, update);
    // The count is shared because the repeating callback is const and cannot change a captured
    // int. Returning false ends the repetition.
    auto looks = std::make_shared<int>(0);
    app.spawn_repeating(kWindowLookInterval, [looks, update, first](App& a) {
           if (Window* w = first(a)) {
               ask_on(a, *w, update);
               return false;
           }
           // No window in time: nothing is asked or recorded.
           return ++*looks < kWindowLooks;
       })
        .detach();
}

void open_releases_page(App& app) {
    // The configuration is loaded at the click, so the page follows the channel saved at that
    // moment.
    auto config = lorv_core::config::Config::load_with_outcome().first;
    FeedSettings s = feed_settings();
    const std::string& url =
        config.update_channel == lorv_core::config::UpdateChannel::Nightly ? s.nightly_page : s.releases_page;
    if (url.empty()) {
        log::warn(kPromptLog, "this build names no release page to open");
        return;
    }
    app.open_url(url);
}

}  // namespace lorv_app::update
