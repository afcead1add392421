/*
 * Checks the catalogue of command-line agents and the handling of their events against tables of
 * input and expected result. The first half follows a command from text to agent: it is split into
 * words, the program word is reduced to a stem and matched, and the flags worth keeping are built
 * into resume and fork commands. The second half turns notification bodies into events and applies
 * events to a session state, whose status, message and counters are then compared. The cases share
 * only an empty alias table, so they do not depend on their order.
 */
#include "lorv_core/config/cli_agent.hpp"

#include <gtest/gtest.h>

#include "lorv_core/base/json.hpp"

namespace ca = lorv_core::config::cli_agent;
namespace json = lorv_core::base::json;
using ca::CLIAgent;
using Words = std::vector<std::string>;

namespace {
// With no aliases, a match can come only from the built-in names and runner rules.
const ca::AgentAliases kNoAliases;
}

// The loops cast 0 to 21 to the enum, so they rely on enumerators that run without gaps from zero.
// An agent added at the end stays unchecked until the bound 22 is raised in both loops.
TEST(CliAgentCatalogue, NamesSlugsAndForkCapability) {
    EXPECT_EQ(ca::label(CLIAgent::Claude), "Claude Code");
    EXPECT_EQ(ca::slug(CLIAgent::Cursor), "cursor");
    EXPECT_EQ(ca::slug(CLIAgent::OhMyPi), "omp");
    EXPECT_EQ(ca::label(CLIAgent::QoderCLI), "Qoder CLI");
    EXPECT_EQ(ca::debug_name(CLIAgent::OhMyPi), "OhMyPi");
    int forkable = 0;
    // The bool adds as 0 or 1, so the sum is the number of agents that can fork. Changing one
    // agent's capability moves it away from 11 even if that agent is not named here.
    for (int i = 0; i < 22; ++i) forkable += ca::can_fork(static_cast<CLIAgent>(i));
    EXPECT_EQ(forkable, 11);
    EXPECT_TRUE(ca::can_fork(CLIAgent::TraeCode));
    EXPECT_FALSE(ca::can_fork(CLIAgent::Kimi));
    // Every slug reads back as its own agent.
    for (int i = 0; i < 22; ++i) EXPECT_EQ(ca::from_slug(ca::slug(static_cast<CLIAgent>(i))), static_cast<CLIAgent>(i));
}

TEST(CliAgentCatalogue, FromSlugTrimsAndIgnoresCase) {
    EXPECT_EQ(ca::from_slug("  Kimi \t"), CLIAgent::Kimi);
    EXPECT_EQ(ca::from_slug("CLAUDE"), CLIAgent::Claude);
    // This is a program name that detection maps to Cursor, but it is not the slug, which is
    // "cursor".
    EXPECT_EQ(ca::from_slug("cursor-agent"), std::nullopt);
    EXPECT_EQ(ca::from_slug(""), std::nullopt);
}

// JSON holds the enumerator's name, a different spelling from the slug: "claude" is good input for
// from_slug and is refused here.
TEST(CliAgentCatalogue, JsonUsesVariantNames) {
    EXPECT_EQ(json::to_string(CLIAgent::QoderCLI), "\"QoderCLI\"");
    EXPECT_EQ(json::from_str<CLIAgent>("\"OhMyPi\"").value(), CLIAgent::OhMyPi);
    EXPECT_FALSE(json::from_str<CLIAgent>("\"claude\""));
}

// The last path component is taken, with either slash as separator and a trailing slash ignored,
// and then one known suffix is dropped. So "a.js.exe" loses only ".exe", ".js" leaves an empty
// stem, and the upper-case suffix of "Tool.JS" is not recognised.
TEST(CliAgentCatalogue, BaseStem) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/local/bin/claude/", "claude"},
        {"cli.js", "cli"},
        {"a.js.exe", "a.js"},
        {"C:\\tools\\codex.cmd", "codex"},
        {"abc", "abc"},
        {".js", ""},
        {"xy", "xy"},
        {"x.mjs", "x"},
        {"run.sh", "run"},
        {"a.exe", "a"},
        {"Tool.JS", "Tool.JS"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(ca::base_stem(in), out) << in;
}

