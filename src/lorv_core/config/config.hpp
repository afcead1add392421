#pragma once
// The configuration directory and the files in it (where it is, how every
// persisted file is written atomically, how a file that cannot be read back
// is set aside), and the user configuration `Config` kept in config.json:
// its record, loading with repair, saving, and the new-pane settings.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/base/json_describe.hpp"
#include "lorv_core/base/uuid.hpp"
#include "lorv_core/config/cli_agent.hpp"
#include "lorv_core/config/ssh_profile.hpp"

namespace lorv_core::config {

// Tolerant reading of a config.json value: a field given
// `.lenient(config::de_lenient)` whose value does not convert is logged
// ("ignoring invalid config value {}: {}; using default") and keeps its
// default; a list is replaced whole.
void de_lenient(const base::json::Value& value, const base::Error& error);

// Resolved afresh on every call: the override set at start, else
// LORV_CONFIG_DIR (when not empty), else default_config_dir().
std::optional<std::filesystem::path> config_dir();
// $HOME/.config/lorv, ignoring the override and LORV_CONFIG_DIR.
std::optional<std::filesystem::path> default_config_dir();
std::optional<std::filesystem::path> config_path(std::string_view file_name);

// Sets the process-wide directory override once; later calls are ignored.
void set_config_dir_override(std::filesystem::path dir);
// The override as given on a command line: the first "--config-dir=VALUE"
// or "--config-dir VALUE"; nothing when it is the last argument.
std::optional<std::filesystem::path> config_dir_from_args(int argc, const char* const* argv);

// Replaces `path` with exactly `bytes`: written to ".{name}.tmp.{pid}"
// beside it (0600 when private, else 0666, less the umask), synced, renamed
// over the target. Writers of one path within this process take turns. The
// parent directory is never created.
base::Result<void> write_atomic_mode(const std::filesystem::path& path, std::string_view bytes, bool private_file);

// The name to set a bad copy of `path` aside under now: "{stem}.json.corrupt",
// else the first free of ".1" to ".7", else the oldest of the eight.
std::filesystem::path quarantine_path(const std::filesystem::path& path);
// The aside name that already holds exactly `bytes`, if one does.
std::optional<std::filesystem::path> already_kept(const std::filesystem::path& path, std::string_view bytes);
// Copies a file that failed to load aside (unless it is empty or an identical
// copy is kept); logs the outcome and answers where the copy is, if anywhere.
std::optional<std::filesystem::path> quarantine(const std::filesystem::path& path);

// `bytes` without a leading UTF-8 byte order mark.
std::string_view strip_bom(std::string_view bytes);
// Seconds since 1970-01-01 UTC; 0 before that.
std::uint64_t unix_now();

// --- the configuration record --------------------------------------------

enum class LinkFileOpen : std::uint8_t { Internal,
                                         System,
                                         Command };
enum class NewTabPosition : std::uint8_t { AfterCurrent,
                                           End };
enum class TabBarPosition : std::uint8_t { Top,
                                           Left };
enum class RightPanelTab : std::uint8_t { Info,
                                          Changes,
                                          Files };
enum class DiffViewMode : std::uint8_t { Split,
                                         Unified };
enum class DocumentLayout : std::uint8_t { Dock,
                                           Fill };
enum class SidebarGrouping : std::uint8_t { Repo,
                                            RepoOrDirectory,
                                            None };
enum class NotifyMode : std::uint8_t { Never,
                                       Unfocused,
                                       Always };
enum class UpdateChannel : std::uint8_t { Stable,
                                          Nightly };
enum class BellMode : std::uint8_t { None,
                                     Visual,
                                     Audible,
                                     Both };
enum class CursorStyle : std::uint8_t { Block,
                                        Bar,
                                        Underline };
enum class MouseZoomModifier : std::uint8_t { Platform,
                                              Ctrl,
                                              Alt,
                                              None };
enum class StartupMode : std::uint8_t { Normal,
                                        Maximized,
                                        Fullscreen };
enum class WdStrategy : std::uint8_t { Inherit,
                                       Home,
                                       Custom };

// "Stable" or "Nightly", for diagnostics.
std::string_view display_name(UpdateChannel channel);

// The shell of new panes.
struct ShellConfig {
    std::string program;  // looked up on PATH, or an absolute path
    std::vector<std::string> args;

    bool operator==(const ShellConfig&) const = default;
};

// A further shell offered for new panes.
struct CustomShell {
    std::string label;
    std::string program;
    std::vector<std::string> args;

