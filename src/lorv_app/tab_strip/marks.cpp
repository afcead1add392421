/*
 * Turns an agent, its status and an unread count into small drawn elements and their tooltips. The
 * avatar looks up the agent's disc and icon, then asks for a status colour; only when there is one
 * does it add a corner dot or badge, and the tooltip applies the same test, so picture and words
 * agree. Sizes scale from the avatar's side, with minimums for small ones. The zoom and broadcast
 * marks share the tooltip builder that resolves action names. Nothing is kept between calls.
 */
#include "lorv_app/tab_strip/marks.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/theme/colour.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_kit/tooltip.hpp"

namespace lorv_app::tab_strip {

using namespace lorv::ui;
using lorv::kit::Slot;
namespace th = lorv_app::theme;
namespace cli = lorv_core::config::cli_agent;

namespace {

namespace msg = lorv_app::i18n::msg;

// In the order of the agents' enumeration.
constexpr std::array<AgentLook, 22> kLooks = {{
    {0xD97757, "icons/agents/claude.svg", 0xFFFFFF},
    {0x000000, "icons/agents/codex.svg", 0xFFFFFF},
    {0x4285F4, "icons/agents/gemini.svg", 0xFFFFFF},
    {0x14B014, "icons/bot.svg", 0xFFFFFF},
    {0xF34E3F, "icons/agents/amp.svg", 0xFFFFFF},
    {0x6E56CF, "icons/agents/opencode.svg", 0xFFFFFF},
    {0x8957E5, "icons/agents/copilot.svg", 0xFFFFFF},
    {0x9AA0A6, "icons/agents/cursor.svg", 0xFFFFFF},
    {0x3ECC5F, "icons/agents/goose.svg", 0xFFFFFF},
    {0xEF6F2E, "icons/agents/droid.svg", 0xFFFFFF},
    {0x0EA5E9, "icons/agents/pi.svg", 0xFFFFFF},
    {0x16A34A, "icons/bot.svg", 0xFFFFFF},
    {0x8B5CF6, "icons/bot.svg", 0xFFFFFF},
    {0xFA520F, "icons/bot.svg", 0xFFFFFF},
    {0x3186FF, "icons/bot.svg", 0xFFFFFF},
    {0x000000, "icons/agents/grok.svg", 0xFFFFFF},
    {0x6D44E8, "icons/agents/qwen.svg", 0xFFFFFF},
    {0xF97316, "icons/agents/omp.svg", 0xFFFFFF},
    {0x027AFF, "icons/agents/kimi.svg", 0xFFFFFF},
    {0x000000, "icons/agents/traecli.svg", 0x32F08C},
    {0xFFFFFF, "icons/agents/qodercli.svg", 0x000000},
    {0x6B50FF, "icons/agents/crush.svg", 0xFFFFFF},
}};

float linear_channel(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// The weights add up to 1, so black gives 0 and white 1. Pure green alone gives 0.7152 and already
// counts as light in `status_dot`.
float relative_luminance(Hsla c) {
    const th::Rgb rgb = th::from_hsla(c);
    return 0.2126f * linear_channel(th::red(rgb) / 255.f) + 0.7152f * linear_channel(th::green(rgb) / 255.f) +
           0.0722f * linear_channel(th::blue(rgb) / 255.f);
}

// Placed at the parent's bottom-right corner, `inset` from its edges.
Div corner_placed(float inset) { return div().position_absolute().right(px(inset)).bottom(px(inset)); }

}  // namespace

// The enumerator's value is the index into `kLooks`, so a new or moved agent needs its row at the
// same place. A value past the table gets the grey bot instead of reading out of bounds.
AgentLook agent_look(CLIAgent agent) {
    const auto i = static_cast<std::size_t>(agent);
    return i < kLooks.size() ? kLooks[i] : AgentLook{0x9CA3AF, "icons/bot.svg", 0xFFFFFF};
}

// No value means that no mark is drawn: a missing status and Idle are treated alike by both
// callers.
std::optional<std::uint32_t> status_colour(std::optional<AgentStatus> s) {
    if (!s) return std::nullopt;
    switch (*s) {
        case AgentStatus::Working: return 0x3B82F6;
        case AgentStatus::Waiting: return 0xF59E0B;
        case AgentStatus::Done: return 0x22C55E;
        case AgentStatus::Idle: return std::nullopt;
    }
    return std::nullopt;
}

std::string avatar_tooltip(CLIAgent agent, std::optional<AgentStatus> status) {
    std::string out(cli::label(agent));
    // Returns for a missing status as well as for Idle, so `*status` has a value below and the
    // last branch can only mean Done.
    if (!status_colour(status)) return out;
    const auto key = *status == AgentStatus::Working ? msg::TabWorking : *status == AgentStatus::Waiting ? msg::TabNeedsInput
                                                                                                         : msg::TabDone;
    return out + " \u2014 " + std::string(lorv_app::i18n::t(key));
}

// Dot and badge share one centre, so the mark does not shift when the first unread item arrives.
// For s = 20, g is 8.4 and the dot's inset -1.85, its centre 2.35 px inside the corner; the badge
// is 14.4 wide with inset -4.85, which gives 2.35 again. `hollow` matters only while nothing is
// unread.
AnyElement status_dot(std::uint32_t colour, std::uint64_t unread, Hsla ring, bool hollow, float s) {
    // The outline is white on a dark surface; on a light one it takes the surface's own colour and
    // so reads as a gap around the mark.
    const Hsla ink = relative_luminance(ring) < 0.5f ? Hsla{0, 0, 1, 1} : ring;
    const Hsla fill = th::to_hsla(colour);
    const float g = std::max(0.42f * s, 7.f);
    if (unread == 0) {
        auto dot = corner_placed(-0.22f * g);
        dot.size(px(g)).rounded_full().bg(fill).border(2).border_color(ink);
        if (hollow) dot.flex().items_center().justify_center().child(div().size(px(std::max(0.36f * g, 2.5f))).rounded_full().bg(ink));
        return AnyElement(std::move(dot));
    }
    const float big = std::max(0.72f * s, 13.f);
    auto badge = corner_placed((big - g) * -0.5f - 0.22f * g);
    badge.size(px(big)).rounded_full().bg(fill).border(1).border_color(ink).flex().items_center().justify_center();
    badge.text_color(Hsla{0, 0, 1, 1}).font_weight(700).text_size(px(std::round(0.62f * big)));
    // Capped so that the badge holds a single digit: 12 unread items show as "9".
    badge.child(text(std::to_string(std::min<std::uint64_t>(unread, 9))));
    return AnyElement(std::move(badge));
}

// Without an agent only `plain_dot` can add a mark; `status` and `unread` are ignored and there is
// no tooltip. With an agent `plain_dot` is ignored.
AnyElement tab_avatar(ElementId id, std::optional<CLIAgent> agent, std::optional<AgentStatus> status, std::uint64_t unread,
                      std::optional<std::uint32_t> plain_dot, float s, Window&, App& app) {
    const auto& theme = lorv::kit::Theme::of(app);
    const Hsla bg = theme.color(Slot::Background);
    // The relative position makes this box the one the absolutely placed dot or badge is measured
    // from.
    auto outer = div().id(std::move(id)).size(px(s)).flex_shrink_0().position_relative();
    if (!agent) {
        Hsla ink = theme.color(Slot::Foreground);
        ink.a *= 0.65f;
        outer.child(div().size(px(s)).rounded_full().bg(theme.color(Slot::MutedBackground)).flex().items_center().justify_center().child(svg().path("icons/terminal.svg").size(px(0.56f * s)).text_color(ink)));
        if (plain_dot) outer.child(status_dot(*plain_dot, 0, bg, false, s));
        return AnyElement(std::move(outer));
    }
    const AgentLook look = agent_look(*agent);
    auto disc = div().size(px(s)).rounded_full().bg(th::to_hsla(look.brand)).flex().items_center().justify_center();
    // A brand colour close to the background, such as black on a black theme, would leave the disc
    // without a visible edge, so it gets a border.
    if (th::contrast(look.brand, th::from_hsla(bg)) < 1.25f) disc.border(1).border_color(theme.color(Slot::Border));
    disc.child(svg().path(look.icon).size(px(0.54f * s)).text_color(th::to_hsla(look.ink)));
    outer.child(std::move(disc));
    // Waiting is drawn hollow, which sets it apart by shape as well as by colour.
    if (auto c = status_colour(status)) outer.child(status_dot(*c, unread, bg, *status == AgentStatus::Waiting, s));
    outer.tooltip(lorv::kit::tooltip(avatar_tooltip(*agent, status)));
    return AnyElement(std::move(outer));
}

// "NewTab" becomes "lorv::NewTab", while a name that already has a namespace is passed on
// unchanged.
TooltipBuilder chord_tooltip(std::string label, std::string_view action, Window& window) {
    // The bare names of the application's actions live under "lorv::".
    const std::string name = action.find("::") == std::string_view::npos ? "lorv::" + std::string(action) : std::string(action);
    return lorv::kit::tooltip_for_action(std::move(label), name, window);
}

// Positions count from 0 and action names from 1: position 0 asks for "lorv::ActivateTab1" and
// falls back to "1".
std::string tab_hint_keys(std::size_t position, const Window& window) {
    const std::string number = std::to_string(position + 1);
    return window.keystroke_text_for("lorv::ActivateTab" + number).value_or(number);
}

AnyElement zoom_mark(ElementId id, Window& window, App& app) {
    const auto& theme = lorv::kit::Theme::of(app);
    return AnyElement(div().id(std::move(id)).size(px(16)).flex_shrink_0().flex().items_center().justify_center().child(svg().path("icons/maximize.svg").size(px(11)).text_color(theme.color(Slot::MutedForeground))).tooltip(chord_tooltip(std::string(lorv_app::i18n::t(msg::PaneZoomed)), "ToggleMaximizePane", window)));
}

// The colours are fixed rather than taken from the theme, and the letter stays "B" in every
// language; the tooltip carries the translated text.
AnyElement broadcast_mark(ElementId id, Window& window, App&) {
    return AnyElement(div().id(std::move(id)).size(px(16)).flex_shrink_0().rounded(px(3)).flex().items_center().justify_center().bg(Hsla{0.08f, 0.85f, 0.52f, 0.22f}).child(div().font_weight(700).text_size(rems(0.75f)).text_color(Hsla{0.08f, 0.85f, 0.45f, 1}).child(text("B"))).tooltip(chord_tooltip(std::string(lorv_app::i18n::t(msg::ToggleBroadcastInput)), "ToggleBroadcastInput", window)));
}

}  // namespace lorv_app::tab_strip