TEST(CliAgentCatalogue, CommandArgv) {
    EXPECT_EQ(ca::command_argv("\"claude\" --model 'opus'"), (Words{"claude", "--model", "opus"}));
    // Only the first leading & is dropped; the second stays as a word of its own.
    EXPECT_EQ(ca::command_argv("& & codex"), (Words{"&", "codex"}));
    // Words made up of nothing but quote marks vanish instead of becoming empty words.
    EXPECT_EQ(ca::command_argv("  '' \"\" ' "), Words{});
    // U+00A0 and U+3000 separate words as a plain space does. The literal is cut into pieces
    // because a hex escape takes in every hex digit after it, and "b" and "c" are hex digits.
    EXPECT_EQ(ca::command_argv("a\xC2\xA0"
                               "b\xE3\x80\x80"
                               "c"),
              (Words{"a", "b", "c"}));
    // Quotes are stripped from words but do not group them, so the quoted text still splits at its
    // space.
    EXPECT_EQ(ca::command_argv("echo \"a b\""), (Words{"echo", "a", "b"}));
}

// Leading assignments are skipped and the next word is the program. If that is a runner such as
// npx, node or python3, a later word decides, and a directory in its path is enough:
// cursor-agent/index.js gives Cursor. A shell is not looked through, and the match is
// case-sensitive, so "Claude" finds nothing without an alias.
TEST(CliAgentCatalogue, DetectFromArgv) {
    struct Case {
        Words argv;
        std::optional<CLIAgent> want;
    };
    const Case cases[] = {
        {{"claude-code"}, CLIAgent::Claude},
        {{"/opt/homebrew/bin/codex"}, CLIAgent::Codex},
        {{"FOO=1", "BAR=2", "gemini"}, CLIAgent::Gemini},
        {{"npx", "-y", "qwen-code"}, CLIAgent::Qwen},
        {{"node", "/usr/lib/node_modules/@x/cursor-agent/index.js"}, CLIAgent::Cursor},
        {{"python3", "/opt/goose/tool.py"}, CLIAgent::Goose},
        {{"agy"}, CLIAgent::Antigravity},
        {{"node"}, std::nullopt},
        {{"python3", "-m"}, std::nullopt},
        {{"bash", "-c", "claude"}, std::nullopt},
        {{"FOO=1"}, std::nullopt},
        {{}, std::nullopt},
        {{"Claude"}, std::nullopt},
        {{"1X=2", "claude"}, std::nullopt},  // not an assignment, so "1X=2" is the program
    };
    for (const auto& c : cases) EXPECT_EQ(ca::detect_from_argv_with(c.argv, kNoAliases), c.want) << c.argv.size();
}

TEST(CliAgentCatalogue, DetectUsesAliasesAndCommandLinesIgnoreCase) {
    // The alias for "claude" looks redundant, but it is what lets "Claude" match below: the alias
    // lookup ignores case while the built-in argv match does not.
    ca::AgentAliases aliases{{"cc", "claude"}, {"claude", "claude"}, {"node", "nonsense"}};
    EXPECT_EQ(ca::detect_from_argv_with({"cc"}, aliases), CLIAgent::Claude);
    EXPECT_EQ(ca::detect_from_argv_with({"Claude"}, aliases), CLIAgent::Claude);
    // An alias to an unknown slug falls through to the runner rule.
    EXPECT_EQ(ca::detect_from_argv_with({"node", "amp"}, aliases), CLIAgent::Amp);
    // Detection from a whole command line ignores case, unlike detection from argv with the same
    // empty alias table.
    EXPECT_EQ(ca::detect_from_command_with("Claude --model opus", kNoAliases), CLIAgent::Claude);
    // The leading &, the quotes, the backslash path and the upper-case suffix must all be dealt
    // with before "codex" is left to match.
    EXPECT_EQ(ca::detect_from_command_with("& \"C:\\Tools\\Codex.EXE\"", kNoAliases), CLIAgent::Codex);
}

