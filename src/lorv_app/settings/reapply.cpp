/*
 * Carries configuration changes into windows that are already open. The observer set up by
 * install_reapply refreshes the theme and pointer hiding, then runs reload_from_config for each
 * registered window, which compares the new values with that window's record and updates its
 * panes. The records live in one application global made on first use, so it has to exist before
 * the first change it is to be compared with. Code that gives panes emulator options directly
 * reports it through record_emulator_options, which spares them a second push.
 */
#include "lorv_app/settings/reapply.hpp"

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/terminal/link/remote_terminal.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/theme/apply.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_app/window/model/registry.hpp"

namespace lorv_app::settings {

namespace {

using lorv::ui::App;
using lorv::ui::Context;
using lorv::ui::Entity;
using lorv::ui::WindowId;
using terminal::view::TerminalView;
namespace cfg = lorv_core::config;

// Per window, what it last applied; a window seen for the first time
// starts from what the configuration was at the previous change, which its
// panes were built with.
struct AppliedRecords {
    std::map<WindowId, AppliedTerminal> windows;
    // Stands in for a window that has no record yet.
    AppliedTerminal baseline;
    lorv::ui::Subscription observer;
    bool installed = false;
};

// The baseline is read when the global is made. Without a configuration it keeps the empty
// defaults, such as a font size of 0.
AppliedRecords& records(App& app) {
    if (!app.has_global<AppliedRecords>()) {
        AppliedRecords r;
        if (const auto* c = app.try_global<lorv_app::config::Config>()) r.baseline = AppliedTerminal::of(*c);
        app.set_global(std::move(r));
    }
    return *app.try_global<AppliedRecords>();
}

// The baseline is copied only for a window without a record; an existing record is left as it is.
AppliedTerminal& applied_of(WindowId window, App& app) {
    auto& r = records(app);
    return r.windows.try_emplace(window, r.baseline).first->second;
}

template <class F>
void each_view(std::span<const lorv_app::window::model::Tab> tabs, App& app, F&& f) {
    for (const auto& tab : tabs)
        for (const auto& view : tab.pane.terminals())
            view.update(app, [&](TerminalView& v, Context<TerminalView>& cx) { f(v, cx); });
}

}  // namespace

void apply_layout_cells(lorv_app::window::model::LorvApp& window, const cfg::Config& config, App&) {
    *window.document_ratio_cell = config.document_ratio;
}

// Without a configuration the pointer is hidden while typing.
void apply_pointer_hiding(App& app) {
    const auto* c = app.try_global<lorv_app::config::Config>();
    app.set_pointer_hiding(!c || c->mouse_hide_while_typing ? lorv::ui::PointerHiding::WhileTyping : lorv::ui::PointerHiding::Never);
}

// A new compared field must be copied here and tested in one of the two comparisons, or a change
// to it alone reaches no pane. Mouse reporting is absent because each pane holds its own value to
// compare with.
AppliedTerminal AppliedTerminal::of(const cfg::Config& c) {
    AppliedTerminal a;
    a.cursor_style = c.cursor_style;
    a.scrollback_limit = c.scrollback_limit;
    a.word_separators = c.word_separators;
    a.font_size = c.font_size;
    a.line_height = c.line_height;
    a.font_family = c.font_family;
    a.font_fallbacks = c.font_fallbacks;
    a.font_features = c.font_features;
    a.font_family_bold = c.font_family_bold;
    a.font_family_italic = c.font_family_italic;
    return a;
}

bool AppliedTerminal::same_emulator_options(const AppliedTerminal& o) const {
    return cursor_style == o.cursor_style && scrollback_limit == o.scrollback_limit && word_separators == o.word_separators;
}

bool AppliedTerminal::same_fonts(const AppliedTerminal& o) const {
    // Features compare by their pairs in order: the same features written
    // in another order are a change.
    return font_size == o.font_size && line_height == o.line_height && font_family == o.font_family &&
           font_fallbacks == o.font_fallbacks && font_features == o.font_features &&
           font_family_bold == o.font_family_bold && font_family_italic == o.font_family_italic;
}

std::size_t apply_terminal_config_to_panes(std::span<const lorv_app::window::model::Tab> tabs, const cfg::Config& config, App& app) {
    const lorv_vt::Config options = lorv_app::terminal::link::emulator_options(config);
    std::size_t pushed = 0;
    each_view(tabs, app, [&](TerminalView& v, Context<TerminalView>& cx) {
        // A pane without a terminal is skipped and not counted.
        if (!v.terminal.term) return;
        {
            // The pane's reader holds this lock while it feeds output.
            auto term = v.terminal.term->lock();
            term->set_config(options);
        }
        // The lock is released by now, so asking for the repaint does not hold up the reader.
        ++pushed;
        cx.notify();
    });
    return pushed;
}

ReapplyCounts reload_from_config(lorv_app::window::model::LorvApp& window, App& app) {
    ReapplyCounts counts;
    const auto* c = app.try_global<lorv_app::config::Config>();
    if (!c) return counts;
    const cfg::Config& config = *c;
    const AppliedTerminal now = AppliedTerminal::of(config);
    AppliedTerminal& applied = applied_of(window.window_id(), app);
    if (!now.same_emulator_options(applied)) counts.emulator_pushes = apply_terminal_config_to_panes(window.tabs, config, app);
    apply_layout_cells(window, config, app);
    // Both comparisons must come before the record is overwritten: `applied` refers to the stored
    // record, so after the assignment nothing would differ.
    const bool fonts = !now.same_fonts(applied);
    applied = now;
    each_view(window.tabs, app, [&](TerminalView& v, Context<TerminalView>& cx) {
        bool changed = false;
        if (fonts) {
            v.paint_state.apply_config(&config);
            ++counts.font_pushes;
            changed = true;
        }
        if (v.mouse_reporting_allowed != config.mouse_reporting) {
            v.mouse_reporting_allowed = config.mouse_reporting;
            ++counts.mouse_changes;
            changed = true;
        }
        // A font change and a mouse change in one pane share a single repaint request.
        if (changed) cx.notify();
    });
    return counts;
}

// The fonts in the record stay untouched, so a font change not yet applied still reaches the
// panes.
void record_emulator_options(WindowId window, const cfg::Config& config, App& app) {
    AppliedTerminal& applied = applied_of(window, app);
    applied.cursor_style = config.cursor_style;
    applied.scrollback_limit = config.scrollback_limit;
    applied.word_separators = config.word_separators;
}

void install_reapply(App& app) {
    auto& r = records(app);
    if (r.installed) return;
    r.installed = true;
    // The observer answers later changes only, so the present setting is applied once here.
    apply_pointer_hiding(app);
    r.observer = app.observe_global<lorv_app::config::Config>([](App& a) {
        // The theme once for all windows, then each window's panes.
        lorv_app::theme::apply_theme_to_all(a);
        apply_pointer_hiding(a);
        for (const auto& entry : lorv_app::window::model::WindowRegistry::entries(a))
            entry.app.update(a, [&](lorv_app::window::model::LorvApp& s, Context<lorv_app::window::model::LorvApp>& cx) {
                reload_from_config(s, a);
                cx.notify();
            });
        // The baseline moves on last. If scrollback goes from 1000 to 5000, a window without a
        // record must still be compared with 1000, or its panes would miss the change.
        if (const auto* c = a.try_global<lorv_app::config::Config>()) records(a).baseline = AppliedTerminal::of(*c);
    });
}

}  // namespace lorv_app::settings