    bool operator==(const CustomShell&) const = default;
};

// Types a keychain secret into a pane when its output matches. The secret
// lives under the service "lorv-password-trigger", account `credential`.
struct PasswordTrigger {
    std::string name;
    std::string pattern;
    bool regex = false;  // false: `pattern` is literal text
    std::string credential;
    bool send_enter = true;
    bool enabled = true;
    std::uint64_t cooldown_ms = 1500;

    bool operator==(const PasswordTrigger&) const = default;
};

// Where a fresh shell starts when it has nothing to inherit.
struct WorkingDirectory {
    WdStrategy strategy = WdStrategy::Inherit;
    std::string path;  // the directory of Custom

    bool operator==(const WorkingDirectory&) const = default;
};

// Use record of one SSH profile or palette command.
struct ProfileUsage {
    std::uint32_t count = 0;
    std::uint64_t last_used = 0;  // seconds since 1970

    // One more use now; the count stops at its maximum.
    void record_use();

    bool operator==(const ProfileUsage&) const = default;
};

// One user binding, or several of the same action; written back in the form
// it was read.
struct KeybindingOverride {
    std::variant<std::string, std::vector<std::string>> chords;

    bool operator==(const KeybindingOverride&) const = default;
};

// OpenType features of terminal text: (tag, value) pairs in the order read.
// Immutable and shared between copies of a configuration.
class FontFeatures {
public:
    using List = std::vector<std::pair<std::string, std::uint32_t>>;

    FontFeatures() : list_(std::make_shared<const List>()) {}
    explicit FontFeatures(List list) : list_(std::make_shared<const List>(std::move(list))) {}

    const List& list() const { return *list_; }
    bool operator==(const FontFeatures& other) const { return list() == other.list(); }

private:
    std::shared_ptr<const List> list_;
};

std::string default_prefix();
std::string default_preset();
std::string default_gui_language();
std::string default_word_separators();
std::vector<std::string> default_font_fallbacks();

// What a load found. The last two are failures: the value returned with
// them refuses to be saved.
enum class LoadOutcome : std::uint8_t { Loaded,
                                        Missing,
                                        ParseFailed,
                                        ReadFailed };

// The whole user configuration: one member per key of config.json, in the
// order they are written. A default-constructed value is the configuration
// of a user without config.json.
struct Config {
    std::string font_family = "Bitstream Vera Sans Mono";
    std::vector<std::string> font_fallbacks = default_font_fallbacks();
    std::optional<std::string> font_family_bold;
    std::optional<std::string> font_family_italic;
    std::optional<FontFeatures> font_features;
    bool draw_bold_font = true;
    float font_size = 18.0f;
    float line_height = 1.4f;
    float ui_font_size = 16.0f;
    std::optional<std::string> ui_font_family;
    std::string theme = "light";
    std::string theme_preset = "light";
    bool theme_follow_system = false;
    std::string theme_preset_light = "light";
    std::string theme_preset_dark = "dark";
    bool theme_legible_palette = true;
    std::optional<float> window_opacity;  // none: the theme decides
    std::optional<bool> window_blur;      // none: the theme decides
    bool dim_inactive_panes = true;
    std::map<std::string, KeybindingOverride> keybindings;
    std::string keybinding_preset = default_preset();
    std::string prefix = default_prefix();
    std::optional<ShellConfig> shell;  // none: the login shell
    std::vector<CustomShell> custom_shells;
    std::vector<PasswordTrigger> password_triggers;
    bool link_url = true;
    // None only after reading a file without a valid value; the loader
    // resolves it from link_file_command.
    std::optional<LinkFileOpen> link_file_open = LinkFileOpen::System;
    std::optional<std::string> link_file_command;
    bool ssh_loopback_forward = true;
    bool cursor_blink = true;
    double cursor_blink_interval_secs = 0.53;
    std::uint64_t scrollback_limit = 10000;
    NewTabPosition new_tab_position = NewTabPosition::AfterCurrent;
    TabBarPosition tab_bar_position = TabBarPosition::Left;
    bool tab_show_user_host = false;
    bool tab_show_cwd_basename = true;
    bool tab_show_git_branch = true;
    bool tab_show_agent_icon = true;
    float sidebar_width = 220.0f;
    bool sidebar_collapsed = false;
    bool right_panel_visible = false;
    float right_panel_width = 260.0f;
    RightPanelTab right_panel_tab = RightPanelTab::Info;
    DiffViewMode diff_view = DiffViewMode::Split;
    DocumentLayout document_layout = DocumentLayout::Dock;
    float document_ratio = 0.5f;
    bool scm_graph_expanded = false;
    SidebarGrouping sidebar_grouping = SidebarGrouping::Repo;
    std::vector<std::string> sidebar_collapsed_groups;
    bool sidebar_diff_preview = true;
    NotifyMode notify_on_command_finish = NotifyMode::Unfocused;
    bool check_for_updates = true;
    UpdateChannel update_channel = UpdateChannel::Stable;
    bool auto_download_updates = true;
    bool install_cli_on_path = false;
    std::string gui_language = default_gui_language();
    std::uint64_t notify_threshold_secs = 10;
    bool restore_session = false;
    bool show_tray_icon = true;
    BellMode bell = BellMode::Visual;
    bool tab_completion = true;
    CursorStyle cursor_style = CursorStyle::Block;
    bool macos_option_as_alt = false;
    bool mouse_hide_while_typing = true;
    bool focus_follows_mouse = false;
    float mouse_scroll_multiplier = 1.0f;
    bool smooth_scroll = true;
    bool mouse_reporting = true;
    MouseZoomModifier mouse_zoom_modifier = MouseZoomModifier::Platform;
    bool clipboard_trim_trailing_spaces = false;
    bool copy_on_select = false;
    std::optional<std::string> http_proxy;  // none: the system proxy
    bool smart_select = true;
    std::string word_separators = default_word_separators();
    StartupMode startup_mode = StartupMode::Normal;
    bool remember_window_size = true;
    WorkingDirectory working_directory;
    std::map<std::string, std::string> env;
    std::vector<ssh_profile::SshProfile> ssh_profiles;
    bool verify_host_keys = true;
    bool ssh_warn_on_close = false;
    std::map<base::Uuid, ProfileUsage> ssh_profile_frecency;
    std::map<std::string, ProfileUsage> command_frecency;
    std::map<std::string, std::string> agent_commands;
    bool restore_agent_sessions = true;
    bool per_pane_history = false;