// The flags of the earlier launch are carried over, while its session choice, subcommands and
// anything before the agent's own word are left out.
TEST(CliAgentCatalogue, SessionCommandFlags) {
    struct Case {
        CLIAgent agent;
        const char* id;
        // Empty when the launch command is not known; the id is still accepted and there are
        // simply no flags.
        std::optional<Words> argv;
        // No value means the id was refused, and an empty string means there is nothing to carry.
        // Otherwise the text starts with a space, so it can be appended straight after a command
        // word.
        std::optional<std::string> want;
    };
    // A prompt such as "fix tests" drops everything, even --model opus before it, and so does a
    // word with a character like $. After --resume=abc, the loose word x goes with the session
    // flag and --verbose stays. In the Crush case -C has no value, so the -d after it is kept and
    // not swallowed.
    const Case cases[] = {
        {CLIAgent::Claude, "abc", Words{"claude", "--model", "opus", "--resume", "abc"}, " --model opus"},
        {CLIAgent::Codex, "abc", Words{"codex", "resume", "abc", "-m", "o3"}, " -m o3"},
        {CLIAgent::Claude, "abc", Words{"claude", "--model", "opus", "fix", "tests"}, ""},
        {CLIAgent::Claude, "abc", Words{"claude", "hello"}, ""},
        {CLIAgent::Claude, "", Words{"claude"}, std::nullopt},
        {CLIAgent::Claude, "a/b", Words{"claude"}, std::nullopt},
        {CLIAgent::Claude, "abc", std::nullopt, ""},
        {CLIAgent::Claude, "abc", Words{"claude", "--resume=abc", "x", "--verbose"}, " --verbose"},
        {CLIAgent::Claude, "abc", Words{"claude", "--resume=abc", "--verbose"}, " --verbose"},
        {CLIAgent::Claude, "abc", Words{"FOO=1", "npx", "claude", "--model", "opus"}, " --model opus"},
        {CLIAgent::Claude, "abc", Words{"claude", "--model", "op$us"}, ""},
        {CLIAgent::Amp, "T-1", Words{"amp", "threads", "continue", "T-0", "--dangerously-allow-all"},
         " --dangerously-allow-all"},
        {CLIAgent::Amp, "T-1", Words{"amp", "-r", "x"}, " -r x"},  // no session-flag removal for Amp
        {CLIAgent::Auggie, "s1", Words{"auggie", "session", "resume", "old", "--quiet"}, " --quiet"},
        {CLIAgent::Goose, "s1", Words{"goose", "session", "--name", "x", "--debug"}, " --debug"},
        {CLIAgent::Hermes, "s1", Words{"hermes", "chat", "-r", "old", "-v"}, " -v"},
        {CLIAgent::TraeCode, "s1", Words{"traex", "fork", "--last", "-y"}, " -y"},
        {CLIAgent::Crush, "s1", Words{"crush", "-C", "-d"}, " -d"},
        {CLIAgent::Codex, "s1", Words{"claude", "-x"}, ""},  // no word of this agent
    };
    for (const auto& c : cases)
        EXPECT_EQ(ca::session_command_flags(c.agent, c.id, c.argv), c.want) << ca::debug_name(c.agent) << " " << c.id;
}

TEST(CliAgentCatalogue, SessionIdsMustStartWithALetterOrDigit) {
    // The id is placed on a command line, where a leading hyphen could make it read as an option
    // instead of a value.
    EXPECT_EQ(ca::resume_command(CLIAgent::Claude, "-rm", std::nullopt), std::nullopt);
    EXPECT_EQ(ca::resume_command(CLIAgent::Claude, ".x", std::nullopt), std::nullopt);
    EXPECT_EQ(ca::resume_command(CLIAgent::Claude, "_x", std::nullopt), std::nullopt);
    // Hyphen, dot and underscore are accepted after the first character.
    EXPECT_EQ(ca::resume_command(CLIAgent::Claude, "9a-b.c_d", std::nullopt), "claude --resume 9a-b.c_d");
    EXPECT_EQ(ca::resume_command(CLIAgent::Claude, "a b", std::nullopt), std::nullopt);
}

