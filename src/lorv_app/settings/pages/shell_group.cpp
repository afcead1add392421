/*
 * Draws the shell settings and turns the text of their inputs into configuration. The inputs hold
 * what is typed, and the commit functions read them, check them and write only values that differ
 * from the saved ones. Drawing runs the same splitting and path checks on the current text, so
 * errors come from the text itself and are not stored anywhere. render_shell_group also sets the
 * callback through which commit_shell drops the window's list of detected shells after a change.
 */
#include "lorv_app/settings/pages/shell_group.hpp"

#include <cstdlib>
#include <system_error>

#include "lorv_app/settings/choices.hpp"
#include "lorv_app/settings/pages/blocks.hpp"
#include "lorv_app/tab_strip/tab_area.hpp"
#include "lorv_app/window/model/session.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_kit/button.hpp"
#include "lorv_kit/icons.hpp"
#include "lorv_kit/menu.hpp"
#include "lorv_kit/text_input.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/settings/pages/msg_ids.hpp"

namespace lorv_app::settings::pages {

using namespace lorv::ui;
namespace msg = lorv_app::i18n::msg;
namespace i18n = lorv_app::i18n;
namespace cfg = lorv_core::config;
namespace fs = std::filesystem;
namespace log = lorv_core::base::log;
using lorv::kit::TextInput;
using lorv_app::window::view::RootView;

namespace {

constexpr std::string_view kShellGroupLog = "lorv_app::settings::pages";

std::string trimmed(std::string_view s) {
    namespace t = lorv_core::base::text;
    return std::string(t::trim(s));
}

std::string text_of(const Entity<TextInput>& input, App& app) {
    const TextInput* t = input.read(app);
    return t ? t->value() : std::string();
}

// An empty argument needs quotes because it would otherwise leave no trace in the line and be lost
// when it is split again.
bool needs_quotes(std::string_view a) {
    if (a.empty()) return true;
    if (a.find_first_of("\"'") != std::string_view::npos) return true;
    // Unicode white space, as the splitting reads it.
    return lorv_core::base::text::contains_white_space(a);
}

// The shells the menu offers: what detection found, not the user's own.
std::vector<cfg::shells::DetectedShell> offered_shells(Window& window, App& app) {
    std::vector<cfg::shells::DetectedShell> out;
    const auto* s = tab_strip::area_state(window, app).read(app);
    // No list is present before detection has filled it or after refresh_window_shells has dropped
    // it; the menu button is then drawn disabled.
    if (!s || !s->shells) return out;
    for (const auto& shell : s->shells->shells)
        if (!shell.user_authored) out.push_back(shell);
    return out;
}

// The window's list of shells is looked up again (the new-tab menu and
// this group's menu show the change).
void refresh_shells(SettingsState& s, Window& window, App& app) {
    // The callback is set when the group is drawn, so it may still be empty here.
    if (s.refresh_window_shells) s.refresh_window_shells(app);
    window.refresh();
}

void repaint_shell_group(const WeakEntity<RootView>& root, App& app) {
    root.update(app, [](RootView&, Context<RootView>& cx) { cx.notify(); });
}

AnyElement detected_menu(PageScope& scope) {
    auto shells = offered_shells(scope.window, scope.app);
    auto button = lorv::kit::Button("shell-program-detected")
                      .icon(lorv::kit::IconName::ChevronDown)
                      .ghost()
                      .custom_size(24)
                      .tooltip(tr(msg::SettingsShellsFound));
    if (shells.empty()) return AnyElement(std::move(button).disabled());
    auto root = scope.root;
    auto program = scope.state.shell_program_input;
    return AnyElement(lorv::kit::DropdownMenu("shell-program-detected-menu")
                          .trigger(AnyElement(std::move(button)))
                          .menu([root, program, shells](lorv::kit::PopupMenu menu, Window&, App& app) {
                              const std::string current = trimmed(text_of(program, app));
                              // Builds the handler for one menu entry. It captures copies, since
                              // it runs long after this draw is over. The input is set before
                              // commit_shell, which takes the program from the input and not from
                              // an argument. The repaint follows because commit_shell can return
                              // early without one when nothing changed.
                              auto choose = [root, program](std::string value) {
                                  return [root, program, value](Window& w, App& a) {
                                      program.update(a, [&](TextInput& t, Context<TextInput>& icx) { t.set_value(value, icx); });
                                      commit_shell(root, w, a);
                                      repaint_shell_group(root, a);
                                  };
                              };
                              // The login shell is stood for by an empty program, which
                              // commit_shell saves as no shell at all.
                              menu = std::move(menu).item(lorv::kit::MenuItem{tr(msg::SettingsLoginShell)}
                                                              .set_checked(current.empty())
                                                              .on_select(choose("")));
                              menu = std::move(menu).separator();
                              for (const auto& s : shells)
                                  menu = std::move(menu).item(
                                      lorv::kit::MenuItem{s.label}.set_checked(s.program == current).on_select(choose(s.program)));
                              return menu;
                          }));
}

AnyElement input_with_error(Entity<TextInput> input, std::optional<std::string> error, PageScope& scope, float width) {
    auto column = div().flex().flex_col().w(px(width)).max_w(relative(1.f));
    column.child(std::move(input));
    if (error) column.child(field_error(scope, std::move(*error)));
    return AnyElement(std::move(column));
}

// An empty HOME counts as unset; otherwise "~/src" would turn into "/src".
std::optional<fs::path> home_folder() {
    const char* h = std::getenv("HOME");
    if (!h || !*h) return std::nullopt;
    return fs::path(h);
}

}  // namespace

// For example, the arguments -l, a b, an empty one and it's become: -l 'a b' '' "it's". Splitting
// that line gives the four back.
std::string quote_args(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args) {
        // Each argument adds at least one character, an empty one its two quotes, so an empty out
        // means that this is the first.
        if (!out.empty()) out += ' ';
        if (!needs_quotes(a)) {
            out += a;
        } else if (a.find('\'') == std::string::npos) {
            out += '\'' + a + '\'';
        } else {
            // Single quotes can't hold a single quote, so double quotes are used, and the two
            // characters special inside them are escaped.
            out += '"';
            for (char c : a) {
                if (c == '"' || c == '\\') out += '\\';
                out += c;
            }
            out += '"';
        }
    }
    return out;
}

