// lorv-app: the terminal workspace's interface, and its server and hook
// roles.

#include "lorv_app/assets/assets.hpp"
#include "lorv_app/entry/app_main.hpp"
#include "lorv_app/pane_transport/desktop_notifications.hpp"
#include "lorv_core/platform/typing_path.hpp"
#include "lorv_core/roles.hpp"
#include "lorv_qt/platform.hpp"
#include "lorv_ui/executor.hpp"
#include "lorv_ui/lorv_ui.hpp"

int main(int argc, char** argv) {
    // A server about to hand its panes over asks the new executable first.
    if (argc >= 2 && std::string_view(argv[1]) == "--version")
        if (auto status = lorv_core::roles::answer_version(argc, argv, "lorv-app")) return *status;
    return lorv_app::entry::app_main(argc, argv, [](lorv_app::startup::HandOver hand_over) {
        // The program's own icons in front of the widget kit's.
        static const lorv_app::ui::assets::Assets assets;
        lorv::qt::QtPlatformOptions options;
        options.application_name = "lorv";
        options.assets = &assets;
        // The icon the desktop entry names, drawn from the same picture.
        options.window_icon = "app/lorv.svg";
        lorv::qt::QtPlatform platform(options);
        // A typed key passes through the toolkit's event thread and this
        // one: both are kept with the rest of the key's way while typing.
        lorv::ui::ThreadPool::set_start_hook([] { lorv_core::platform::typing_path().free_current_thread(); });
        lorv_core::platform::join_typing_path();
        for (auto& name : lorv::qt::input_thread_names()) lorv_core::platform::typing_path().join_named(name);
        lorv::ui::App app(platform);
        // Notices of the panes (their programs' and their own) reach the desktop.
        lorv_app::pane_transport::DesktopNotificationBridge notices(platform);
        platform.run([&] { lorv_app::startup::start_interface(app, std::move(hand_over)); });
    });
}
