#include "lorv_core/config/shells.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <utf8proc.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ranges>
#include <set>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/platform/account.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_core::config::shells {

namespace {

// /etc/shells is a short list; anything longer is not one.
constexpr std::size_t kShellsFileLimit = 1 << 20;

constexpr std::string_view kTarget = "lorv_core::config";

constexpr std::array<std::string_view, 12> kSearchedNames{"bash", "zsh", "fish", "nu", "pwsh", "elvish",
                                                          "xonsh", "sh", "ksh", "dash", "tcsh", "csh"};

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

std::string trimmed(std::string_view s) { return std::string(base::text::trim(s)); }

}  // namespace

std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> out;
    if (path.starts_with('/')) out.push_back(path.substr(0, 1));
    bool first = true;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(pos, end - pos);
        if (!part.empty()) {
            // "." counts only as the very first component of a relative path.
            if (part != "." || (first && out.empty())) out.push_back(part);
            first = false;
        }
        pos = end + 1;
    }
    return out;
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string login_shell() {
    if (auto entry = platform::account::own(); entry && base::text::is_valid_utf8(entry->shell)) {
        auto t = trimmed(entry->shell);
        if (!t.empty()) return t;
    }
    if (const char* env = std::getenv("SHELL"); env && base::text::is_valid_utf8(env)) {
        auto t = trimmed(env);
        if (!t.empty()) return t;
    }
    return "sh";
}

std::vector<std::string> path_shell_candidates() {
    const char* env = std::getenv("PATH");
    std::string_view path = env && base::text::is_valid_utf8(env) ? std::string_view(env) : std::string_view();
    std::vector<std::string_view> dirs;
    std::size_t pos = 0;
    while (pos <= path.size() && !path.empty()) {
        std::size_t end = path.find(':', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view entry = path.substr(pos, end - pos);
        if (entry.starts_with('/')) dirs.push_back(entry);
        pos = end + 1;
    }
    std::vector<std::string> out;
    for (auto name : kSearchedNames)
        for (auto dir : dirs) out.push_back(std::string(dir) + "/" + std::string(name));
    return out;
}

std::vector<std::string> parse_etc_shells(const std::filesystem::path& file) {
    auto contents = platform::read_regular_file(file.c_str(), kShellsFileLimit);
    if (!contents || !base::text::is_valid_utf8(*contents)) return {};
    std::vector<std::string> out;
    for (auto part : std::views::split(std::string_view(*contents), '\n')) {
        auto t = trimmed(std::string_view(part.begin(), part.end()));
        if (t.empty() || t.starts_with('#')) continue;
        out.push_back(std::move(t));
    }
    return out;
}

std::vector<DetectedShell> shells_from_candidates(const std::vector<std::string>& candidates) {
    std::vector<DetectedShell> out;
    std::set<std::string> taken;
    for (const auto& candidate : candidates) {
        if (!is_regular_file(candidate)) continue;
        std::string name = basename(candidate);
        if (!taken.insert(name).second) continue;
        std::string label = ascii_iequals(name, "nu") ? "Nushell" : name;
        out.push_back(DetectedShell{std::move(label), candidate, {}, true, false});
    }
    return out;
}

std::vector<DetectedShell> detect_shells() {
    std::vector<std::string> candidates{login_shell()};
    for (auto& c : path_shell_candidates()) candidates.push_back(std::move(c));
    for (auto& c : parse_etc_shells()) candidates.push_back(std::move(c));
    return shells_from_candidates(candidates);
}

std::string basename(std::string_view path) {
    auto parts = path_components(path);
    if (parts.empty()) return std::string(path);
    std::string_view last = parts.back();
    if (last == "/" || last == "." || last == "..") return std::string(path);
    return base::text::lossy(last);
}

std::string comparable_program_path(std::string_view path) {
    std::string owned(path);
    char resolved[PATH_MAX];
    if (owned.find('\0') != std::string::npos || !::realpath(owned.c_str(), resolved)) return owned;
    return base::text::lossy(resolved);
}

std::string default_shell_name(std::optional<std::string_view> program) {
    if (program && !base::text::trim(*program).empty()) return basename(*program);
    return basename(login_shell());
}

namespace {

// Whether a detected entry stands for the default program: by base name for
// a bare default, by resolved path when the default names a path.
bool stands_for(const DetectedShell& entry, std::string_view default_program) {
    std::string_view program = base::text::trim(entry.program);
    std::string_view wanted = base::text::trim(default_program);
    if (program.empty() || wanted.empty()) return false;
    if (path_components(wanted).size() < 2) return basename(program) == basename(wanted);
    if (path_components(program).size() < 2) return false;
    return comparable_program_path(program) == comparable_program_path(wanted);
}

bool label_taken(const std::vector<DetectedShell>& shells, const std::string& label) {
    for (const auto& s : shells)
        if (s.label == label) return true;
    return false;
}

}  // namespace

ShellInventory inventory_from(const config::Config& config, std::vector<DetectedShell> detected,
                              const std::string& login) {
    std::optional<config::ShellConfig> configured;
    if (config.shell && !base::text::trim(config.shell->program).empty()) configured = config.shell;
    const std::string& default_program = configured ? configured->program : login;

    ShellInventory inv;
    DetectedShell* match = nullptr;
    for (auto& entry : detected) {
        if (stands_for(entry, default_program)) {
            match = &entry;
            break;
        }
    }
    if (match) {
        if (configured) {
            match->program = configured->program;
            match->args = configured->args;
            match->args_are_lorv_defaults = false;
        }
        inv.default_name = match->label;
    } else {
        std::string label = basename(default_program);
        if (configured) {
            if (label_taken(detected, label)) label += " (Configured)";
            detected.insert(detected.begin(), DetectedShell{label, configured->program, configured->args, false, false});
        }
        inv.default_name = label;
    }
    inv.shells = std::move(detected);

    for (std::size_t i = 0; i < config.custom_shells.size(); ++i) {
        const auto& custom = config.custom_shells[i];
        std::string program = trimmed(custom.program);
        if (program.empty()) {
            base::log::warn(kTarget, "custom_shells[{}] has no program; skipping it", i);
            continue;
        }
        std::string label = trimmed(custom.label);
        if (label.empty()) label = basename(program);
        while (label == inv.default_name || label_taken(inv.shells, label)) label += " (Custom)";
        inv.shells.push_back(DetectedShell{std::move(label), std::move(program), custom.args, false, true});
    }
    return inv;
}

ShellInventory inventory() {
    auto [config, outcome] = config::Config::load_with_outcome();
    (void)outcome;
    return inventory_from(config, detect_shells(), login_shell());
}

}  // namespace lorv_core::config::shells
