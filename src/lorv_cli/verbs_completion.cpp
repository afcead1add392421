// `lorv completion`: shell completion from the client's own grammar.

#include "lorv_cli/commands_completion.hpp"
#include "lorv_cli/completion.hpp"
#include "lorv_cli/grammar.hpp"
#include "lorv_cli/verbs.hpp"

namespace lorv_cli::verbs::shell {

namespace {

using namespace grammar;

struct CompletionArgs {
    completion::Shell shell = completion::Shell::Bash;
    std::optional<std::vector<std::string>> words{};
};

argparse::Command completion_grammar() {
    Arg shell = positional("shell", "SHELL", true,
                           "The shell: `source <(lorv completion bash)`, or its file in the shell's completion folder");
    for (const auto& name : completion::shell_names()) shell.possible.push_back({name, {}});
    Arg words = positional("words", "WORDS", false,
                           "The words after `lorv` on a line being completed, the last one under the cursor: its "
                           "candidates are printed, one a line, instead of the script");
    words.multiple = true;
    words.after_dashdash = true;
    words.utf8 = false;
    return cmd("completion", "Print the shell completion script", {shell, words});
}

CompletionArgs completion_read(Reader& r) {
    CompletionArgs a;
    a.shell = completion::shell_named(r.required("shell")).value_or(completion::Shell::Bash);
    if (r.m.has("words")) a.words = r.all("words");
    return a;
}

Outcome completion_run(const CompletionArgs& a, const Call& c) {
    return commands::completion(a.shell, a.words, c.backend);
}

}  // namespace

constinit const Verb completion = row<CompletionArgs, completion_read, completion_run>("completion", completion_grammar);

}  // namespace lorv_cli::verbs::shell
