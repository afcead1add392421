// Completion of `lorv` command lines: the grammar's words for the word under
// the cursor, the kind of server word it takes, and through the built client
// the running server's words, or none at once when no server answers.

#include "lorv_cli/completion.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "cli_testing.hpp"
#include "lorv_cli/cli.hpp"

namespace {

using namespace lorv_cli;
using completion::Live;
using lorv_cli_testing::lorv;
using lorv_testing::TempDir;

std::vector<std::string> words_of(const completion::Need& need) {
    std::vector<std::string> out;
    for (const auto& c : need.words) out.push_back(c.word);
    return out;
}

TEST(Completion, TheGrammarsWordsForTheWordUnderTheCursor) {
    // One command line and what completion must say about it. The last entry of `line` is the word
    // under the cursor, so a trailing "" means the cursor stands on a word not yet begun.
    // `offered` and `not_offered` are spot checks, so other candidates may appear, while `live`
    // and `files` must match exactly; their defaults mean neither server words nor file names are
    // expected.
    struct Case {
        std::vector<std::string> line;
        std::vector<std::string> offered;  // among the candidates
        std::vector<std::string> not_offered;
        std::optional<Live> live = std::nullopt;
        bool files = false;
    };
    // Candidates replace the whole word, so they repeat what precedes the part being completed:
    // "idle,w" expects "idle,working", and "--until=wa" expects "--until=waiting". A bare "--"
    // line asks for the global options, but after `run --` the same word belongs to the command
    // being run and gets no options of `run`.
    const std::vector<Case> cases = {
        {{""}, {"ls", "ws", "server", "completion", "help"}, {"--json", "-m"}},
        {{"w"}, {"wait", "ws"}, {"ls", "run"}},
        {{"ws", "re"}, {"rename"}, {"rm", "ls"}},
        {{"server", ""}, {"start", "stop", "restart", "status", "logs"}, {"ls"}},
        {{"wait", "--until", "no"}, {"no-agent"}, {"done"}},
        {{"wait", "--until=wa"}, {"--until=waiting"}, {"--until=working"}},
        {{"wait", "--until", "idle,w"}, {"idle,working", "idle,waiting"}, {"idle,done"}},
        {{"capture", "--"}, {"--scrollback", "--plain", "--tail", "--json", "--quiet", "--help"}, {"--machine"}},
        {{"--"}, {"--machine", "--json", "--version"}, {"--scrollback"}},
        {{"completion", ""}, {"bash", "zsh", "fish"}, {}},
        {{"-m", ""}, {}, {"ls"}, Live::Machines},
        {{"--machine=b"}, {}, {}, Live::Machines},
        {{"capture", ""}, {}, {"ls"}, Live::Panes},
        {{"-q", "send", ""}, {}, {}, Live::Panes},
        {{"pane", "close", "%1", ""}, {}, {}, Live::Panes},
        {{"tab", "close", ""}, {}, {}, Live::Tabs},
        {{"ws", "rename", ""}, {}, {}, Live::Workspaces},
        {{"run", "--ws", ""}, {}, {}, Live::Workspaces},
        {{"ws", "rename", "alpha", ""}, {}, {}},
        {{"run", "--cwd", ""}, {}, {}, std::nullopt, true},
        {{"run", "--", ""}, {}, {"ls"}},
        {{"run", "--", "--"}, {}, {"--keep"}},
    };
    auto root = cli::Cli::command_spec();
    for (const auto& c : cases) {
        std::string line;
        // Brackets keep empty words visible in a failure message: {"server", ""} prints as
        // [server][].
        for (const auto& w : c.line) line += "[" + w + "]";
        auto need = completion::complete(root, c.line);
        auto got = words_of(need);
        for (const auto& w : c.offered) EXPECT_NE(std::ranges::find(got, w), got.end()) << line << " lacks " << w;
        for (const auto& w : c.not_offered) EXPECT_EQ(std::ranges::find(got, w), got.end()) << line << " has " << w;
        EXPECT_EQ(need.live, c.live) << line;
        EXPECT_EQ(need.files, c.files) << line;
        // Checks every candidate, including those no row names: one that doesn't extend the typed
        // word fails here, such as a plain "working" for "idle,w".
        for (const auto& w : got) EXPECT_TRUE(w.starts_with(c.line.back())) << line << " offers " << w;
    }
}

TEST(Completion, ServerWordsKeepWhatWasTypedBeforeTheValue) {
    auto need = completion::complete(cli::Cli::command_spec(), {"tab", "new", "--pane=%1"});
    ASSERT_EQ(need.live, Live::Panes);
    // The server words arrive without the option name. Each gets "--pane=" in front before it is
    // compared with the typed "--pane=%1", so %1 and %12 stay and %2 drops out.
    auto merged = completion::merged(need, {{"%1", ""}, {"%12", ""}, {"%2", ""}});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].word, "--pane=%1");
    EXPECT_EQ(merged[1].word, "--pane=%12");
    // A help of several lines stays on the candidate's one line.
    EXPECT_EQ(completion::answer(completion::Shell::Fish, {{"a", "one\ttwo\nthree"}}, true), ":files\na\tone two\n");
    // The Bash answer carries the word alone, without its help, and without the ":files" line when
    // files aren't wanted.
    EXPECT_EQ(completion::answer(completion::Shell::Bash, {{"a", "help"}}, false), "a\n");
}

