#include "lorv_core/server/shell_integration.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <system_error>

#include "lorv_core/base/base64.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_core::server::shell_integration {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> g_dir_counter{0};

const std::string* find(const std::map<std::string, std::string>& env, const char* name) {
    auto it = env.find(name);
    return it == env.end() ? nullptr : &it->second;
}

std::string path_text(const fs::path& p) { return base::text::lossy(p.native()); }

base::Result<void> write_file(const fs::path& path, std::string_view text) {
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return std::unexpected(base::Error::last_os("write " + path_text(path)));
    return platform::write_all(fd.get(), text);
}

}  // namespace

std::optional<ShellKind> classify(std::string_view program) {
    fs::path name = fs::path(std::string(program)).filename();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    if (!base::text::is_valid_utf8(name.native())) return std::nullopt;
    std::string lower = base::text::ascii_lower(name.native());
    if (lower == "zsh") return ShellKind::Zsh;
    if (lower == "bash") return ShellKind::Bash;
    if (lower == "fish") return ShellKind::Fish;
    if (lower == "pwsh" || lower == "powershell") return ShellKind::PowerShell;
    if (lower == "nu") return ShellKind::Nushell;
    return std::nullopt;
}

base::Result<fs::path> throwaway_dir(std::string_view prefix) {
    fs::path parent = wire::transport::private_temp_dir();
    LORV_TRY_VOID(wire::transport::ensure_private_temp_dir(parent));
    std::uint64_t n = g_dir_counter.fetch_add(1);
    std::string tmpl = (parent / (std::string(prefix) + std::to_string(::getpid()) + "-" + std::to_string(n) + "-XXXXXX")).native();
    if (::mkdtemp(tmpl.data()) == nullptr) return std::unexpected(base::Error::last_os("create a directory in " + path_text(parent)));
    return fs::path(tmpl);
}

std::string zsh_wrapper(std::string_view file_name, std::string_view extra) {
    std::string out;
    out += "__lorv_ztmp=$ZDOTDIR\n";
    out += "if [[ -n \"$LORV_USER_ZDOTDIR\" ]]; then ZDOTDIR=\"$LORV_USER_ZDOTDIR\"; else unset ZDOTDIR; fi\n";
    out += "[[ -f \"${ZDOTDIR:-$HOME}/" + std::string(file_name) + "\" ]] && source \"${ZDOTDIR:-$HOME}/" +
           std::string(file_name) + "\"\n";
    if (!extra.empty()) out += std::string(extra) + "\n";
    out += "ZDOTDIR=$__lorv_ztmp\n";
    out += "unset __lorv_ztmp\n";
    return out;
}

std::string encode_powershell(std::string_view script) {
    std::string bytes;
    std::size_t i = 0;
    while (i < script.size()) {
        std::size_t len = 0;
        char32_t c = base::text::decode_utf8(script.substr(i), len);
        i += len == 0 ? 1 : len;
        auto put = [&](char16_t u) {
            bytes.push_back(char(u & 0xff));
            bytes.push_back(char(u >> 8));
        };
        if (c >= 0x10000) {
            c -= 0x10000;
            put(char16_t(0xD800 + (c >> 10)));
            put(char16_t(0xDC00 + (c & 0x3ff)));
        } else {
            put(char16_t(c));
        }
    }
    return base::base64::encode(bytes);
}

std::string nushell_source_line(const std::optional<fs::path>& user_config) {
    if (!user_config) return "# no user config.nu to restore";
    std::string p = path_text(*user_config);
    if (p.find('\'') == std::string::npos) return "source '" + p + "'";
    std::string quoted;
    for (char c : p) {
        if (c == '\\' || c == '"' || c == '$') quoted += '\\';
        quoted += c;
    }
    return "source \"" + quoted + "\"";
}

base::Result<Injection> inject(ShellKind kind, const std::map<std::string, std::string>& server_env) {
    Injection inj;
    inj.env["LORV_SHELL_INTEGRATION"] = "";
    switch (kind) {
        case ShellKind::Zsh: {
            auto dir = LORV_TRY(throwaway_dir("lorv-zdotdir-"));
            for (const char* name : {".zshenv", ".zprofile", ".zshrc", ".zlogin"}) {
                std::string_view n(name);
                std::string text = zsh_wrapper(n, n == ".zshenv" ? "export LORV_USER_ZDOTDIR=${ZDOTDIR:-$HOME}" : "");
                if (n == ".zshrc") text += zsh_script();
                LORV_TRY_VOID(write_file(dir / name, text));
            }
            inj.dir = dir;
            inj.env["ZDOTDIR"] = path_text(dir);
            const std::string* user = find(server_env, "LORV_USER_ZDOTDIR");
            const std::string* zd = find(server_env, "ZDOTDIR");
            if (user && !user->empty()) {
                inj.env["LORV_USER_ZDOTDIR"] = *user;
            } else if (zd && !zd->empty() &&
                       !fs::path(*zd).filename().native().starts_with("lorv-zdotdir-")) {
                inj.env["LORV_USER_ZDOTDIR"] = *zd;
            }
            break;
        }
        case ShellKind::Bash: {
            auto dir = LORV_TRY(throwaway_dir("lorv-bashrc-"));
            fs::path rc = dir / "bashrc";
            LORV_TRY_VOID(write_file(rc, std::string(bash_login_preamble()) + std::string(bash_script())));
            inj.dir = dir;
            inj.args = {"--rcfile", path_text(rc), "-i"};
            inj.needs_explicit_program = true;
            break;
        }
        case ShellKind::Fish:
            inj.args = {"-C", std::string(fish_script())};
            break;
        case ShellKind::PowerShell:
            inj.args = {"-NoLogo", "-NoExit", "-EncodedCommand", encode_powershell(powershell_script())};
            break;
        case ShellKind::Nushell: {
            auto dir = LORV_TRY(throwaway_dir("lorv-nu-"));
            std::optional<fs::path> base;
            const std::string* xdg = find(server_env, "XDG_CONFIG_HOME");
            const std::string* home = find(server_env, "HOME");
            if (xdg && !xdg->empty() && xdg->front() == '/')
                base = fs::path(*xdg);
            else if (home && !home->empty())
                base = fs::path(*home) / ".config";
            std::optional<fs::path> user;
            std::error_code ec;
            if (base && fs::is_regular_file(*base / "nushell" / "config.nu", ec)) user = *base / "nushell" / "config.nu";
            std::string script(nushell_script());
            std::string line = nushell_source_line(user);
            const std::string placeholder = "__LORV_SOURCE_USER_CONFIG__";
            for (auto at = script.find(placeholder); at != std::string::npos;
                 at = script.find(placeholder, at + line.size()))
                script.replace(at, placeholder.size(), line);
            fs::path cfg = dir / "config.nu";
            LORV_TRY_VOID(write_file(cfg, script));
            inj.dir = dir;
            inj.args = {"--config", path_text(cfg)};
            break;
        }
    }
    return inj;
}

}  // namespace lorv_core::server::shell_integration
