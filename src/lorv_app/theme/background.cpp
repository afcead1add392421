/*
 * Picks the theme id in force, records whether the native appearance is forced, and turns the
 * ActiveBackground global into fills for windows and overlays. State passes between the functions
 * through globals on the App, and each read has a fallback for a global not yet set. A preview id
 * wins over the configured one, and by_id turns the result into a theme. File dialogs release the
 * forced appearance while open, so each begin call needs one matching end call.
 */
#include "lorv_app/theme/background.hpp"

#include <cmath>

#include "lorv_app/theme/registry.hpp"
#include "lorv_app/theme/theme_read.hpp"
#include "lorv_app/config/app_config.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_kit/theme.hpp"

namespace lorv_app::theme {

using lorv_app::config::Config;

std::atomic<std::size_t> SYSTEM_FILE_DIALOG_DEPTH{0};

namespace {

// The fallback is a static, so the returned reference stays valid after the call even when no
// Config has been set.
const Config& config_of(lorv::ui::App& app) {
    if (const Config* c = app.try_global<Config>()) return *c;
    static const Config defaults{};
    return defaults;
}

}  // namespace

// NaN and both infinities become fully opaque; std::clamp alone would let NaN through, because its
// comparisons are false. A finite 0.02 becomes 0.1.
float clamp_opacity(float opacity) {
    if (!std::isfinite(opacity)) return 1;
    return std::clamp(opacity, kMinWindowOpacity, 1.f);
}

// A preview with an empty id counts as no preview.
std::string effective_preset_id(lorv::ui::App& app) {
    if (const auto* preview = app.try_global<PresetPreview>(); preview && !preview->id.empty()) return preview->id;
    return configured_preset_id(app);
}

std::string configured_preset_id(lorv::ui::App& app) {
    const Config& c = config_of(app);
    if (!c.theme_follow_system) return c.theme_preset;
    const SystemAppearance* s = app.try_global<SystemAppearance>();
    return s && s->dark ? c.theme_preset_dark : c.theme_preset_light;
}

// Stores an empty optional, which leaves the choice to the desktop. Off the main thread this does
// nothing, and the previous value stays.
void release_native_appearance(lorv::ui::App& app) {
    if (!app.dispatcher().is_main_thread()) return;
    app.set_global(NativeAppearance{});
}

void sync_native_appearance(lorv::ui::App& app, bool dark) {
    if (!app.dispatcher().is_main_thread()) return;
    app.set_global(NativeAppearance{dark});
}

void begin_system_file_dialog_appearance(lorv::ui::App& app) {
    SYSTEM_FILE_DIALOG_DEPTH.fetch_add(1, std::memory_order_acq_rel);
    release_native_appearance(app);
}

// fetch_sub returns the count before the decrement, so 1 means that the last dialog has just
// closed.
void end_system_file_dialog_appearance(lorv::ui::App& app) {
    std::size_t before = SYSTEM_FILE_DIALOG_DEPTH.fetch_sub(1, std::memory_order_acq_rel);
    // An end without a begin wraps the unsigned counter to its maximum; storing 0 keeps later
    // begin and end pairs counting from zero.
    if (before == 0) {
        SYSTEM_FILE_DIALOG_DEPTH.store(0, std::memory_order_release);
        return;
    }
    // Another dialog is still open, for example 2 before and 1 now, so the appearance stays
    // released.
    if (before >= 2) {
        release_native_appearance(app);
        return;
    }
    // The configuration is read now, not remembered from begin, so a theme changed while the
    // dialog was open is honoured.
    if (config_of(app).theme_follow_system)
        release_native_appearance(app);
    else
        sync_native_appearance(app, by_id(app, effective_preset_id(app)).dark);
}

void apply_window_background(lorv::ui::App& app, lorv::ui::Window& window, bool blur) {
    if (!app.has_global<AppliedAppearance>()) app.set_global(AppliedAppearance{});
    AppliedAppearance applied = *app.try_global<AppliedAppearance>();
    auto open = app.window_ids();
    // Entries of closed windows are dropped here, so the map doesn't grow as windows come and go.
    std::erase_if(applied.windows, [&](const auto& e) { return std::find(open.begin(), open.end(), e.first) == open.end(); });
    auto value = blur ? lorv::ui::WindowBackground::Blurred : lorv::ui::WindowBackground::Transparent;
    auto it = applied.windows.find(window.id());
    // This has to be worked out before the assignment below, which overwrites the old value that
    // it compares with.
    bool changed = it == applied.windows.end() || it->second != value;
    applied.windows[window.id()] = value;
    app.set_global(std::move(applied));
    if (changed) window.platform_window().set_background(value);
}

// The given alpha replaces any opacity held in the background; both stops of a gradient get the
// same one. The final std::get relies on Horizontal being the alternative left after the two
// tests.
lorv::ui::Fill window_background_with_alpha(const ActiveBackground& background, float alpha) {
    using lorv::ui::GradientStop;
    if (auto* s = std::get_if<Solid>(&background.fill)) return lorv::ui::Fill(to_hsla(s->color, alpha));
    if (auto* v = std::get_if<Vertical>(&background.fill))
        return lorv::ui::Fill(lorv::ui::linear_gradient(180, GradientStop{to_hsla(v->top, alpha), 0},
                                                        GradientStop{to_hsla(v->bottom, alpha), 1}));
    const auto& h = std::get<Horizontal>(background.fill);
    return lorv::ui::Fill(lorv::ui::linear_gradient(90, GradientStop{to_hsla(h.left, alpha), 0},
                                                    GradientStop{to_hsla(h.right, alpha), 1}));
}

// Alpha is fixed at 1, so overlays stay opaque even over a translucent workspace.
lorv::ui::Fill overlay_background(lorv::ui::App& app) {
    if (const ActiveBackground* b = app.try_global<ActiveBackground>()) return window_background_with_alpha(*b, 1);
    return lorv::ui::Fill(lorv::kit::Theme::of(app).color(lorv::kit::Slot::Background).with_alpha(1));
}

// The stored opacity counts only while translucent is set; otherwise the fill is opaque. Without
// an ActiveBackground the kit's colour is used with its own alpha.
lorv::ui::Fill workspace_background(lorv::ui::App& app) {
    if (const ActiveBackground* b = app.try_global<ActiveBackground>())
        return window_background_with_alpha(*b, b->translucent ? clamp_opacity(b->opacity) : 1.f);
    return lorv::ui::Fill(lorv::kit::Theme::of(app).color(lorv::kit::Slot::Background));
}

lorv::ui::Hsla workspace_surface_color(lorv::ui::App& app) {
    return lorv::kit::Theme::of(app).color(lorv::kit::Slot::SidebarBackground);
}

std::expected<std::string, std::string> read_background_image(const std::filesystem::path& path) {
    auto bytes = lorv_core::platform::read_regular_file(path.c_str(), kMaxBackgroundImageBytes);
    // The size in this text repeats kMaxBackgroundImageBytes, so the two must change together.
    if (!bytes && bytes.error().kind() == lorv_core::base::ErrorKind::FileTooLarge)
        return std::unexpected(std::string("larger than 64 MiB"));
    if (!bytes) return std::unexpected(bytes.error().to_string());
    return std::move(*bytes);
}

lorv::ui::Task load_background_image(lorv::ui::App& app, std::filesystem::path path,
                                     std::function<void(BackgroundImageBytes, lorv::ui::App&)> done) {
    // The path is moved into the closure because the work runs after this function has returned.
    return app.spawn_background<BackgroundImageBytes>([path = std::move(path)] { return read_background_image(path); },
                                                      std::move(done));
}

}  // namespace lorv_app::theme
