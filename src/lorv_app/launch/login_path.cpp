/*
 * Asks a login shell for its PATH and merges the answer into this process's environment.
 * import_login_path runs the command that path_script picks and hands the trimmed output to
 * merge_paths, with the inherited PATH as the list that goes first. It calls setenv, which must
 * not run while another thread reads the environment, so it belongs before threads start.
 */
#include "lorv_app/launch/login_path.hpp"

#include <cstdlib>
#include <set>
#include <vector>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/shells.hpp"
#include "lorv_core/platform/process.hpp"

namespace lorv_app::launch {

namespace log = lorv_core::base::log;
namespace base_text = lorv_core::base::text;
constexpr std::string_view kLog = "lorv_app::launch";

// With current "/b:/a" and login "/a::/c" the result is "/b:/a:/c": the second "/a" is already in
// `seen` and the empty piece is skipped. The views point into the arguments, so nothing is copied
// until the join.
std::string merge_paths(std::string_view login, std::string_view current) {
    std::vector<std::string_view> kept;
    std::set<std::string_view> seen;
    // The inherited order wins: a desktop session already carries the login
    // PATH, and a user who started us with PATH=~/bin:$PATH meant ~/bin first.
    for (std::string_view list : {current, login}) {
        while (true) {
            // Without a colon substr takes the rest of the list, so the last piece is handled
            // before the loop ends.
            auto colon = list.find(':');
            std::string_view piece = list.substr(0, colon);
            if (!piece.empty() && seen.insert(piece).second) kept.push_back(piece);
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
    }
    std::string out;
    for (auto piece : kept) {
        if (!out.empty()) out += ':';
        out += piece;
    }
    return out;
}

std::string path_script(std::string_view shell) {
    auto slash = shell.rfind('/');
    std::string_view name = slash == std::string_view::npos ? shell : shell.substr(slash + 1);
    // In fish PATH is a list that echo would print with spaces between the entries, which could
    // not be split at colons again.
    return name == "fish" ? "string join ':' $PATH" : "echo $PATH";
}

void import_login_path(std::optional<std::string> shell, std::chrono::milliseconds limit) {
    std::string program = shell ? *shell : lorv_core::config::shells::login_shell();
    lorv_core::platform::process::Command command{program, {"-l", "-c", path_script(program)}};
    command.stdin_data = "";
    command.timeout = limit;
    auto out = lorv_core::platform::process::run(command);
    if (!out) {
        log::warn(kLog, "failed to spawn login shell {} for PATH: {}", program, out.error().to_string());
        return;
    }
    // Tested before success(), so a timeout gets its own message and not that of a bad exit
    // status.
    if (out->timed_out) {
        log::warn(kLog, "login shell {} did not tell its PATH within {} ms; keeping the inherited PATH", program,
                  limit.count());
        return;
    }
    if (!out->success()) {
        log::warn(kLog, "login shell exited with {} while reading PATH", lorv_core::platform::process::describe_status(*out));
        return;
    }
    std::string decoded = base_text::lossy(out->out);
    auto login = base_text::trim(decoded);
    // An empty answer adds nothing, so PATH is not rewritten.
    if (login.empty()) return;
    const char* current = std::getenv("PATH");
    std::string current_text = current && base_text::is_valid_utf8(current) ? current : "";
    ::setenv("PATH", merge_paths(login, current_text).c_str(), 1);
}

}  // namespace lorv_app::launch
