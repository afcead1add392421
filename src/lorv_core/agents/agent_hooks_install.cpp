// Where each agent tool keeps its hooks, and installing, checking, removing
// and refreshing lorv's own entries there.

#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <system_error>

#include "lorv_core/agents/agent_hooks.hpp"
#include "lorv_core/agents/agent_hooks_toml.hpp"
#include "lorv_core/base/json.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/host/local_host.hpp"
#include "lorv_core/platform/process.hpp"

namespace lorv_core::agents::agent_hooks {

namespace fs = std::filesystem;
using K = AgentEventKind;

namespace {

constexpr std::string_view kLogTarget = "lorv_core::agents";
// Limit passed to the host for each hook file read: 4 << 20 is 4,194,304 bytes.
constexpr std::uint64_t kMaxHookFile = 4u << 20;

// Chooses the storage strategy that hooks_state, install_hooks and uninstall_hooks switch on.
// JsonMap and Toml edit lorv's entries inside a file shared with the user's own settings; Owned
// treats the whole file as lorv's, recognised by its marker.
enum class Form { JsonMap,
                  Toml,
                  Owned };

// Ties an event name as it is spelled in the agent's file to the kind that lorv's command reports.
// Several native names may share one kind, so a command alone does not tell which event it belongs
// to.
struct Pair {
    std::string_view native;
    AgentEventKind kind;
};

// Used by the Claude and Droid rows of kInfo. Adding a pair makes existing installs read as
// Outdated, because json_state finds no own entry under the new event, and the next refresh then
// writes it.
constexpr Pair kClaudePairs[] = {{"SessionStart", K::SessionStart}, {"UserPromptSubmit", K::PromptSubmit}, {"Notification", K::Notification}, {"PostToolUse", K::ToolComplete}, {"Stop", K::Stop}, {"SessionEnd", K::SessionEnd}};
constexpr Pair kCodexPairs[] = {
    {"SessionStart", K::SessionStart}, {"UserPromptSubmit", K::PromptSubmit}, {"Stop", K::Stop}};
// Shared by the TraeCode and Qwen rows, so an edit here changes what is expected in both files.
constexpr Pair kTraePairs[] = {{"SessionStart", K::SessionStart}, {"UserPromptSubmit", K::PromptSubmit}, {"PermissionRequest", K::PermissionRequest}, {"PostToolUse", K::ToolComplete}, {"Stop", K::Stop}, {"SessionEnd", K::SessionEnd}};
constexpr Pair kGeminiPairs[] = {{"SessionStart", K::SessionStart}, {"BeforeAgent", K::PromptSubmit}, {"Notification", K::Notification}, {"AfterTool", K::ToolComplete}, {"AfterAgent", K::Stop}, {"SessionEnd", K::SessionEnd}};
constexpr Pair kQoderPairs[] = {{"SessionStart", K::SessionStart}, {"UserPromptSubmit", K::PromptSubmit}, {"PermissionRequest", K::PermissionRequest}, {"Elicitation", K::QuestionAsked}, {"PostToolUse", K::ToolComplete}, {"Stop", K::Stop}, {"StopFailure", K::Stop}, {"SessionEnd", K::SessionEnd}};
constexpr Pair kCrushPairs[] = {{"PreToolUse", K::ToolComplete}};
// Eight pairs, three of which map to Stop. Those three get the same command text, which is why
// toml_state compares the event name as well as the command.
constexpr Pair kKimiPairs[] = {{"SessionStart", K::SessionStart}, {"UserPromptSubmit", K::PromptSubmit}, {"PermissionRequest", K::PermissionRequest}, {"PostToolUse", K::ToolComplete}, {"Stop", K::Stop}, {"Interrupt", K::Stop}, {"StopFailure", K::Stop}, {"SessionEnd", K::SessionEnd}};

struct AgentInfo {
    std::string_view name;
    // Part of the marker by which installed entries are found again. After a change of slug,
    // entries written under the old one are no longer recognised as lorv's.
    std::string_view slug;
    std::string_view label;
    Form form;
    // Empty for the Owned agents, whose events are laid down by owned_file_content instead.
    std::span<const Pair> pairs;
};

// In declaration order of HookAgent.
const AgentInfo kInfo[] = {
    {"Claude", "claude", "Claude Code", Form::JsonMap, kClaudePairs},
    {"Codex", "codex", "Codex", Form::JsonMap, kCodexPairs},
    {"TraeCode", "traecli", "TraeCode", Form::JsonMap, kTraePairs},
    {"Copilot", "copilot", "Copilot CLI", Form::Owned, {}},
    {"OpenCode", "opencode", "OpenCode", Form::Owned, {}},
    {"Pi", "pi", "Pi", Form::Owned, {}},
    {"Grok", "grok", "Grok Build", Form::Owned, {}},
    {"OhMyPi", "omp", "Oh My Pi", Form::Owned, {}},
    {"Gemini", "gemini", "Gemini", Form::JsonMap, kGeminiPairs},
    {"Droid", "droid", "Droid", Form::JsonMap, kClaudePairs},
    {"Qwen", "qwen", "Qwen Code", Form::JsonMap, kTraePairs},
    {"Goose", "goose", "Goose", Form::Owned, {}},
    {"Kimi", "kimi", "Kimi Code", Form::Toml, kKimiPairs},
    {"QoderCLI", "qodercli", "Qoder CLI", Form::JsonMap, kQoderPairs},
    {"Crush", "crush", "Crush", Form::JsonMap, kCrushPairs},
};
// Checks the number of rows, not their order: two swapped rows would still compile and give each
// agent the other's slug, form and events.
static_assert(std::size(kInfo) == kHookAgents.size());

// Indexes by the enumerator's value with no range check, so the enum and kInfo must grow together
// and in the same order.
const AgentInfo& info(HookAgent a) { return kInfo[static_cast<std::size_t>(a)]; }

// For messages. File access uses the native path, since the lossy text may differ from the real
// name when that is not valid UTF-8.
std::string path_text(const fs::path& p) { return base::text::lossy(p.native()); }

base::Result<std::string> read_hook_file(const HookTarget& t, const fs::path& path) {
    auto bytes = t.host->read_file(path.native(), kMaxHookFile);
    if (!bytes) return base::fail(std::move(bytes.error()));
    // Bad UTF-8 gets a kind other than NotFound, so the JSON and TOML installers stop with an
    // error instead of starting from an empty document and replacing the user's file.
    if (!base::text::is_valid_utf8(*bytes)) return base::fail(base::ErrorKind::InvalidData, "stream did not contain valid UTF-8");
    return std::move(*bytes);
}

// Separates "no file yet", which is a normal start for an install and NothingInstalled for an
// uninstall, from a file that exists but can't be read.
bool is_missing(const base::Error& e) { return e.kind() == base::ErrorKind::NotFound; }

// Keeps the original error kind and adds the path to the text, so callers can still branch on the
// kind.
std::unexpected<base::Error> read_failure(const fs::path& path, const base::Error& e) {
    return base::fail(e.kind(), "read " + path_text(path) + ": " + e.to_string());
}

std::unexpected<base::Error> refuse(base::ErrorKind kind, std::string message) { return base::fail(kind, std::move(message)); }

// Crush takes a flat {"command": ...}; the others take a group, {"hooks": [{"type": "command",
// "command": ...}]}. marker_command must recognise both shapes, or a later install would add a
// second entry beside the first.
base::json::Value own_entry(HookAgent agent, const std::string& command) {
    base::json::Value cmd = base::json::Value::object();
    if (agent == HookAgent::Crush) {
        cmd["command"] = command;
        return cmd;
    }
    cmd["type"] = "command";
    cmd["command"] = command;
    base::json::Value group = base::json::Value::object();
    group["hooks"] = base::json::Value::array({cmd});
    return group;
}

std::string json_file_text(const base::json::Value& doc) { return base::json::dump(doc, true); }

// --- JSON hook maps ---------------------------------------------------------------

HooksState json_state(const HookTarget& t, HookAgent agent, const fs::path& path) {
    auto text = read_hook_file(t, path);
    // A file that can't be read, parsed or used as an object counts as NotInstalled, so
    // refresh_hooks, which acts on Outdated, leaves it alone.
    if (!text) return HooksState::NotInstalled;
    auto doc = base::json::parse(*text);
    if (!doc || !doc->is_object()) return HooksState::NotInstalled;
    std::string mark = marker(agent);
    const base::json::Value* hooks = nullptr;
    if (auto it = doc->find("hooks"); it != doc->end() && it->is_object()) hooks = &*it;
    // found means at least one event has an own entry; exact means each event has the current one.
    // With three pairs, of which two hold the right command and one has no entry, found is true
    // and exact false: Outdated. With no own entry at all the result is NotInstalled.
    bool found = false, exact = true;
    for (const Pair& p : info(agent).pairs) {
        const base::json::Value* entries = nullptr;
        if (hooks)
            if (auto it = hooks->find(p.native); it != hooks->end() && it->is_array() && !it->empty()) entries = &*it;
        // The first own entry under the event decides. The loop assigns on each pass, so when no
        // entry matches, own is left empty.
        std::optional<std::string> own;
        if (entries)
            for (const auto& e : *entries)
                if ((own = marker_command(e, mark))) break;
        if (!own) {
            exact = false;
            continue;
        }
        found = true;
        // The command contains the path of the hook executable, so a moved executable is enough to
        // make the entry stale.
        if (*own != hook_command(t.hook, agent, p.kind)) exact = false;
    }
    if (!found) return HooksState::NotInstalled;
    return exact ? HooksState::Installed : HooksState::Outdated;
}

base::Result<base::json::Value> parse_json_file(const fs::path& path, const std::string& text) {
    auto doc = base::json::parse(text);
    if (!doc)
        return refuse(base::ErrorKind::InvalidData,
                      path_text(path) + " is not valid JSON (" + doc.error().to_string() + "); not touching it");
    return std::move(*doc);
}

base::Result<HookOutcome> json_install(const HookTarget& t, HookAgent agent, const fs::path& path) {
    // Stays an empty object when the file is missing, so a first install builds the whole file
    // from it.
    base::json::Value doc = base::json::Value::object();
    if (auto text = read_hook_file(t, path)) {
        doc = LORV_TRY(parse_json_file(path, *text));
    } else if (!is_missing(text.error())) {
        return read_failure(path, text.error());
    }
    // Must come before the lookup of "hooks", which needs an object.
    if (!doc.is_object())
        return refuse(base::ErrorKind::InvalidData, path_text(path) + " is not a JSON object; not touching it");
    if (!doc.contains("hooks")) doc["hooks"] = base::json::Value::object();
    // A reference into doc: the edits below change the document that is written at the end.
    base::json::Value& hooks = doc["hooks"];
    if (!hooks.is_object())
        return refuse(base::ErrorKind::InvalidData, "\"hooks\" in " + path_text(path) + " is not an object; not touching it");
    std::string mark = marker(agent);
    for (const Pair& p : info(agent).pairs) {
        std::string native(p.native);
        if (!hooks.contains(native)) hooks[native] = base::json::Value::array();
        base::json::Value& entries = hooks[native];
        if (!entries.is_array()) continue;  // not ours to reshape; the state will read Outdated
        // Rebuilds the list without lorv's entries and appends one fresh entry: [user A, old own,
        // user B] becomes [user A, user B, new own]. Repeating the install therefore adds no
        // duplicates, and the user's entries keep their order.
        base::json::Value kept = base::json::Value::array();
        for (auto& e : entries)
            if (!marker_command(e, mark)) kept.push_back(std::move(e));
        kept.push_back(own_entry(agent, hook_command(t.hook, agent, p.kind)));
        entries = std::move(kept);
    }
    // The one write, after all the checks, so a refusal above leaves the file as it was.
    LORV_TRY_VOID(t.write(path, json_file_text(doc)));
    return HookOutcome{};
}

base::Result<HookOutcome> json_uninstall(const HookTarget& t, HookAgent agent, const fs::path& path) {
    auto text = read_hook_file(t, path);
    if (!text) {
        if (is_missing(text.error())) return HookOutcome{HookOutcome::Kind::NothingInstalled, {}};
        return read_failure(path, text.error());
    }
    base::json::Value doc = LORV_TRY(parse_json_file(path, *text));
    HookOutcome none{HookOutcome::Kind::NoLorvHooks, {}};
    if (!doc.is_object()) return none;
    auto it = doc.find("hooks");
    if (it == doc.end() || !it->is_object() || it->empty()) return none;
    base::json::Value& hooks = *it;
    std::string mark = marker(agent);
    std::size_t removed = 0;
    base::json::Value rebuilt = base::json::Value::object();
    // Walks every event name in the file, not just the agent's pairs, so own entries under events
    // that have since left the table are removed too.
    for (auto& [name, entries] : hooks.items()) {
        if (entries.is_array()) {
            base::json::Value kept = base::json::Value::array();
            for (auto& e : entries) {
                if (marker_command(e, mark))
                    ++removed;
                else
                    kept.push_back(std::move(e));
            }
            // An event with nothing left is dropped: {"Stop": [own], "Notification": [user]}
            // becomes {"Notification": [user]}. If all events go, "hooks" stays behind as an empty
            // object.
            if (kept.empty()) continue;
            rebuilt[name] = std::move(kept);
        } else {
            rebuilt[name] = std::move(entries);
        }
    }
    // By now entries may have been moved out of doc, so it is fit neither for writing nor for
    // further reading; returning here discards it and leaves the file untouched.
    if (removed == 0) return none;
    hooks = std::move(rebuilt);
    LORV_TRY_VOID(t.write(path, json_file_text(doc)));
    return HookOutcome{HookOutcome::Kind::Removed, {}};
}

// --- Kimi's TOML ----------------------------------------------------------------------

base::Result<toml_hooks::Document> parse_toml_file(const fs::path& path, std::string text) {
    auto doc = toml_hooks::Document::parse(std::move(text));
    if (!doc)
        return refuse(base::ErrorKind::InvalidData,
                      path_text(path) + " is not valid TOML (" + doc.error().to_string() + "); not touching it");
    return std::move(*doc);
}

// Looks for the marker anywhere in the command, so an entry written with another executable path
// still counts as lorv's. A table without a command is never lorv's.
bool own_table(const toml_hooks::HookTable& t, const std::string& mark) {
    return t.command && t.command->find(mark) != std::string::npos;
}

HooksState toml_state(const HookTarget& t, HookAgent agent, const fs::path& path) {
    auto text = read_hook_file(t, path);
    if (!text) return HooksState::NotInstalled;
    auto doc = toml_hooks::Document::parse(std::move(*text));
    if (!doc || doc->shape() != toml_hooks::Shape::Tables) return HooksState::NotInstalled;
    std::string mark = marker(agent);
    std::vector<toml_hooks::HookTable> own;
    for (const auto& tbl : doc->tables())
        if (own_table(tbl, mark)) own.push_back(tbl);
    auto pairs = info(agent).pairs;
    if (own.empty()) return HooksState::NotInstalled;
    // Catches duplicates and leftovers that the loop below would miss: nine own tables against
    // Kimi's eight pairs is Outdated even if all eight wanted ones are there.
    if (own.size() != pairs.size()) return HooksState::Outdated;
    for (const Pair& p : pairs) {
        std::string want = hook_command(t.hook, agent, p.kind);
        bool matched = std::any_of(own.begin(), own.end(), [&](const toml_hooks::HookTable& tbl) {
            return tbl.event == p.native && tbl.command == want;
        });
        if (!matched) return HooksState::Outdated;
    }
    return HooksState::Installed;
}

base::Result<HookOutcome> toml_install(const HookTarget& t, HookAgent agent, const fs::path& path) {
    // Stays empty when the file is missing, and is then parsed like any other text.
    std::string text;
    if (auto r = read_hook_file(t, path))
        text = std::move(*r);
    else if (!is_missing(r.error()))
        return read_failure(path, r.error());
    auto doc = LORV_TRY(parse_toml_file(path, std::move(text)));
    // An empty inline value is removed to make room for the tables appended below. The shape is
    // then read again, so a document that still has one is refused.
    if (doc.shape() == toml_hooks::Shape::EmptyInline) LORV_TRY_VOID(doc.remove_empty_inline());
    if (doc.shape() == toml_hooks::Shape::Other || doc.shape() == toml_hooks::Shape::EmptyInline)
        return refuse(base::ErrorKind::InvalidData,
                      "\"hooks\" in " + path_text(path) + " is not an array of tables; not touching it");
    std::string mark = marker(agent);
    // Removal must come before the append: the new tables carry the same marker and would be
    // removed as well.
    LORV_TRY(doc.remove_tables_if([&](const toml_hooks::HookTable& tbl) { return own_table(tbl, mark); }));
    std::vector<std::pair<std::string, std::string>> tables;
    for (const Pair& p : info(agent).pairs)
        tables.emplace_back(std::string(p.native), hook_command(t.hook, agent, p.kind));
    LORV_TRY_VOID(doc.append_tables(tables));
    LORV_TRY_VOID(t.write(path, doc.text()));
    return HookOutcome{};
}

base::Result<HookOutcome> toml_uninstall(const HookTarget& t, HookAgent agent, const fs::path& path) {
    auto text = read_hook_file(t, path);
    if (!text) {
        if (is_missing(text.error())) return HookOutcome{HookOutcome::Kind::NothingInstalled, {}};
        return read_failure(path, text.error());
    }
    auto doc = LORV_TRY(parse_toml_file(path, std::move(*text)));
    HookOutcome none{HookOutcome::Kind::NoLorvHooks, {}};
    if (doc.shape() != toml_hooks::Shape::Tables || doc.tables().empty()) return none;
    std::string mark = marker(agent);
    std::size_t removed =
        LORV_TRY(doc.remove_tables_if([&](const toml_hooks::HookTable& tbl) { return own_table(tbl, mark); }));
    // Without an own table there is nothing to change, so the file is not rewritten.
    if (removed == 0) return none;
    LORV_TRY_VOID(t.write(path, doc.text()));
    return HookOutcome{HookOutcome::Kind::Removed, {}};
}

// --- owned files -----------------------------------------------------------------------

HooksState owned_state(const HookTarget& t, HookAgent agent, const fs::path& path) {
    // The expected text depends on the hook path, so after the executable moves the comparison
    // below fails and the marker test reports Outdated.
    auto expected = owned_file_content(t.hook, agent);
    if (!expected) return HooksState::NotInstalled;
    auto text = read_hook_file(t, path);
    if (!text) return HooksState::NotInstalled;
    if (*text == *expected) return HooksState::Installed;
    // A file with the marker but other content is lorv's own from another path or with edits. It
    // reads as Outdated, so a refresh replaces it whole, edits included. Without the marker it
    // belongs to someone else.
    if (text->find(marker(agent)) != std::string::npos) return HooksState::Outdated;
    return HooksState::NotInstalled;
}

base::Result<HookOutcome> owned_install(const HookTarget& t, HookAgent agent, const fs::path& path) {
    auto content = owned_file_content(t.hook, agent);
    if (!content) return refuse(base::ErrorKind::InvalidInput, std::string(debug_name(agent)) + " has no owned file");
    // Ownership is judged by the marker, as in owned_state and owned_uninstall. The content from
    // owned_file_content must therefore contain it, or lorv would disown its own file on the next
    // call.
    if (auto text = read_hook_file(t, path); text && text->find(marker(agent)) == std::string::npos)
        return refuse(base::ErrorKind::AlreadyExists,
                      path_text(path) + " exists but wasn't written by lorv; not touching it");
    LORV_TRY_VOID(t.write(path, *content));
    return HookOutcome{};
}

base::Result<HookOutcome> owned_uninstall(const HookTarget& t, HookAgent agent, const fs::path& path) {
    auto text = read_hook_file(t, path);
    if (!text) {
        if (is_missing(text.error())) return HookOutcome{HookOutcome::Kind::NothingInstalled, {}};
        return read_failure(path, text.error());
    }
    // Must precede the removal: a file without the marker is reported as an error and stays.
    if (text->find(marker(agent)) == std::string::npos)
        return refuse(base::ErrorKind::InvalidData, path_text(path) + " wasn't written by lorv; not touching it");
    LORV_TRY_VOID(t.host->remove(path.native(), false));
    // Tidy the directories install made, when nothing else lives there.
    fs::path dir = path.parent_path();
    // Handles a "lorv" directory one or two levels above the file. For .../lorv/x/file, x goes
    // before lorv, which is not empty while it holds x. Results are ignored because the hook file
    // is already gone and a directory that stays does no harm to the outcome.
    if (dir.filename() == "lorv") {
        (void)t.host->remove(dir.native(), false);
    } else if (dir.parent_path().filename() == "lorv") {
        (void)t.host->remove(dir.native(), false);
        (void)t.host->remove(dir.parent_path().native(), false);
    }
    return HookOutcome{HookOutcome::Kind::Removed, {}};
}

// --- the Codex feature switch -------------------------------------------------------------

bool is_executable_file(const fs::path& p) {
    struct stat st;
    // stat follows symbolic links, so a linked program counts. The regular-file test is needed
    // because directories commonly pass the X_OK check too.
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// PATH, then ~/.local/bin, then the bin directory of npm's global prefix;
// else the bare name, which then fails to start.
std::string find_codex() {
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest = path;
        while (true) {
            auto colon = rest.find(':');
            std::string_view dir = rest.substr(0, colon);
            // Empty entries are skipped rather than read as the current directory. For "/a::/b"
            // the candidates are /a/codex and /b/codex; the last entry has no colon after it and
            // ends the loop.
            if (!dir.empty() && is_executable_file(fs::path(dir) / "codex")) return (fs::path(dir) / "codex").string();
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        fs::path p = fs::path(home) / ".local/bin/codex";
        if (is_executable_file(p)) return p.string();
    }
    // Asked last because it starts another process, while the checks above just look at files.
    platform::process::Command cmd;
    cmd.program = "npm";
    cmd.args = {"prefix", "-g"};
    cmd.timeout = std::chrono::seconds(30);
    auto npm = platform::process::run(cmd);
    if (npm && npm->success()) {
        // Trimming removes the newline that ends the output: "/usr/local\n" leads to
        // /usr/local/bin/codex.
        std::string prefix(base::text::trim(npm->out));
        if (!prefix.empty()) {
            fs::path p = fs::path(prefix) / "bin" / "codex";
            if (is_executable_file(p)) return p.string();
        }
    }
    return "codex";
}

std::string exit_text(const platform::process::Output& out) {
    // An exit code wins, then the timeout, and what remains is reported as a signal.
    if (out.code) return "exit status: " + std::to_string(*out.code);
    if (out.timed_out) return "timed out";
    // Gives the name without its SIG prefix, or null for an unknown number: 9 becomes "signal: 9
    // (SIGKILL)", while an unknown one shows the number alone.
    const char* abbrev = ::sigabbrev_np(out.signal);
    return "signal: " + std::to_string(out.signal) + (abbrev ? std::string(" (SIG") + abbrev + ")" : std::string());
}

// Runs after the hook file is written, so a failure here comes back as a kind of HookOutcome and
// not as an error: the hooks are installed, but the feature may still be off.
HookOutcome enable_codex_hooks(const HookTarget& t) {
    // The command would run on this computer, so for another machine the outcome tells the caller
    // that the switch is still to be made there.
    if (!t.is_local()) return HookOutcome{HookOutcome::Kind::InstalledEnableCodexThere, {}};
    std::string program = find_codex();
    platform::process::Command cmd;
    cmd.program = program;
    cmd.args = {"features", "enable", "hooks"};
    cmd.timeout = std::chrono::seconds(120);
    auto out = platform::process::run(cmd);
    // Two failures are told apart: no result from running the program, reported with the name that
    // was tried, and a run that did not succeed, reported with its exit text and trimmed error
    // output.
    if (!out)
        return HookOutcome{HookOutcome::Kind::InstalledCodexEnableFailed, program + ": " + out.error().to_string()};
    if (!out->success())
        return HookOutcome{HookOutcome::Kind::InstalledCodexEnableFailed,
                           "codex exited with " + exit_text(*out) + ": " +
                               std::string(base::text::trim(base::text::lossy(out->err)))};
    return HookOutcome{};
}

}  // namespace

// --- names -----------------------------------------------------------------------------------

std::string_view slug(HookAgent agent) { return info(agent).slug; }
std::string_view label(HookAgent agent) { return info(agent).label; }
std::string_view debug_name(HookAgent agent) { return info(agent).name; }
// For example "agent-hook claude". It must stay a literal part of what hook_command writes, since
// state, install and uninstall all find lorv's entries by it.
std::string marker(HookAgent agent) { return "agent-hook " + std::string(slug(agent)); }

// --- operations -----------------------------------------------------------------------------

HooksState hooks_state(const HookTarget& target, HookAgent agent) {
    fs::path path = target_path(agent, target);
    switch (info(agent).form) {
        case Form::JsonMap: return json_state(target, agent, path);
        case Form::Toml: return toml_state(target, agent, path);
        case Form::Owned: return owned_state(target, agent, path);
    }
    return HooksState::NotInstalled;
}

// Also the repair step for Outdated hooks: the JSON and TOML forms replace lorv's entries, and the
// owned form rewrites the file.
base::Result<HookOutcome> install_hooks(const HookTarget& target, HookAgent agent) {
    fs::path path = target_path(agent, target);
    switch (info(agent).form) {
        case Form::JsonMap: {
            HookOutcome out = LORV_TRY(json_install(target, agent, path));
            // Reached once the JSON file has been written, because LORV_TRY returns early on an
            // error. A refresh of stale Codex hooks passes here too and runs the switch again.
            if (agent == HookAgent::Codex) return enable_codex_hooks(target);
            return out;
        }
        case Form::Toml: return toml_install(target, agent, path);
        case Form::Owned: return owned_install(target, agent, path);
    }
    return HookOutcome{};
}

// Undoes the file changes; the Codex feature switch is left as it is.
base::Result<HookOutcome> uninstall_hooks(const HookTarget& target, HookAgent agent) {
    fs::path path = target_path(agent, target);
    switch (info(agent).form) {
        case Form::JsonMap: return json_uninstall(target, agent, path);
        case Form::Toml: return toml_uninstall(target, agent, path);
        case Form::Owned: return owned_uninstall(target, agent, path);
    }
    return HookOutcome{HookOutcome::Kind::NothingInstalled, {}};
}

std::size_t refresh_hooks(const HookTarget& target) {
    std::size_t count = 0;
    for (HookAgent agent : kHookAgents) {
        // Agents that read as NotInstalled are skipped, so a refresh does not add hooks to a tool
        // where none were found.
        if (hooks_state(target, agent) != HooksState::Outdated) continue;
        auto out = install_hooks(target, agent);
        if (!out) {
            base::log::warn(kLogTarget, "could not refresh stale {} hooks: {}", label(agent), out.error().to_string());
            // One agent's failure is logged and the rest still get their turn.
            continue;
        }
        // Counts installs that returned an outcome, including one where the Codex switch failed;
        // the log line below shows which it was.
        ++count;
        base::log::info(kLogTarget, "refreshed stale {} hooks at {}: {}", label(agent), target_display(agent, target),
                        out->debug());
    }
    return count;
}

std::size_t refresh_remote_hooks(const host::Host& host, const fs::path& home) {
    // Local and remote targets name different hook executables, so in a shared home each refresh
    // would see the other's entries as stale and rewrite them. The comparison is by path text,
    // without resolving links, and is skipped when HOME is unset.
    if (const char* h = std::getenv("HOME"); h && fs::path(h) == home) return 0;
    return refresh_hooks(HookTarget::remote(host, home));
}

std::size_t refresh_hooks_at_launch() {
    auto local = host::local::LocalHost::make();
    // The target borrows the host, so local must stay alive until refresh_hooks returns. With no
    // home or executable path known there is no target, and the count is 0.
    auto target = HookTarget::local(*local);
    if (!target) return 0;
    return refresh_hooks(*target);
}

}  // namespace lorv_core::agents::agent_hooks
