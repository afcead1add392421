// Plain-SSH access: command lines built for OpenSSH, and every operation
// against a real sshd started for the test on a loopback port with keys
// made for it.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "lorv_core/agents/agent_hooks.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/host/ssh_fs.hpp"
#include "lorv_core/platform/process.hpp"
#include "testing/sshd.hpp"
#include "testing/support.hpp"

// Checks `ssh_fs` in two layers. The `SshArgv` and `SshHookRunner` cases feed argument lists and
// strings to pure functions and need no server, though one asks the installed `ssh` client how it
// resolves a built command. The `SshHost` cases connect an `SshFs` to an `Sshd` started for that
// test, act through `fs_`, then inspect the same paths directly, which works because the server
// shares this machine's disk. `SshOtherSystem` reuses that fixture with a changed PATH, so the
// remote side reports a different system.
extern char** environ;

namespace fs = std::filesystem;
namespace process = lorv_core::platform::process;
using namespace lorv_core::host;
using namespace lorv_core::host::ssh_fs;
using lorv_core::base::ErrorKind;
using lorv_testing::read_file;
using lorv_testing::Sshd;
using lorv_testing::TempDir;
using lorv_testing::write_file;

namespace {

process::Command command(std::string program, std::vector<std::string> args) {
    process::Command c;
    c.program = std::move(program);
    c.args = std::move(args);
    return c;
}

}  // namespace

// The rows fix the parsing rules. Options are read until the destination or "--", so a later `-p`
// belongs to the remote command. `-i` and `-l` consume the next word, and the leading program name
// may be absent. An unreadable value does not end the search: `Port=x` followed by `-p 22` gives
// 22. 65536 is one past what a 16-bit port holds, so it gives no port.
TEST(SshArgv, PortFromCommandLine) {
    struct Case {
        Argv argv;
        std::optional<std::uint16_t> want;
    } cases[] = {
        {{"ssh", "-p", "2222", "host"}, 2222},
        {{"ssh", "-o", "Port=2200", "host"}, 2200},
        {{"ssh", "-o", "PORT=2200", "host"}, 2200},
        {{"ssh", "-oPort=2200", "host"}, std::nullopt},
        {{"ssh", "-i", "key", "-p2222", "host"}, 2222},
        {{"ssh", "host", "-p", "2222"}, std::nullopt},
        {{"ssh", "-p", "x", "host"}, std::nullopt},
        {{"ssh", "-o", "Port=x", "-p", "22", "host"}, 22},
        {{"/usr/bin/ssh", "-p", "+7", "host"}, 7},
        {{"ssh", "-p", "65536", "host"}, std::nullopt},
        {{"ssh", "-v", "-4", "-l", "me", "-p", "99", "host"}, 99},
        {{"ssh", "--", "-p", "99"}, std::nullopt},
        {{"-p", "5", "host"}, 5},
        {{}, std::nullopt},
    };
    // The table rows have no names, so a failure prints the argv that caused it.
    for (const auto& c : cases) EXPECT_EQ(ssh_port_from_argv(c.argv), c.want) << ::testing::PrintToString(c.argv);
}

