// The pane's desktop notices (a long command finished, a coding agent's
// turn ended or waits for the user) and the notice pill over its grid.

#include "lorv_app/terminal/view/notices.hpp"

#include <fmt/format.h>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/terminal/link/notifications.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/hosts/remote_connect.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::terminal::view {

namespace i18n = lorv_app::i18n;
using namespace lorv::ui;

namespace {

namespace msg = lorv_app::i18n::msg;

}  // namespace

// The order of the tests is the order of precedence: label "box" with workspace "api" reads "box ·
// api", and a title would replace "box". A title that is set but empty still counts as one.
std::string notice_title(const std::optional<std::string>& title, const std::optional<std::string>& label,
                         const std::optional<std::string>& workspace) {
    const auto with_workspace = [&](const std::string& head) {
        return workspace ? fmt::format("{} \u00b7 {}", head, *workspace) : head;
    };
    if (title) return with_workspace(*title);
    if (label) return with_workspace(*label);
    return workspace ? *workspace : std::string("lorv");
}

std::string command_finished_body(std::string_view command, std::uint64_t secs) {
    const auto trimmed = lorv_core::base::text::trim(command);
    const std::string s = std::to_string(secs);
    // The test is on the trimmed text, and the same trimmed text goes into the message, so blanks
    // around a command do not show in the notice.
    if (trimmed.empty()) return i18n::t_fmt(msg::CommandFinished, {{"secs", s}});
    return i18n::t_fmt(msg::NamedCommandFinished, {{"command", trimmed}, {"secs", s}});
}

std::string finished_after_body(std::uint64_t secs) { return i18n::t_fmt(msg::FinishedAfter, {{"secs", std::to_string(secs)}}); }
std::string turn_finished_body() { return std::string(i18n::t(msg::TurnFinished)); }
std::string agent_waiting_body() { return std::string(i18n::t(msg::WaitingForInput)); }

// Both the command and the agent notices of poll_tick end here, so the title is put together in
// one place. `notice` is the agent's name, or nothing for a plain command.
void TerminalView::notify_pane(std::optional<std::string> notice, std::string body, Context<TerminalView>& cx) {
    // The notice says where the pane is: its machine and its workspace.
    std::optional<std::string> label;
    // A pane without a remote target leaves the label empty, and the title then falls to the
    // workspace.
    if (remote_target) label = lorv_app::hosts::target_label(cx.app(), *remote_target);
    std::optional<std::string> workspace;
    if (workspace_id) workspace = lorv_app::hooks::Seams::of(cx.app()).windows.window_title(cx.app(), *workspace_id);
    lorv_app::terminal::link::notify_desktop_for_pane(notice_title(notice, label, workspace), std::move(body), cx.entity_id());
}

void TerminalView::notify_command_finished(std::string_view command, std::uint64_t secs, Context<TerminalView>& cx) {
    // No title is given because the body already names the command; the machine or the workspace
    // heads the notice instead.
    notify_pane(std::nullopt, command_finished_body(command, secs), cx);
}

namespace {

// The look shared by both pills; they differ in the edge colour. It returns the Div itself, so
// that a caller can still give it an id and children before wrapping it as an AnyElement.
Div pill(std::string text, lorv::ui::Hsla edge, App& app) {
    const auto& theme = lorv::kit::Theme::of(app);
    return div()
        .max_w(px(560))
        .p_y(rems(0.25f))
        .p_x(rems(0.75f))
        .rounded(px(6))
        .border(1)
        .border_color(edge)
        .bg(theme.color(lorv::kit::Slot::PopoverBackground))
        .text_color(theme.color(lorv::kit::Slot::PopoverForeground))
        .text_sm()
        .child(lorv::ui::text(std::move(text)));
}

}  // namespace

AnyElement notice_pill(std::string text, App& app) {
    const auto& theme = lorv::kit::Theme::of(app);
    // The plain pill takes the theme's ordinary border colour and has no button.
    return AnyElement(pill(std::move(text), theme.color(lorv::kit::Slot::Border), app).id("terminal-notice-pill"));
}

AnyElement link_notice_pill(std::string text, App& app, std::function<void(App&)> discard, std::string button) {
    const auto& theme = lorv::kit::Theme::of(app);
    auto notice = pill(std::move(text), theme.color(lorv::kit::Slot::WarningBackground), app).id("terminal-link-notice");
    // An empty std::function tests false, so a call without `discard` gives a pill without a
    // button and `button` goes unused. Otherwise the callback moves into the click handler, which
    // owns it from then on and passes it the App alone.
    if (discard)
        notice.flex().flex_row().items_center().gap(rems(0.5f)).child(AnyElement(lorv::kit::Button("terminal-held-discard").label(std::move(button)).ghost().size(lorv::kit::ComponentSize::Small).on_click([discard = std::move(discard)](const lorv::ui::ClickEvent&, lorv::ui::Window&, App& a) { discard(a); })));
    return AnyElement(std::move(notice));
}

}  // namespace lorv_app::terminal::view
