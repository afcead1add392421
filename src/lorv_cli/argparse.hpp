#pragma once
// A small declarative command-line parser: commands with nested
// sub-commands, flags, options, positionals, value checks, help and usage
// screens. Our own because the client's grammar needs options that are
// global in one direction only (-m before the verb, --json anywhere), a
// trailing positional accepted only after `--`, and group verbs that print
// their help and fail when given alone.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorv_cli::argparse {

// Checks one value; returns the reason it is refused, or nothing.
using ValueCheck = std::function<std::optional<std::string>(std::string_view)>;

struct PossibleValue {
    std::string name{};
    std::string help{};
};

struct Arg {
    enum class Kind { Flag,
                      Option,
                      Positional };

    std::string id{};
    Kind kind = Kind::Flag;
    char short_name = 0;
    std::string long_name{};
    std::vector<std::string> aliases{};  // visible long aliases
    std::string value_name{};
    std::string help{};
    bool required = false;
    bool multiple = false;        // repeatable option, or a positional of one or more words
    char delimiter = 0;           // an option value is split at this character
    bool global = false;          // accepted after the sub-commands too (root only)
    bool after_dashdash = false;  // a positional filled only after a bare `--`
    bool utf8 = true;             // values must be valid UTF-8 (false for paths)
    std::vector<std::string> defaults{};
    std::vector<PossibleValue> possible{};
    ValueCheck check{};
    std::vector<std::string> conflicts{};  // ids
};

struct Group {
    std::string id{};
    std::vector<std::string> members{};
    bool required = false;  // exactly one member must be given
};

struct Command {
    std::string name{};
    std::string about{};
    std::string long_about{};
    std::optional<std::string> version{};
    std::vector<Arg> args{};
    std::vector<Group> groups{};
    std::vector<Command> subs{};
    bool sub_required = false;
};

// What a successful parse found: per level, the values by argument id
// (flags hold one empty string per occurrence), then the chosen
// sub-command's level. Global arguments are recorded at the root level.
struct Matches {
    std::map<std::string, std::vector<std::string>> values{};
    std::string sub_name{};
    std::vector<Matches> sub{};  // empty, or the one chosen sub-command

    bool has(const std::string& id) const { return values.contains(id); }
    bool flag(const std::string& id) const { return has(id); }
    std::optional<std::string> one(const std::string& id) const;
    std::vector<std::string> all(const std::string& id) const;
    const Matches* chosen() const { return sub.empty() ? nullptr : &sub.front(); }
};

struct Outcome {
    // Set when the process should end now (help, version, errors) with
    // this status, after printing `out` to standard output and `err` to
    // standard error.
    std::optional<int> exit{};
    std::string out{};
    std::string err{};
    Matches matches{};
};

Outcome parse(const Command& root, const std::vector<std::string>& words);

// The help screen of the command at `path` (names below the root).
std::string help_text(const Command& root, const std::vector<std::string>& path, bool long_form);

}  // namespace lorv_cli::argparse