TEST(SshArgv, ScpCarriesKeysConfigJumpsAndOptionsButNotThePort) {
    // Keeps the two paths fixed and returns only the arguments, so each expectation below varies
    // with the ssh line alone.
    auto tail = [](Argv a) {
        auto c = scp_command(a, "/tmp/local", "/remote dir/f");
        EXPECT_EQ(c.program, "scp");
        return c.args;
    };
    // The port moves to `-P` because scp uses `-p` for preserving times and modes. The remote path
    // stays unquoted, space included, as a single argument.
    Argv want{"-o", "BatchMode=yes", "-o", "ConnectTimeout=15", "-P", "2222", "-i", "key", "--", "/tmp/local",
              "user@host:/remote dir/f"};
    EXPECT_EQ(tail({"ssh", "-p", "2222", "-i", "key", "user@host"}), want);
    // A port given as `-o Port=` also comes out as `-P` and is not repeated among the copied
    // options.
    EXPECT_EQ(tail({"ssh", "-o", "Port=2222", "-i", "key", "user@host"}), want);
    EXPECT_EQ(tail({"ssh", "-v", "-4", "-i", "key", "-p", "2222", "user@host"}), want);
    // Separate-word `-F`, `-J` and `-o` pairs are copied in order, while `-l me` and the attached
    // `-ikey` do not appear. scp's own `-l` is a bandwidth limit, so that pair could not be passed
    // through unchanged.
    EXPECT_EQ(tail({"ssh", "-F", "cfg", "-J", "jump", "-o", "User=x", "-l", "me", "-ikey", "host"}),
              (Argv{"-o", "BatchMode=yes", "-o", "ConnectTimeout=15", "-F", "cfg", "-J", "jump", "-o", "User=x", "--",
                    "/tmp/local", "host:/remote dir/f"}));
    EXPECT_EQ(tail({"ssh", "host"}), (Argv{"-o", "BatchMode=yes", "-o", "ConnectTimeout=15", "--", "/tmp/local",
                                           "host:/remote dir/f"}));
    EXPECT_EQ(scp_to({}, "/a", "/b").error().message(), "ssh argv missing destination");
}

TEST(SshArgv, RemotePathsAreQuotedAndOptionsPrecedeThePaneWords) {
    // A single-quoted shell string cannot contain an apostrophe, so the quote is closed, the
    // apostrophe is added inside double quotes, and the quote is reopened: 'it' then "'" then 's'.
    EXPECT_EQ(quote_path("it's"), "'it'\"'\"'s'");
    EXPECT_EQ(quote_path("C:\\x y"), "'C:/x y'");
    // The byte 0xff is never valid in UTF-8, so it becomes U+FFFD, encoded as ef bf bd, while the
    // backslash turns into a slash.
    EXPECT_EQ(path_unix("a\\b\xff"), "a/b\xef\xbf\xbd");
    // OpenSSH keeps the first value it obtains for an option, so the two added settings must come
    // before the pane's own words to take precedence. The remote command goes last, after the
    // destination.
    auto c = ssh_command({"ssh", "-p", "2200", "--", "me@example.invalid"}, "true");
    EXPECT_EQ(c.args,
              (Argv{"-o", "BatchMode=yes", "-o", "ConnectTimeout=15", "-p", "2200", "--", "me@example.invalid", "true"}));

    // Ask OpenSSH what it would do with a saved host's line, "--" and all.
    for (Argv pane : {Argv{"ssh", "-F", "/dev/null", "-G", "-p", "2200", "me@example.invalid"},
                      Argv{"ssh", "-F", "/dev/null", "-G", "-p", "2200", "-o", "StrictHostKeyChecking=no", "--",
                           "me@example.invalid"}}) {
        // `-G` makes ssh print its resolved settings and exit without connecting, and `-F
        // /dev/null` keeps the user's configuration from changing the answer.
        auto out = process::run(ssh_command(pane, "true"));
        ASSERT_TRUE(out);
        ASSERT_TRUE(out->success()) << out->err;
        // The newlines on both sides force a whole-line match, so "port 2200" cannot be satisfied
        // by "port 22001".
        for (const char* line : {"\nbatchmode yes\n", "\nconnecttimeout 15\n", "\nport 2200\n", "\nuser me\n"})
            EXPECT_NE(out->out.find(line), std::string::npos) << line;
    }
}

