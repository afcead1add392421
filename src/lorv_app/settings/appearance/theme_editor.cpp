/*
 * Edits the theme in force and keeps its file, the registry and the page's pickers in step. A
 * change of colour or image opacity is first checked by own_theme, then shown at once through the
 * registry, and reaches the file after a delay, with one waiting write for each file. Choosing or
 * removing an image makes the waiting write first and then writes without delay. Waiting writes
 * live in an application global and are made by their timer, by flush_theme_writes or by the
 * global's destructor.
 */
#include "lorv_app/settings/appearance/theme_editor.hpp"

#include <map>
#include <system_error>

#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/settings/appearance/msg_ids.hpp"
#include "lorv_app/settings/appearance/theme_choice.hpp"
#include "lorv_app/settings/appearance/window_ops.hpp"
#include "lorv_app/theme/apply.hpp"
#include "lorv_app/theme/background.hpp"
#include "lorv_app/theme/registry.hpp"
#include "lorv_app/theme/theme_files.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/config/config.hpp"

namespace lorv_app::settings::appearance {

using namespace lorv::ui;
namespace th = lorv_app::theme;
namespace base = lorv_core::base;
namespace log = lorv_core::base::log;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
using Kind = ThemeEdit::Kind;
constexpr std::string_view kLog = "lorv_app::settings::appearance";

namespace {

// Theme edits waiting for their write, by file.
struct PendingWrite {
    // The whole theme as last edited, so one write covers every edit made since the previous one.
    th::Theme theme;
    // The window of the latest edit, which is told if the write fails.
    WindowId window = 0;
    // Owns the timer, so dropping the entry drops the timer with it.
    Task task;
};

struct ThemeWrites {
    // Keyed by file, so an edit of a second theme does not replace the waiting write of the first.
    std::map<std::filesystem::path, PendingWrite> pending;
    ThemeWrites() = default;
    // The destructor below suppresses the implicit moves, and the global is set from a temporary.
    // That temporary holds no entries, so its own destruction writes nothing.
    ThemeWrites(ThemeWrites&&) noexcept = default;
    ThemeWrites& operator=(ThemeWrites&&) noexcept = default;
    // The application ends with a write waiting: made now, so the last
    // edit is kept.
    ~ThemeWrites() {
        // A failure is only logged here, without the window notice and the reload that write_now
        // makes.
        for (auto& [path, w] : pending)
            if (auto r = th::write_theme_file(w.theme); !r) log::warn(kLog, "failed to write theme file: {}", r.error().to_string());
    }
};

// Made on first use, so callers can rely on the reference.
ThemeWrites& writes(App& app) {
    if (!app.has_global<ThemeWrites>()) app.set_global(ThemeWrites{});
    return *app.try_global<ThemeWrites>();
}

// Returned by value: changing the copy leaves the registry alone until show_edited puts it back.
th::Theme edited_theme_base(App& app) { return th::by_id(app, th::effective_preset_id(app)); }

void report(App& app, WindowId window, i18n::L10nKey context, const base::Error& error) {
    notify_in_window(app, window, lorv_app::hosts::notification_text(i18n::t(context), error));
}

// Puts the edited theme into the registry in place of its old self and
// shows it in every window.
void show_edited(App& app, const th::Theme& theme) {
    // Replacing the entry also makes the next edit start from this one, since edited_theme_base
    // reads the registry and the file may still be waiting for its write. Id and path must both
    // match, so a theme of the same id from another place is not touched.
    if (auto* themes = app.try_global<th::Themes>())
        for (th::Theme& t : themes->list)
            if (t.id == theme.id && t.path == theme.path) t = theme;
    th::apply_theme_to_all(app);
    app.refresh_windows();
}

// Writes now; on success the registry is read again from the files.
bool write_now(App& app, WindowId window, const th::Theme& theme) {
    // On failure the registry is not read again, so an edit already shown stays in view although
    // the file lacks it.
    if (auto r = th::write_theme_file(theme); !r) {
        log::warn(kLog, "failed to write theme file: {}", r.error().to_string());
        report(app, window, msg::AppearanceCouldNotSaveTheme, r.error());
        return false;
    }
    th::load_registry(app);
    th::apply_theme_to_all(app);
    app.refresh_windows();
    return true;
}

// Does nothing when no write waits for the file, so callers need not check first.
void flush_one(App& app, const std::filesystem::path& file) {
    auto& pending = writes(app).pending;
    auto it = pending.find(file);
    if (it == pending.end()) return;
    // The entry leaves the map before the write, so nothing done during the write finds it still
    // waiting. When the timer itself calls this, its task now sits in the local and is dropped
    // only on return.
    PendingWrite w = std::move(it->second);
    pending.erase(it);
    write_now(app, w.window, w.theme);
}

void schedule_write(App& app, WindowId window, const th::Theme& theme) {
    // The theme must have a path. Callers get theirs from own_theme, which returns one only after
    // editor_matches has checked that.
    const std::filesystem::path file = *theme.path;
    // Finds the waiting entry or makes a new one. Dragging a slider through fifty values thus
    // leaves one entry, written once the delay has passed after the last of them.
    PendingWrite& w = writes(app).pending[file];
    w.theme = theme;
    w.window = window;
    // A new timer replaces the waiting one, which is dropped unrun.
    w.task = app.spawn_after(kThemeWriteDelay, [file](App& a) { flush_one(a, file); });
}

// The theme in force when it is the editor's own; else the edit is dropped
// and the editor rebuilt for what is in force now.
std::optional<th::Theme> own_theme(App& app, WindowId window) {
    // An empty result tells the caller to stop. A theme returned here also means that the editor
    // exists and that the theme has a path, which the callers use without checking again.
    AppearanceState* st = appearance_of(app, window);
    if (!st || !st->editor) return std::nullopt;
    th::Theme theme = edited_theme_base(app);
    if (editor_matches(*st->editor, theme)) return theme;
    // The rebuilt pickers show the theme in force now.
    log::info(kLog, "dropped an edit of theme {}: {} is in force now", st->editor->theme_id, theme.id);
    rebuild_theme_editor(app, window);
    repaint(app, window);
    return std::nullopt;
}

// The configuration directory's "themes", made with its parents.
base::Result<std::filesystem::path> made_themes_dir(const std::filesystem::path& config_dir) {
    const std::filesystem::path themes = config_dir / "themes";
    std::error_code ec;
    // A directory that already exists is not an error here, so this can be called each time one is
    // needed.
    std::filesystem::create_directories(themes, ec);
    if (ec) return base::fail(base::Error::os(ec.value(), themes.string()));
    return themes;
}

}  // namespace

// The colours a picker starts with are those in use, not just those stored: a theme without a
// cursor colour shows its accent, and the selection is taken from the theme's neutrals.
Hsla initial_color(const th::Theme& t, ThemeEdit edit) {
    switch (edit.kind) {
        case Kind::Background: return th::to_hsla(th::first_colour(t.background));
        case Kind::Foreground: return th::to_hsla(t.foreground);
        case Kind::Accent: return th::to_hsla(t.accent);
        case Kind::Cursor: return th::to_hsla(t.cursor.value_or(t.accent));
        case Kind::Selection: return th::to_hsla(t.neutrals().selection);
        // The remainder keeps the index inside the 16 colours; 17 would read entry 1.
        case Kind::Ansi: return th::to_hsla(th::rgb_of(t.ansi[edit.index % 16]));
    }
    return {};
}

void store_color(th::Theme& t, ThemeEdit edit, th::Rgb c) {
    switch (edit.kind) {
        // Whatever the background was before, picking a colour makes it one solid colour.
        case Kind::Background: t.background = th::Solid{c}; break;
        case Kind::Foreground: t.foreground = c; break;
        case Kind::Accent: t.accent = c; break;
        case Kind::Cursor: t.cursor = c; break;
        case Kind::Selection: t.selection = c; break;
        case Kind::Ansi:
            // An index past 15 is ignored here rather than wrapped, so it cannot overwrite another
            // colour.
            if (edit.index < 16) t.ansi[edit.index] = th::ansi_of(c);
            break;
    }
    // The tone follows the background and is worked out again after every edit. set_follow_system
    // and the card captions read it, so it must not lag behind.
    t.dark = th::is_dark(t.background);
}

ThemeEditor build_editor(const th::Theme& t) {
    ThemeEditor e;
    e.theme_id = t.id;
    // A theme without a file gets an empty path, and editor_matches then refuses it because the
    // theme itself has none.
    e.file = t.path.value_or(std::filesystem::path());
    // This order fixes each picker's place in the array and must stay at five entries, the size of
    // that array.
    const Kind kinds[] = {Kind::Background, Kind::Foreground, Kind::Accent, Kind::Cursor, Kind::Selection};
    for (std::size_t i = 0; i < 5; ++i) e.colors[i] = {{kinds[i], 0}, initial_color(t, {kinds[i], 0})};
    for (std::uint8_t i = 0; i < 16; ++i) e.ansi[i] = {{Kind::Ansi, i}, initial_color(t, {Kind::Ansi, i})};
    // Left empty without an image, which tells the page that there is no opacity to set.
    if (t.background_image) e.image_opacity = t.background_image->opacity;
    return e;
}

// The id alone is not enough: a theme of the same id read from another file must not take edits
// meant for this one. The path is tested before it is dereferenced.
bool editor_matches(const ThemeEditor& e, const th::Theme& t) {
    return t.editable() && t.id == e.theme_id && t.path && *t.path == e.file;
}

// Suffixes are stripped first, so a copy of "dusk-custom" is based on "dusk-custom" again rather
// than on "dusk-custom-custom". If that file exists, "dusk-custom-2" is tried, then
// "dusk-custom-3". An id ending in a number is not stripped.
std::string duplicate_id(std::string_view id, const std::filesystem::path& dir) {
    constexpr std::string_view kSuffix = "-custom";
    while (id.size() >= kSuffix.size() && id.ends_with(kSuffix)) id.remove_suffix(kSuffix.size());
    const std::string base = std::string(id) + std::string(kSuffix);
    std::string candidate = base;
    std::error_code ec;
    // The link itself is looked at and not its target, so a link that leads nowhere still counts
    // as a taken name. An error while looking ends the search with the current candidate.
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(dir / (candidate + ".yaml"), ec)); ++n)
        candidate = base + "-" + std::to_string(n);
    return candidate;
}

