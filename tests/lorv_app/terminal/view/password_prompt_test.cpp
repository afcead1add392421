// Password triggers in a pane over a real server, the secret in a real
// Secret Service: a command line typed through the window whose echo ends
// with the rule's prompt gets nothing typed into it, nor does a program that
// prints the prompt's words while the terminal echoes; a program's prompt
// that reads a hidden line gets the secret.

#include "lorv_app/config/app_config.hpp"
#include "lorv_core/client/pane_client.hpp"
#include "lorv_core/config/keychain.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/platform/secret_store.hpp"
#include "server_view_fixture.hpp"
#include "testing/secret_service.hpp"
#include "testing/sshd.hpp"
#include "testing/support.hpp"

namespace {

using namespace pane_testing;
using namespace lorv::ui;

constexpr std::string_view kAccount = "pane-prompt-test";

class PanePasswordPrompt : public view_testing::ServerViewTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(lorv_testing::shared_secret_service().ready()) << "no private Secret Service could be started";
        auto stored = lorv_core::platform::secret_set(lorv_core::config::keychain::kPasswordTriggerService, kAccount,
                                                      "hunter2");
        ASSERT_TRUE(stored) << stored.error().to_string();
        lorv_app::config::Config config;
        lorv_core::config::PasswordTrigger rule;
        rule.pattern = "Password:";
        rule.credential = std::string(kAccount);
        config.password_triggers = {rule};
        app.set_global(std::move(config));
    }
    void TearDown() override {
        (void)lorv_core::platform::secret_delete(lorv_core::config::keychain::kPasswordTriggerService, kAccount);
    }
    bool shows_settled(const std::string& text, std::chrono::milliseconds limit = 30s) {
        return eventually(
            [&] {
                settle();
                return screen(v().terminal).find(text) != std::string::npos;
            },
            limit);
    }
    void handler_type(const std::string& text) {
        auto* handler = platform.window(0).input_handler();
        ASSERT_NE(handler, nullptr);
        handler->replace_text_in_range(std::nullopt, text);
        settle();
    }
    // bash, in `dir` when given, at its prompt.
    void open_bash(std::optional<std::filesystem::path> dir = std::nullopt) {
        open_shell(protocol::ShellSpec{"/bin/bash", {}, false}, std::move(dir));
        ASSERT_TRUE(eventually([&] {
            settle();
            return v().terminal.at_prompt();
        })) << screen(v().terminal);
    }
    // The shell's history as it writes it into `dir`.
    std::string written_history(const std::filesystem::path& dir) {
        type("history -w history.txt");
        std::string history;
        EXPECT_TRUE(eventually([&] {
            history = std::filesystem::exists(dir / "history.txt") ? lorv_testing::read_file(dir / "history.txt") : "";
            return history.find("history -w") != std::string::npos;
        })) << history;
        return history;
    }
    void press_enter() {
        platform.window(0).simulate(KeyDownEvent{*Keystroke::parse("enter"), false});
        settle();
    }
};

TEST_F(PanePasswordPrompt, TheEchoOfATypedLineGetsNothingTheProgramsPromptGetsTheSecret) {
    open("printf 'ready$ '; read -r cmd; printf 'cmd:[%s]\\n' \"$cmd\"; "
         "stty -echo; printf 'Password: '; read -r pw; stty echo; echo \"pw:[$pw]\"; sleep 30");
    ASSERT_TRUE(shows_settled("ready$")) << screen(v().terminal);
    handler_type("echo Password:");
    ASSERT_TRUE(shows_settled("echo Password:")) << screen(v().terminal);
    // Time for the keychain's answer to be typed, had the echo fired.
    EXPECT_FALSE(shows_settled("hunter2", 1500ms)) << screen(v().terminal);

    press_enter();
    ASSERT_TRUE(shows_settled("pw:[hunter2]")) << screen(v().terminal);
    EXPECT_NE(screen(v().terminal).find("cmd:[echo Password:]"), std::string::npos) << screen(v().terminal);
}