TEST(SshArgv, IdentityJoinsElementsWithNul) {
    EXPECT_EQ(SshFs::id_of({"ssh", "a b"}), SshFs::id_of({"ssh", "a b"}));
    // With a space as the separator these two lists would join to the same key. NUL cannot occur
    // inside a real process argument, so it keeps element boundaries distinct.
    EXPECT_NE(SshFs::id_of({"ssh", "a b"}), SshFs::id_of({"ssh", "a", "b"}));
    // The length is explicit because the literal contains a NUL at which a plain C-string
    // constructor would stop: 7 for "ssh-fs:", 3 for "ssh", 1 for the NUL and 1 for "h" make 12.
    EXPECT_EQ(SshFs::id_of({"ssh", "h"}), HostId::from_connection_key(std::string("ssh-fs:ssh\0h", 12)));
    EXPECT_NE(SshFs::id_of({}).value, 0u);
    auto empty = SshFs::connect({});
    EXPECT_EQ(empty.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(empty.error().message(), "empty ssh argv");
}

TEST(SshHookRunner, UnameCompatibilityAndLabels) {
    EXPECT_TRUE(uname_compatible("Darwin arm64", "Darwin aarch64"));
    // Runs of whitespace and words after the machine name are ignored, and amd64 counts as x86_64.
    EXPECT_TRUE(uname_compatible("Linux amd64\n", "  Linux   x86_64 extra"));
    EXPECT_FALSE(uname_compatible("Darwin arm64", "Darwin x86_64"));
    EXPECT_FALSE(uname_compatible("Darwin arm64", "Linux arm64"));
    // A missing machine name counts as a mismatch, even when the system name agrees.
    EXPECT_FALSE(uname_compatible("Linux arm64", "Linux"));
    EXPECT_EQ(normalize_machine("armv8l"), "arm64");
    // Aliases match case-sensitively, so an upper-case spelling is returned unchanged.
    EXPECT_EQ(normalize_machine("AARCH64"), "AARCH64");

    // Labels are lower-cased and carry the port only when it differs from 22, so spellings of one
    // destination share a label.
    EXPECT_EQ(agent_hooks_host_label({"ssh", "-p", "2222", "Admin@BuildBox"}, "Admin@BuildBox", std::nullopt),
              "admin@buildbox:2222");
    EXPECT_EQ(agent_hooks_host_label({"ssh", "-p", "22", "Admin@BuildBox"}, " Admin@BuildBox ", std::nullopt),
              "admin@buildbox");
    // Without a user in the destination or in the third argument there is no label. That argument
    // fills in only when there is no "@", so "@box" below still yields nothing.
    EXPECT_EQ(agent_hooks_host_label({"ssh", "BuildBox"}, "BuildBox", std::nullopt), std::nullopt);
    EXPECT_EQ(agent_hooks_host_label({"ssh", "BuildBox"}, "BuildBox", "Me"), "me@buildbox");
    EXPECT_EQ(agent_hooks_host_label({"ssh", "@box"}, "@box", "me"), std::nullopt);
    EXPECT_EQ(agent_hooks_host_label({"ssh"}, "  ", "me"), std::nullopt);
}

// Gives each test its own server and connection. A skip or fatal failure in `SetUp` keeps the test
// body from running, so bodies may use `fs_` without checking it.
class SshHost : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/sbin/sshd")) GTEST_SKIP() << "no /usr/sbin/sshd (install openssh-server)";
        // `extra_env` is called here and not in a constructor, so a derived fixture's override is
        // chosen and its members already exist.
        sshd_ = std::make_unique<Sshd>(extra_env());
        if (!sshd_->running()) GTEST_SKIP() << "sshd cannot run here: " << sshd_->why();
        auto fs = SshFs::connect(sshd_->argv());
        ASSERT_TRUE(fs) << fs.error().to_string();
        fs_ = *fs;
    }
    // Yields an absolute path valid both for the remote calls and for direct local checks.
    std::string p(const std::string& rel) const { return (sshd_->dir() / "files" / rel).string(); }
    virtual std::string extra_env() { return {}; }

    // Members are destroyed in reverse order, so the fixture lets go of `fs_` before the server is
    // torn down.
    std::unique_ptr<Sshd> sshd_;
    std::shared_ptr<SshFs> fs_;
};

