// The About page: what is installed, making lorv the desktop's terminal
// for links, the self-update (its status block comes from the update
// feature), the update settings, and restarting the background server.

#include "lorv_app/settings/choices.hpp"
#include "lorv_app/settings/pages/blocks.hpp"
#include "lorv_app/settings/pages/switches.hpp"
#include "lorv_app/settings/pages/default_terminal.hpp"
#include "lorv_app/settings/pages/pages.hpp"
#include "lorv_app/window/view/links.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_app/window/view/slots.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/base/version.hpp"
#include "lorv_core/install/proxy.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/indicators.hpp"
#include "lorv_kit/text_input.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/settings/pages/msg_ids.hpp"

namespace lorv_app::settings::pages {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
namespace cfg = lorv_core::config;
namespace spawn = lorv_core::server::spawn;
using lorv_app::window::view::RootView;

namespace {

std::string without_scheme(std::string_view url) {
    const auto at = url.find("://");
    return std::string(at == std::string_view::npos ? url : url.substr(at + 3));
}

// The application's tile as its icon draws it: a prompt on a dark square,
// the same in both themes.
AnyElement logo() {
    // Glyph size, tile size and corner radius are all in rems, so the prompt keeps its proportions
    // inside the tile when the rem size changes; a size in pixels here would break that.
    auto mark = [](const char* glyph, std::uint32_t colour) {
        return AnyElement(div().font_family("monospace").font_weight(700).text_size(rems(1.25f)).text_color(rgb(colour)).child(AnyElement(text(glyph))));
    };
    return AnyElement(div()
                          .flex()
                          .flex_row()
                          .flex_none()
                          .items_center()
                          .justify_center()
                          .size(rems(3))
                          .rounded(rems(0.6f))
                          .bg(rgb(0x2a303d))
                          .border(1)
                          .border_color(rgb(0x3c4454))
                          .child(mark(">", 0x6fd3a4))
                          .child(mark("_", 0xeef2f7)));
}

AnyElement identity(PageScope& scope) {
    const auto& t = lorv::kit::Theme::of(scope.app);
    auto block = div().flex().flex_row().items_center().gap(rems(1));
    block.child(logo());
    auto words = div().flex().flex_col().gap(rems(0.125f));
    words.child(AnyElement(styled_text("lorv", rems(1.25f), 600, t.color(Slot::Foreground))));
    // The `running_version` slot wins when one is installed; an empty slot must not be called, so
    // the version then comes from `base::version()`.
    const auto& own = lorv_app::window::view::Slots::of(scope.app).running_version;
    const std::string version = own ? own(scope.app) : std::string(lorv_core::base::version());
    words.child(AnyElement(styled_text(tr(msg::AboutVersion) + " " + version, rems(0.875f), 400,
                                       t.color(Slot::MutedForeground))));
    const std::string_view home = lorv_app::window::view::build_link(lorv_app::window::view::BuildLink::HomePage);
    // The label drops the scheme but `href` keeps the full link, which is what gets opened. A
    // build with an empty home link shows no row at all.
    if (!home.empty()) words.child(AnyElement(lorv::kit::Link("about-github", without_scheme(home)).href(std::string(home))));
    block.child(AnyElement(std::move(words)));
    return AnyElement(std::move(block));
}

// Hands the work to a background task and reports the outcome in the window the click came from.
// The window is captured by id, not by reference, because it may be closed before the task
// finishes. Nothing here holds the task, hence the `detach`.
void set_default_terminal(WindowId window, App& app) {
    using Outcome = std::shared_ptr<std::optional<std::string>>;
    // The optional carries the result inverted: empty means success, a string is the error text.
    // The shared pointer is always filled here, so the completion can dereference it without a
    // null test.
    app.spawn_background<Outcome>([] { return std::make_shared<std::optional<std::string>>(make_default_terminal(default_terminal_setup())); },
                                  [window](Outcome failure, App& a) {
                                      // `*failure` is the optional and is tested for an error;
                                      // `**failure` is the error text itself, read only on the
                                      // branch where it exists.
                                      notify_window(a, window,
                                                    *failure ? i18n::t_fmt(msg::AboutDefaultTerminalFailed, {{"error", **failure}})
                                                             : tr(msg::AboutDefaultTerminalDone));
                                  })
        .detach();
}

AnyElement default_terminal(PageScope& scope) {
    const auto& t = lorv::kit::Theme::of(scope.app);
    auto block = div().flex().flex_col().items_start().gap(rems(0.5f));
    block.child(AnyElement(styled_text(tr(msg::AboutDefaultTerminal), rems(0.875f), 600, t.color(Slot::Foreground))));
    block.child(note(scope, tr(msg::AboutDefaultTerminalDescription)));
    block.child(AnyElement(lorv::kit::Button("set-default-terminal")
                               .label(tr(msg::AboutSetAsDefaultTerminal))
                               .outline()
                               .size(lorv::kit::ComponentSize::Small)
                               .on_click([](const ClickEvent&, Window& w, App& a) { set_default_terminal(w.id(), a); })));
    return AnyElement(std::move(block));
}

AnyElement proxy_control(PageScope& scope) {
    const auto* input = scope.state.http_proxy_input.read(scope.app);
    // The trimmed text is copied into its own string within this one expression, while the
    // temporary given to `trim` still exists.
    const std::string typed(lorv_core::base::text::trim(input ? input->value() : std::string()));
    auto column = div().flex().flex_col().w(px(260)).max_w(relative(1.f));
    column.child(scope.state.http_proxy_input);
    // Checked on every draw against the text as typed, so the error comes and goes with the input.
    // A blank field, such as one holding only spaces, trims to empty and shows no error. This only
    // displays the verdict; it neither changes nor stores the text.
    if (!typed.empty() && !lorv_core::install::proxy::normalize_manual(typed)) column.child(field_error(scope, tr(msg::SettingsProxyInvalid)));
    return AnyElement(std::move(column));
}

// Builds its texts from two questions about the local server: whether it runs a stale build, and
// whether it supports "handoff". The button is the same in all four cases; only the wording tells
// the user what a restart will do.
AnyElement server_block(PageScope& scope) {
    auto block = div().flex().flex_col().items_start().gap(rems(0.5f));
    const auto stale = spawn::local_daemon_stale_build();
    if (stale) block.child(note(scope, i18n::t_fmt(msg::AboutServerStillRunning, {{"build", *stale}})));
    const bool handoff = spawn::local_daemon_supports("handoff");
    // A server that swaps itself in place keeps the shells; only one that
    // cannot ends them.
    const i18n::L10nKey description = !stale ? (handoff ? msg::AboutServerHandOverDescription : msg::AboutServerRestartDescription)
                                             : (handoff ? msg::AboutServerHandoffDescription : msg::AboutServerStaleDescription);
    block.child(note(scope, tr(description)));
    // Copied out of the scope because the click arrives after this draw has returned, when the
    // scope reference can no longer be relied on.
    auto root = scope.root;
    block.child(AnyElement(lorv::kit::Button("restart-daemon")
                               .label(tr(msg::AboutRestartServer))
                               .outline()
                               .size(lorv::kit::ComponentSize::Small)
                               .on_click([root](const ClickEvent&, Window&, App& a) {
                                   root.update(a, [](RootView& r, Context<RootView>& cx) {
                                       // The restart goes through two nested updates, first the
                                       // root view and then its state, so that `restart_daemon`
                                       // receives the context of the state and not that of the
                                       // view.
                                       r.state.update(cx.app(), [](auto& s, auto& scx) { s.restart_daemon(scx); });
                                   });
                               })));
    return AnyElement(std::move(block));
}

}  // namespace

AnyElement render_about_page(PageScope& scope) {
    const cfg::Config c = config_now(scope.app);
    auto page = div().id("settings-page").flex().flex_col().w_full();
    page.child(section_header(scope, tr(msg::SettingsAbout)));
    page.child(identity(scope));
    page.child(AnyElement(div().mt(rems(1)).child(note(scope, tr(msg::AboutTagline)))));
    page.child(rule(scope));
    page.child(default_terminal(scope));
    page.child(rule(scope));
    page.child(section_header(scope, tr(msg::SettingsSectionUpdates)));
    // Two things can leave this out: no slot installed, or a slot that returns nothing. The margin
    // belongs to the wrapper made only for a real block, so neither case leaves a gap under the
    // header.
    if (auto& slot = lorv_app::window::view::Slots::of(scope.app).about_updates)
        if (auto block = slot(scope.window, scope.app)) page.child(AnyElement(div().mb(rems(1)).child(std::move(*block))));
    // The lookup gives a pointer, and a null one drops the row instead of being dereferenced.
    if (const Choice* channel = find_choice("wt-update-channel")) page.child(choice_row(scope, *channel));
    page.child(switch_row(scope, "check-updates"));
    page.child(switch_row(scope, "auto-download-updates"));
    page.child(settings_row(scope, tr(msg::SettingsProxyForUpdates), tr(msg::SettingsProxyDescription), proxy_control(scope)));
    page.child(rule(scope));
    page.child(section_header(scope, tr(msg::SettingsSectionServer)));
    page.child(server_block(scope));
    return AnyElement(std::move(page));
}

}  // namespace lorv_app::settings::pages
