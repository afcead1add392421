/*
 * Recognises which coding agent a command line starts, builds the command that resumes or forks
 * one of its sessions, and tracks an agent's state from its notifications. The kAgents table,
 * indexed by CLIAgent, holds the program names, session options and command templates that the
 * other functions look up. Detection turns words into a CLIAgent; session_command_flags then
 * reduces the launch words of that agent to the options worth keeping, and session_command puts
 * them with the session id into a template. Separately, parse_agent_event decodes a notification
 * body into an AgentEvent, which apply_event folds into the pane's AgentSessionState.
 */
#include "lorv_core/config/cli_agent.hpp"

#include <algorithm>
#include <span>

#include "lorv_core/base/json.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_core::config::cli_agent {

namespace {

using base::text::ascii_lower;
using Words = std::vector<std::string>;
using Names = std::span<const std::string_view>;

// Leading words after the agent's program that picked a session.
enum class Subcommand { None,
                        CodexLike,
                        Amp,
                        Goose,
                        Auggie,
                        Hermes };

// One row of kAgents. The views point at string literals and static arrays, so what label and slug
// return stays valid for the whole run.
struct Info {
    std::string_view label;
    std::string_view slug;
    // Compared with a path's stem in lower case, so entries must be lower-case and carry no
    // extension. agent_by_exe returns the first row that matches, so a name should appear in one
    // row only.
    std::array<std::string_view, 2> exes;  // second may be empty
    Names session_flags;
    std::string_view no_session_flag;  // empty: none
    Subcommand subcommand;
    // The program name in a template is fixed: an agent started as "traex" is still resumed as
    // "traecli". The flags text brings its own leading space, which is why {flags} touches the
    // word before it.
    std::string_view resume;  // templates with {flags} and {id}; empty: none
    std::string_view fork;
};

// These lists name the options that choose or alter a session. They are cut from the launch words
// because the template adds its own choice, and two of them could contradict each other. Each
// short spelling needs its own entry, as is_session_flag knows no link between "-r" and
// "--resume".
constexpr std::string_view kClaudeFlags[] = {"--resume", "-r", "--continue", "-c", "--session-id", "--from-pr",
                                             "--fork-session"};
// Resuming and forking are subcommands here, which drop_subcommand removes; only this option is
// left to cut.
constexpr std::string_view kCodexFlags[] = {"--last"};
constexpr std::string_view kGeminiFlags[] = {"--resume", "-r", "--session-id", "--session-file"};
constexpr std::string_view kOpenCodeFlags[] = {"--session", "-s", "--continue", "-c", "--fork"};
constexpr std::string_view kResumeContinueFlags[] = {"--resume", "-r", "--continue", "-c"};
constexpr std::string_view kCursorFlags[] = {"--resume", "-r", "--continue"};
constexpr std::string_view kGooseFlags[] = {"--resume", "-r", "--fork", "--session-id", "--id", "--name", "-n",
                                            "--path"};
constexpr std::string_view kDroidFlags[] = {"--resume", "-r", "--fork", "--session-id", "-s"};
constexpr std::string_view kPiFlags[] = {"--session", "--session-id", "--fork", "--resume", "-r", "--continue", "-c"};
constexpr std::string_view kVibeFlags[] = {"--resume", "--continue", "-c"};
constexpr std::string_view kAntigravityFlags[] = {"--conversation", "--continue", "-c"};
constexpr std::string_view kGrokFlags[] = {"--resume", "-r", "--load", "--continue", "-c",
                                           "--session-id", "-s", "--fork-session", "--worktree", "-w",
                                           "--worktree-ref", "--ref"};
constexpr std::string_view kQwenFlags[] = {"--resume", "-r", "--continue", "-c", "--fork-session", "--session-id"};
constexpr std::string_view kOhMyPiFlags[] = {"--resume", "-r", "--session", "--fork", "--continue", "-c"};
constexpr std::string_view kKimiFlags[] = {"--session", "-S", "--resume", "-r", "--continue", "-c", "--agent",
                                           "--agent-file"};
constexpr std::string_view kTraeFlags[] = {"--last", "--resume", "--session-id"};
constexpr std::string_view kQoderFlags[] = {"--resume", "-r", "--continue", "-c", "--session-id", "--fork-session",
                                            "--worktree"};
// Letter case counts: "-C" is cut, while a "-c" would be carried over.
constexpr std::string_view kCrushFlags[] = {"--session", "-s", "--continue", "-C"};

// In declaration order of CLIAgent.
const Info kAgents[] = {
    {"Claude Code", "claude", {"claude", "claude-code"}, kClaudeFlags, "", Subcommand::None, "claude{flags} --resume {id}", "claude{flags} --resume {id} --fork-session"},
    {"Codex", "codex", {"codex", "codex-cli"}, kCodexFlags, "", Subcommand::CodexLike, "codex resume {id}{flags}", "codex fork {id}{flags}"},
    {"Gemini", "gemini", {"gemini", "gemini-cli"}, kGeminiFlags, "", Subcommand::None, "gemini{flags} --resume {id}", ""},
    {"Aider", "aider", {"aider", "aider-chat"}, {}, "", Subcommand::None, "", ""},
    {"Amp", "amp", {"amp", ""}, {}, "", Subcommand::Amp, "amp threads continue {id}{flags}", "amp threads fork {id}{flags}"},
    {"OpenCode", "opencode", {"opencode", ""}, kOpenCodeFlags, "", Subcommand::None, "opencode{flags} --session {id}", "opencode{flags} --session {id} --fork"},
    {"Copilot", "copilot", {"copilot", ""}, kResumeContinueFlags, "", Subcommand::None, "copilot{flags} --resume {id}", ""},
    {"Cursor", "cursor", {"cursor-agent", ""}, kCursorFlags, "", Subcommand::None, "cursor-agent{flags} --resume {id}", ""},
    {"Goose", "goose", {"goose", ""}, kGooseFlags, "", Subcommand::Goose, "goose session{flags} --resume --session-id {id}", "goose session{flags} --resume --fork --session-id {id}"},
    {"Droid", "droid", {"droid", ""}, kDroidFlags, "", Subcommand::None, "droid{flags} --resume {id}", "droid{flags} --fork {id}"},
    {"Pi", "pi", {"pi", ""}, kPiFlags, "--no-session", Subcommand::None, "pi{flags} --session {id}", ""},
    {"Auggie", "auggie", {"auggie", ""}, kResumeContinueFlags, "--dont-save-session", Subcommand::Auggie, "auggie{flags} --resume {id}", ""},
    {"Hermes", "hermes", {"hermes", ""}, kResumeContinueFlags, "", Subcommand::Hermes, "hermes chat{flags} --resume {id}", ""},
    {"Vibe", "vibe", {"vibe", "vibe-acp"}, kVibeFlags, "", Subcommand::None, "vibe{flags} --resume {id}", ""},
    {"Antigravity", "antigravity", {"agy", ""}, kAntigravityFlags, "", Subcommand::None, "agy{flags} --conversation {id}", ""},
    {"Grok", "grok", {"grok", ""}, kGrokFlags, "", Subcommand::None, "grok{flags} --resume {id}", "grok{flags} --resume {id} --fork-session"},
    {"Qwen Code", "qwen", {"qwen", "qwen-code"}, kQwenFlags, "--no-chat-recording", Subcommand::None, "qwen{flags} --resume {id}", "qwen{flags} --resume {id} --fork-session"},
    {"Oh My Pi", "omp", {"omp", ""}, kOhMyPiFlags, "--no-session", Subcommand::None, "omp{flags} --resume {id}", "omp{flags} --fork {id}"},
    {"Kimi Code", "kimi", {"kimi", "kimi-code"}, kKimiFlags, "", Subcommand::None, "kimi{flags} --session {id}", ""},
    {"TraeCode", "traecli", {"traecli", "traex"}, kTraeFlags, "", Subcommand::CodexLike, "traecli resume {id}{flags}", "traecli fork {id}{flags}"},
    {"Qoder CLI", "qodercli", {"qoder", "qodercli"}, kQoderFlags, "--no-session-persistence", Subcommand::None, "qodercli{flags} --resume {id}", "qodercli{flags} --resume {id} --fork-session"},
    {"Crush", "crush", {"crush", ""}, kCrushFlags, "", Subcommand::None, "crush{flags} --session {id}", ""},
};
// Checks the number of rows only. A new agent must take the same position here as in CLIAgent, or
// info would return another agent's row.
static_assert(std::size(kAgents) == 22);

// Programs that start other programs. When the first word is one of these, detect_from_argv_with
// looks for the agent in the later words. The names are compared with a lower-cased stem.
constexpr std::string_view kRunners[] = {"uv", "bun", "npx", "uvx", "env", "node", "deno",
                                         "pnpm", "yarn", "ruby", "nodejs", "python", "python3"};

// The enum value is the row number, so it must be one of the declared enumerators; nothing checks
// the range.
const Info& info(CLIAgent a) { return kAgents[static_cast<std::size_t>(a)]; }

CLIAgent agent_at(std::size_t i) { return static_cast<CLIAgent>(i); }

// Many rows leave the second name empty, so without the test for an empty name a word such as ""
// or ".js", whose stem is empty, would match the first of those rows.
bool is_exe_of(const Info& i, std::string_view name) {
    return !name.empty() && (i.exes[0] == name || i.exes[1] == name);
}

std::optional<CLIAgent> agent_by_exe(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kAgents); ++i)
        if (is_exe_of(kAgents[i], name)) return agent_at(i);
    return std::nullopt;
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// NAME=VALUE with a shell-variable name, as allowed in front of a command.
bool is_env_assignment(std::string_view w) {
    // "FOO=1" and "FOO=" pass; "=1" has no name, and "--model=x" fails on its first character, so
    // an option is not taken for an assignment.
    auto eq = w.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    if (!is_ascii_alpha(w[0]) && w[0] != '_') return false;
    for (std::size_t i = 1; i < eq; ++i)
        if (!is_ascii_alpha(w[i]) && !is_ascii_digit(w[i]) && w[i] != '_') return false;
    return true;
}