    // Never read or written: the value came from a failed load and must not
    // be saved over the file.
    bool load_failed = false;

    // The configuration of a user without config.json.
    static Config defaults() { return Config{}; }

    // config.json read, repaired into range and its unusable shells dropped
    // (logged, the file left alone). Never fails: a missing file gives the
    // defaults; a file that cannot be read or parsed gives the defaults with
    // load_failed set, and one that does not parse is also kept aside.
    static std::pair<Config, LoadOutcome> load_with_outcome();

    // Writes the whole configuration to config.json (private mode), creating
    // the directory. Refuses a value from a failed load; every failure is
    // logged, never returned.
    void save() const;
    // What save() writes: the configuration as the file's text; empty when
    // it cannot be serialised (logged).
    std::string file_text() const;

    // The blink period of the cursor, 0.1 s to 2 s.
    std::chrono::duration<double> cursor_blink_interval() const;

    // Count one use of a profile or palette command and save.
    void record_ssh_profile_use(const base::Uuid& profile_id);
    void record_command_use(const std::string& command_id);

    bool operator==(const Config&) const = default;
};

// The user's extra coding-agent command names (keys lower-cased in ASCII),
// loaded once per process on first use.
const cli_agent::AgentAliases& agent_commands_cached();

// Whether `program` can be started as a shell: not a shell builtin, a known
// shell name, an existing regular file, or a bare name found on PATH.
bool shell_program_is_usable(std::string_view program);

// --- new-pane settings, each from a fresh load of config.json ---------------

// The configured shell of new panes; none means the login shell.
std::optional<ShellConfig> shell_command();
// Where a fresh shell starts when it has nothing to inherit: none for
// "inherit", else HOME or the custom path (not checked, "~" kept).
std::optional<std::filesystem::path> working_directory_base();
// Extra environment variables of new panes.
std::map<std::string, std::string> extra_env();

}  // namespace lorv_core::config

