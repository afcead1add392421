// Where lorv's hook entries go for each agent on a target machine, and the
// texts that name them.

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

#include "lorv_core/agents/agent_hooks.hpp"
#include "lorv_core/base/json.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"

namespace lorv_core::agents::agent_hooks {

namespace fs = std::filesystem;

namespace {

// A variable of this process, for local targets only, when set and not empty.
std::optional<std::string> local_env(const HookTarget& t, const char* name) {
    if (!t.is_local()) return std::nullopt;
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

fs::path join_all(const host::Host& host, fs::path base, std::initializer_list<std::string_view> parts) {
    for (auto p : parts) base = host.join(base.native(), p);
    return base;
}

std::string target_path_text(const fs::path& p) { return base::text::lossy(p.native()); }

// Single-quoted for POSIX shells, so any path stays one word.
std::string shell_quote(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

}  // namespace

std::string_view debug_name(HooksState state) {
    switch (state) {
        case HooksState::NotInstalled: return "NotInstalled";
        case HooksState::Installed: return "Installed";
        case HooksState::Outdated: return "Outdated";
    }
    return "";
}

std::string HookOutcome::debug() const {
    switch (kind) {
        case Kind::Installed: return "Installed";
        case Kind::InstalledEnableCodexThere: return "InstalledEnableCodexThere";
        case Kind::InstalledCodexEnableFailed: return "InstalledCodexEnableFailed(" + base::json::dump(base::json::Value(text)) + ")";
        case Kind::Removed: return "Removed";
        case Kind::NothingInstalled: return "NothingInstalled";
        case Kind::NoLorvHooks: return "NoLorvHooks";
    }
    return "";
}

std::optional<HookTarget> HookTarget::local(const host::Host& host) {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    return local_for_exe(host, std::move(exe));
}

std::optional<HookTarget> HookTarget::local_for_exe(const host::Host& host, fs::path exe) {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::nullopt;
    return HookTarget{fs::path(home), std::move(exe), &host};
}

HookTarget HookTarget::remote(const host::Host& host, fs::path home) {
    fs::path hook = join_all(host, home, {".local", "share", "lorv", "bin", "lorv-agent-hook"});
    return HookTarget{std::move(home), std::move(hook), &host};
}

bool HookTarget::is_local() const { return host->id().is_local(); }

fs::path HookTarget::xdg_config_dir() const {
    if (auto v = local_env(*this, "XDG_CONFIG_HOME")) return fs::path(*v);
    return host->join(home.native(), ".config");
}

base::Result<void> HookTarget::write(const fs::path& path, std::string_view bytes) const {
    if (fs::path parent = path.parent_path(); !parent.empty()) LORV_TRY_VOID(host->create_dir(parent.native(), true));
    if (!is_local()) {
        LORV_TRY(host->write_file(path.native(), bytes));
        return {};
    }
    // A settings file may hold the user's keys: keep whatever mode it has,
    // and create a new one private.
    struct stat st;
    bool existed = ::stat(path.c_str(), &st) == 0;
    LORV_TRY_VOID(config::write_atomic_mode(path, bytes, true));
    if (existed) (void)::chmod(path.c_str(), st.st_mode & 07777);
    return {};
}

fs::path target_path(HookAgent agent, const HookTarget& t) {
    const host::Host& h = *t.host;
    auto env_or = [&](const char* var, std::initializer_list<std::string_view> rest) -> std::optional<fs::path> {
        if (auto v = local_env(t, var)) return join_all(h, fs::path(*v), rest);
        return std::nullopt;
    };
    switch (agent) {
        case HookAgent::Claude:
            if (auto p = env_or("CLAUDE_CONFIG_DIR", {"settings.json"})) return *p;
            return join_all(h, t.home, {".claude", "settings.json"});
        case HookAgent::Codex: return join_all(h, t.home, {".codex", "hooks.json"});
        case HookAgent::TraeCode:
            if (auto p = env_or("TRAECLI_HOME", {"hooks.json"})) return *p;
            if (auto p = env_or("TRAE_HOME", {"cli", "hooks.json"})) return *p;
            return join_all(h, t.home, {".trae", "cli", "hooks.json"});
        case HookAgent::Copilot: return join_all(h, t.home, {".copilot", "hooks", "lorv.json"});
        case HookAgent::OpenCode: return join_all(h, t.xdg_config_dir(), {"opencode", "plugins", "lorv.js"});
        case HookAgent::Pi: return join_all(h, t.home, {".pi", "agent", "extensions", "lorv", "index.ts"});
        case HookAgent::Grok: return join_all(h, t.home, {".grok", "hooks", "lorv.json"});
        case HookAgent::OhMyPi: return join_all(h, t.home, {".omp", "agent", "extensions", "lorv", "index.ts"});
        case HookAgent::Gemini: return join_all(h, t.home, {".gemini", "settings.json"});
        case HookAgent::Droid: return join_all(h, t.home, {".factory", "settings.json"});
        case HookAgent::Qwen: return join_all(h, t.home, {".qwen", "settings.json"});
        case HookAgent::Goose: return join_all(h, t.home, {".agents", "plugins", "lorv", "hooks", "hooks.json"});
        case HookAgent::Kimi:
            if (auto p = env_or("KIMI_CODE_HOME", {"config.toml"})) return *p;
            return join_all(h, t.home, {".kimi-code", "config.toml"});
        case HookAgent::QoderCLI:
            if (auto p = env_or("QODER_CONFIG_DIR", {"settings.json"})) return *p;
            return join_all(h, t.home, {".qoder", "settings.json"});
        case HookAgent::Crush:
            if (auto p = env_or("CRUSH_GLOBAL_CONFIG", {"crush.json"})) return *p;
            return join_all(h, t.xdg_config_dir(), {"crush", "crush.json"});
    }
    return {};
}

std::string target_display(HookAgent agent, const HookTarget& t) {
    fs::path p = target_path(agent, t);
    auto pi = p.begin();
    for (auto hi = t.home.begin(); hi != t.home.end(); ++hi, ++pi) {
        if (hi->empty() && std::next(hi) == t.home.end()) break;  // a trailing separator
        if (pi == p.end() || *pi != *hi) return target_path_text(p);
    }
    fs::path rest;
    for (; pi != p.end(); ++pi) rest /= *pi;
    return "~/" + target_path_text(rest);
}

std::string hook_command(const fs::path& hook, HookAgent agent, AgentEventKind kind) {
    return "LORV=1 " + shell_quote(target_path_text(hook)) + " agent-hook " + std::string(slug(agent)) + " " +
           std::string(base::json::enum_name(kind));
}

std::optional<std::string> marker_command(const base::json::Value& entry, std::string_view mark) {
    if (!entry.is_object()) return std::nullopt;
    auto has_mark = [&](const base::json::Value& v) {
        return v.is_string() && v.get_ref<const std::string&>().find(mark) != std::string::npos;
    };
    if (auto it = entry.find("command"); it != entry.end() && has_mark(*it)) return it->get<std::string>();
    if (auto it = entry.find("hooks"); it != entry.end() && it->is_array())
        for (const auto& c : *it)
            if (c.is_object())
                if (auto ci = c.find("command"); ci != c.end() && has_mark(*ci)) return ci->get<std::string>();
    return std::nullopt;
}

}  // namespace lorv_core::agents::agent_hooks
