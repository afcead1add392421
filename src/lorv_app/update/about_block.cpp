/*
 * Builds the update block anew from a copy of the application-wide status and wires its buttons to
 * functions that act on the App. render_about_block stacks the parts in a fixed order: the no-feed
 * note, the failure, the staged or offered update, the status line, then the check and cancel
 * buttons. The staged box and the offer exclude each other, and a recorded failure takes the place
 * of the offer for the same version and of the failed phase's status line. install_about_block
 * puts the renderer into the shared slots.
 */
#include "lorv_app/update/about_block.hpp"

#include <system_error>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/update/download.hpp"
#include "lorv_app/update/installation.hpp"
#include "lorv_app/update/prompt.hpp"
#include "lorv_app/window/view/slots.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/update/msg_ids.hpp"

namespace lorv_app::update {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace msg = lorv_app::i18n::msg;
namespace fs = std::filesystem;

namespace {

std::string tr(lorv_app::i18n::L10nKey k) { return std::string(lorv_app::i18n::t(k)); }

// Colours taken from the theme once per drawing and passed down, so the helpers below need no App.
struct Look {
    Hsla foreground, muted, box;
};

AnyElement line(std::string text, Hsla color, float weight = 400) {
    return AnyElement(div().text_size(rems(0.875f)).font_weight(weight).text_color(color).child(AnyElement(lorv::ui::text(std::move(text)))));
}

using Action = void (*)(App&);

// The action is a plain function pointer and can capture nothing: it works from what the App or
// global state holds at the click, not from the values the button was drawn with.
AnyElement button(std::string id, std::string label, bool disabled, Action action, bool primary = false) {
    return AnyElement(lorv::kit::Button(ElementId(id))
                          .label(std::move(label))
                          .size(lorv::kit::ComponentSize::Small)
                          .variant(primary ? lorv::kit::ButtonVariant::Primary : lorv::kit::ButtonVariant::Outline)
                          .disabled(disabled)
                          .on_click([action](const ClickEvent&, Window&, App& a) { action(a); }));
}

// The box brings its own bottom margin, so a part that is left out leaves no hole in the block.
Div box(const Look& l) {
    return div().flex().flex_col().items_start().gap(rems(0.5f)).p(rems(0.75f)).mb(rems(0.75f)).rounded(rems(0.5f)).bg(l.box);
}

Div buttons() { return div().flex().flex_row().gap(rems(0.5f)); }

}  // namespace

bool blocks_new_update(const UpdatePhase& p) {
    return std::holds_alternative<phase::Verifying>(p) || std::holds_alternative<phase::Relaunching>(p);
}

// Both file calls take an error code, so a stage that is gone or unreadable gives false instead of
// throwing in the middle of a frame. No digest is compared here.
bool ready_to_install(const PendingUpdate& pending) {
    std::error_code ec;
    return pending.plan_version == 2 && fs::is_regular_file(pending.updater, ec) && !ec && fs::is_directory(pending.stage, ec) && !ec;
}

// An empty string means that no line is drawn. With an update ready only UpToDate falls silent;
// Checking, for one, is still described.
std::string status_line(const UpdatePhase& p, bool ready) {
    if (ready && std::holds_alternative<phase::UpToDate>(p)) return {};
    return describe_phase(p);
}

AnyElement render_about_block(Window&, App& app) {
    const auto& t = lorv::kit::Theme::of(app);
    const Look l{t.color(Slot::Foreground), t.color(Slot::MutedForeground), t.color(Slot::MutedBackground).opacity(0.5f)};
    const UpdateStatus s = current_status(app);
    // Downloading does not count as busy: the install button stays usable then, and
    // install_available merely notes that the update is to be installed once it is ready.
    const bool busy = blocks_new_update(s.phase);
    // A pending record can outlive its files. If they are gone, ready is false and the page falls
    // back to offering the available release.
    const bool ready = s.pending && ready_to_install(*s.pending);
    auto block = div().id("about-updates").flex().flex_col().w_full();
    // A setting of the installed build: read once.
    static const bool has_feed = feed_settings().has_feed();
    if (!has_feed) block.child(AnyElement(div().mb(rems(0.75f)).child(line(tr(msg::UpdateNoFeed), l.muted))));
    if (s.last_failure) {
        auto failed = box(l);
        failed.child(line(lorv_app::i18n::t_fmt(msg::UpdateFailedFor, {{"version", s.last_failure->version}}), l.foreground, 600));
        failed.child(line(s.last_failure->detail, l.muted));
        auto row = buttons();
        // Dismissing has to come first: install_available can fail at once and record a new
        // failure, which a later dismissal would wipe out.
        row.child(button("update-retry", tr(msg::UpdateTryAgain), busy, [](App& a) {
            dismiss_failure(a);
            install_available(a);
        }));
        row.child(button("update-manual", tr(msg::UpdateDownloadManually), false, open_releases_page));
        row.child(button("update-dismiss", tr(msg::UpdateDismiss), false, dismiss_failure));
        failed.child(AnyElement(std::move(row)));
        block.child(AnyElement(std::move(failed)));
    }
    if (ready) {
        auto staged = box(l);
        staged.child(line(lorv_app::i18n::t_fmt(msg::UpdateReady, {{"version", s.pending->version}}), l.foreground, 600));
        if (s.pending->apply_on_launch) staged.child(line(tr(msg::UpdateNextLaunch), l.muted));
        auto row = buttons();
        row.child(button("install-ready", tr(msg::UpdateInstallAndRelaunch), busy, install_available, true));
        row.child(button("discard-ready", tr(msg::Discard), busy, discard_pending));
        staged.child(AnyElement(std::move(row)));
        block.child(AnyElement(std::move(staged)));
    } else if (s.available && !(s.last_failure && s.last_failure->version == s.available->version)) {
        // A version that just failed is offered by the failure's "Try again".
        auto offered = box(l);
        // With a failure on the page this is reached only when the versions differ as text: after
        // 2.1.0 failed, 2.2.0 is still offered below it.
        offered.child(line(lorv_app::i18n::t_fmt(msg::UpdateVersionAvailable, {{"version", s.available->version}}), l.foreground, 600));
        // One action serves both labels, since install_available itself opens the release page
        // when the update is not installable.
        offered.child(AnyElement(buttons().child(button("install-update", tr(s.available->installable ? msg::UpdateAndRelaunch : msg::ViewRelease),
                                                        busy, install_available, true))));
        if (s.available->install_block) offered.child(line(install_hint(*s.available->install_block), l.muted));
        block.child(AnyElement(std::move(offered)));
    }
    // The failure's box already says what went wrong.
    const bool failure_shown = s.last_failure && (std::holds_alternative<phase::UpdateFailed>(s.phase) ||
                                                  std::holds_alternative<phase::InstallerFailed>(s.phase));
    // A failed phase without a recorded failure has no box of its own, so its status line is kept.
    if (std::string status = failure_shown ? std::string() : status_line(s.phase, ready); !status.empty()) block.child(AnyElement(div().mb(rems(0.5f)).child(line(std::move(status), l.muted))));
    auto row = buttons();
    const bool checking = std::holds_alternative<phase::Checking>(s.phase);
    // Without a feed there is nothing to ask; the button says why it rests.
    auto check = lorv::kit::Button(ElementId("check-update-now"))
                     .label(tr(checking ? msg::CheckingForUpdates : msg::UpdateCheckNow))
                     .size(lorv::kit::ComponentSize::Small)
                     .variant(lorv::kit::ButtonVariant::Outline)
                     .disabled(busy || !has_feed)
                     .on_click([](const ClickEvent&, Window&, App& a) { spawn_check_inner(a, true); });
    if (!has_feed) check.tooltip(tr(msg::UpdateNoFeed));
    row.child(AnyElement(std::move(check)));
    if (std::holds_alternative<phase::Downloading>(s.phase) || std::holds_alternative<phase::Verifying>(s.phase))
        row.child(button("cancel-update-download", tr(msg::UpdateCancelDownload), false, cancel_download));
    block.child(AnyElement(std::move(row)));
    return AnyElement(std::move(block));
}

// The stored functions capture nothing and so depend on nothing that ends with this call. Calling
// it again assigns the same functions.
void install_about_block(App& app) {
    auto& slots = lorv_app::window::view::Slots::of(app);
    slots.about_updates = [](Window& w, App& a) -> std::optional<AnyElement> { return render_about_block(w, a); };
    slots.running_version = [](App&) { return running_version(); };
}

}  // namespace lorv_app::update
