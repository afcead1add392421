#pragma once
// Shell completion of `lorv` command lines, from the grammar the parser is
// given: the scripts `lorv completion SHELL` prints hand the words typed so
// far back to `lorv completion SHELL -- WORDS...`, which answers the
// candidates of the last word. Verbs, flags and listed values come from the
// grammar; pane, tab, workspace and machine words from the running server.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_cli/argparse.hpp"

namespace lorv_cli::completion {

enum class Shell { Bash,
                   Zsh,
                   Fish };
std::optional<Shell> shell_named(std::string_view name);
// The shells' names, as the grammar lists them.
std::vector<std::string> shell_names();

// Words only the running server knows.
enum class Live { Panes,
                  Tabs,
                  Workspaces,
                  Machines };

struct Candidate {
    std::string word{};
    std::string help{};
};

// What the last word of a command line may become.
struct Need {
    // From the grammar, those that start with what was typed.
    std::vector<Candidate> words{};
    // Candidates the server is asked for, if any.
    std::optional<Live> live{};
    // A file name is typed: the shell's own completion of file names.
    bool files = false;
    // Typed before the value in the same word ("--cwd="), kept in front of
    // every candidate of the value.
    std::string lead{};
    // The value typed so far, after `lead`.
    std::string typed{};
};

// `words` are those after the program name, the last one the word being
// completed (empty when the cursor stands after a space).
Need complete(const argparse::Command& root, const std::vector<std::string>& words);

// `live` kept to those starting with `need.typed`, `need.lead` put before
// each, after the grammar's words.
std::vector<Candidate> merged(const Need& need, const std::vector<Candidate>& live);

// The candidates as the shell's script reads them, one a line; a lone
// ":files" line asks for file names.
std::string answer(Shell shell, const std::vector<Candidate>& candidates, bool files);

// The script that completes `lorv` in that shell.
std::string script(Shell shell);

}  // namespace lorv_cli::completion