// Index of the first word that is no assignment: 1 for {"FOO=1", "claude"}. It equals argv.size()
// when there is no such word, so callers must compare before indexing.
std::size_t skip_env(const Words& argv) {
    std::size_t i = 0;
    while (i < argv.size() && is_env_assignment(argv[i])) ++i;
    return i;
}

// Calls `f` on every piece between '/' and '\' (empty pieces included)
// until it returns true.
template <class F>
bool any_segment(std::string_view w, F f) {
    // "/opt/x" yields "", "opt" and "x". Even an empty word yields one empty piece, so `f` runs at
    // least once.
    std::size_t start = 0;
    while (true) {
        std::size_t sep = w.find_first_of("/\\", start);
        std::string_view seg = w.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
        if (f(seg)) return true;
        if (sep == std::string_view::npos) return false;
        start = sep + 1;
    }
}

bool starts_dash(std::string_view w) { return !w.empty() && w[0] == '-'; }

bool valid_session_id(std::string_view id) {
    // Ids come from pane output that anyone can forge; a leading '-' would
    // turn the id into an option of the agent's command.
    if (id.empty() || !(is_ascii_alpha(id[0]) || is_ascii_digit(id[0]))) return false;
    // The id goes into the command without quotes, so spaces, quotes, "$" and ";" must not pass.
    // "T-12.a" is accepted, "a b" is not.
    return std::all_of(id.begin(), id.end(), [](char c) {
        return is_ascii_alpha(c) || is_ascii_digit(c) || c == '.' || c == '_' || c == '-';
    });
}