// A copy of "Dusk (custom)" is again called "Dusk (custom)". Names may repeat between copies;
// duplicate_id is what keeps them apart.
std::string duplicate_name(std::string_view name) {
    constexpr std::string_view kSuffix = " (custom)";
    while (name.ends_with(kSuffix)) name.remove_suffix(kSuffix.size());
    return std::string(name) + std::string(kSuffix);
}

// Throws away the pickers' present colours and reads them from the theme in force. A theme that
// cannot be edited leaves no editor at all.
void rebuild_theme_editor(App& app, WindowId window) {
    AppearanceState* st = appearance_of(app, window);
    if (!st) return;
    const th::Theme theme = edited_theme_base(app);
    if (!theme.editable())
        st->editor.reset();
    else
        st->editor = build_editor(theme);
}

void reconcile_theme_editor(App& app, WindowId window) {
    AppearanceState* st = appearance_of(app, window);
    if (!st) return;
    const th::Theme theme = edited_theme_base(app);
    // Having no editor is right only for a theme that cannot be edited; an existing one must match
    // by id and file. Rebuilding just on a mismatch keeps the colours the user has picked.
    const bool fits = st->editor ? editor_matches(*st->editor, theme) : !theme.editable();
    if (!fits) rebuild_theme_editor(app, window);
}

