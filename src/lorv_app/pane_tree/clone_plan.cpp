#include "lorv_app/pane_tree/clone_plan.hpp"

#include <algorithm>

#include "lorv_app/terminal/view/view.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/server/ssh_invocation.hpp"

namespace lorv_app::pane_tree {

namespace {

namespace remote = lorv_core::server::remote;

constexpr std::string_view kBootMarkers[] = {"LORV_SI_DIR", "lorv-si-", "LORV_SSH_BOOT"};

bool is_ssh_program(const std::string& program) {
    return std::filesystem::path(program).filename() == "ssh";
}

bool has_white_space(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t len = 0;
        const char32_t c = lorv_core::base::text::decode_utf8(s.substr(i), len);
        if (lorv_core::base::text::is_white_space(c)) return true;
        i += std::max<std::size_t>(len, 1);
    }
    return false;
}

// A reported directory the remote command may change into: absolute or
// under the home directory, with nothing a shell would expand.
std::optional<std::string> usable_remote_dir(const std::optional<std::string>& cwd) {
    if (!cwd) return std::nullopt;
    std::string dir = lorv_core::base::text::lossy(*cwd);
    const bool placed = dir.starts_with("/") || dir == "~" || dir.starts_with("~/");
    if (!placed || dir.find_first_of("$[]") != std::string::npos || has_white_space(dir)) return std::nullopt;
    return dir;
}

std::string single_quoted(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += "'";
    return out;
}

}  // namespace

std::string quote_remote_dir(const std::string& dir) {
    if (dir == "~") return dir;
    if (dir.starts_with("~/")) {
        const std::string_view rest = std::string_view(dir).substr(2);
        return rest.empty() ? std::string("~/") : "~/" + single_quoted(rest);
    }
    return single_quoted(dir);
}

ShellSpec ssh_spec_landing_in(const ShellSpec& spec, const std::optional<std::string>& dir) {
    ShellSpec unchanged = spec;
    unchanged.args_are_lorv_defaults = false;
    std::vector<std::string> words{"ssh"};
    words.insert(words.end(), spec.args.begin(), spec.args.end());
    auto invocation = remote::parse_ssh_invocation(words);
    if (!invocation) return unchanged;
    const auto existing = remote::ssh_remote_command(words);
    const bool has_dir = dir && !dir->empty();
    if (!has_dir && !existing) return unchanged;

    std::vector<std::string> args(invocation->argv.begin() + 1, invocation->argv.end());
    if (std::none_of(args.begin(), args.end(), [](const std::string& w) { return w == "-t" || w == "-tt"; }))
        args.insert(args.begin(), "-t");

    std::string command;
    if (!existing) {
        command = kLoginShellCommand;
    } else if (std::any_of(std::begin(kBootMarkers), std::end(kBootMarkers),
                           [&](std::string_view m) { return existing->find(m) != std::string::npos; })) {
        command = kLoginShellCommand;
    } else {
        const std::string& c = *existing;
        const auto start = c.find_first_not_of(" \t\n\r\f\v");
        const std::string_view trimmed = start == std::string::npos ? std::string_view() : std::string_view(c).substr(start);
        const auto joint = c.find(" && ");
        // An earlier landing is not stacked under the new one.
        command = trimmed.starts_with("cd ") && joint != std::string::npos ? c.substr(joint + 4) : c;
    }
    if (has_dir) command = "cd " + quote_remote_dir(*dir) + " && " + command;
    args.push_back(std::move(command));
    return ShellSpec{spec.program, std::move(args), false};
}

ClonePlan plan_from(const CloneSource& source) {
    const auto remote_dir = usable_remote_dir(source.cwd);
    if (source.remote_argv.empty()) {
        auto local_cwd = [&]() -> std::optional<std::filesystem::path> {
            if (source.spawnable_cwd) return source.spawnable_cwd;
            if (source.cwd) return std::filesystem::path(*source.cwd);
            return std::nullopt;
        };
        if (!source.shell) return ClonePlan{{}, std::nullopt, local_cwd()};
        if (!is_ssh_program(source.shell->program)) return ClonePlan{{}, source.shell, local_cwd()};
        return ClonePlan{{}, ssh_spec_landing_in(*source.shell, remote_dir), std::nullopt};
    }
    const auto& w = source.remote_argv;
    ShellSpec hop;
    if (is_ssh_program(w.front())) {
        hop.program = w.front();
        hop.args.assign(w.begin() + 1, w.end());
    } else {
        hop.program = "ssh";
        hop.args = w;
    }
    return ClonePlan{{}, ssh_spec_landing_in(hop, remote_dir), std::nullopt};
}

ClonePlan plan_for(const lorv_app::terminal::view::TerminalView& view) {
    CloneSource source;
    source.shell = view.shell;
    if (auto cwd = view.cwd()) source.cwd = cwd->string();
    source.spawnable_cwd = view.spawnable_cwd();
    if (auto ctx = view.terminal.remote_context()) source.remote_argv = ctx->argv;
    return plan_from(source);
}

}  // namespace lorv_app::pane_tree
