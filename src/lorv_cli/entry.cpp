/*
 * Runs one command line from arguments to exit status. Parsing either yields a command or the text
 * and status to end with; a command is executed against the backend, and its report goes through
 * `emit` unless it failed.
 */
#include "lorv_cli/entry.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lorv_cli/address.hpp"
#include "lorv_cli/backend.hpp"
#include "lorv_cli/cli.hpp"
#include "lorv_cli/commands.hpp"
#include "lorv_cli/stdio.hpp"

namespace lorv_cli {

void emit(const commands::Report& report, bool json, bool quiet) {
    if (quiet) return;
    if (json) {
        if (report.json.is_null()) return;
        stdio::line(lorv_core::base::json::dump(report.json));
        return;
    }
    if (report.text.empty()) return;
    // A text of megabytes (a capture) is not copied to add its newline.
    stdio::out(report.text);
    if (!report.text.ends_with('\n')) stdio::out("\n");
}

int main(int argc, char** argv) {
    // With the default action, writing to a closed pipe ends the process instead of returning a
    // write error.
    std::signal(SIGPIPE, SIG_DFL);
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    auto parsed = cli::parse(words);
    if (!parsed.cli) {
        if (!parsed.out.empty()) stdio::out(parsed.out);
        if (!parsed.err.empty()) std::fputs(parsed.err.c_str(), stderr);
        return parsed.exit;
    }
    // Both flags are copied out now because `parsed.cli` is moved from before the report is
    // printed.
    bool json = parsed.cli->json;
    bool quiet = parsed.cli->quiet;
    auto context = address::Context::from_env();
    backend::real::RealBackend backend(parsed.cli->machine);
    auto outcome = commands::execute(std::move(*parsed.cli), context, backend);
    if (!outcome) {
        stdio::err_line("lorv: " + outcome.error().to_string());
        return 1;
    }
    emit(outcome->report, json, quiet);
    if (outcome->exit) {
        // `_Exit` does not flush stdio buffers, so report text still held there would be lost
        // without this. It also skips destructors, including the backend's.
        std::fflush(nullptr);
        std::_Exit(*outcome->exit);
    }
    return 0;
}

}  // namespace lorv_cli