TEST_F(SshHost, ConnectLearnsHomeAndSystem) {
    EXPECT_EQ(fs_->home(), sshd_->home().string());
    EXPECT_EQ(fs_->uname() + "\n", process::run(command("uname", {"-sm"}))->out);
    EXPECT_EQ(fs_->id(), SshFs::id_of(sshd_->argv()));
    EXPECT_NE(fs_->id(), HostId::local());
    EXPECT_TRUE(fs_->is_connected());
    EXPECT_FALSE(fs_->link_rtt());
    EXPECT_EQ(fs_->hook_runner_path(), sshd_->home().string() + "/.local/share/lorv/bin/lorv-agent-hook");
}

TEST_F(SshHost, FilesRoundTripThroughAwkwardNames) {
    // The space, apostrophe, `$(x)` and backticks each mean something to a shell, so the name
    // survives only if the remote command quotes it.
    std::string file = p("dir with space/it's $(x) `y`.txt");
    auto m = fs_->write_file(file, std::string("hello\0world", 11));
    ASSERT_TRUE(m) << m.error().to_string();
    EXPECT_EQ(m->len, 11u);
    EXPECT_EQ(read_file(file), std::string("hello\0world", 11));
    // The limit is inclusive: 11 bytes pass with a limit of 11 and fail with 10.
    EXPECT_EQ(fs_->read_file(file, 11).value(), std::string("hello\0world", 11));
    auto big = fs_->read_file(file, 10);
    EXPECT_EQ(big.error().kind(), ErrorKind::FileTooLarge);
    EXPECT_EQ(big.error().message(), file + " is 11 bytes, over the 10 limit");
    EXPECT_EQ(fs_->read_file(p("dir with space"), 10).error().kind(), ErrorKind::IsADirectory);

    auto st = fs_->stat(p("dir with space")).value();
    EXPECT_TRUE(st.is_dir);
    auto missing = fs_->stat(p("nope"));
    // The message gives only the exit status, so callers must use the error kind to recognise a
    // missing path.
    EXPECT_EQ(missing.error().message(), "ssh failed (exit status: 1)");
    EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(fs_->read_file(p("nope"), 10).error().kind(), ErrorKind::NotFound);
    EXPECT_FALSE(fs_->exists(p("nope")));
    EXPECT_TRUE(fs_->exists(file));

    // Replacing keeps no stray upload beside it.
    ASSERT_TRUE(fs_->write_file(file, "v2"));
    EXPECT_EQ(read_file(file), "v2");
    for (const auto& e : fs::directory_iterator(p("dir with space")))
        EXPECT_FALSE(e.path().filename().string().starts_with(".lorv-upload")) << e.path();
    // The expected value is canonicalised too, since the temporary directory may itself lie behind
    // a symlink.
    EXPECT_EQ(fs_->canonicalize(p("dir with space/../dir with space")).value(),
              fs::canonical(p("dir with space")).string());
}