void change_color(App& app, WindowId window, ThemeEdit edit, Hsla color) {
    auto theme = own_theme(app, window);
    if (!theme) return;
    // The picker keeps what the user chose; the editor is not rebuilt.
    if (AppearanceState* st = appearance_of(app, window)) {
        // Kind and index are compared together, so of the 16 ANSI pickers only the one with this
        // index changes.
        for (Picker& p : st->editor->colors)
            if (p.edit == edit) p.color = color;
        for (Picker& p : st->editor->ansi)
            if (p.edit == edit) p.color = color;
    }
    store_color(*theme, edit, th::from_hsla(color));
    // The registry takes the edit before the write is scheduled, so another change within the
    // delay builds on this one instead of undoing it.
    show_edited(app, *theme);
    schedule_write(app, window, *theme);
}

void change_image_opacity(App& app, WindowId window, float opacity) {
    auto theme = own_theme(app, window);
    if (!theme) return;
    // An opacity without an image has nothing to apply to, so it is dropped and no write is
    // scheduled.
    if (!theme->background_image) return;
    theme->background_image->opacity = std::clamp(opacity, 0.f, 1.f);
    if (AppearanceState* st = appearance_of(app, window)) st->editor->image_opacity = theme->background_image->opacity;
    show_edited(app, *theme);
    schedule_write(app, window, *theme);
}