// Splits output into its newline-terminated lines: "%1\n%2\n" gives two entries and empty text
// gives none. Text after the last newline is dropped.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (auto nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

TEST(Completion, TheRunningServersPanesTabsAndWorkspaces) {
    TempDir dir;
    // Declared after `dir`, so it is destroyed before the directory is.
    lorv_cli_testing::Server server(dir.path());
    ASSERT_EQ(server.started.code, 0) << server.started.err;
    ASSERT_EQ(lorv(dir.path(), {"ws", "new", "alpha"}).code, 0);
    auto tab = lorv(dir.path(), {"--json", "tab", "new", "alpha"});
    ASSERT_EQ(tab.code, 0) << tab.err;
    auto panes = lines(lorv(dir.path(), {"completion", "bash", "--", "capture", "%"}).out);
    // Just one pane is expected after both commands. Its number isn't pinned, only the leading
    // "%".
    ASSERT_EQ(panes.size(), 1u);
    EXPECT_TRUE(panes[0].starts_with("%")) << panes[0];
    EXPECT_EQ(lorv(dir.path(), {"completion", "bash", "--", "tab", "close", ""}).out, "@1\n");
    EXPECT_EQ(lorv(dir.path(), {"completion", "bash", "--", "ws", "rm", "al"}).out, "alpha\n");
    auto fish = lorv(dir.path(), {"completion", "fish", "--", "tab", "close", "@"}).out;
    EXPECT_EQ(fish, "@1\ttab in alpha\n");
}

TEST(Completion, WithoutAnAnsweringServerOnlyTheGrammarsWordsComeAndAtOnce) {
    TempDir dir;
    // No server at all: nothing but the grammar's words, and no server started.
    auto none = lorv(dir.path(), {"completion", "bash", "--", "-q", "capture", ""});
    EXPECT_EQ(none.code, 0) << none.err;
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(lorv(dir.path(), {"completion", "bash", "--", "ser"}).out, "server\n");
    // Neither completion call above may leave a pid file behind, which would show that asking for
    // words had started a server.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "daemon.pid"));

    // A server that takes the connection and never answers.
    std::string path = (dir.path() / "hung.sock").string();
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Strictly less, so the zeroed `addr` still ends the copied path with a null byte.
    ASSERT_LT(path.size(), sizeof(addr.sun_path));
    std::copy(path.begin(), path.end(), addr.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    // Nothing ever calls accept: the kernel completes connections from the backlog, so the client
    // connects and then gets no reply.
    ASSERT_EQ(::listen(fd, 8), 0);
    auto start = std::chrono::steady_clock::now();
    auto hung = lorv(dir.path(), {"completion", "zsh", "--", "tab", "close", ""}, {{"LORV_CONTROL_SOCK", path}});
    auto took = std::chrono::steady_clock::now() - start;
    ::close(fd);
    EXPECT_EQ(hung.code, 0) << hung.err;
    EXPECT_EQ(hung.out, "");
    // The bound covers the whole client run, process start included, so it is looser than the
    // client's own wait needs to be.
    EXPECT_LT(took, std::chrono::seconds(3));
}

TEST(Completion, TheScriptsCallBackIntoTheClient) {
    TempDir dir;
    for (auto shell : completion::shell_names()) {
        auto run = lorv(dir.path(), {"completion", shell});
        EXPECT_EQ(run.code, 0) << shell;
        // The script must contain the same `completion <shell> --` call that the tests above make
        // directly.
        EXPECT_NE(run.out.find("lorv completion " + shell + " --"), std::string::npos) << shell;
    }
    EXPECT_EQ(lorv(dir.path(), {"completion", "tcsh"}).code, 2);
}

}  // namespace