// Checks in order: empty text clears the path, then "~" is expanded, then the path must be
// absolute, then it must be an existing directory. The home folder is passed in, so the result
// depends only on the arguments and the file system.
PathCommit custom_path_commit(std::string_view text, const std::optional<fs::path>& home) {
    std::string path = trimmed(text);
    if (path.empty()) return {PathCommit::Kind::Store, {}};
    // The server starts shells from its own folder: a relative path would
    // mean something else there, so only an absolute one (or one from the
    // home folder) is kept, written out in full.
    if (path == "~" || path.starts_with("~/")) {
        // With home /home/u, "~" gives /home/u and "~/src" gives /home/u/src, the slash coming
        // from the text. "~bob/src" is not expanded and ends as NotAbsolute.
        if (!home) return {PathCommit::Kind::NotAbsolute, {}};
        path = (home->string() + path.substr(1));
    }
    if (!fs::path(path).is_absolute()) return {PathCommit::Kind::NotAbsolute, {}};
    std::error_code ec;
    // The error code overload does not throw: a path that can't be examined counts as Missing,
    // just like one that is absent or names a file.
    if (!fs::is_directory(path, ec)) return {PathCommit::Kind::Missing, {}};
    return {PathCommit::Kind::Store, path};
}

// Both inputs are committed together, whichever of them was left, because program and arguments
// are saved as one ShellConfig. An empty program leaves next unset, and the arguments are then not
// saved either.
void commit_shell(const WeakEntity<RootView>& root, Window& window, App& app) {
    SettingsState* s = settings_of(app, window.id());
    if (!s || !root.upgrade()) return;
    const cfg::Config current = config_now(app);
    const std::string program = trimmed(text_of(s->shell_program_input, app));
    auto args = lorv_app::window::model::split_shell_args(text_of(s->shell_args_input, app));
    if (!args) {
        // The row shows the quote error; the saved arguments stay.
        repaint_shell_group(root, app);
        // Falling back here instead of returning lets a changed program be saved while the
        // arguments have an open quote.
        args = current.shell ? current.shell->args : std::vector<std::string>{};
    }
    std::optional<cfg::ShellConfig> next;
    if (!program.empty()) {
        // A refused program leaves the whole saved shell as it was, arguments included.
        if (!cfg::shell_program_is_usable(program)) {
            log::warn(kShellGroupLog, "refusing to save shell program {:?}: not a spawnable binary", program);
            repaint_shell_group(root, app);
            return;
        }
        next = cfg::ShellConfig{program, std::move(*args)};
    }
    // Leaving a field without a change ends here, so it neither writes the configuration nor
    // starts a new look-up of shells.
    if (current.shell == next) return;
    write_config(root, app, [&](cfg::Config& c) { c.shell = next; });
    // The settings are looked up again after the write instead of reusing the earlier pointer, and
    // the refresh is skipped if they are gone.
    if ((s = settings_of(app, window.id()))) refresh_shells(*s, window, app);
}

