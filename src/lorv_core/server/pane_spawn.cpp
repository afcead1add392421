/*
 * Turns a request for a new pane into a command ready to start, without starting it.
 * build_spawn_config works in a fixed order: directory, program, integration, variables, locale.
 * Later steps read or overwrite what earlier ones put into the command, so their order matters.
 * The helpers above it answer questions from the file system, the environment and the locale
 * database, and report a failed lookup as false or as no value. A request fails only over a chosen
 * program given with a slash; other trouble leads to a fallback or a warning.
 */
#include "lorv_core/server/pane_spawn.hpp"

#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ranges>
#include <system_error>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/config/shells.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/server/pane_history.hpp"
#include "lorv_core/server/shell_integration.hpp"
#include "lorv_core/server/ssh_invocation.hpp"

namespace lorv_core::server::pane {

namespace fs = std::filesystem;
namespace si = shell_integration;

namespace {

// /etc/default/locale holds a few assignments.
constexpr std::size_t kSmallFileLimit = 1 << 20;

constexpr std::string_view kSpawnLog = "lorv_core::server";

// The error_code overload keeps a missing or unreadable path from throwing; it just counts as no
// directory.
bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

std::string basename_of(const std::string& program) {
    auto slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

// stat follows links, so a link to a shell passes. One execute bit, whether owner's, group's or
// others', is enough.
bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// The user's shell: SHELL of the command's environment when it names an
// executable file, else the password database's.
std::string user_shell(const std::map<std::string, std::string>& env) {
    auto it = env.find("SHELL");
    if (it != env.end() && is_executable_file(it->second)) return it->second;
    return config::shells::login_shell();
}

// A path that classify does not know still counts when /etc/shells lists exactly that path; the
// list is read only in that case.
bool names_a_shell(const std::string& path) {
    if (si::classify(path)) return true;
    const auto listed = config::shells::parse_etc_shells();
    return std::find(listed.begin(), listed.end(), path) != listed.end();
}

// An absolute program is returned without a look at the disk, a relative one with a slash gives
// nothing, and a bare name is searched along PATH. The PATH of extra comes first because the pane
// itself will get that one.
std::optional<std::string> resolve_shell_path(std::string program, const std::map<std::string, std::string>& extra,
                                              const std::map<std::string, std::string>& env) {
    program = std::string(base::text::trim(program));
    if (program.empty()) return std::nullopt;
    if (program.front() == '/') return program;
    if (program.find('/') != std::string::npos) return std::nullopt;
    std::optional<std::string> path;
    if (auto it = extra.find("PATH"); it != extra.end())
        path = it->second;
    else if (auto e = env.find("PATH"); e != env.end() && base::text::is_valid_utf8(e->second))
        path = e->second;
    if (!path) return std::nullopt;
    std::size_t start = 0;
    // With "/usr/bin/:bin:/bin" and "fish" this tries /usr/bin/fish, skips "bin" and tries
    // /bin/fish. The last piece has no colon after it: end becomes the size, start one more, and
    // the loop stops.
    while (start <= path->size()) {
        auto end = path->find(':', start);
        if (end == std::string::npos) end = path->size();
        std::string dir = path->substr(start, end - start);
        start = end + 1;
        // Empty and relative entries would depend on the current directory, so they are passed
        // over.
        if (dir.empty() || dir.front() != '/') continue;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        std::string candidate = dir + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
    }
    return std::nullopt;
}

// newlocale succeeds only for a locale this machine can load, which makes it a test that leaves
// the process's own locale alone.
bool locale_exists(const std::string& name) {
    locale_t loc = ::newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (!loc) return false;
    ::freelocale(loc);
    return true;
}

// The system locale: LANG from /etc/default/locale.
std::optional<std::string> system_locale_identifier() {
    auto contents = platform::read_regular_file("/etc/default/locale", kSmallFileLimit);
    if (!contents) return std::nullopt;
    for (auto part : std::views::split(std::string_view(*contents), '\n')) {
        std::string_view l = base::text::trim(std::string_view(part.begin(), part.end()));
        // The first LANG with a value wins; an empty one lets the search go on to later lines.
        if (!l.starts_with("LANG=")) continue;
        std::string v(l.substr(5));
        // Only a matching pair of quotes is taken off. The length check keeps a lone quote from
        // counting as both ends.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        if (!v.empty()) return v;
    }
    return std::nullopt;
}

// An empty string passes here and in ascii_digits, so callers check the length themselves.
bool ascii_alpha(std::string_view s) {
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}
bool ascii_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// Only the first and last pieces count, so a script between them drops out: "zh-Hans_CN" gives
// "zh_CN.UTF-8" and "es-419" gives "es_419.UTF-8". "C.UTF-8" is cut to "C", a single piece, and
// gives nothing. Whether the locale is installed is for the caller to test.
std::optional<std::string> locale_candidate(std::string_view identifier) {
    // Without an '@' or a '.', find gives npos and substr keeps the whole text.
    identifier = identifier.substr(0, identifier.find('@'));
    identifier = identifier.substr(0, identifier.find('.'));
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= identifier.size()) {
        auto end = identifier.find_first_of("_-", start);
        if (end == std::string_view::npos) end = identifier.size();
        if (end > start) pieces.push_back(identifier.substr(start, end - start));
        start = end + 1;
    }
    if (pieces.size() < 2) return std::nullopt;
    std::string_view lang = pieces.front();
    std::string_view region = pieces.back();
    if (lang.size() < 2 || lang.size() > 3 || !ascii_alpha(lang)) return std::nullopt;
    std::string reg;
    if (region.size() == 2 && ascii_alpha(region))
        reg = base::text::ascii_lower(region), reg[0] = char(std::toupper(reg[0])), reg[1] = char(std::toupper(reg[1]));
    else if (region.size() == 3 && ascii_digits(region))
        reg = std::string(region);
    else
        return std::nullopt;
    return base::text::ascii_lower(lang) + "_" + reg + ".UTF-8";
}

base::Result<SpawnConfig> build_spawn_config(std::uint64_t pane_id, std::optional<fs::path> cwd,
                                             std::optional<wire::protocol::ShellSpec> shell,
                                             std::optional<std::string> workspace) {
    const auto server_env = platform::pty::environment();
    auto getenv_s = [&](const char* name) -> std::optional<std::string> {
        auto it = server_env.find(name);
        return it == server_env.end() ? std::nullopt : std::optional(it->second);
    };

    // 1. Working directory.
    std::optional<fs::path> workdir;
    auto base = config::working_directory_base();
    // A requested directory that does not exist is passed over without an error, and the
    // configured base is tried next.
    if (cwd && is_dir(*cwd)) {
        workdir = cwd;
    } else if (base && is_dir(*base)) {
        workdir = base;
    } else {
        // Only a base that exists but is something else earns the warning; a missing one falls
        // back silently.
        if (base) {
            std::error_code ec;
            if (fs::exists(*base, ec))
                base::log::warn(kSpawnLog, "configured working directory {} is not a directory; new panes fall back",
                                base->string());
        }
        std::error_code ec;
        fs::path here = fs::current_path(ec);
        // A server whose own directory is "/" gives no useful place to start, so HOME is used
        // then. If that fails too, workdir stays empty and the command's cwd is not set.
        fs::path fallback = (!ec && here != "/") ? here : fs::path(getenv_s("HOME").value_or(""));
        if (!fallback.empty() && is_dir(fallback)) workdir = fallback;
    }

    // 2. Shell choice.
    std::optional<ChosenShell> chosen;
    auto configured = config::shell_command();
    // The request's shell wins over the configured one. Configured arguments are never marked as
    // defaults, so giving some turns the integration off below.
    if (shell)
        chosen = ChosenShell{shell->program, shell->args, shell->args_are_lorv_defaults};
    else if (configured)
        chosen = ChosenShell{configured->program, configured->args, false};

    SpawnConfig out;
    out.command.env = server_env;
    if (!out.command.env.contains("SHELL")) out.command.env["SHELL"] = config::shells::login_shell();
    bool default_mode = false;
    bool integrate = true;
    std::string program;
    if (chosen) {
        // Only a program with a slash can be checked here; a bare name such as "fish" goes into
        // the command unchecked.
        if (chosen->program.find('/') != std::string::npos) {
            struct stat st {};
            if (::stat(chosen->program.c_str(), &st) != 0)
                return base::fail(base::ErrorKind::NotFound, "no such shell on this machine: " + chosen->program);
            if (S_ISDIR(st.st_mode))
                return base::fail(base::ErrorKind::InvalidInput, "the configured shell is a directory: " + chosen->program);
            if ((st.st_mode & 0111) == 0)
                return base::fail(base::ErrorKind::PermissionDenied,
                                  "the configured shell is not executable: " + chosen->program);
        }
        std::vector<std::string> words{chosen->program};
        words.insert(words.end(), chosen->args.begin(), chosen->args.end());
        // An ssh command line marks the pane as remote. The command still starts in the local
        // workdir, but the result's cwd is cleared at the end, since a local path does not
        // describe the far side.
        if (auto inv = remote::parse_ssh_invocation(words))
            out.remote = wire::protocol::RemoteContext{wire::protocol::RemoteKind::Ssh, inv->argv, inv->destination};
        program = chosen->program;
        out.command.program = program;
        out.command.argv = words;
        // The integration may replace or extend the argument list, so arguments the user chose
        // switch it off.
        integrate = chosen->args.empty() || chosen->args_are_lorv_defaults;
        out.shell = wire::protocol::ShellSpec{chosen->program, chosen->args, shell ? shell->args_are_lorv_defaults : false};
    } else {
        std::optional<std::string> detected = getenv_s("LORV_DETECTED_SHELL");
        struct stat st {};
        // The detected shell is used only when it is valid UTF-8 and names a regular file;
        // otherwise the user's shell decides alone.
        if (detected && (detected->empty() || !base::text::is_valid_utf8(*detected) ||
                         ::stat(detected->c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
            detected.reset();
        std::string user = user_shell(out.command.env);
        // A detected shell that differs from the user's runs under its plain path. Otherwise the
        // user's shell starts as a login shell, by the convention of a dash before its name:
        // "/bin/bash" gets "-bash" as its first argument.
        if (detected && *detected != user) {
            program = *detected;
            out.command.program = program;
            out.command.argv = {program};
        } else {
            default_mode = true;
            program = user;
            out.command.program = program;
            out.command.argv = {"-" + basename_of(program)};
        }
    }

    // 3-5. Classification and injection.
    if (integrate) {
        if (auto kind = si::classify(program)) {
            auto inj = si::inject(*kind, server_env);
            if (!inj)
                base::log::warn(kSpawnLog, "shell integration for {} could not be set up ({}); the pane starts without it",
                                program, inj.error().to_string());
            if (inj) {
                // The dashed login name gives way to the real path when arguments are injected.
                // This rebuilds argv and the environment from scratch, so it has to come before
                // the injected arguments and variables are added, and before PWD and the pane's
                // variables are set.
                if (inj->needs_explicit_program || (default_mode && !inj->args.empty())) {
                    out.command.argv = {program};
                    out.command.env = server_env;
                    if (!out.command.env.contains("SHELL")) out.command.env["SHELL"] = config::shells::login_shell();
                    default_mode = false;
                }
                out.command.argv.insert(out.command.argv.end(), inj->args.begin(), inj->args.end());
                for (auto& [k, v] : inj->env) out.command.env[k] = v;
                out.integration_dir = inj->dir;
            }
        }
    }

    // 6. Working directory.
    if (workdir) {
        out.command.cwd = workdir->string();
        // Without this the shell would inherit the server's PWD, which may name another directory.
        out.command.env["PWD"] = workdir->string();
    }

    // 7. Environment.
    auto& env = out.command.env;
    const std::string build = wire::protocol::DaemonVersion::current().build;
    // These replace values inherited from the server, which may itself have been started inside
    // another terminal.
    env["TERM"] = "xterm-256color";
    env["COLORTERM"] = "truecolor";
    env["LORV"] = build;
    env["TERM_PROGRAM"] = "lorv";
    env["TERM_PROGRAM_VERSION"] = build;
    env["LORV_PANE"] = std::to_string(pane_id);
    if (workspace) env["LORV_WS"] = *workspace;
    if (auto dir = config::config_dir()) env["LORV_CONFIG_DIR"] = base::text::lossy(dir->native());
    // In default mode argv starts with the dashed name, which is no program that could be looked
    // up.
    std::string shell_program = default_mode ? program : out.command.argv.front();
    if (auto pair = history::env_for(pane_id, shell_program)) env[pair->first] = pair->second;
    auto extra = config::extra_env();
    // SHELL names the pane's program only when that is a shell: a program
    // such as ssh runs its ProxyCommand and LocalCommand through $SHELL.
    if (auto sh = resolve_shell_path(shell_program, extra, server_env); sh && names_a_shell(*sh))
        env["SHELL"] = *sh;
    else if (!env.contains("SHELL"))
        env["SHELL"] = user_shell(server_env);
    // Applied last, so configured variables replace those set above, SHELL and PWD included. TERM
    // and COLORTERM are held back because they describe the pane's terminal.
    for (const auto& [k, v] : extra)
        if (k != "TERM" && k != "COLORTERM") env[k] = v;

    // 8. Locale.
    bool has_locale = extra.contains("LC_ALL") || extra.contains("LC_CTYPE") || extra.contains("LANG");
    // An inherited variable that is set but empty chooses no locale, so it does not count.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (auto v = getenv_s(name); v && !v->empty()) has_locale = true;
    if (!has_locale) {
        std::vector<std::string> candidates;
        if (auto id = system_locale_identifier())
            if (auto c = locale_candidate(*id)) candidates.push_back(*c);
        // The system's locale, if it gave a candidate, is tried before these two. When none can be
        // loaded, LANG is left as it was.
        candidates.push_back("C.UTF-8");
        candidates.push_back("en_US.UTF-8");
        for (const auto& c : candidates)
            if (locale_exists(c)) {
                env["LANG"] = c;
                break;
            }
    }

    if (out.remote)
        out.cwd.reset();
    else
        out.cwd = workdir;
    return out;
}

}  // namespace lorv_core::server::pane