TEST_F(SshHost, CreateRenameRemoveRefuseWhatTheLocalHostRefuses) {
    ASSERT_TRUE(fs_->create_dir(p("a/b"), true));
    // With the flag true an existing directory is success; with false it is an error.
    ASSERT_TRUE(fs_->create_dir(p("a/b"), true));
    EXPECT_FALSE(fs_->create_dir(p("a/b"), false));
    ASSERT_TRUE(fs_->create_file_new(p("a/new")));
    write_file(p("a/new"), "keep");
    EXPECT_FALSE(fs_->create_file_new(p("a/new")));
    EXPECT_EQ(read_file(p("a/new")), "keep");
    // The link's target does not exist, so a plain existence test would call the path free.
    // Creation must refuse it and must not create the target through the link.
    fs::create_symlink(p("gone"), p("a/dangling"));
    EXPECT_FALSE(fs_->create_file_new(p("a/dangling")));
    EXPECT_FALSE(fs::exists(p("gone")));

    write_file(p("a/src"), "s");
    // A POSIX rename silently replaces an existing file, so the refusal has to be explicit; the
    // destination's content is checked afterwards.
    auto onto = fs_->rename(p("a/src"), p("a/new"));
    EXPECT_EQ(onto.error().kind(), ErrorKind::AlreadyExists);
    EXPECT_EQ(onto.error().message(), p("a/new") + " already exists");
    EXPECT_EQ(read_file(p("a/new")), "keep");
    ASSERT_TRUE(fs_->rename(p("a/src"), p("a/-dst")));
    EXPECT_EQ(read_file(p("a/-dst")), "s");

    // This path resolves to the parent `a`, so the removal is refused and `a/b` stays.
    EXPECT_FALSE(fs_->remove(p("a/b/.."), false));
    EXPECT_TRUE(fs::exists(p("a/b")));
    // Removing a link to a directory must delete the link alone and leave the directory behind it.
    fs::create_directory_symlink(p("a/b"), p("a/blink"));
    ASSERT_TRUE(fs_->remove(p("a/blink"), false));
    EXPECT_TRUE(fs::exists(p("a/b")));
    ASSERT_TRUE(fs_->remove(p("a/b"), false));
    EXPECT_FALSE(fs::exists(p("a/b")));
    ASSERT_TRUE(fs_->remove(p("a/-dst"), false));
    EXPECT_FALSE(fs::exists(p("a/-dst")));
    ASSERT_TRUE(fs_->remove(p("a"), true));
    EXPECT_FALSE(fs::exists(p("a")));
}

TEST_F(SshHost, UnsupportedOperationsFailAtOnce) {
    // Returns "?" for any other error kind, so one string comparison checks both kind and text.
    // The parameter is generic because the calls return different result types.
    auto msg = [](const auto& r) { return r.error().kind() == ErrorKind::Unsupported ? r.error().message() : "?"; };
    EXPECT_EQ(msg(fs_->read_dir("/", std::nullopt)), "ssh host does not support read_dir");
    EXPECT_EQ(msg(fs_->search({"/"}, "x", 1, 1, false)), "ssh host does not support search");
    EXPECT_EQ(msg(fs_->repo_root("/")), "ssh host does not support repo_root");
    EXPECT_EQ(msg(fs_->git("/", {})), "ssh host does not support git");
    EXPECT_EQ(msg(fs_->git_with_deadline("/", {}, std::chrono::milliseconds(1))), "ssh host does not support git");
    EXPECT_EQ(msg(fs_->git_lines("/", {}, [](std::string_view) {})), "ssh host does not support git");
    EXPECT_EQ(msg(fs_->shells()), "ssh host does not support shells");
    EXPECT_EQ(msg(fs_->watch({"/"})), "ssh host does not support watch");
}

