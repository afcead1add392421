#include "lorv_core/config/config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "lorv_core/base/json.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config_settle.hpp"
#include "lorv_core/config/shells.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/platform/fs.hpp"
#include "lorv_core/platform/text_file.hpp"

namespace lorv_core::config {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "lorv_core::config";

std::atomic<const fs::path*> g_override{nullptr};

std::optional<std::string> env_nonempty(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

// One mutex per target path: the temporary name is per process, so two
// threads saving the same file must not interleave.
std::mutex& path_lock(const fs::path& path) {
    static std::mutex registry_mutex;
    static std::map<fs::path, std::unique_ptr<std::mutex>> locks;
    std::lock_guard guard(registry_mutex);
    auto& slot = locks[path];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

}  // namespace

void de_lenient(const base::json::Value& value, const base::Error& error) {
    base::log::warn(kTarget, "ignoring invalid config value {}: {}; using default", base::json::dump(value), error.to_string());
}

std::optional<fs::path> default_config_dir() {
    auto home = env_nonempty("HOME");
    if (!home) return std::nullopt;
    return fs::path(*home) / ".config/lorv";
}

std::optional<fs::path> config_dir() {
    if (const fs::path* o = g_override.load(std::memory_order_acquire)) return *o;
    if (auto d = env_nonempty("LORV_CONFIG_DIR")) return fs::path(*d);
    return default_config_dir();
}

std::optional<fs::path> config_path(std::string_view file_name) {
    auto d = config_dir();
    if (!d) return std::nullopt;
    return *d / fs::path(file_name);
}

void set_config_dir_override(fs::path dir) {
    auto* fresh = new fs::path(std::move(dir));
    const fs::path* expected = nullptr;
    if (!g_override.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) delete fresh;
}

std::optional<fs::path> config_dir_from_args(int argc, const char* const* argv) {
    constexpr std::string_view kFlag = "--config-dir";
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a.starts_with(kFlag) && a.size() > kFlag.size() && a[kFlag.size()] == '=')
            return fs::path(std::string(a.substr(kFlag.size() + 1)));
        if (a == kFlag) {
            if (i + 1 < argc) return fs::path(argv[i + 1]);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

base::Result<void> write_atomic_mode(const fs::path& path, std::string_view bytes, bool private_file) {
    if (path.native().find('\0') != std::string::npos)
        return base::fail(base::ErrorKind::InvalidInput, "file name contained an unexpected NUL byte");
    fs::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    std::string name = path.filename().string();
    if (name.empty() || name == "." || name == ".." || !base::text::is_valid_utf8(name)) name = "out";
    fs::path tmp = dir / ("." + name + ".tmp." + std::to_string(::getpid()));

    std::error_code ec;
    fs::path key = fs::absolute(path, ec);
    std::lock_guard guard(path_lock((ec ? path : key).lexically_normal()));

    platform::UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, private_file ? 0600 : 0666));
    if (!fd) return base::fail(base::Error::last_os());
    LORV_TRY_VOID(platform::write_all(fd.get(), bytes));
    // A failed sync (a file system without it) does not fail the write.
    (void)platform::full_sync(fd.get());
    fd.reset();

    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        base::Error e = base::Error::last_os();
        ::unlink(tmp.c_str());
        return base::fail(std::move(e));
    }
    // Private files are the layout tree and its kin: make the rename itself
    // durable so a crash cannot bring back the previous tree.
    if (private_file) (void)platform::sync_directory(dir);
    return {};
}

std::string_view strip_bom(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return bytes;
}

std::uint64_t unix_now() {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return secs.count() < 0 ? 0 : static_cast<std::uint64_t>(secs.count());
}

// --- the configuration record --------------------------------------------

std::string_view display_name(UpdateChannel channel) {
    return channel == UpdateChannel::Nightly ? "Nightly" : "Stable";
}

void ProfileUsage::record_use() {
    if (count < std::numeric_limits<std::uint32_t>::max()) ++count;
    last_used = unix_now();
}

