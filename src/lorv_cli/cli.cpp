#include "lorv_cli/cli.hpp"

#include "lorv_cli/grammar.hpp"
#include "lorv_cli/verbs.hpp"

#include <string>
#include <utility>

#include "lorv_core/base/version.hpp"

namespace lorv_cli::cli {

namespace {

using argparse::Arg;
using argparse::Matches;
using grammar::flag;
using grammar::option;
using grammar::positional;

}  // namespace

argparse::Command Cli::command_spec() {
    argparse::Command root;
    root.name = "lorv";
    root.version = std::string(lorv_core::base::version());
    root.about = "A terminal workbench, from the command line";
    root.long_about =
        "One name, three artifacts: this CLI, the lorv GUI (lorv-app), and\n"
        "lorv-server.\n"
        "\n"
        "The GUI and this CLI are both clients of the server on each machine —\n"
        "neither needs the other to be running. This CLI is built for coding\n"
        "agents: every verb is non-interactive, and --json makes the output\n"
        "machine-readable.\n"
        "\n"
        "An agent reaches the server through this binary, not through a wire\n"
        "protocol of its own. Inside a lorv shell, $LORV_CONFIG_DIR points at\n"
        "the server, and $LORV_PANE / $LORV_WS let the address-taking verbs run\n"
        "with no address given.";
    Arg machine = option("machine", "machine", "MACHINE", "Route to that machine over the local server's existing link");
    machine.short_name = 'm';
    Arg json = flag("json", "json", "Machine-readable output, one JSON object per command");
    json.global = true;
    Arg quiet = flag("quiet", "quiet", "Quiet mode: no output on success");
    quiet.short_name = 'q';
    quiet.global = true;
    Arg path = positional("path", "PATH", false, "Launch or activate the GUI, opening a new tab at PATH if given");
    path.utf8 = false;
    root.args = {machine, json, quiet, path};

    // A row of two words goes under the group row named by its first.
    for (const verbs::Verb* v : verbs::table()) {
        auto space = v->path.find(' ');
        if (space == std::string_view::npos) {
            root.subs.push_back(v->grammar());
            continue;
        }
        auto group = v->path.substr(0, space);
        for (auto& sub : root.subs)
            if (sub.name == group) sub.subs.push_back(v->grammar());
    }
    return root;
}

Parsed parse(const std::vector<std::string>& words) {
    Parsed p;
    auto outcome = argparse::parse(Cli::command_spec(), words);
    if (outcome.exit) {
        p.exit = *outcome.exit;
        p.out = std::move(outcome.out);
        p.err = std::move(outcome.err);
        return p;
    }
    const Matches& m = outcome.matches;
    Cli cli;
    cli.machine = m.one("machine");
    cli.json = m.flag("json");
    cli.quiet = m.flag("quiet");
    cli.path = m.one("path");
    if (const Matches* level = m.chosen()) {
        // The verb's words, down to the level that has no sub-command.
        std::string path = m.sub_name;
        while (const Matches* sub = level->chosen()) {
            path += " " + level->sub_name;
            level = sub;
        }
        const verbs::Verb* verb = verbs::find(path);
        if (!verb || !verb->read) {
            p.exit = 2;
            p.err = "error: unrecognized subcommand '" + path + "'\n";
            return p;
        }
        verbs::Reader reader{*level};
        cli.command = Command{verb, verb->read(reader)};
        if (reader.missing) {
            p.exit = 2;
            p.err = "error: the following required argument was not provided: " + *reader.missing + "\n";
            return p;
        }
    }
    p.cli = std::move(cli);
    return p;
}

}  // namespace lorv_cli::cli