void choose_theme_image(App& app, WindowId window, const std::filesystem::path& path) {
    if (auto theme = own_theme(app, window)) {
        // A waiting write holds the theme without the new image; left to its timer, it would later
        // overwrite the file written below.
        flush_one(app, *theme->path);
        // Read again because the flush may have reloaded the registry from the files.
        theme = edited_theme_base(app);
        // A replaced image hands its opacity on to the new one; a first image starts with the
        // default.
        const float opacity = theme->background_image ? theme->background_image->opacity : kDefaultImageOpacity;
        theme->background_image = th::BackgroundImage{path, opacity};
        write_now(app, window, *theme);
    }
    // Done in every case, so the opacity control appears with a first image and the pickers also
    // fit after a failed write.
    rebuild_theme_editor(app, window);
    repaint(app, window);
}

void pick_theme_image(App& app, WindowId window) {
    PathPickerOptions options;
    options.files = true;
    options.directories = false;
    options.multiple = false;
    // The dialog may answer after the application has gone, so the callback holds a weak token and
    // no reference to the application.
    std::weak_ptr<App*> token = app.token();
    lorv::ui::Window* owner = app.window(window);
    app.platform().pick_paths(owner ? &owner->platform_window() : nullptr, options, [token, window](std::optional<std::vector<std::filesystem::path>> paths) {
        auto alive = token.lock();
        // An empty answer or an empty list leaves the theme as it is.
        if (!alive || !paths || paths->empty()) return;
        App& a = **alive;
        // The settings may have been closed while the dialog was open; the chosen file is then
        // ignored.
        if (!appearance_of(a, window)) return;
        choose_theme_image(a, window, paths->front());
    });
}

void remove_theme_image(App& app, WindowId window) {
    if (auto theme = own_theme(app, window)) {
        // The same order as in choose_theme_image, here so that a waiting write cannot bring the
        // removed image back.
        flush_one(app, *theme->path);
        theme = edited_theme_base(app);
        theme->background_image.reset();
        write_now(app, window, *theme);
    }
    rebuild_theme_editor(app, window);
    repaint(app, window);
}

base::Result<std::string> duplicate_theme(App& app, WindowId window) {
    const th::Theme source = edited_theme_base(app);
    // Each step's failure leaves through this one result, so the log line and the notice are
    // written once for all of them.
    auto made = [&]() -> base::Result<std::string> {
        auto config_dir = lorv_core::config::config_dir();
        if (!config_dir) return base::fail(base::ErrorKind::NotFound, "no themes directory");
        auto dir = made_themes_dir(*config_dir);
        if (!dir) return base::fail(dir.error());
        th::Theme copy = source;
        copy.name = duplicate_name(source.name);
        const std::string id = duplicate_id(source.id, *dir);
        if (auto r = lorv_core::config::write_atomic_mode(*dir / (id + ".yaml"), th::to_yaml(copy), false); !r)
            return base::fail(r.error());
        return id;
    }();
    if (!made) {
        log::warn(kLog, "failed to duplicate theme: {}", made.error().to_string());
        report(app, window, msg::AppearanceCouldNotDuplicateTheme, made.error());
        return made;
    }
    // The registry must know the new file before set_preset selects its id.
    th::load_registry(app);
    set_preset(app, window, *made);
    return made;
}

void open_themes_folder(App& app, WindowId window) {
    auto dir = lorv_core::config::config_dir();
    // Without a configuration directory there is no path to name, so this case is logged without a
    // notice in the window.
    if (!dir) return log::warn(kLog, "no config directory, so no themes folder to open");
    auto themes = made_themes_dir(*dir);
    if (!themes) {
        const std::string path = (*dir / "themes").string();
        log::warn(kLog, "could not create {}: {}", path, themes.error().to_string());
        notify_in_window(app, window,
                         lorv_app::hosts::notification_text(i18n::fill_once(i18n::t(msg::AppearanceCouldNotOpenPath), {{"path", path}}),
                                                            themes.error()));
        return;
    }
    app.platform().open_path(*themes);
}

void flush_theme_writes(App& app) {
    // The files are collected first because flush_one erases from the map, which would invalidate
    // the iterator of a loop running over it.
    std::vector<std::filesystem::path> files;
    for (const auto& [file, w] : writes(app).pending) files.push_back(file);
    for (const auto& f : files) flush_one(app, f);
}

}  // namespace lorv_app::settings::appearance
