#include "lorv_cli/commands.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "lorv_cli/stdio.hpp"
#include "lorv_cli/verbs.hpp"

namespace lorv_cli::commands {

using lorv_core::base::ErrorKind;
using lorv_core::base::fail;

Result<std::filesystem::path> local_dir(const std::string& typed) {
    namespace fs = std::filesystem;
    fs::path p(typed);
    auto home = address::env_text("HOME");
    if (!home) home = address::env_text("USERPROFILE");
    if (home && (typed == "~" || typed.starts_with("~/")))
        p = typed == "~" ? fs::path(*home) : fs::path(*home) / typed.substr(2);
    std::error_code ec;
    if (p.is_relative()) {
        auto cwd = fs::current_path(ec);
        if (ec) return fail(Error::os(ec.value(), "reading the current directory"));
        p = cwd / p;
    }
    // "sub/", "." and "" name the directory itself, not an entry in it.
    p = p.lexically_normal();
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    auto st = fs::status(p, ec);
    if (ec || !fs::exists(st)) return fail(Error::os(ec ? ec.value() : ENOENT, "opening " + p.string()));
    if (!fs::is_directory(st)) return fail(ErrorKind::NotADirectory, p.string() + " is not a directory");
    return p;
}

Result<OptText> client_path(const OptText& typed, const Backend& backend) {
    // Another machine's directories are that machine's to judge.
    if (!typed || backend.machine()) return typed;
    auto dir = LORV_TRY(local_dir(*typed));
    return dir.string();
}

Outcome run(const cli::RunArgs& args, const address::Context& context, Backend& backend) {
    std::optional<WorkspaceId> workspace;
    if (args.ws) {
        auto machine = LORV_TRY(fetch_machine(backend));
        const auto* ws = LORV_TRY(resolve::workspace(machine.workspaces, address::parse_workspace(*args.ws)));
        workspace = ws->id;
    } else if (context.ws) {
        if (auto id = WorkspaceId::parse(*context.ws)) workspace = *id;
    }
    if (args.keep && !workspace)
        return fail(ErrorKind::InvalidInput,
                    "`run --keep` keeps the pane alive, so it must be filed into a workspace — pass --ws, or run "
                    "inside a lorv shell where $LORV_WS names one");
    OptText cwd = LORV_TRY(client_path(args.cwd, backend));
    std::uint64_t pane = LORV_TRY(backend.run_spawn({args.cmd, cwd, workspace, args.keep}));
    if (args.keep) LORV_TRY(create_tab(backend, *workspace, pane, cwd));
    auto waited = backend.run_wait();
    if (auto signal = backend.interrupted_by()) {
        stdio::err_line(args.keep ? "lorv: interrupted — pane %" + std::to_string(pane) + " keeps running in its tab"
                                  : "lorv: interrupted — the command in pane %" + std::to_string(pane) + " was ended");
        Verdict v;
        v.exit = Interrupts::exit_status(*signal);
        return v;
    }
    auto code = LORV_TRY(std::move(waited));
    if (!code)
        stdio::err_line(
            "lorv: the command exited but its real exit code could not be determined — exiting 1 as a stand-in, not "
            "as the command's own code");
    Verdict v;
    v.report.json = Json::object();
    v.report.json["pane"] = pane;
    v.report.json["exit"] = code.value_or(1);
    v.report.json["exit_code_known"] = code.has_value();
    v.report.json["kept"] = args.keep;
    v.exit = code.value_or(1);
    return v;
}

Outcome execute(cli::Cli cli, const address::Context& context, Backend& backend) {
    if (!cli.command) return open_gui(cli.path, cli.machine);
    const cli::Command& command = *cli.command;
    return command.verb->run(command.record, verbs::Call{cli, context, backend});
}

}  // namespace lorv_cli::commands