TEST(CliAgentCatalogue, ResumeAndForkCommands) {
    Words claude{"FOO=1", "claude", "--model", "opus", "--resume", "abc"};
    // From the launch words, FOO=1 and the old "--resume abc" go, " --model opus" stays, and the
    // new id is added at the end.
    EXPECT_EQ(ca::resume_command(CLIAgent::Claude, "f3b9", claude), "claude --model opus --resume f3b9");
    EXPECT_EQ(ca::fork_command(CLIAgent::Claude, "f3b9", claude), "claude --model opus --resume f3b9 --fork-session");
    Words codex{"codex", "resume", "abc", "-m", "o3"};
    // Here the subcommand and id come first and the flags follow, the reverse of the order used
    // for Claude.
    EXPECT_EQ(ca::resume_command(CLIAgent::Codex, "f3b9", codex), "codex resume f3b9 -m o3");
    EXPECT_EQ(ca::fork_command(CLIAgent::Codex, "f3b9", codex), "codex fork f3b9 -m o3");
    // The "session" word of the launch is not carried as a flag, so it appears once in the result.
    EXPECT_EQ(ca::resume_command(CLIAgent::Goose, "g1", Words{"goose", "session", "--debug"}),
              "goose session --debug --resume --session-id g1");
    EXPECT_EQ(ca::fork_command(CLIAgent::Amp, "T-1", std::nullopt), "amp threads fork T-1");

    // A launch with one of these flags gives no command at all, instead of a command with the flag
    // left out.
    EXPECT_EQ(ca::resume_command(CLIAgent::Pi, "s", Words{"pi", "--no-session"}), std::nullopt);
    EXPECT_EQ(ca::resume_command(CLIAgent::Qwen, "s", Words{"qwen", "--no-chat-recording"}), std::nullopt);
    EXPECT_EQ(ca::fork_command(CLIAgent::Qwen, "s", Words{"qwen", "--no-chat-recording"}), std::nullopt);
    // The id is valid and no launch words stand in the way, so this refusal and the next come from
    // the agent itself.
    EXPECT_EQ(ca::resume_command(CLIAgent::Aider, "s", std::nullopt), std::nullopt);
    EXPECT_EQ(ca::fork_command(CLIAgent::Gemini, "s", std::nullopt), std::nullopt);
}

// --- events ----------------------------------------------------------------------

namespace {
std::string body(const std::string& object) { return std::string(ca::kAgentNotifyPrefix) + object; }
}  // namespace