// Accepts only words that can stand in a command line unquoted, because session_command_flags
// joins them with plain spaces. A word with a space, quote, backslash, "$" or ";" is refused.
bool valid_flag_word(std::string_view w) {
    if (w.empty()) return false;
    static constexpr std::string_view extra = "-_=./,:@+~";
    return std::all_of(w.begin(), w.end(), [](char c) {
        return is_ascii_alpha(c) || is_ascii_digit(c) || extra.find(c) != std::string_view::npos;
    });
}

// The list must not be empty; callers test that first through front_is or drop_front_value.
void drop_front(Words& c) { c.erase(c.begin()); }

// Drops the front word when there is one that is no option.
void drop_front_value(Words& c) {
    if (!c.empty() && !starts_dash(c.front())) drop_front(c);
}

bool front_is(const Words& c, std::initializer_list<std::string_view> names) {
    return !c.empty() && std::find(names.begin(), names.end(), c.front()) != names.end();
}

// Removes the leading words that chose a session, and the session id after them, so that the old
// id does not end up beside the new one. Other subcommands stay at the front, where
// session_command_flags sees a word without a dash and carries nothing over.
void drop_subcommand(Subcommand kind, Words& c) {
    switch (kind) {
        case Subcommand::None: return;
        case Subcommand::CodexLike:
            if (front_is(c, {"fork", "resume"})) {
                drop_front(c);
                // {"resume", "abc", "--model", "x"} becomes {"--model", "x"}. In {"resume",
                // "--last"} the option stays and is cut later through the agent's list.
                drop_front_value(c);
            }
            return;
        case Subcommand::Amp:
            if (front_is(c, {"threads", "t"})) {
                drop_front(c);
                // After "threads" with some other word, that word is left in front, and so no
                // flags are carried.
                if (front_is(c, {"continue", "c", "fork", "f", "handoff", "h"})) {
                    drop_front(c);
                    drop_front_value(c);
                }
            }
            return;
        case Subcommand::Goose:
            // Only the word itself goes, since no id follows it here; the agent's templates write
            // "session" again before the flags.
            if (front_is(c, {"session", "s"})) drop_front(c);
            return;
        case Subcommand::Auggie:
            if (front_is(c, {"session"})) {
                drop_front(c);
                if (front_is(c, {"resume", "continue"})) {
                    drop_front(c);
                    drop_front_value(c);
                }
            }
            return;
        case Subcommand::Hermes:
            if (front_is(c, {"chat"})) drop_front(c);
            return;
    }
}

