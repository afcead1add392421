#pragma once
// Which theme is in force, the native appearance rule, and the window-level
// background built from the theme in force.
//
// On Linux the application cannot force the desktop's own chrome light or
// dark; the rule is still evaluated and its outcome kept in
// `NativeAppearance`, which the platform may follow where it can.

#include <atomic>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "lorv_app/theme/theme.hpp"
#include "lorv_ui/app.hpp"
#include "lorv_ui/window.hpp"

namespace lorv_app::theme {

// The desktop's appearance is dark.
struct SystemAppearance {
    bool dark = false;
};

// The background appearance last handed to each window.
struct AppliedAppearance {
    std::map<lorv::ui::WindowId, lorv::ui::WindowBackground> windows;
};

// What the native appearance rule decided: forced light or dark, or left
// to the desktop (nothing).
struct NativeAppearance {
    std::optional<bool> forced_dark;
};

struct ActiveBackground {
    std::optional<BackgroundImage> image;
    bool translucent = false;
    float opacity = 1;
    Fill fill = Solid{};
    bool operator==(const ActiveBackground&) const = default;
};

// System file dialogs open now.
extern std::atomic<std::size_t> SYSTEM_FILE_DIALOG_DEPTH;

// The lowest window opacity that reaches a paint: below it a window would
// all but vanish.
inline constexpr float kMinWindowOpacity = 0.1f;
float clamp_opacity(float opacity);

// A theme shown for the moment (the palette's theme list moving over the
// themes): it wins over the configuration's while set, and lives outside
// the configuration, so that a save meanwhile never keeps it.
struct PresetPreview {
    std::string id;
};

// The theme in force: a preview, else the configured one.
std::string effective_preset_id(lorv::ui::App& app);
// The configured one alone, whatever is previewed.
std::string configured_preset_id(lorv::ui::App& app);
void sync_native_appearance(lorv::ui::App& app, bool dark);
void release_native_appearance(lorv::ui::App& app);
void begin_system_file_dialog_appearance(lorv::ui::App& app);
void end_system_file_dialog_appearance(lorv::ui::App& app);

// Records the window's background appearance (blurred or transparent, never
// opaque) and hands it to the window only when it changed.
void apply_window_background(lorv::ui::App& app, lorv::ui::Window& window, bool blur);

lorv::ui::Fill window_background_with_alpha(const ActiveBackground& background, float alpha);
lorv::ui::Fill overlay_background(lorv::ui::App& app);
lorv::ui::Fill workspace_background(lorv::ui::App& app);
lorv::ui::Hsla workspace_surface_color(lorv::ui::App& app);

// A theme's background image, read off the interface thread: only a
// regular file of at most 64 MiB (a theme may name a device or a FIFO).
inline constexpr std::size_t kMaxBackgroundImageBytes = 64u << 20;
std::expected<std::string, std::string> read_background_image(const std::filesystem::path& path);
using BackgroundImageBytes = std::expected<std::string, std::string>;
// Reads the image on the background pool; `done` gets the bytes or the
// reason on the interface thread. Dropping the task forgets the answer.
lorv::ui::Task load_background_image(lorv::ui::App& app, std::filesystem::path path,
                                     std::function<void(BackgroundImageBytes, lorv::ui::App&)> done);

}  // namespace lorv_app::theme
