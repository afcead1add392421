// lorv-app: the terminal workspace's interface, and its server and hook
// roles.

#include "lorv_app/assets/assets.hpp"
#include "lorv_app/launch/app_main.hpp"
#include "lorv_app/terminal/link/desktop_notifications.hpp"
#include "lorv_core/platform/memory.hpp"
#include "lorv_core/roles.hpp"
#include "lorv_qt/platform.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace {
// What an allocator arena may keep free at its top: the host-op workers
// read whole folders on arenas of their own and hand the listings over.
constexpr std::size_t kFreeArenaTop = std::size_t(1) << 20;
}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts.
    lorv_core::platform::bound_free_arena_tops(kFreeArenaTop);
    // A server about to hand its panes over asks the new executable first.
    if (argc >= 2 && std::string_view(argv[1]) == "--version")
        if (auto status = lorv_core::roles::answer_version(argc, argv, "lorv-app")) return *status;
    return lorv_app::launch::app_main(argc, argv, [](lorv_app::launch::HandOver hand_over) {
        // The program's own icons in front of the widget kit's.
        static const lorv_app::assets::Assets assets;
        lorv::qt::QtPlatformOptions options;
        options.application_name = "lorv";
        options.assets = &assets;
        // The icon the desktop entry names, drawn from the same picture.
        options.window_icon = "app/lorv.svg";
        lorv::qt::QtPlatform platform(options);
        lorv::ui::App app(platform);
        // Notices of the panes (their programs' and their own) reach the desktop.
        lorv_app::terminal::link::DesktopNotificationBridge notices(platform);
        platform.run([&] { lorv_app::launch::start_interface(app, std::move(hand_over)); });
    });
}
