/*
 * Turns a list of words into nested matches, a help text or an error, guided by a tree of Command
 * values. parse hands the words to Parser, whose run walks them once from left to right and goes
 * down a level when a sub-command is named. take checks and stores values as they come, and
 * finish_level checks a level's rules when that level is left. Help, version and errors end the
 * walk at the word that causes them. Usage and help are built from a chain of commands, root
 * first, that points into the same tree.
 */
#include "lorv_cli/argparse.hpp"

#include <algorithm>
#include <cstddef>

#include "lorv_core/base/text.hpp"

namespace lorv_cli::argparse {

namespace {

constexpr std::string_view kHelpAbout = "Print this message or the help of the given subcommand(s)";

// A lone dash is an ordinary word. A negative number such as -5 counts as an option word, so as a
// value it has to be attached (--n=-5) or, for a positional, follow a bare --.
bool is_option_word(std::string_view w) { return w.size() > 1 && w[0] == '-'; }

// The spelling used in usage lines and errors: --quiet for a flag, --size <N> for an option,
// <FILE> or [FILE] for a required or optional positional, with dots added when it repeats. The
// short name appears only when there is no long one.
std::string display(const Arg& a) {
    switch (a.kind) {
        case Arg::Kind::Flag:
            return a.long_name.empty() ? std::string("-") + a.short_name : "--" + a.long_name;
        case Arg::Kind::Option: {
            std::string name = a.long_name.empty() ? std::string("-") + a.short_name : "--" + a.long_name;
            return name + " <" + a.value_name + ">";
        }
        case Arg::Kind::Positional: {
            std::string s = (a.required ? "<" : "[") + a.value_name + (a.required ? ">" : "]");
            if (a.multiple) s += "...";
            return s;
        }
    }
    return a.id;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

const Arg* find_arg(const Command& c, const std::string& id) {
    for (const auto& a : c.args)
        if (a.id == id) return &a;
    return nullptr;
}

// The commands from the root down to the one at `path`; empty when a name
// does not match.
std::vector<const Command*> resolve_path(const Command& root, const std::vector<std::string>& path) {
    // The chain starts with the root, so an empty path gives the root alone and an empty result
    // can only mean a name that was not found.
    std::vector<const Command*> chain{&root};
    for (const auto& name : path) {
        const Command* next = nullptr;
        for (const auto& s : chain.back()->subs)
            if (s.name == name) next = &s;
        if (!next) return {};
        chain.push_back(next);
    }
    return chain;
}

std::vector<const Arg*> options_of(const std::vector<const Command*>& chain) {
    std::vector<const Arg*> out;
    for (const auto& a : chain.back()->args)
        if (a.kind != Arg::Kind::Positional) out.push_back(&a);
    // Only the root's global arguments reach the levels below, as in find_long and find_short. The
    // size check keeps them from being listed twice when the root itself is the command.
    if (chain.size() > 1)
        for (const auto& a : chain.front()->args)
            if (a.global) out.push_back(&a);
    return out;
}

// For a command a with a sub-command b whose required group holds --x and --y <N>, the line reads:
// a b [OPTIONS] <--x|--y <N>>. Groups that are not required are covered by [OPTIONS].
std::string usage(const std::vector<const Command*>& chain) {
    std::vector<std::string> names;
    for (const auto* c : chain) names.push_back(c->name);
    std::string s = join(names, " ");
    const Command& c = *chain.back();
    s += " [OPTIONS]";  // -h at least
    for (const auto& g : c.groups) {
        if (!g.required) continue;
        std::vector<std::string> parts;
        for (const auto& m : g.members)
            if (const Arg* a = find_arg(c, m)) parts.push_back(display(*a));
        s += " <" + join(parts, "|") + ">";
    }
    for (const auto& a : c.args) {
        if (a.kind != Arg::Kind::Positional) continue;
        s += a.after_dashdash ? " -- " : " ";
        s += display(a);
    }
    if (!c.subs.empty()) s += c.sub_required ? " <COMMAND>" : " [COMMAND]";
    return s;
}

std::string error_report(const std::vector<const Command*>& chain, const std::string& message) {
    return "error: " + message + "\n\nUsage: " + usage(chain) + "\n\nFor more information, try '--help'.\n";
}

// Help texts line up after the longest key. With keys of 4 and 9 characters the width is 9, so the
// shorter key is followed by 7 spaces and the longer by 2, and both texts start after 13 columns.
// An empty list prints nothing, not even its title.
void append_entries(std::string& out, const std::string& title,
                    const std::vector<std::pair<std::string, std::string>>& entries, bool long_form) {
    if (entries.empty()) return;
    out += "\n" + title + ":\n";
    std::size_t width = 0;
    for (const auto& [k, _] : entries) width = std::max(width, k.size());
    for (const auto& [k, help] : entries) {
        // In the long form, a help text of several lines goes below its key, indented, and ignores
        // the common column.
        if (long_form && help.find('\n') != std::string::npos) {
            out += "  " + k + "\n";
            std::size_t start = 0;
            // The loop leaves through the break on the last line. For a text of two lines, the
            // first pass stops at the newline, and the second finds none, prints the rest and
            // ends. An empty line is written without the indent, so it has no trailing spaces.
            while (start <= help.size()) {
                auto nl = help.find('\n', start);
                std::string line = help.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
                out += line.empty() ? "\n" : "          " + line + "\n";
                if (nl == std::string::npos) break;
                start = nl + 1;
            }
            out += "\n";
            continue;
        }
        std::string line = "  " + k;
        if (!help.empty()) line += std::string(width - k.size() + 2, ' ') + help;
        out += line + "\n";
    }
}

std::string arg_help(const Arg& a, bool long_form) {
    std::string help = a.help;
    if (long_form && !a.possible.empty()) {
        bool any_help = std::any_of(a.possible.begin(), a.possible.end(), [](auto& p) { return !p.help.empty(); });
        // Values are listed one per line only in the long form, and only if at least one of them
        // has its own help. Otherwise they go into a bracketed list on the same line, after the
        // defaults.
        if (any_help) {
            help += "\n\nPossible values:";
            for (const auto& p : a.possible) help += "\n- " + p.name + (p.help.empty() ? "" : ": " + p.help);
            if (!a.defaults.empty()) help += "\n\n[default: " + join(a.defaults, std::string(1, a.delimiter ? a.delimiter : ' ')) + "]";
            return help;
        }
    }
    // Defaults are joined the way they would be typed: a and b with a comma as delimiter show as
    // [default: a,b], and with no delimiter a space stands between them.
    if (!a.defaults.empty())
        help += std::string(help.empty() ? "" : " ") + "[default: " +
                join(a.defaults, std::string(1, a.delimiter ? a.delimiter : ' ')) + "]";
    if (!a.possible.empty()) {
        std::vector<std::string> names;
        for (const auto& p : a.possible) names.push_back(p.name);
        help += std::string(help.empty() ? "" : " ") + "[possible values: " + join(names, ", ") + "]";
    }
    return help;
}

std::string option_key(const Arg& a) {
    // Four spaces stand in for a missing short name, the same width as "-q, ", so long names start
    // in one column.
    std::string k = a.short_name ? std::string("-") + a.short_name + (a.long_name.empty() ? "" : ", ") : "    ";
    if (!a.long_name.empty()) k += "--" + a.long_name;
    if (a.kind == Arg::Kind::Option) k += " <" + a.value_name + ">";
    return k;
}

std::string help_for(const std::vector<const Command*>& chain, bool long_form) {
    const Command& c = *chain.back();
    std::string out = (long_form && !c.long_about.empty()) ? c.long_about : c.about;
    if (!out.empty()) out += "\n";
    out += "\nUsage: " + usage(chain) + "\n";

    std::vector<std::pair<std::string, std::string>> commands;
    for (const auto& s : c.subs) commands.emplace_back(s.name, s.about);
    // The help entry is added only next to real sub-commands, since run gives the word help its
    // meaning only there.
    if (!c.subs.empty()) commands.emplace_back("help", std::string(kHelpAbout));
    append_entries(out, "Commands", commands, false);

    std::vector<std::pair<std::string, std::string>> positionals;
    for (const auto& a : c.args)
        if (a.kind == Arg::Kind::Positional) positionals.emplace_back(display(a), arg_help(a, long_form));
    append_entries(out, "Arguments", positionals, long_form);

    std::vector<std::pair<std::string, std::string>> options;
    for (const Arg* a : options_of(chain)) {
        std::string help = arg_help(*a, long_form);
        if (!a->aliases.empty()) {
            std::vector<std::string> al;
            for (const auto& x : a->aliases) al.push_back("--" + x);
            help += std::string(help.empty() ? "" : " ") + "[aliases: " + join(al, ", ") + "]";
        }
        options.emplace_back(option_key(*a), help);
    }
    options.emplace_back("-h, --help", long_form ? "Print help (see a summary with '-h')"
                                                 : "Print help (see more with '--help')");
    // The version is offered at the root only, under the same condition run uses to accept it.
    if (chain.size() == 1 && c.version) options.emplace_back("-V, --version", "Print version");
    append_entries(out, "Options", options, long_form);
    return out;
}

// chain_, levels_ and pos_index_ grow together, one entry per command level, and their last
// entries belong to the command being read. The root and the words are held by reference and have
// to outlive the parser.
class Parser {
public:
    Parser(const Command& root, const std::vector<std::string>& words) : root_(root), words_(words) {}

    Outcome run();

private:
    // Help or version text for standard output, status 0.
    static Outcome printed(std::string text) {
        Outcome o;
        o.exit = 0;
        o.out = std::move(text);
        return o;
    }
    std::string version_line() const { return root_.name + " " + *root_.version + "\n"; }

    // The usage line comes from the chain as it stands at the failure, so it shows the deepest
    // command reached.
    Outcome error(const std::string& message) {
        Outcome o;
        o.exit = 2;
        o.err = error_report(chain_, message);
        return o;
    }

    // Records one value (or flag occurrence) of `a` at the right level;
    // returns an error message or nothing.
    std::optional<std::string> take(const Arg& a, std::optional<std::string> value);
    std::optional<std::string> finish_level(std::size_t level);
    const Arg* find_long(std::string_view name) const;
    const Arg* find_short(char c) const;

    const Command& root_;
    const std::vector<std::string>& words_;
    std::vector<const Command*> chain_{&root_};
    std::vector<Matches> levels_{Matches{}};
    std::vector<std::size_t> pos_index_{0};
};

// Names must match in full; abbreviations are not tried. The current command is searched before
// the root's globals, so its own option wins when both have the same name.
const Arg* Parser::find_long(std::string_view name) const {
    auto match = [&](const Arg& a) {
        if (a.kind == Arg::Kind::Positional) return false;
        if (a.long_name == name) return true;
        return std::find(a.aliases.begin(), a.aliases.end(), name) != a.aliases.end();
    };
    for (const auto& a : chain_.back()->args)
        if (match(a)) return &a;
    if (chain_.size() > 1)
        for (const auto& a : root_.args)
            if (a.global && match(a)) return &a;
    return nullptr;
}

const Arg* Parser::find_short(char c) const {
    for (const auto& a : chain_.back()->args)
        if (a.kind != Arg::Kind::Positional && a.short_name == c) return &a;
    if (chain_.size() > 1)
        for (const auto& a : root_.args)
            if (a.global && a.short_name == c) return &a;
    return nullptr;
}

std::optional<std::string> Parser::take(const Arg& a, std::optional<std::string> value) {
    // A global option is stored with the root's matches, whichever level it was typed at, so there
    // is one place to look it up.
    Matches& m = a.global ? levels_.front() : levels_.back();
    auto& slot = m.values[a.id];
    if (a.kind == Arg::Kind::Flag) {
        // Reached by a form such as --quiet=yes, as run passes a value to a flag only when the
        // word holds an equals sign.
        if (value) return "unexpected value '" + *value + "' for '" + display(a) + "' found; no more were expected";
        if (!slot.empty()) return "the argument '" + display(a) + "' cannot be used multiple times";
        // The empty string marks the flag as given; a second use is recognised by it.
        slot.emplace_back();
        return std::nullopt;
    }
    // Repetition is judged before splitting. An option with a delimiter that is not multiple may
    // therefore take a,b in one use but not a second use.
    if (!a.multiple && !slot.empty()) return "the argument '" + display(a) + "' cannot be used multiple times";
    std::vector<std::string> pieces;
    // With a comma as delimiter, a,,b gives three pieces, the middle one empty, and an empty value
    // gives one empty piece. Each piece is then checked on its own. Everything but a flag needs a
    // value here, and run makes sure there is one.
    if (a.delimiter) {
        std::size_t start = 0;
        while (true) {
            auto d = value->find(a.delimiter, start);
            pieces.push_back(value->substr(start, d == std::string::npos ? std::string::npos : d - start));
            if (d == std::string::npos) break;
            start = d + 1;
        }
    } else {
        pieces.push_back(*value);
    }
    for (const auto& p : pieces) {
        if (a.utf8 && !lorv_core::base::text::is_valid_utf8(p))
            return "invalid UTF-8 was detected in one or more arguments";
        if (!a.possible.empty()) {
            bool ok = std::any_of(a.possible.begin(), a.possible.end(), [&](auto& pv) { return pv.name == p; });
            if (!ok) {
                std::vector<std::string> names;
                for (const auto& pv : a.possible) names.push_back(pv.name);
                return "invalid value '" + p + "' for '" + display(a) + "'\n  [possible values: " + join(names, ", ") +
                       "]";
            }
        }
        if (a.check)
            if (auto reason = a.check(p)) return "invalid value '" + p + "' for '" + display(a) + "': " + *reason;
        // Pieces before a refused one are already stored by then; that does no harm, since run
        // answers with the error and drops the matches.
        slot.push_back(p);
    }
    return std::nullopt;
}

// The order matters: required arguments, groups and conflicts are judged on what was typed, and
// only then are defaults filled in. Filled in earlier, a default would count as given and could
// satisfy a requirement or set off a conflict.
std::optional<std::string> Parser::finish_level(std::size_t level) {
    const Command& c = *chain_[level];
    Matches& m = levels_[level];
    for (const auto& a : c.args) {
        if (a.required && !m.has(a.id)) return "the following required arguments were not provided:\n  " + display(a);
    }
    for (const auto& g : c.groups) {
        std::vector<const Arg*> given;
        for (const auto& id : g.members)
            if (m.has(id))
                if (const Arg* a = find_arg(c, id)) given.push_back(a);
        // A group allows at most one of its members, and a required one needs exactly one. When
        // three are given, the message names the first two in the group's order.
        if (given.size() > 1)
            return "the argument '" + display(*given[0]) + "' cannot be used with '" + display(*given[1]) + "'";
        if (g.required && given.empty()) {
            std::vector<std::string> parts;
            for (const auto& id : g.members)
                if (const Arg* a = find_arg(c, id)) parts.push_back(display(*a));
            return "the following required arguments were not provided:\n  <" + join(parts, "|") + ">";
        }
    }
    for (const auto& a : c.args) {
        if (!m.has(a.id)) continue;
        // It is enough for one side to declare the conflict, because the lists of all given
        // arguments are walked. A name that is not an argument of this command is passed over.
        for (const auto& other : a.conflicts)
            if (m.has(other))
                if (const Arg* b = find_arg(c, other))
                    return "the argument '" + display(a) + "' cannot be used with '" + display(*b) + "'";
    }
    for (const auto& a : c.args)
        if (!m.has(a.id) && !a.defaults.empty()) m.values[a.id] = a.defaults;
    return std::nullopt;
}

Outcome Parser::run() {
    bool dashdash = false;
    for (std::size_t i = 0; i < words_.size(); ++i) {
        const std::string& w = words_[i];
        const Command& cmd = *chain_.back();
        // The first bare -- is dropped and ends option and sub-command reading. A second one is an
        // ordinary positional word.
        if (!dashdash && w == "--") {
            dashdash = true;
            continue;
        }
        if (!dashdash && is_option_word(w)) {
            // Help is answered as soon as it is reached, before missing arguments are looked for,
            // while a mistake earlier in the line is reported first. The chain decides whose help
            // it is.
            if (w == "--help") return printed(help_for(chain_, true));
            if (w == "--version" && chain_.size() == 1 && root_.version) return printed(version_line());
            if (w.starts_with("--")) {
                // Split at the first equals sign only: --to=a=b gives the name to and the value
                // a=b. For --to=x the sign is at index 4, so the name is 2 characters from index
                // 2.
                auto eq = w.find('=');
                std::string name = w.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
                std::optional<std::string> inline_value;
                if (eq != std::string::npos) inline_value = w.substr(eq + 1);
                const Arg* a = find_long(name);
                if (!a) return error("unexpected argument '" + w + "' found");
                // Without an equals sign the next word is the value, unless it looks like an
                // option. An attached empty value, as in --to=, counts as supplied.
                if (a->kind == Arg::Kind::Option && !inline_value) {
                    if (i + 1 >= words_.size() || is_option_word(words_[i + 1]))
                        return error("a value is required for '" + display(*a) + "' but none was supplied");
                    inline_value = words_[++i];
                }
                if (auto e = take(*a, inline_value)) return error(*e);
                continue;
            }
            // Flags may be strung together, and an option that takes a value ends the string. With
            // q a flag and n an option, -qn5, -qn=5 and -qn 5 all set q and give n the value 5.
            for (std::size_t j = 1; j < w.size(); ++j) {
                // -h and -V keep their meaning inside a cluster such as -qh.
                if (w[j] == 'h') return printed(help_for(chain_, false));
                if (w[j] == 'V' && chain_.size() == 1 && root_.version) return printed(version_line());
                const Arg* a = find_short(w[j]);
                if (!a) return error("unexpected argument '-" + std::string(1, w[j]) + "' found");
                if (a->kind == Arg::Kind::Flag) {
                    if (auto e = take(*a, std::nullopt)) return error(*e);
                    continue;
                }
                std::string value;
                if (j + 1 < w.size()) {
                    value = w.substr(j + 1);
                    if (value.starts_with("=")) value.erase(0, 1);
                } else if (i + 1 < words_.size() && !is_option_word(words_[i + 1])) {
                    value = words_[++i];
                } else {
                    return error("a value is required for '" + display(*a) + "' but none was supplied");
                }
                if (auto e = take(*a, value)) return error(*e);
                // The rest of the word was the option's value, so its letters must not be read as
                // further options.
                break;
            }
            continue;
        }
        // Sub-command names are tried before positionals, so a positional that happens to equal
        // one has to come after --.
        if (!dashdash && !cmd.subs.empty()) {
            if (w == "help") {
                // The path joins the commands already entered, without the root, and every
                // remaining word. For the words b help c it is b, c, and for help alone it is
                // empty, which resolves to the root.
                std::vector<std::string> path;
                for (std::size_t k = 1; k < chain_.size(); ++k) path.push_back(chain_[k]->name);
                for (std::size_t k = i + 1; k < words_.size(); ++k) path.push_back(words_[k]);
                // `help help` (at any level) explains the help sub-command itself.
                bool about_help = !path.empty() && path.back() == "help";
                if (about_help) path.pop_back();
                auto target = resolve_path(root_, path);
                if (target.empty() || (about_help && target.back()->subs.empty()))
                    return error("unrecognized subcommand '" + (about_help ? std::string("help") : path.back()) + "'");
                if (!about_help) return printed(help_for(target, true));
                // The help sub-command is not part of the tree, so a stand-alone description is
                // made for it. target points at this local object, and the text is built before it
                // goes out of scope.
                Command help_cmd;
                help_cmd.name = "help";
                help_cmd.about = std::string(kHelpAbout);
                Arg names;
                names.id = "command";
                names.kind = Arg::Kind::Positional;
                names.value_name = "COMMAND";
                names.multiple = true;
                help_cmd.args.push_back(std::move(names));
                target.push_back(&help_cmd);
                return printed(help_for(target, true));
            }
            const Command* next = nullptr;
            for (const auto& s : cmd.subs)
                if (s.name == w) next = &s;
            if (next) {
                // The parent level is closed before going down, so its required arguments must
                // stand before the sub-command's name. After that name, only the root's global
                // options are still found.
                if (auto e = finish_level(chain_.size() - 1)) return error(*e);
                levels_.back().sub_name = w;
                chain_.push_back(next);
                levels_.emplace_back();
                pos_index_.push_back(0);
                continue;
            }
        }
        // A positional word.
        std::vector<const Arg*> positionals;
        for (const auto& a : cmd.args)
            if (a.kind == Arg::Kind::Positional) positionals.push_back(&a);
        // Counts the positionals already filled at this level. It is a reference, so moving it on
        // carries over to the next word.
        std::size_t& k = pos_index_.back();
        // A positional meant for after the double dash takes nothing before it has been seen;
        // until then the word falls through to the errors below.
        if (k < positionals.size() && (!positionals[k]->after_dashdash || dashdash)) {
            const Arg& a = *positionals[k];
            if (auto e = take(a, w)) return error(*e);
            // A repeating positional never gives up its place and takes all the positional words
            // that follow, so one declared after it would stay empty.
            if (!a.multiple) ++k;
            continue;
        }
        if (!cmd.subs.empty()) return error("unrecognized subcommand '" + w + "'");
        return error("unexpected argument '" + w + "' found");
    }
    // Only the deepest level is still open here; the ones above were finished on the way down.
    if (auto e = finish_level(chain_.size() - 1)) return error(*e);
    // Stopping at a command that needs a sub-command gives its short help on the error side with
    // status 2, not a one-line message.
    if (chain_.back()->sub_required) {
        Outcome o;
        o.exit = 2;
        o.err = help_for(chain_, false);
        return o;
    }
    // Assemble the levels, innermost into its parent.
    for (std::size_t l = levels_.size(); l-- > 1;) levels_[l - 1].sub.push_back(std::move(levels_[l]));
    // The root's matches now hold the whole nest: with three levels, the third was moved into the
    // second and then the second into the root.
    Outcome o;
    o.matches = std::move(levels_.front());
    return o;
}

}  // namespace

// Gives the first value when there are several. A flag that was given yields an empty string,
// which is not the same as nothing.
std::optional<std::string> Matches::one(const std::string& id) const {
    auto it = values.find(id);
    if (it == values.end() || it->second.empty()) return std::nullopt;
    return it->second.front();
}

std::vector<std::string> Matches::all(const std::string& id) const {
    auto it = values.find(id);
    return it == values.end() ? std::vector<std::string>{} : it->second;
}

Outcome parse(const Command& root, const std::vector<std::string>& words) { return Parser(root, words).run(); }

// An empty path gives the root's help, and a path that names no command gives an empty string.
std::string help_text(const Command& root, const std::vector<std::string>& path, bool long_form) {
    auto chain = resolve_path(root, path);
    if (chain.empty()) return {};
    return help_for(chain, long_form);
}

}  // namespace lorv_cli::argparse
