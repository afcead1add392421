/*
 * Registers the running program as the desktop's handler for the link types in kLinkTypes.
 * default_terminal_setup works out from the environment where the user's entries go and which
 * program to start; make_default_terminal then writes the entry and runs xdg-mime once per type.
 * The file must be written first, because xdg-mime is given only its name. Failures come back as
 * translated text, not as exceptions or codes.
 */
#include "lorv_app/settings/pages/default_terminal.hpp"

#include <cstdlib>
#include <system_error>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_app/settings/pages/msg_ids.hpp"

namespace lorv_app::settings::pages {

namespace fs = std::filesystem;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
namespace proc = lorv_core::platform::process;

namespace {

// Error output is preferred over standard output. If the chosen stream is only whitespace, the
// exit status is described instead, so the message has a reason in it.
std::string trimmed_output(const proc::Output& out) {
    std::string text(lorv_core::base::text::trim(out.err.empty() ? out.out : out.err));
    return text.empty() ? proc::describe_status(out) : text;
}

}  // namespace

// For example, /opt/my app/50% first becomes /opt/my app/50%% and then, because of the space, is
// wrapped in double quotes. A word with only a percent sign is doubled but stays unquoted.
std::string desktop_exec_word(std::string_view word) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string escaped;
    for (char c : word) {
        // A single percent sign starts a field code in an Exec line, so a literal one must be
        // doubled whether or not the word is quoted.
        if (c == '%')
            escaped += "%%";
        else
            escaped += c;
    }
    if (escaped.find_first_of(kReserved) == std::string::npos) return escaped;
    std::string out = "\"";
    for (char c : escaped) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

std::string desktop_entry(std::string_view program) {
    std::string mime;
    // Each type is followed by a semicolon, the last one too, as lists in desktop entries are
    // written.
    for (auto type : kLinkTypes) mime += std::string(type) + ';';
    // The %u is added outside desktop_exec_word so that it stays a field code, which the desktop
    // replaces with the opened link.
    return "[Desktop Entry]\nType=Application\nName=lorv\nComment=Terminal workspace\nExec=" + desktop_exec_word(program) +
           " --open-path %u\nIcon=lorv\nTerminal=false\nCategories=System;TerminalEmulator;\nMimeType=" + mime +
           "\nStartupWMClass=lorv\n";
}

DefaultTerminalSetup default_terminal_setup() {
    DefaultTerminalSetup setup;
    fs::path data;
    // An unset, empty or relative XDG_DATA_HOME is passed over in favour of HOME. With neither
    // usable, applications stays empty, which make_default_terminal reports as its first failure.
    if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d && fs::path(d).is_absolute())
        data = d;
    else if (const char* h = std::getenv("HOME"); h && *h)
        data = fs::path(h) / ".local/share";
    setup.applications = data.empty() ? fs::path() : data / "applications";
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the bare name is used, which leaves finding the program to the
    // desktop's search path.
    setup.program = ec ? std::string("lorv-app") : exe.string();
    return setup;
}

std::optional<std::string> make_default_terminal(const DefaultTerminalSetup& setup) {
    if (setup.applications.empty()) return i18n::t_fmt(msg::DefaultTerminalNoDataFolder, {});
    std::error_code ec;
    fs::create_directories(setup.applications, ec);
    // Built before ec is checked so that the message for a failed folder can name the path too.
    const fs::path entry = setup.applications / kDesktopFile;
    if (ec) return i18n::t_fmt(msg::DefaultTerminalEntryFailed, {{"path", entry.string()}, {"error", ec.message()}});
    if (auto w = lorv_core::config::write_atomic_mode(entry, desktop_entry(setup.program), false); !w)
        return i18n::t_fmt(msg::DefaultTerminalEntryFailed, {{"path", entry.string()}, {"error", w.error().message()}});
    for (auto type : kLinkTypes) {
        proc::Command command{"xdg-mime", {"default", std::string(kDesktopFile), std::string(type)}};
        command.timeout = std::chrono::seconds(20);
        auto out = setup.run(command);
        // No result means the command could not be carried out; the next check covers one that ran
        // but reported failure, where its own output gives the reason.
        if (!out) return i18n::t_fmt(msg::DefaultTerminalHandlerFailed, {{"type", std::string(type)}, {"error", out.error().message()}});
        if (!out->success()) return i18n::t_fmt(msg::DefaultTerminalHandlerFailed, {{"type", std::string(type)}, {"error", trimmed_output(*out)}});
    }
    return std::nullopt;
}

}  // namespace lorv_app::settings::pages
