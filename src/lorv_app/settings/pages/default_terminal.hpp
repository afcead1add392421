#pragma once
// Making lorv the desktop's terminal for SSH and man-page links: a
// desktop entry for this user that starts the running program, then the
// entry made the handler of each link type with xdg-mime. lorv never takes
// over executables. The steps stop at the first failure, which the result
// names; what was done before it stays.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lorv_core/base/error.hpp"
#include "lorv_core/platform/process.hpp"

namespace lorv_app::settings::pages {

inline constexpr std::string_view kDesktopFile = "lorv.desktop";
inline constexpr std::string_view kLinkTypes[] = {"x-scheme-handler/ssh", "x-scheme-handler/x-man-page"};

// A value for a desktop entry's Exec key: quoted as the desktop entry
// rules ask when it holds a reserved character, "%" doubled.
std::string desktop_exec_word(std::string_view word);
std::string desktop_entry(std::string_view program);

struct DefaultTerminalSetup {
    // Where the user's desktop entries go ($XDG_DATA_HOME/applications).
    std::filesystem::path applications;
    // The program the entry starts.
    std::string program;
    std::function<lorv_core::base::Result<lorv_core::platform::process::Output>(const lorv_core::platform::process::Command&)>
        run = lorv_core::platform::process::run;
};
// The setup of the running program for this user.
DefaultTerminalSetup default_terminal_setup();

// Nothing when every step went through, else the failing step's text.
std::optional<std::string> make_default_terminal(const DefaultTerminalSetup& setup);

}  // namespace lorv_app::settings::pages