bool is_session_flag(Names flags, std::string_view w) {
    for (auto f : flags) {
        if (w == f) return true;
        // Long options may carry their value in the same word, as in "--resume=abc". The length
        // test limits this form to names of three characters or more, so "-r=abc" does not match
        // "-r".
        if (f.size() >= 3 && w.size() > f.size() && w.starts_with(f) && w[f.size()] == '=') return true;
    }
    return false;
}

// Only the template is scanned for placeholders; inserted text is copied without a second look, so
// a "{id}" inside it would not be replaced. Other braces are copied as they are.
std::string fill(std::string_view tmpl, std::string_view flags, std::string_view id) {
    std::string out;
    std::size_t i = 0;
    while (i < tmpl.size()) {
        if (tmpl.substr(i).starts_with("{flags}")) {
            out += flags;
            i += 7;
        } else if (tmpl.substr(i).starts_with("{id}")) {
            out += id;
            i += 4;
        } else {
            out += tmpl[i++];
        }
    }
    return out;
}

std::optional<std::string> session_command(CLIAgent agent, std::string_view tmpl, std::string_view session_id,
                                           const std::optional<Words>& launch_argv) {
    const Info& i = info(agent);
    // An agent launched with this option has no stored session to return to, so there is no
    // command. The word must match exactly, and without launch words the test is skipped.
    if (launch_argv && !i.no_session_flag.empty() &&
        std::find(launch_argv->begin(), launch_argv->end(), i.no_session_flag) != launch_argv->end())
        return std::nullopt;
    auto flags = session_command_flags(agent, session_id, launch_argv);
    // The two results differ: no value means an unusable id and stops here, while an empty text
    // only means that no flags are carried, and the command is still built. An empty template
    // marks an agent without this operation.
    if (!flags || tmpl.empty()) return std::nullopt;
    return fill(tmpl, *flags, session_id);
}

}  // namespace