// bash with its shell integration: a line typed by another client of the
// pane (this view sent no key, so only the marks tell) sits between the prompt's end and the
// command's start, and gets nothing; the prompt of a command run after
// Enter gets the secret.
TEST_F(PanePasswordPrompt, AShellsCommandLineTypedElsewhereGetsNothing) {
    open_bash();
    // As the command line's input to a pane goes: a request of its own.
    auto send_elsewhere = [&](std::string_view bytes) {
        auto sent = lorv_core::client::pane::PaneClient().send_input(
            v().pane_id, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(sent) << sent.error().to_string();
    };
    send_elsewhere("echo Password:");
    ASSERT_TRUE(shows_settled("echo Password:")) << screen(v().terminal);
    EXPECT_FALSE(shows_settled("hunter2", 1500ms)) << screen(v().terminal);

    // The line is emptied; the hidden read after Enter is a program's prompt.
    send_elsewhere("\x15");
    handler_type("read -rs -p Pass''word: pw; echo \"pw:[$pw]\"");
    press_enter();
    ASSERT_TRUE(shows_settled("pw:[hunter2]")) << screen(v().terminal);
}

// bash as a user runs it: printf, cat and echo print the prompt's words at
// the end of a line, each followed by a wait for input, and get nothing;
// a `read -s` gets the secret once. The secret is never on the screen, in
// the pane's replay (`lorv capture`) or in the shell's history.
TEST_F(PanePasswordPrompt, OnlyAHiddenReadGetsTheSecret) {
    const auto dir = server.path();
    lorv_testing::write_file(dir / "prompt.txt", "Password:");
    lorv_testing::write_file(dir / "secret.txt", "hunter2");
    open_bash(dir);
    auto count = [&](std::string_view text) {
        const std::string shown = screen(v().terminal);
        std::size_t n = 0;
        for (auto at = shown.find(text); at != std::string::npos; at = shown.find(text, at + 1)) ++n;
        return n;
    };
    // Each prints the prompt's words (its command line spells them apart),
    // then reads a line: the typed one, or the secret had it been typed.
    const std::vector<std::string> printing{"printf 'Pass''word:'", "cat prompt.txt", "echo -n Pass''word:"};
    for (std::size_t i = 0; i < printing.size(); ++i) {
        const auto shown = count("Password:");
        type(printing[i] + "; read -r line; echo \"read:[$line]\"");
        ASSERT_TRUE(shows_settled("Password:") && eventually([&] {
                        settle();
                        return count("Password:") > shown;
                    }))
            << screen(v().terminal);
        const std::string line = "typed-" + std::to_string(i);
        type(line);
        ASSERT_TRUE(shows_settled("read:[" + line + "]")) << screen(v().terminal);
    }
    type("read -rs -p Pass''word: pw; [ \"$pw\" = \"$(cat secret.txt)\" ] && echo pw-matches-$((++n))");
    ASSERT_TRUE(shows_settled("pw-matches-1")) << screen(v().terminal);
    const std::string history = written_history(dir);

    namespace process = lorv_core::platform::process;
    auto captured = process::run({.program = lorv_testing::program("lorv").string(),
                                  .args = {"capture", "%" + std::to_string(v().pane_id), "--plain"}});
    ASSERT_TRUE(captured) << captured.error().to_string();
    ASSERT_TRUE(captured->success()) << captured->err;
    EXPECT_NE(captured->out.find("pw-matches-1"), std::string::npos) << captured->out;
    EXPECT_EQ(captured->out.find("pw-matches-2"), std::string::npos) << captured->out;
    EXPECT_EQ(captured->out.find("hunter2"), std::string::npos) << captured->out;
    EXPECT_EQ(captured->out.find("command not found"), std::string::npos) << captured->out;
    EXPECT_NE(history.find("cat prompt.txt"), std::string::npos) << history;
    EXPECT_EQ(history.find("hunter2"), std::string::npos) << history;
}

// Echo off, the prompt's words, then a program that does not read: the
// secret typed then would wait for the shell, which runs it as a command
// and keeps it in its history. Nothing is typed; a prompt read a moment
// after it is printed still gets the secret.
TEST_F(PanePasswordPrompt, EchoOffWithoutAReadGetsNothing) {
    const auto dir = server.path();
    lorv_testing::write_file(dir / "secret.txt", "hunter2");
    open_bash(dir);
    type("stty -echo; printf Pass''word:; sleep 3; stty echo; echo sl''ept");
    ASSERT_TRUE(shows_settled("slept")) << screen(v().terminal);
    type("stty -echo; printf Pass''word:; sleep 0.5; read -r pw; stty echo; "
         "[ \"$pw\" = \"$(cat secret.txt)\" ] && echo pw-mat''ches");
    ASSERT_TRUE(shows_settled("pw-matches")) << screen(v().terminal);
    const std::string history = written_history(dir);
    EXPECT_EQ(history.find("hunter2"), std::string::npos) << history;
    EXPECT_EQ(screen(v().terminal).find("command not found"), std::string::npos) << screen(v().terminal);
}

// An ssh hop to a loopback sshd: the local terminal is in ssh's raw mode, so
// a far prompt never gets the secret by itself; it opens the offer, and
// only Enter on it types the secret.
TEST_F(PanePasswordPrompt, InAnSshTabOnlyTheOfferTypes) {
    if (!std::filesystem::exists("/usr/sbin/sshd")) GTEST_SKIP() << "no /usr/sbin/sshd (install openssh-server)";
    lorv_testing::Sshd sshd;
    if (!sshd.running()) GTEST_SKIP() << "sshd cannot run here: " << sshd.why();
    open_bash(server.path());
    std::string ssh;
    for (const auto& a : sshd.argv()) ssh += (ssh.empty() ? "" : " ") + a;
    type(ssh);
    type("echo far-$((40+2))");
    ASSERT_TRUE(shows_settled("far-42")) << screen(v().terminal);
    ASSERT_TRUE(eventually([&] {
        settle();
        return v().terminal.remote_context().has_value();
    })) << screen(v().terminal);

    type("printf Pass''word:; sleep 2; echo; echo sl''ept");
    ASSERT_TRUE(eventually([&] {
        settle();
        return v().password_offer().has_value();
    })) << screen(v().terminal);
    EXPECT_EQ(*v().password_offer(), v().terminal.remote_context()->target);
    ASSERT_TRUE(shows_settled("slept")) << screen(v().terminal);
    // The screen may show the output a wake-up before the triggers read it.
    EXPECT_TRUE(eventually([&] {
        settle();
        return !v().password_offer().has_value();
    })) << "more output did not put the offer away";
    EXPECT_EQ(screen(v().terminal).find("hunter2"), std::string::npos) << screen(v().terminal);
    EXPECT_EQ(screen(v().terminal).find("command not found"), std::string::npos) << screen(v().terminal);

    type("printf Pass''word:; read -r pw; echo \"pw:[$pw]\"");
    ASSERT_TRUE(eventually([&] {
        settle();
        return v().password_offer().has_value();
    })) << screen(v().terminal);
    press_enter();
    ASSERT_TRUE(shows_settled("pw:[hunter2]")) << screen(v().terminal);
    EXPECT_FALSE(v().password_offer());
}

}  // namespace