void commit_shell(PageScope& scope) { commit_shell(scope.root, scope.window, scope.app); }

// A refusal leaves the saved path and the typed text alone. The repaint lets render_shell_group
// run the same check and show the reason.
bool commit_custom_path(const WeakEntity<RootView>& root, Window& window, App& app) {
    SettingsState* s = settings_of(app, window.id());
    if (!s || !root.upgrade()) return false;
    const PathCommit commit = custom_path_commit(text_of(s->working_dir_input, app), home_folder());
    if (commit.kind != PathCommit::Kind::Store) {
        repaint_shell_group(root, app);
        return false;
    }
    if (config_now(app).working_directory.path != commit.path)
        write_config(root, app, [&](cfg::Config& c) { c.working_directory.path = commit.path; });
    // A path written from the home folder shows as kept.
    if (const TextInput* t = s->working_dir_input.read(app); t && trimmed(t->value()) != commit.path)
        s->working_dir_input.update(app, [&](TextInput& in, Context<TextInput>& icx) { in.set_value(commit.path, icx); });
    return true;
}

AnyElement render_shell_group(PageScope& scope) {
    App& app = scope.app;
    SettingsState& s = scope.state;
    const cfg::Config c = config_now(app);
    // The tab area's cells, as the window draws them now.
    s.refresh_window_shells = [area = tab_strip::area_state(scope.window, app)](App& a) {
        area.update(a, [](tab_strip::AreaState& st, Context<tab_strip::AreaState>&) { st.shells.reset(); });
    };
    auto group = div().flex().flex_col().w_full();
    group.child(section_intro(scope, tr(msg::SettingsSectionShell),
                              i18n::fill_once(i18n::t(msg::SettingsShellIntro), {{"default", tr(msg::SettingsYourLoginShell)}})));
    auto program = div().flex().flex_row().items_center().gap(px(4)).w(px(300)).max_w(relative(1.f));
    program.child(AnyElement(div().flex_grow(1).min_w(px(0)).child(s.shell_program_input)));
    program.child(detected_menu(scope));
    group.child(settings_row(scope, tr(msg::SettingsProgram), tr(msg::SettingsProgramDescription), AnyElement(std::move(program))));
    std::optional<std::string> quote_error;
    // Checked on the text as it stands, so the error appears and goes while typing, before
    // anything is committed.
    if (!lorv_app::window::model::split_shell_args(text_of(s.shell_args_input, app))) quote_error = tr(msg::SettingsQuotesUnbalanced);
    group.child(settings_row(scope, tr(msg::SettingsArguments), tr(msg::SettingsArgumentsDescription),
                             input_with_error(s.shell_args_input, std::move(quote_error), scope, 300)));
    if (const Choice* wd = find_choice("wd-strategy")) group.child(choice_row(scope, *wd));
    // The path row follows the saved strategy. Under another strategy it is not drawn, and the
    // saved path stays in the configuration.
    if (c.working_directory.strategy == cfg::WdStrategy::Custom) {
        std::optional<std::string> error;
        // The same check as in commit_custom_path, made on the typed text at each draw; it asks
        // the file system whether the folder exists.
        const PathCommit shown = custom_path_commit(text_of(s.working_dir_input, app), home_folder());
        if (shown.kind == PathCommit::Kind::Missing) error = tr(msg::SettingsDirectoryMissing);
        if (shown.kind == PathCommit::Kind::NotAbsolute) error = tr(msg::SettingsPathNotAbsolute);
        group.child(settings_row(scope, tr(msg::SettingsCustomPath), tr(msg::SettingsCustomPathDescription),
                                 input_with_error(s.working_dir_input, std::move(error), scope, 300)));
    }
    group.child(AnyElement(div().mt(rems(0.5f)).child(note(scope, tr(msg::SettingsShellNote)))));
    return AnyElement(std::move(group));
}

}  // namespace lorv_app::settings::pages