std::string_view label(CLIAgent agent) { return info(agent).label; }
std::string_view slug(CLIAgent agent) { return info(agent).slug; }
std::string_view debug_name(CLIAgent agent) { return base::json::enum_name(agent); }
// Tells only that the agent has a fork template; fork_command can still return nothing for a given
// id or launch.
bool can_fork(CLIAgent agent) { return !info(agent).fork.empty(); }

std::optional<CLIAgent> from_slug(std::string_view text) {
    std::string s = ascii_lower(base::text::trim(text));
    for (std::size_t i = 0; i < std::size(kAgents); ++i)
        if (kAgents[i].slug == s) return agent_at(i);
    return std::nullopt;
}

// The result is a view into `path`, so it lives no longer than that text. One extension at most is
// removed, and only in lower case: "/usr/bin/codex.js" gives "codex", "claude.exe.js" gives
// "claude.exe", and "CLAUDE.EXE" stays as it is.
std::string_view base_stem(std::string_view path) {
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
    auto sep = path.find_last_of("/\\");
    std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
    // Names shorter than the shortest extension cannot end in one. The later length tests do the
    // same for the four-character extensions.
    if (name.size() < 3) return name;
    auto strip = [&](std::string_view ext) { return name.substr(0, name.size() - ext.size()); };
    for (auto ext : {".js"})
        if (name.ends_with(ext)) return strip(ext);
    if (name.size() > 3)
        for (auto ext : {".mjs", ".cjs"})
            if (name.ends_with(ext)) return strip(ext);
    for (auto ext : {".ts", ".py", ".rb", ".sh"})
        if (name.ends_with(ext)) return strip(ext);
    if (name.size() == 3) return name;
    for (auto ext : {".exe", ".cmd", ".bat", ".ps1"})
        if (name.ends_with(ext)) return strip(ext);
    return name;
}

std::vector<std::string> command_argv(std::string_view command) {
    Words out;
    std::size_t i = 0;
    while (i < command.size()) {
        // space_at gives the length in bytes of the white space at this position, zero when there
        // is none, so a space of several bytes is skipped as a whole.
        if (std::size_t n = base::text::space_at(command, i)) {
            i += n;
            continue;
        }
        std::size_t start = i;
        while (i < command.size() && base::text::space_at(command, i) == 0) ++i;
        // Quotes do not hold words together: "my tool" in quotes becomes `my` and `tool`. A word
        // made of quotes alone disappears.
        std::string_view w = command.substr(start, i - start);
        while (!w.empty() && (w.front() == '"' || w.front() == '\'')) w.remove_prefix(1);
        while (!w.empty() && (w.back() == '"' || w.back() == '\'')) w.remove_suffix(1);
        if (!w.empty()) out.emplace_back(w);
    }
    // In PowerShell a leading "&" runs the quoted path after it; without this step "&" would be
    // taken for the program.
    if (!out.empty() && out.front() == "&") out.erase(out.begin());
    return out;
}

// Tries the program's own name first, then the user's aliases, then, for a runner, the later
// words. Built-in names therefore win over an alias of the same name, while an alias can take over
// a runner's name.
std::optional<CLIAgent> detect_from_argv_with(const std::vector<std::string>& argv, const AgentAliases& aliases) {
    std::size_t first = skip_env(argv);
    if (first >= argv.size()) return std::nullopt;
    std::string_view stem = base_stem(argv[first]);
    if (auto a = agent_by_exe(stem)) return a;
    std::string lower = ascii_lower(stem);
    // An alias whose slug matches no agent does not end the search; the runner test still follows.
    if (auto it = aliases.find(lower); it != aliases.end())
        if (auto a = from_slug(it->second)) return a;
    if (stem.empty() || std::find(std::begin(kRunners), std::end(kRunners), lower) == std::end(kRunners))
        return std::nullopt;
    // Looks at every path piece, since the agent's name may be a directory: "node
    // /opt/gemini-cli/dist/index.js" is found through "gemini-cli". The first hit wins, and words
    // with a leading dash are passed over.
    for (std::size_t j = first + 1; j < argv.size(); ++j) {
        if (starts_dash(argv[j])) continue;
        std::optional<CLIAgent> found;
        any_segment(argv[j], [&](std::string_view seg) {
            found = agent_by_exe(ascii_lower(base_stem(seg)));
            return found.has_value();
        });
        if (found) return found;
    }
    return std::nullopt;
}