namespace lorv_core::base::json {

#define LORV_CONFIG_ENUM(E, N, ...)                                                                   \
    template <>                                                                                       \
    struct EnumNames<config::E> {                                                                     \
        using enum config::E;                                                                         \
        static constexpr std::string_view name = #E;                                                  \
        static constexpr std::array<std::pair<config::E, std::string_view>, N> values{{__VA_ARGS__}}; \
    };

LORV_CONFIG_ENUM(LinkFileOpen, 3, {Internal, "internal"}, {System, "system"}, {Command, "command"})
LORV_CONFIG_ENUM(NewTabPosition, 2, {AfterCurrent, "after-current"}, {End, "end"})
LORV_CONFIG_ENUM(TabBarPosition, 2, {Top, "top"}, {Left, "left"})
// "git" and "scm" are read as Changes; only the first spelling is written.
LORV_CONFIG_ENUM(RightPanelTab, 5, {Info, "info"}, {Changes, "changes"}, {Changes, "git"}, {Changes, "scm"},
                 {Files, "files"})
LORV_CONFIG_ENUM(DiffViewMode, 2, {Split, "split"}, {Unified, "unified"})
LORV_CONFIG_ENUM(DocumentLayout, 2, {Dock, "dock"}, {Fill, "fill"})
LORV_CONFIG_ENUM(SidebarGrouping, 3, {Repo, "repo"}, {RepoOrDirectory, "repo-or-directory"}, {None, "none"})
LORV_CONFIG_ENUM(NotifyMode, 3, {Never, "never"}, {Unfocused, "unfocused"}, {Always, "always"})
LORV_CONFIG_ENUM(UpdateChannel, 2, {Stable, "stable"}, {Nightly, "nightly"})
LORV_CONFIG_ENUM(BellMode, 4, {None, "none"}, {Visual, "visual"}, {Audible, "audible"}, {Both, "both"})
LORV_CONFIG_ENUM(CursorStyle, 3, {Block, "block"}, {Bar, "bar"}, {Underline, "underline"})
LORV_CONFIG_ENUM(MouseZoomModifier, 4, {Platform, "platform"}, {Ctrl, "ctrl"}, {Alt, "alt"}, {None, "none"})
LORV_CONFIG_ENUM(StartupMode, 3, {Normal, "normal"}, {Maximized, "maximized"}, {Fullscreen, "fullscreen"})
LORV_CONFIG_ENUM(WdStrategy, 3, {Inherit, "inherit"}, {Home, "home"}, {Custom, "custom"})

#undef LORV_CONFIG_ENUM

template <>
struct Describe<config::ShellConfig> {
    using T = config::ShellConfig;
    static constexpr std::string_view name = "ShellConfig";
    static constexpr auto fields = std::make_tuple(field("program", &T::program).required(), field("args", &T::args));
};

template <>
struct Describe<config::CustomShell> {
    using T = config::CustomShell;
    static constexpr std::string_view name = "CustomShell";
    static constexpr auto fields =
        std::make_tuple(field("label", &T::label), field("program", &T::program), field("args", &T::args));
};

template <>
struct Describe<config::PasswordTrigger> {
    using T = config::PasswordTrigger;
    static constexpr std::string_view name = "PasswordTrigger";
    static constexpr auto fields =
        std::make_tuple(field("name", &T::name), field("pattern", &T::pattern), field("regex", &T::regex),
                        field("credential", &T::credential), field("send_enter", &T::send_enter),
                        field("enabled", &T::enabled), field("cooldown_ms", &T::cooldown_ms));
};

template <>
struct Describe<config::WorkingDirectory> {
    using T = config::WorkingDirectory;
    static constexpr std::string_view name = "WorkingDirectory";
    static constexpr auto fields =
        std::make_tuple(field("strategy", &T::strategy).lenient(&config::de_lenient), field("path", &T::path));
};

template <>
struct Describe<config::ProfileUsage> {
    using T = config::ProfileUsage;
    static constexpr std::string_view name = "ProfileUsage";
    static constexpr auto fields = std::make_tuple(field("count", &T::count), field("last_used", &T::last_used));
};

// A string or an array of strings.
template <>
struct Codec<config::KeybindingOverride> {
    static Result<config::KeybindingOverride> read(const Value& v);
    static Value write(const config::KeybindingOverride& k);
};

// An object of tag to number; bad tags and numbers are logged and skipped.
template <>
struct Codec<config::FontFeatures> {
    static Result<config::FontFeatures> read(const Value& v);
    static Value write(const config::FontFeatures& f);
};

// Every key in member order, never load_failed. Reading takes missing keys
// from the defaults, except link_file_open, which reads as none.
template <>
struct Codec<config::Config> {
    static Result<config::Config> read(const Value& v);
    static Value write(const config::Config& c);
};

}  // namespace lorv_core::base::json