TEST(AgentEvents, ParseAgentEvent) {
    auto stop = ca::parse_agent_event(body(R"({"event":"stop"})"));
    ASSERT_TRUE(stop);
    // The whole event is compared, so fields absent from the JSON must keep their default values.
    ca::AgentEvent want;
    want.kind = ca::AgentEventKind::Stop;
    EXPECT_EQ(*stop, want);

    // The first body has another name after the scheme; the second has the right name but no
    // semicolon before the object.
    EXPECT_FALSE(ca::parse_agent_event("777;notify;lorv://other;{\"event\":\"stop\"}"));
    EXPECT_FALSE(ca::parse_agent_event("777;notify;lorv://cli-agent{\"event\":\"stop\"}"));
    // Parsing is strict about the known keys: the event name must match exactly and be present, a
    // repeated key or wrong type fails, and nothing may follow the object.
    for (const char* bad : {R"({"event":"Stop"})", R"({"event":"waiting"})", R"({"agent":"claude"})",
                            R"({"event":"stop","event":"stop"})", R"({"event":"stop","v":-1})",
                            R"({"event":"stop","cwd":3})", R"(["stop"])", R"({"event":"stop"} x)"})
        EXPECT_FALSE(ca::parse_agent_event(body(bad))) << bad;

    // The agent is trimmed and matched without regard to case, a blank session id counts as
    // absent, and the message keeps its leading spaces. The unknown key "extra" is ignored.
    auto full = ca::parse_agent_event(body(
        R"( {"v":1,"agent":" Claude ","event":"permission-request","session_id":"   ","message":"  hi","cwd":"/w","prompt":null,"extra":[1]} )"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->kind, ca::AgentEventKind::PermissionRequest);
    EXPECT_EQ(full->agent, CLIAgent::Claude);
    EXPECT_EQ(full->session_id, std::nullopt);
    EXPECT_EQ(full->message, "  hi");
    EXPECT_EQ(full->cwd, "/w");
    EXPECT_EQ(full->prompt, std::nullopt);

    // An agent that is not recognised leaves the field empty; the event itself is still delivered.
    auto unknown = ca::parse_agent_event(body(R"({"agent":"nobody","event":"stop"})"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->agent, std::nullopt);
}

namespace {
// Passing {} for an argument leaves that field unset, which lets a test give a directory without a
// message.
ca::AgentEvent ev(ca::AgentEventKind k, std::optional<std::string> message = {},
                  std::optional<std::string> session_id = {}, std::optional<std::string> cwd = {}) {
    ca::AgentEvent e;
    e.kind = k;
    e.message = std::move(message);
    e.session_id = std::move(session_id);
    e.cwd = std::move(cwd);
    return e;
}
}  // namespace

TEST(AgentEvents, StateMachineTable) {
    using S = ca::AgentStatus;
    using E = ca::AgentEventKind;
    // The order here is the column order of the table, so the two must change together.
    const E events[] = {E::SessionStart, E::PromptSubmit, E::PermissionRequest, E::QuestionAsked,
                        E::ToolComplete, E::Notification, E::Stop, E::SessionEnd};
    // Rows: from Idle, Working, Waiting, Done; columns as `events`.
    const S table[4][8] = {
        {S::Idle, S::Working, S::Waiting, S::Waiting, S::Idle, S::Idle, S::Done, S::Idle},
        {S::Idle, S::Working, S::Waiting, S::Waiting, S::Working, S::Waiting, S::Done, S::Idle},
        {S::Idle, S::Working, S::Waiting, S::Waiting, S::Working, S::Waiting, S::Done, S::Idle},
        {S::Idle, S::Working, S::Waiting, S::Waiting, S::Done, S::Done, S::Done, S::Idle},
    };
    // The row number is cast to a status, so the rows rely on the enumerators standing in the
    // order Idle, Working, Waiting, Done.
    for (int from = 0; from < 4; ++from)
        for (int e = 0; e < 8; ++e) {
            ca::AgentSessionState s;
            s.status = static_cast<S>(from);
            // Each cell starts from a fresh state. For example, ToolComplete takes Waiting back to
            // Working but leaves Done as it is, so a late tool result does not reopen a finished
            // turn.
            s.apply_event(ev(events[e]));
            EXPECT_EQ(s.status, table[from][e]) << from << " " << e;
            // Even an event that leaves the status unchanged marks the state as rich.
            EXPECT_TRUE(s.rich);
        }
}

TEST(AgentEvents, MessagesCountersAndDirectories) {
    using E = ca::AgentEventKind;
    ca::AgentSessionState s;
    s.status = ca::AgentStatus::Working;
    s.apply_event(ev(E::Notification, "look"));
    EXPECT_EQ(s.message, "look");
    s.apply_event(ev(E::Notification, "again"));  // already waiting: the first message stays
    EXPECT_EQ(s.message, "look");
    // Going back to work clears the message that belonged to the wait.
    s.apply_event(ev(E::ToolComplete));
    EXPECT_EQ(s.status, ca::AgentStatus::Working);
    EXPECT_EQ(s.message, std::nullopt);
    // Three events leave the counter at 1, so it is not a plain count of events.
    EXPECT_EQ(s.activity, 1u);

    ca::AgentSessionState t;
    t.apply_event(ev(E::Stop));
    // A second Stop while already Done adds no turn but still brings its message. A new prompt
    // must come between for the next Stop to count, which gives 2 below.
    t.apply_event(ev(E::Stop, "done"));
    EXPECT_EQ(t.turns, 1u);
    EXPECT_EQ(t.message, "done");
    t.apply_event(ev(E::PromptSubmit));
    t.apply_event(ev(E::Stop));
    EXPECT_EQ(t.turns, 2u);

    ca::AgentSessionState u;
    // A notification while Idle does not change the status, yet its session id and directory are
    // recorded.
    u.apply_event(ev(E::Notification, {}, "s1", "/w"));
    EXPECT_EQ(u.status, ca::AgentStatus::Idle);
    EXPECT_EQ(u.session_id, "s1");
    EXPECT_EQ(u.cwd, "/w");
    // The end of a session clears the directory even though this event carries one, while the
    // session id is kept.
    u.apply_event(ev(E::SessionEnd, {}, {}, "/x"));
    EXPECT_EQ(u.cwd, std::nullopt);
    EXPECT_EQ(u.session_id, "s1");
}

TEST(AgentEvents, SessionStateJson) {
    ca::AgentSessionState def;
    // Unset fields are written as null instead of being left out, and the keys come in a fixed
    // order.
    EXPECT_EQ(json::to_string(def),
              R"({"status":"idle","message":null,"session_id":null,"launch_argv":null,"rich":false,"cwd":null,"activity":0,"turns":0})");
    // Each key may be missing and then takes its default.
    EXPECT_EQ(json::from_str<ca::AgentSessionState>("{}").value(), def);
    ca::AgentSessionState s;
    s.status = ca::AgentStatus::Done;
    s.message = "m";
    s.launch_argv = Words{"claude"};
    s.rich = true;
    s.activity = 3;
    s.turns = 2;
    EXPECT_EQ(json::from_str<ca::AgentSessionState>(json::to_string(s)).value(), s);
    // Optional keys are still strict when present: the status must be in lower case, and a
    // repeated key is an error.
    EXPECT_FALSE(json::from_str<ca::AgentSessionState>(R"({"status":"Idle"})"));
    EXPECT_FALSE(json::from_str<ca::AgentSessionState>(R"({"turns":1,"turns":2})"));
}