TEST_F(SshHost, DeploysTheServerAsHookRunnerAndInstallsHooksThere) {
    auto exe = lorv_testing::program("lorv-server");
    {
        auto d = fs_->deploy_hook_runner(exe.string());
        ASSERT_TRUE(d) << d.error().to_string();
    }
    fs::path runner = fs_->hook_runner_path();
    struct stat st;
    ASSERT_EQ(::stat(runner.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(fs::file_size(runner), fs::file_size(exe));
    // Running the deployed copy shows that it is executable and complete, beyond the matching mode
    // and size.
    auto version = process::run(command(runner.string(), {"--version"}));
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->out.starts_with("lorv-server ")) << version->out;
    // A second deployment replaces the runner in place.
    ASSERT_TRUE(fs_->deploy_hook_runner(exe.string()));

    namespace ah = lorv_core::agents::agent_hooks;
    auto target = ah::HookTarget::remote(*fs_, fs_->home());
    EXPECT_EQ(target.hook, runner);
    EXPECT_EQ(ah::hooks_state(target, ah::HookAgent::Claude), ah::HooksState::NotInstalled);
    auto out = ah::install_hooks(target, ah::HookAgent::Claude);
    ASSERT_TRUE(out) << out.error().to_string();
    EXPECT_EQ(ah::hooks_state(target, ah::HookAgent::Claude), ah::HooksState::Installed);
    // Reads the settings straight from the server's home, confirming the hook command was written
    // there and names the deployed runner.
    auto settings = read_file(sshd_->home() / ".claude/settings.json");
    EXPECT_NE(settings.find(ah::hook_command(runner, ah::HookAgent::Claude,
                                             lorv_core::config::cli_agent::AgentEventKind::Stop)),
              std::string::npos);
    ASSERT_TRUE(ah::uninstall_hooks(target, ah::HookAgent::Claude));
    EXPECT_EQ(ah::hooks_state(target, ah::HookAgent::Claude), ah::HooksState::NotInstalled);
}

TEST_F(SshHost, ASshFailureCarriesItsOwnMessage) {
    Argv argv = sshd_->argv();
    // Index 4 must be the port's value in the list `Sshd::argv()` returns; reordering that list
    // would overwrite another word.
    argv[4] = "1";  // nothing listens on port 1
    auto r = SshFs::connect(argv);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::Other);
    EXPECT_NE(r.error().message().find("port 1"), std::string::npos) << r.error().message();
}

// A machine whose `uname -sm` names another system.
class SshOtherSystem : public SshHost {
protected:
    // Puts a directory holding a fake `uname` first in the server's PATH and keeps the system
    // directories after it, so other commands still resolve. The script needs its execute bit, or
    // the lookup would pass over it.
    std::string extra_env() override {
        fs::create_directories(bin_.path());
        write_file(bin_ / "uname", "#!/bin/sh\necho 'Plan9 mips'\n");
        fs::permissions(bin_ / "uname", fs::perms::owner_all);
        return "PATH=" + bin_.path().string() + ":/usr/bin:/bin";
    }
    TempDir bin_;
};

TEST_F(SshOtherSystem, DeploymentStopsBeforeTouchingTheMachine) {
    EXPECT_EQ(fs_->uname(), "Plan9 mips");
    auto r = fs_->deploy_hook_runner(lorv_testing::program("lorv-server").string());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::Unsupported);
    std::string local(lorv_core::base::text::trim(process::run(command("uname", {"-sm"}))->out));
    EXPECT_EQ(r.error().message(), "this computer is " + local +
                                       "; the remote reports Plan9 mips; lorv can only deploy the hook runner when OS "
                                       "and arch match");
    // The runner's path lies under `.local`, so its absence shows the system comparison came
    // before any directory was made or file uploaded.
    EXPECT_FALSE(fs::exists(sshd_->home() / ".local"));
}

TEST_F(SshHost, ARunCheckGivesTheLastLineOfStandardError) {
    const std::string ok = p("ok"), bad = p("bad");
    fs::create_directories(fs::path(ok).parent_path());
    write_file(ok, "#!/bin/sh\necho \"lorv $1\"\n");
    // Standard error ends with an empty line, so the expected "last words" is the last line that
    // has text, not literally the final one.
    write_file(bad, "#!/bin/sh\necho first >&2\necho 'last words' >&2\necho >&2\nexit 3\n");
    fs::permissions(ok, fs::perms::owner_all);
    fs::permissions(bad, fs::perms::owner_all);
    EXPECT_TRUE(fs_->check_runs(ok, "--version"));
    auto r = fs_->check_runs(bad, "--version");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "last words");
    // A program that does not exist also fails, and the message must name the path that was tried.
    auto missing = fs_->check_runs(p("nothing here"), "--version");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message().find("nothing here"), std::string::npos) << missing.error().message();
}
