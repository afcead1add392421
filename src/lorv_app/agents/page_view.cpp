/*
 * Draws the Agents page from the state held in the page scope, changing none of it itself. Each
 * render asks for the window's machines anew, then shows the picker and one of three bodies:
 * loading note, error or agent rows. Clicks go back through the scope's root view to
 * choose_machine or run_agent_hooks_action, whose effects appear in a later render. Sizes are
 * mostly in rems; where the layout depends on pixels, ui_scale converts by the interface font
 * size.
 */
#include "lorv_app/agents/page_view.hpp"

#include "lorv_app/agents/hooks_page.hpp"
#include "lorv_app/agents/msg_ids.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/config/app_config.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/component.hpp"
#include "lorv_kit/theme.hpp"
#include "lorv_core/agents/agent_hooks.hpp"

namespace lorv_app::agents {

namespace {

using namespace lorv::ui;
using lorv::kit::Slot;
using lorv_app::window::view::RootView;
using lorv_core::agents::agent_hooks::kHookAgents;
namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;

// Names in the agents' order.
constexpr i18n::L10nKey kNames[] = {
    msg::SettingsClaudeCode,
    msg::SettingsCodex,
    msg::SettingsTraeCode,
    msg::SettingsCopilotCLI,
    msg::SettingsOpenCode,
    msg::SettingsPi,
    msg::SettingsGrokBuild,
    msg::SettingsOhMyPi,
    msg::SettingsGemini,
    msg::SettingsDroid,
    msg::SettingsQwenCode,
    msg::SettingsGoose,
    msg::SettingsKimiCode,
    msg::SettingsQoderCLI,
    msg::SettingsCrush,
};
// Catches an agent added to one list and not the other. It compares lengths alone, so the order
// has to be kept by hand: agent_display_name indexes by the agent's numeric value.
static_assert(std::size(kNames) == kHookAgents.size());

// What a row shows for one hook state: the status line, the label of its first button and the
// colour of the dot.
struct StateLook {
    i18n::L10nKey status;
    i18n::L10nKey button;
    Slot dot;
};
// Indexed by the numeric value of HooksState in look_of, so the entries must follow the enum's
// order. The same button installs, reinstalls or updates; just its label differs, and each click
// runs an install.
constexpr StateLook kLooks[] = {
    {msg::AgentHooksNotInstalled, msg::AgentHooksInstall, Slot::MutedForeground},
    {msg::AgentHooksInstalled, msg::AgentHooksReinstall, Slot::SuccessBackground},
    {msg::AgentHooksOutdated, msg::AgentHooksUpdate, Slot::DangerBackground},
};
// The error text uses the outdated state's colour.
constexpr Slot kErrorColour = Slot::DangerBackground;

// Pixels at scale 1, multiplied by ui_scale before use: with a 20-pixel interface font the scale
// is 1.25 and the wide layout starts at 625.
constexpr float kWideColumn = 500;
// The chip's text size, padding and gap are shared by machine_chip, machine_picker and chip_lines.
// A size written directly into the chip instead would leave the line breaks computed for another
// width.
constexpr float kChipText = 0.8125f;  // rem
constexpr float kChipPadX = 0.625f;   // rem
constexpr float kChipGap = 0.375f;    // rem
constexpr float kRem = 16;

// Falls back to 16, and so to a scale of 1, when no config is set.
float ui_scale(App& app) {
    const auto* c = app.try_global<lorv_app::config::Config>();
    return (c ? c->ui_font_size : 16.f) / 16.f;
}

const StateLook& look_of(HooksState s) { return kLooks[static_cast<std::size_t>(s)]; }

// Each chip holds its machine and reaches the window's root view weakly;
// the pointer and the keyboard (a tab stop, Enter or Space) both choose it.
AnyElement machine_chip(settings::PageScope& scope, const AgentHooksMachine& m, bool chosen) {
    const auto& t = lorv::kit::Theme::of(scope.app);
    // Built from the host id and not the position, so a chip keeps its identity and focus when
    // hosts before it come or go.
    const ElementId id("agent-hooks-machine", static_cast<std::size_t>(m.host_id));
    // One handle serves both the ring-coloured border below and pressable, so the border shows the
    // focus that the keys act on.
    const FocusHandle focus = lorv::kit::keyed_focus(scope.window, scope.app, id);
    auto chip = div()
                    .id(id)
                    .flex_none()
                    .p_x(rems(kChipPadX))
                    .p_y(rems(0.25f))
                    .rounded(rems(0.375f))
                    .border(1)
                    .border_color(t.color(focus.is_focused(scope.window) ? Slot::Ring : Slot::Border))
                    .text_size(rems(kChipText))
                    .whitespace_nowrap();
    // The chosen chip gets no hover colour, which would otherwise cover its accent background.
    if (chosen) {
        chip.bg(t.color(Slot::AccentBackground)).text_color(t.color(Slot::AccentForeground)).font_weight(500);
    } else {
        chip.text_color(t.color(Slot::Foreground))
            .hover([hover = t.color(Slot::ListHoverBackground)](Style& s) { s.background = Fill(hover); });
    }
    chip.child(AnyElement(text(m.label)));
    // The machine is captured by value because the list it comes from is local to the render and
    // is gone by the time of a click.
    lorv::kit::pressable(chip, focus, false, [root = scope.root, m](const ClickEvent&, Window&, App& app) {
        root.update(app, [&](RootView& r, RootCx& cx) { choose_machine(r, m, cx); });
    });
    return AnyElement(std::move(chip));
}

// Lines are broken by chip_lines beforehand and each becomes its own row; the chips are flex_none,
// so they keep their width. The chosen chip is the one whose id equals the stored host, and if
// that host has left the list no chip is marked.
AnyElement machine_picker(settings::PageScope& scope, const std::vector<AgentHooksMachine>& machines) {
    const float scale = ui_scale(scope.app);
    auto block = div().id("agent-hooks-machines").flex().flex_col().gap(rems(0.5f)).mb(rems(1));
    auto lines = div().flex().flex_col().gap(rems(kChipGap));
    for (const auto& line : chip_lines(machines, scope.state.content_width, scale)) {
        auto row = div().flex().flex_row().items_center().gap(rems(kChipGap));
        for (std::size_t i : line) row.child(machine_chip(scope, machines[i], machines[i].host_id == scope.state.agents.host));
        lines.child(AnyElement(std::move(row)));
    }
    block.child(AnyElement(std::move(lines)));
    return AnyElement(std::move(block));
}

AnyElement note(std::string words, Hsla colour) {
    return AnyElement(div().p_y(rems(0.5f)).child(AnyElement(settings::styled_text(std::move(words), rems(0.875f), 400, colour).whitespace_normal())));
}

// One agent's row: the name and config path, with a column of controls holding the dot, status and
// buttons, and below them the last action's outcome if it was for this agent.
AnyElement agent_row(settings::PageScope& scope, std::size_t index, const settings::AgentHookRow& row) {
    App& app = scope.app;
    const auto& t = lorv::kit::Theme::of(app);
    const bool wide = scope.state.content_width >= kWideColumn * ui_scale(app);
    const StateLook& look = look_of(row.state);
    const HookAgent agent = row.agent;
    // Makes the handler for either button: click(true) installs, click(false) removes. It captures
    // the agent by value and not the row, since the rows may be replaced before the click.
    auto click = [root = scope.root, agent](bool install) {
        return [root, agent, install](const ClickEvent&, Window&, App& a) {
            root.update(a, [&](RootView& r, RootCx& cx) { run_agent_hooks_action(r, agent, install, cx); });
        };
    };
    auto line = div().flex().flex_row().items_center().gap(rems(0.5f));
    line.child(AnyElement(div().flex_none().size(rems(0.5f)).rounded_full().bg(t.color(look.dot))));
    line.child(AnyElement(settings::styled_text(std::string(i18n::t(look.status)), rems(0.875f), 400, t.color(Slot::Foreground))));
    line.child(AnyElement(lorv::kit::button(ElementId("agent-hooks-install", index))
                              .label(std::string(i18n::t(look.button)))
                              .size(lorv::kit::ComponentSize::Small)
                              .on_click(click(true))));
    // With nothing installed there is nothing to remove, so the second button is left out; an
    // outdated install can still be removed.
    if (row.state != HooksState::NotInstalled)
        line.child(AnyElement(lorv::kit::button(ElementId("agent-hooks-uninstall", index))
                                  .label(std::string(i18n::t(msg::AgentHooksUninstall)))
                                  .size(lorv::kit::ComponentSize::Small)
                                  .outline()
                                  .on_click(click(false))));
    auto column = div().flex().flex_col().gap(rems(0.5f));
    // In the wide layout the controls align to the right edge; in the narrow one they take the
    // full width and start at the left.
    if (wide)
        column.items_end();
    else
        column.items_start().w_full();
    column.child(AnyElement(std::move(line)));
    // The state holds one outcome at a time, paired with its agent, so at most the matching row
    // shows a line.
    const auto& status = scope.state.agents.status;
    if (status && status->first == agent) {
        auto words = settings::styled_text(status->second, rems(0.75f), 400, t.color(Slot::MutedForeground)).whitespace_normal();
        if (wide)
            words.max_w(rems(20)).text_right();
        else
            words.w_full();
        column.child(AnyElement(std::move(words)));
    }
    return settings::settings_row(scope, agent_display_name(agent), row.config_path, AnyElement(std::move(column)));
}

}  // namespace

std::string agent_display_name(HookAgent agent) { return std::string(i18n::t(kNames[static_cast<std::size_t>(agent)])); }
std::string install_label(HooksState state) { return std::string(i18n::t(look_of(state).button)); }
std::string state_label(HooksState state) { return std::string(i18n::t(look_of(state).status)); }

// Estimates each chip's width and fills lines greedily in order. At scale 1 the text is 13 pixels,
// the padding 22 and the gap 6, so a 10-byte label needs 71.5 + 22 = 93.5. At width 200 two such
// chips take 193 and fit; a third would reach 292.5 and starts a new line. No machines give no
// lines.
std::vector<std::vector<std::size_t>> chip_lines(const std::vector<AgentHooksMachine>& machines, float width, float scale) {
    // A chip's width from its label: a glyph is about 0.55 of the text size.
    const float text_px = kChipText * kRem * scale;
    // The 2 is the chip's one-pixel border on both sides, which doesn't grow with the scale.
    const float pad = 2 * kChipPadX * kRem * scale + 2;
    const float gap = kChipGap * kRem * scale;
    std::vector<std::vector<std::size_t>> lines;
    float used = 0;
    for (std::size_t i = 0; i < machines.size(); ++i) {
        // size() counts bytes, so a label with multi-byte characters is estimated wider than its
        // glyph count suggests.
        const float w = static_cast<float>(machines[i].label.size()) * text_px * 0.55f + pad;
        // A width of 0 or less turns wrapping off and puts all chips on one line. A chip wider
        // than the whole line still gets a line to itself.
        if (lines.empty() || (width > 0 && used + gap + w > width && !lines.back().empty())) {
            lines.emplace_back();
            used = 0;
        } else {
            used += gap;
        }
        lines.back().push_back(i);
        used += w;
    }
    return lines;
}

AnyElement render_agents_page(settings::PageScope& scope) {
    App& app = scope.app;
    const auto& t = lorv::kit::Theme::of(app);
    auto page = div().id("settings-page").flex().flex_col().w_full();
    page.child(settings::section_intro(scope, std::string(i18n::t(msg::AgentsPageTitle)), std::string(i18n::t(msg::AgentsPageIntro))));
    const std::vector<AgentHooksMachine> machines = window_machines(app, scope.window.id());
    // This computer is always in the list, so more than one entry means there is a host to choose.
    if (machines.size() > 1) page.child(machine_picker(scope, machines));
    const auto& list = scope.state.agents.list;
    switch (list.kind) {
        case settings::AgentHooksView::Kind::Loading:
            page.child(note(std::string(i18n::t(msg::AgentsPageLoading)), t.color(Slot::MutedForeground)));
            break;
        case settings::AgentHooksView::Kind::Error: page.child(note(list.error, t.color(kErrorColour))); break;
        case settings::AgentHooksView::Kind::Rows: {
            auto rows = div().flex().flex_col();
            // The row's index goes into its button ids, which keeps them distinct between rows.
            for (std::size_t i = 0; i < list.rows.size(); ++i) rows.child(agent_row(scope, i, list.rows[i]));
            page.child(AnyElement(std::move(rows)));
            break;
        }
    }
    return AnyElement(std::move(page));
}

}  // namespace lorv_app::agents