std::string default_prefix() { return "ctrl-b"; }
std::string default_preset() { return "default"; }
std::string default_gui_language() { return "en"; }
std::string default_word_separators() { return ",\u2502`|:\"' ()[]{}<>\t"; }
// Linux names none: the text system's stand-ins and then fontconfig's own
// match for the character choose among the families installed here, where
// a list of another desktop's fonts would only be looked up in vain.
std::vector<std::string> default_font_fallbacks() {
#if defined(__APPLE__)
    return {"Menlo", "Hasklug Nerd Font Mono", "Maple Mono NF CN", "PingFang SC", "Apple Color Emoji"};
#else
    return {};
#endif
}

namespace {

// The record as read from a file: like the defaults, except that
// link_file_open is none until the file gives a valid value, so that the
// loader can resolve it from link_file_command. Reading and writing go
// through this type; nothing else sees it.
struct ConfigWire : Config {
    ConfigWire() { link_file_open.reset(); }
    explicit ConfigWire(const Config& c) : Config(c) {}
};

}  // namespace

}  // namespace lorv_core::config

namespace lorv_core::base::json {

using config::Config;
using config::ConfigWire;

#define F(key) \
    Field<ConfigWire, decltype(Config::key)> { #key, &Config::key }
#define L(key) F(key).lenient(&config::de_lenient)

template <>
struct Describe<ConfigWire> {
    static constexpr std::string_view name = "Config";
    static constexpr auto fields = std::make_tuple(
        F(font_family), F(font_fallbacks), F(font_family_bold), F(font_family_italic), F(font_features),
        F(draw_bold_font), F(font_size), F(line_height), F(ui_font_size), F(ui_font_family), F(theme),
        F(theme_preset), F(theme_follow_system), F(theme_preset_light), F(theme_preset_dark),
        F(theme_legible_palette), F(window_opacity), F(window_blur), F(dim_inactive_panes), F(keybindings),
        F(keybinding_preset), F(prefix), F(shell), L(custom_shells), L(password_triggers), F(link_url),
        L(link_file_open), F(link_file_command), F(ssh_loopback_forward), F(cursor_blink),
        F(cursor_blink_interval_secs), F(scrollback_limit), L(new_tab_position), L(tab_bar_position),
        F(tab_show_user_host), F(tab_show_cwd_basename), F(tab_show_git_branch), F(tab_show_agent_icon),
        F(sidebar_width), F(sidebar_collapsed), F(right_panel_visible), F(right_panel_width), L(right_panel_tab),
        L(diff_view), L(document_layout), F(document_ratio), F(scm_graph_expanded), L(sidebar_grouping),
        L(sidebar_collapsed_groups), F(sidebar_diff_preview), L(notify_on_command_finish), F(check_for_updates),
        L(update_channel), F(auto_download_updates), F(install_cli_on_path), F(gui_language),
        F(notify_threshold_secs), F(restore_session), F(show_tray_icon), L(bell), F(tab_completion),
        L(cursor_style), F(macos_option_as_alt), F(mouse_hide_while_typing), F(focus_follows_mouse),
        F(mouse_scroll_multiplier), F(smooth_scroll), F(mouse_reporting), L(mouse_zoom_modifier),
        F(clipboard_trim_trailing_spaces), F(copy_on_select), F(http_proxy), F(smart_select), F(word_separators),
        L(startup_mode), F(remember_window_size), F(working_directory), F(env), F(ssh_profiles),
        F(verify_host_keys), F(ssh_warn_on_close), F(ssh_profile_frecency), F(command_frecency),
        F(agent_commands), F(restore_agent_sessions), F(per_pane_history));
};

#undef L
#undef F

static_assert(std::tuple_size_v<decltype(Describe<ConfigWire>::fields)> == 86);

Result<Config> Codec<Config>::read(const Value& v) {
    auto wire = Codec<ConfigWire>::read(v);
    if (!wire) return std::unexpected(std::move(wire.error()));
    return Config(std::move(static_cast<Config&>(*wire)));
}

Value Codec<Config>::write(const Config& c) { return Codec<ConfigWire>::write(ConfigWire(c)); }

Result<config::KeybindingOverride> Codec<config::KeybindingOverride>::read(const Value& v) {
    if (v.is_string()) return config::KeybindingOverride{v.get<std::string>()};
    if (auto list = Codec<std::vector<std::string>>::read(v)) return config::KeybindingOverride{std::move(*list)};
    return std::unexpected(custom("data did not match any variant of untagged enum KeybindingOverride"));
}

Value Codec<config::KeybindingOverride>::write(const config::KeybindingOverride& k) {
    return std::visit([](const auto& chords) { return to_value(chords); }, k.chords);
}

namespace {

bool valid_feature_tag(std::string_view tag) {
    if (tag.size() != 4) return false;
    for (char c : tag)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

Result<config::FontFeatures> Codec<config::FontFeatures>::read(const Value& v) {
    if (!v.is_object()) return std::unexpected(invalid_type(v, "a map of font features"));
    config::FontFeatures::List list;
    for (const auto& [tag, value] : v.items()) {
        if (!value.is_null() && !value.is_boolean() && !value.is_number())
            return std::unexpected(custom("data did not match any variant of untagged enum FeatureValue"));
        if (!valid_feature_tag(tag)) {
            log::error(config::kTarget, "Incorrect font feature tag: {}", tag);
            continue;
        }
        if (value.is_null()) continue;
        if (value.is_boolean()) {
            list.emplace_back(tag, value.get<bool>() ? 1u : 0u);
        } else if (value.is_number_unsigned()) {
            // Larger numbers keep their low 32 bits.
            list.emplace_back(tag, static_cast<std::uint32_t>(value.get<std::uint64_t>()));
        } else {
            log::error(config::kTarget, "Incorrect font feature value {} for feature tag {}", value.dump(), tag);
        }
    }
    return config::FontFeatures(std::move(list));
}

Value Codec<config::FontFeatures>::write(const config::FontFeatures& f) {
    // A tag read twice is written once, with its last value: a key given
    // twice would make the whole file unreadable on the next load.
    Value o = Value::object();
    for (const auto& [tag, value] : f.list()) o[tag] = value;
    return o;
}

}  // namespace lorv_core::base::json

namespace lorv_core::config {

// --- loading and saving ------------------------------------------------------

namespace {

constexpr std::string_view kConfigFile = "config.json";

bool blank(std::string_view s) { return base::text::trim(s).empty(); }

// A number is unusable when it is not finite or not above zero.
template <class F>
F usable_or(F value, F fallback) {
    return std::isfinite(value) && value > 0 ? value : fallback;
}

// A value the file gave that is not used as it is: the key, what was read
// and what is kept.
template <class V>
void note_kept(std::string_view key, const V& read, const V& kept) {
    if (read == kept) return;
    base::log::warn(kTarget, "config value {} = {} is out of range; using {}", key, read, kept);
}

// Unusable numbers take `fallback`; then the number is kept within its bounds.
template <class F>
void bring_into_range(std::string_view key, F& value, F fallback, F low, F high) {
    F read = value;
    value = std::clamp(usable_or(value, fallback), low, high);
    note_kept(key, read, value);
}

template <class N>
void bring_within(std::string_view key, N& value, N low, N high) {
    N read = value;
    value = std::clamp(value, low, high);
    note_kept(key, read, value);
}

void sanitize(Config& c) {
    bring_into_range("font_size", c.font_size, 18.0f, 4.0f, 256.0f);
    bring_into_range("line_height", c.line_height, 1.4f, 0.5f, 4.0f);
    bring_into_range("ui_font_size", c.ui_font_size, 16.0f, 12.0f, 24.0f);
    if (c.ui_font_family && blank(*c.ui_font_family)) c.ui_font_family.reset();
    bring_within<std::uint64_t>("scrollback_limit", c.scrollback_limit, 100, 100000);
    bring_into_range("cursor_blink_interval_secs", c.cursor_blink_interval_secs, 0.53, 0.1, 2.0);
    bring_into_range("mouse_scroll_multiplier", c.mouse_scroll_multiplier, 1.0f, 0.1f, 10.0f);
    bring_within<std::uint64_t>("notify_threshold_secs", c.notify_threshold_secs, 1, 3600);
    if (c.window_opacity) {
        float read = *c.window_opacity;
        if (std::isfinite(read)) {
            c.window_opacity = std::clamp(read, 0.2f, 1.0f);
            note_kept("window_opacity", read, *c.window_opacity);
        } else {
            c.window_opacity.reset();
            base::log::warn(kTarget, "config value window_opacity = {} is out of range; using none", read);
        }
    }
    bring_into_range("sidebar_width", c.sidebar_width, 220.0f, 100.0f, 2000.0f);
    bring_into_range("right_panel_width", c.right_panel_width, 260.0f, 100.0f, 2000.0f);
    bring_into_range("document_ratio", c.document_ratio, 0.5f, 0.2f, 0.8f);
    if (c.link_file_command && blank(*c.link_file_command)) c.link_file_command.reset();
    if (!c.link_file_open) c.link_file_open = c.link_file_command ? LinkFileOpen::Command : LinkFileOpen::System;
    if (c.http_proxy) {
        std::string trimmed(base::text::trim(*c.http_proxy));
        if (trimmed.empty())
            c.http_proxy.reset();
        else
            c.http_proxy = std::move(trimmed);
    }
    if (c.gui_language != "en" && c.gui_language != "zh-CN" && c.gui_language != "ja-JP") c.gui_language = "en";
    if (c.shell && !shell_program_is_usable(c.shell->program)) {
        base::log::warn(kTarget,
                        "configured shell program {:?} is not a spawnable binary; clearing it so new tabs use the login shell",
                        c.shell->program);
        c.shell.reset();
    }
    std::erase_if(c.custom_shells, [](const CustomShell& s) {
        if (shell_program_is_usable(s.program)) return false;
        base::log::warn(kTarget, "dropping custom shell {:?}: program {:?} is not spawnable", s.label, s.program);
        return true;
    });
}

// What tells one state of a file from another without reading it.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t mtime_sec = 0;
    long mtime_nsec = 0;
    bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> stamp_of(const fs::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

}  // namespace

std::pair<Config, LoadOutcome> Config::load_with_outcome() {
    return load_settled([] { std::this_thread::sleep_for(kConfigSettle); });
}

std::pair<Config, LoadOutcome> load_settled(const std::function<void()>& settle) {
    auto path = config_path(kConfigFile);
    if (!path) return {Config{}, LoadOutcome::Missing};
    for (int round = 1;; ++round) {
        auto before = stamp_of(*path);
        auto text = platform::read_utf8_file(*path);
        if (!text) {
            if (text.error().kind() == base::ErrorKind::NotFound) return {Config{}, LoadOutcome::Missing};
            base::log::warn(kTarget, "failed to read config at {}: {}; using defaults, writes suppressed",
                            path->string(), text.error().to_string());
            Config failed;
            failed.load_failed = true;
            return {std::move(failed), LoadOutcome::ReadFailed};
        }
        auto parsed = base::json::from_str<Config>(*text, {.skip_bom = true});
        if (parsed) {
            // Unusable shells are dropped from the value only: another
            // process, or this one after a mount, may well be able to start
            // them, so the file keeps them.
            sanitize(*parsed);
            return {std::move(*parsed), LoadOutcome::Loaded};
        }
        // An editor that writes the file in place can be read half way (or
        // just truncated): the file is taken as broken only once it holds
        // still across a pause.
        settle();
        auto again = platform::read_utf8_file(*path);
        bool still = before && before == stamp_of(*path) && again && *again == *text;
        if (!still && round < kConfigSettleRounds) continue;
        base::log::warn(kTarget, "failed to parse config at {}: {}; keeping it aside and using defaults",
                        path->string(), parsed.error().to_string());
        if (still)
            quarantine(*path);
        else
            base::log::warn(kTarget, "{} kept changing while it was read; not keeping a copy", path->string());
        Config failed;
        failed.load_failed = true;
        return {std::move(failed), LoadOutcome::ParseFailed};
    }
}

void Config::save() const {
    if (load_failed) {
        base::log::warn(kTarget, "not saving over a config file that failed to load; fix or remove it first");
        return;
    }
    auto path = config_path(kConfigFile);
    if (!path) return;
    std::error_code ec;
    fs::create_directories(path->parent_path().empty() ? fs::path(".") : path->parent_path(), ec);
    std::string bytes = file_text();
    if (bytes.empty()) return;
    // Private: the file can hold proxy credentials and environment values.
    if (auto written = write_atomic_mode(*path, bytes, true); !written)
        base::log::warn(kTarget, "failed to write config at {}: {}", path->string(), written.error().to_string());
}

std::string Config::file_text() const {
    try {
        return base::json::to_string(*this, true);
    } catch (const std::exception& e) {
        base::log::warn(kTarget, "failed to serialize config: {}", e.what());
        return {};
    }
}

std::chrono::duration<double> Config::cursor_blink_interval() const {
    return std::chrono::duration<double>(std::clamp(usable_or(cursor_blink_interval_secs, 0.53), 0.1, 2.0));
}

void Config::record_ssh_profile_use(const base::Uuid& profile_id) {
    ssh_profile_frecency[profile_id].record_use();
    save();
}

void Config::record_command_use(const std::string& command_id) {
    command_frecency[command_id].record_use();
    save();
}

const cli_agent::AgentAliases& agent_commands_cached() {
    static const cli_agent::AgentAliases commands = [] {
        cli_agent::AgentAliases out;
        for (const auto& [name, slug] : Config::load_with_outcome().first.agent_commands)
            out.insert_or_assign(base::text::ascii_lower(name), slug);
        return out;
    }();
    return commands;
}

// --- shells and new-pane settings ----------------------------------------------

namespace {

bool ascii_iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Builtins and keywords that a shell would run itself rather than start.
constexpr std::array<std::string_view, 40> kNeverShells{
    "source", ".", "builtin", "command", "eval", "exec", "type", "hash", "alias", "unalias",
    "export", "unset", "readonly", "local", "typeset", "set", "shift", "cd", "pwd", "popd",
    "pushd", "dirs", "return", "exit", "logout", "times", "trap", "ulimit", "umask", "wait",
    "jobs", "fg", "bg", ":", "break", "continue", "true", "false", "test", "["};

bool any_iequals(std::span<const std::string_view> words, std::string_view s) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return ascii_iequals(w, s); });
}

}  // namespace

bool shell_program_is_usable(std::string_view program) {
    std::string_view p = base::text::trim(program);
    if (p.empty()) return false;
    if (any_iequals(kNeverShells, p)) return false;
    // A known shell's name is looked up like any other: one that is not
    // installed cannot start.
    std::string name(p);
    if (name.find('\0') != std::string::npos) return false;
    if (shells::path_components(p).size() > 1 || p.starts_with('.')) return shells::is_regular_file(name);
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string_view dirs = path;
    std::size_t pos = 0;
    for (;;) {
        std::size_t end = dirs.find(':', pos);
        std::string_view dir = dirs.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // An empty entry stands for the working directory.
        std::string candidate = dir.empty() ? name : std::string(dir) + "/" + name;
        if (shells::is_regular_file(candidate)) return true;
        if (end == std::string_view::npos) return false;
        pos = end + 1;
    }
}

std::optional<ShellConfig> shell_command() { return Config::load_with_outcome().first.shell; }

std::optional<fs::path> working_directory_base() {
    WorkingDirectory wd = Config::load_with_outcome().first.working_directory;
    if (wd.strategy == WdStrategy::Inherit) return std::nullopt;
    if (wd.strategy == WdStrategy::Custom) {
        std::string_view custom = base::text::trim(wd.path);
        if (!custom.empty()) return fs::path(std::string(custom));
    }
    const char* home = std::getenv("HOME");
    if (!home) return std::nullopt;
    return fs::path(home);
}

std::map<std::string, std::string> extra_env() { return Config::load_with_outcome().first.env; }

}  // namespace lorv_core::config