std::optional<CLIAgent> detect_from_command_with(std::string_view command, const AgentAliases& aliases) {
    Words words = command_argv(command);
    // Lower-casing has to come before detection, because base_stem and the first name test respect
    // letter case: "CLAUDE.EXE" becomes "claude.exe" and then "claude".
    for (auto& w : words) w = ascii_lower(w);
    return detect_from_argv_with(words, aliases);
}

std::optional<std::string> session_command_flags(CLIAgent agent, std::string_view session_id,
                                                 const std::optional<Words>& launch_argv) {
    // The id is tested even when there are no launch words, so a resume or fork command is never
    // built from an id that fails.
    if (!valid_session_id(session_id)) return std::nullopt;
    if (!launch_argv) return std::string();
    const Words& argv = *launch_argv;
    const Info& i = info(agent);
    std::size_t own = skip_env(argv);
    // Finds the agent's own word, which need not be the first: in {"npx", "-y", "claude-code",
    // "--model", "opus"} it is the third, and only the two words after it are considered. When no
    // word names the agent, as can happen with an alias, nothing is carried.
    for (; own < argv.size(); ++own) {
        bool is_own = any_segment(argv[own], [&](std::string_view seg) {
            return is_exe_of(i, ascii_lower(base_stem(seg)));
        });
        if (is_own) break;
    }
    if (own >= argv.size()) return std::string();
    Words c(argv.begin() + static_cast<std::ptrdiff_t>(own) + 1, argv.end());
    drop_subcommand(i.subcommand, c);
    // These two agents have empty lists, so the pass would find nothing to cut.
    if (agent != CLIAgent::Aider && agent != CLIAgent::Amp) {
        std::size_t k = 0;
        while (k < c.size()) {
            if (!is_session_flag(i.session_flags, c[k])) {
                ++k;
                continue;
            }
            // After the erase, `k` already points at the next word. If that word has no leading
            // dash it counts as the option's value and goes too, so {"--resume", "abc", "--model",
            // "x"} becomes {"--model", "x"}. `k` does not advance, so an option that follows
            // directly is tested as well.
            c.erase(c.begin() + static_cast<std::ptrdiff_t>(k));
            if (k < c.size() && !starts_dash(c[k])) c.erase(c.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
    if (c.empty()) return std::string();
    // A first word without a dash is a prompt or another subcommand, which must not run again on
    // resume. From here on one unsuitable word gives up all flags, not just itself.
    if (!starts_dash(c.front())) return std::string();
    for (std::size_t k = 0; k < c.size(); ++k) {
        if (!valid_flag_word(c[k])) return std::string();
        // One word after an option may be its value; a second in a row cannot be, so "--model opus
        // fix" is given up because of "fix".
        if (k > 0 && !starts_dash(c[k]) && !starts_dash(c[k - 1])) return std::string();
    }
    std::string out;
    // Each word gets a space in front, giving " --model opus", which fits directly behind the word
    // before {flags}.
    for (const auto& w : c) {
        out += ' ';
        out += w;
    }
    return out;
}

std::optional<std::string> resume_command(CLIAgent agent, std::string_view session_id,
                                          const std::optional<Words>& launch_argv) {
    return session_command(agent, info(agent).resume, session_id, launch_argv);
}

std::optional<std::string> fork_command(CLIAgent agent, std::string_view session_id,
                                        const std::optional<Words>& launch_argv) {
    return session_command(agent, info(agent).fork, session_id, launch_argv);
}

// --- events -------------------------------------------------------------------

namespace {

// A text field of the notification: absent when missing, null, empty or
// blank; false when it is there but not a string.
bool read_text(const base::json::Value& obj, std::string_view key, std::optional<std::string>& out) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    const auto& s = it->get_ref<const std::string&>();
    // `out` stays untouched for a blank text, so later code needs to test only for presence, not
    // for emptiness.
    if (!base::text::is_blank(s)) out = s;
    return true;
}

}  // namespace

std::optional<AgentEvent> parse_agent_event(std::string_view body) {
    if (body.size() < kAgentNotifyPrefix.size() || !body.starts_with(kAgentNotifyPrefix)) return std::nullopt;
    auto doc = base::json::parse(body.substr(kAgentNotifyPrefix.size()));
    if (!doc || !doc->is_object()) return std::nullopt;
    const base::json::Value& obj = *doc;
    // The version may be missing; when present it must convert to an unsigned 32-bit number, but
    // its value is not compared with anything.
    if (auto v = obj.find("v"); v != obj.end() && !base::json::from_value<std::uint32_t>(*v)) return std::nullopt;
    auto ev = obj.find("event");
    if (ev == obj.end() || !ev->is_string()) return std::nullopt;
    // The name must be one of those listed in EnumNames for AgentEventKind, such as
    // "tool-complete"; an unknown event drops the whole notification.
    auto kind = base::json::enum_from_name<AgentEventKind>(ev->get_ref<const std::string&>());
    if (!kind) return std::nullopt;
    AgentEvent out;
    out.kind = *kind;
    std::optional<std::string> agent;
    // Called for its type check: an agent that is neither a string nor null rejects the event. The
    // text itself is not used further.
    if (!read_text(obj, "agent", agent)) return std::nullopt;
    // An unknown slug leaves the agent unset but keeps the event.
    if (auto a = obj.find("agent"); a != obj.end() && a->is_string())
        out.agent = from_slug(a->get_ref<const std::string&>());
    if (!read_text(obj, "session_id", out.session_id) || !read_text(obj, "message", out.message) ||
        !read_text(obj, "cwd", out.cwd) || !read_text(obj, "prompt", out.prompt))
        return std::nullopt;
    return out;
}

// Moves the pane's state on by one event, so events must be applied in the order they arrive. The
// event's agent and prompt are not read here.
void AgentSessionState::apply_event(const AgentEvent& event) {
    rich = true;
    // An event without an id or directory keeps the earlier value, so a later event need not
    // repeat them.
    if (event.session_id) session_id = event.session_id;
    if (event.cwd) cwd = event.cwd;
    switch (event.kind) {
        case AgentEventKind::SessionStart:
            status = AgentStatus::Idle;
            message.reset();
            break;
        case AgentEventKind::PromptSubmit:
            status = AgentStatus::Working;
            message.reset();
            break;
        case AgentEventKind::PermissionRequest:
        case AgentEventKind::QuestionAsked:
            status = AgentStatus::Waiting;
            // Replaces the old text even when the event brings none, so an outdated question does
            // not stay.
            message = event.message;
            break;
        case AgentEventKind::ToolComplete:
            ++activity;
            // A finished tool shows that the agent runs again, so the question is settled. In the
            // other states only the counter moves.
            if (status == AgentStatus::Waiting) {
                status = AgentStatus::Working;
                message.reset();
            }
            break;
        case AgentEventKind::Notification:
            // Counts only while working: a notification during a pending question would otherwise
            // overwrite its message, and one after Stop would turn Done back into Waiting.
            if (status == AgentStatus::Working) {
                status = AgentStatus::Waiting;
                message = event.message;
            }
            break;
        case AgentEventKind::Stop:
            // A repeated Stop does not count again: PromptSubmit, Stop, Stop adds one turn. The
            // message is still taken from the latest one.
            if (status != AgentStatus::Done) ++turns;
            status = AgentStatus::Done;
            message = event.message;
            break;
        case AgentEventKind::SessionEnd:
            status = AgentStatus::Idle;
            message.reset();
            // Also discards a directory that this same event set above. The session id is kept, so
            // the ended session can still be named in a resume command, and the counters are kept
            // too.
            cwd.reset();
            break;
    }
}

}  // namespace lorv_core::config::cli_agent
