/*
 * Works out what the last word of a command line can become. `complete` replays the earlier words
 * against the grammar to find the command level, the pending option and the positional count, then
 * fills a `Need` with matching words, a kind of live name or a request for file names. `merged`
 * then adds the live names its caller obtained, and `answer` formats the result for one shell.
 * Throughout, `lead` is the part of the word that is kept and `typed` the part still being
 * matched.
 */
#include "lorv_cli/completion.hpp"

#include <array>
#include <utility>

namespace lorv_cli::completion {

namespace {

using argparse::Arg;
using argparse::Command;

// `shell_named` and `shell_names` both read this table, so a shell added here is accepted and
// listed together; the array size has to grow with it.
constexpr std::array<std::pair<std::string_view, Shell>, 3> kShells{
    {{"bash", Shell::Bash}, {"zsh", Shell::Zsh}, {"fish", Shell::Fish}}};

// What a value is, by the name the grammar shows for it.
struct ValueKind {
    // Compared exactly with an argument's `value_name`, so renaming a value in the grammar without
    // changing it here stops its completion. A name absent from the table, such as "RATIO", yields
    // no candidates.
    std::string_view value_name;
    std::optional<Live> live;
    bool files;
};
constexpr std::array kValueKinds{
    ValueKind{"%PANE", Live::Panes, false},
    ValueKind{"%PANE|TEXT", Live::Panes, false},
    ValueKind{"@TAB", Live::Tabs, false},
    ValueKind{"WORKSPACE", Live::Workspaces, false},
    ValueKind{"MACHINE", Live::Machines, false},
    ValueKind{"DIR", std::nullopt, true},
    ValueKind{"PATH", std::nullopt, true},
};

// An empty `typed` matches every word, and a word shorter than `typed` does not match, because
// `substr` clamps its length.
bool starts(std::string_view word, std::string_view typed) { return word.substr(0, typed.size()) == typed; }

// The options that hold at `level`: its own, and the root's global ones
// below the root (where the root's own are its).
std::vector<const Arg*> options_at(const std::vector<const Command*>& chain) {
    // The pointers refer into the command tree, which has to outlive them.
    std::vector<const Arg*> out;
    for (const auto& a : chain.back()->args)
        if (a.kind != Arg::Kind::Positional) out.push_back(&a);
    // Without this check the root's global options would be listed twice when the chain holds the
    // root alone.
    if (chain.size() > 1)
        for (const auto& a : chain.front()->args)
            if (a.kind != Arg::Kind::Positional && a.global) out.push_back(&a);
    return out;
}

// Expects the name without its dashes. The level's own options are searched before the root's, so
// they win when both have the same name.
const Arg* long_option(const std::vector<const Command*>& chain, std::string_view name) {
    for (const Arg* a : options_at(chain)) {
        if (a->long_name == name) return a;
        for (const auto& alias : a->aliases)
            if (alias == name) return a;
    }
    return nullptr;
}

const Arg* short_option(const std::vector<const Command*>& chain, char name) {
    for (const Arg* a : options_at(chain))
        if (a->short_name == name) return a;
    return nullptr;
}

// The values of an argument: those the grammar lists, else what its value
// name says.
void values_of(const Arg& a, Need& need) {
    if (!a.possible.empty()) {
        // A list of values split at a delimiter completes its last item.
        std::string typed = need.typed;
        // With the delimiter ',' and "red,gr" typed, `lead` gains "red," and `typed` becomes "gr",
        // so the candidate "green" is offered as "red,green".
        if (a.delimiter) {
            auto cut = typed.rfind(a.delimiter);
            if (cut != std::string::npos) {
                // Appended, not assigned, because `lead` may already hold an option prefix such as
                // "--color=".
                need.lead += typed.substr(0, cut + 1);
                need.typed = typed.substr(cut + 1);
            }
        }
        for (const auto& p : a.possible)
            if (starts(p.name, need.typed)) need.words.push_back({need.lead + p.name, p.help});
        return;
    }
    for (const auto& kind : kValueKinds) {
        if (kind.value_name != a.value_name) continue;
        need.live = kind.live;
        need.files = kind.files;
    }
}

}  // namespace

std::optional<Shell> shell_named(std::string_view name) {
    for (const auto& [n, s] : kShells)
        if (n == name) return s;
    return std::nullopt;
}

std::vector<std::string> shell_names() {
    std::vector<std::string> out;
    for (const auto& [n, s] : kShells) out.emplace_back(n);
    return out;
}

// Reports no errors: an unknown option among the earlier words is skipped, and an unknown plain
// word counts as a positional. The chain runs from the root to the deepest subcommand reached.
Need complete(const Command& root, const std::vector<std::string>& words) {
    std::vector<const Command*> chain{&root};
    std::size_t positional = 0;
    bool dashdash = false;
    const Arg* awaiting = nullptr;  // an option whose value is the next word
    // The guard for an empty list keeps the unsigned subtraction from wrapping around.
    std::size_t last = words.empty() ? 0 : words.size() - 1;
    for (std::size_t i = 0; i < last; ++i) {
        const std::string& w = words[i];
        // The word after an option that takes a value is consumed whatever it looks like, so even
        // "--" is a value here.
        if (awaiting) {
            awaiting = nullptr;
            continue;
        }
        if (!dashdash && w == "--") {
            dashdash = true;
            continue;
        }
        if (!dashdash && w.starts_with("--")) {
            // For "--cwd=/x" the '=' is at 5, so three characters, "cwd", are taken. Without '='
            // the count stays huge and `substr` takes the rest of the word.
            const Arg* a = long_option(chain, std::string_view(w).substr(2, w.find('=') - 2));
            if (a && a->kind == Arg::Kind::Option && w.find('=') == std::string::npos) awaiting = a;
            continue;
        }
        // A lone "-" falls through and counts as a positional.
        if (!dashdash && w.size() > 1 && w[0] == '-') {
            // Short flags run together; the last may take the next word.
            const Arg* a = short_option(chain, w.back());
            if (a && a->kind == Arg::Kind::Option) awaiting = a;
            continue;
        }
        const Command& level = *chain.back();
        const Command* sub = nullptr;
        // A subcommand is recognised only before the first positional of its level; entering one
        // restarts the count.
        if (!dashdash && positional == 0)
            for (const auto& s : level.subs)
                if (s.name == w) sub = &s;
        if (sub) {
            chain.push_back(sub);
            positional = 0;
            continue;
        }
        ++positional;
    }

    Need need;
    std::string cur = words.empty() ? std::string() : words.back();
    // Comes before the tests for dashes, so a current word starting with '-' is still completed as
    // the option's value.
    if (awaiting) {
        need.typed = cur;
        values_of(*awaiting, need);
        return need;
    }
    if (!dashdash && cur.starts_with("--") && cur.find('=') != std::string::npos) {
        auto eq = cur.find('=');
        // A flag or an unknown name before '=' takes no value, so the answer stays empty.
        if (const Arg* a = long_option(chain, std::string_view(cur).substr(2, eq - 2));
            a && a->kind == Arg::Kind::Option) {
            need.lead = cur.substr(0, eq + 1);
            need.typed = cur.substr(eq + 1);
            values_of(*a, need);
        }
        return need;
    }
    need.typed = cur;
    // Long names alone are offered: "-" lists all of them, while "-h" matches none, since the
    // candidates begin with two dashes.
    if (!dashdash && cur.starts_with("-")) {
        for (const Arg* a : options_at(chain)) {
            std::string word = "--" + a->long_name;
            if (starts(word, cur)) need.words.push_back({word, a->help});
        }
        if (starts("--help", cur)) need.words.push_back({"--help", "Print help"});
        if (chain.size() == 1 && root.version && starts("--version", cur))
            need.words.push_back({"--version", "Print version"});
        return need;
    }
    const Command& level = *chain.back();
    // While no positional has been given, a level with subcommands offers those and "help", not
    // its own positionals.
    if (!dashdash && positional == 0 && !level.subs.empty()) {
        for (const auto& s : level.subs)
            if (starts(s.name, cur)) need.words.push_back({s.name, s.about});
        if (starts("help", cur)) need.words.push_back({"help", "Print the help of the given subcommand(s)"});
        return need;
    }
    // The positional this word fills: the next one, or one taking many words.
    std::vector<const Arg*> positionals;
    for (const auto& a : level.args)
        if (a.kind == Arg::Kind::Positional && a.after_dashdash == dashdash) positionals.push_back(&a);
    if (dashdash) positional = 0;
    const Arg* slot = nullptr;
    // With two positionals of which the last is `multiple`, a fourth word has index 3 and still
    // goes to the last one. If the last is not `multiple`, nothing is offered.
    if (positional < positionals.size())
        slot = positionals[positional];
    else if (!positionals.empty() && positionals.back()->multiple)
        slot = positionals.back();
    if (slot) values_of(*slot, need);
    return need;
}

// The grammar's words already carry `lead` and were filtered by `complete`; the live ones get both
// here.
std::vector<Candidate> merged(const Need& need, const std::vector<Candidate>& live) {
    std::vector<Candidate> out = need.words;
    for (const auto& c : live)
        if (starts(c.word, need.typed)) out.push_back({need.lead + c.word, c.help});
    return out;
}

std::string answer(Shell shell, const std::vector<Candidate>& candidates, bool files) {
    std::string out;
    if (files) out += ":files\n";
    for (const auto& c : candidates) {
        // One line each: a line feed or tab inside a help would split it.
        std::string help;
        for (char ch : c.help.substr(0, c.help.find('\n'))) help += ch == '\t' ? ' ' : ch;
        // The bash script takes a whole line as the candidate, so it gets no help text; the zsh
        // script splits its line at the first tab.
        switch (shell) {
            case Shell::Bash: out += c.word; break;
            case Shell::Zsh: out += c.word + "\t" + help; break;
            case Shell::Fish: out += c.word + "\t" + help; break;
        }
        out += '\n';
    }
    return out;
}

}  // namespace lorv_cli::completion
