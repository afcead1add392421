// Prompt, ssh launch and credential-question classifiers, and what a prompt
// line shows.

#include "lorv_app/terminal/text/prompt.hpp"

#include <gtest/gtest.h>

namespace {

using namespace lorv_app::terminal::text;

// One input line with the answer expected from each of three classifiers. The answers are set
// separately because they can disagree: "me@box:~$ Enter password for key:" still has the prefix
// "me@box:~$", yet does not count as a shell prompt.
struct PromptCase {
    const char* name;
    std::string line;
    // The prompt without the blanks around it or the command after it: "   [a@b c]$ x" gives "[a@b
    // c]$". It is nullopt when no prompt is found, as for "$ ls".
    std::optional<std::string> prefix;
    bool ps1;
    // Absent when no user and host can be read, even if a prefix was found ("[src]$"). A reading
    // whose second value is nullopt has the identity but no usable directory, as for "[me@box my
    // dir]$".
    std::optional<PromptReading> reading;
};

class PromptTable : public ::testing::TestWithParam<PromptCase> {};

// EXPECT rather than ASSERT, so a row that breaks several classifiers reports each mismatch in one
// run.
TEST_P(PromptTable, Classified) {
    const auto& c = GetParam();
    EXPECT_EQ(prompt_prefix(c.line), c.prefix);
    EXPECT_EQ(looks_like_shell_ps1(c.line), c.ps1);
    EXPECT_EQ(read_prompt_line(c.line), c.reading);
}

// Each row's name becomes part of its test's name, so a new row needs a unique one made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PromptTable,
    ::testing::Values(
        PromptCase{"bracketed", "[me@box src]$ ls -la", "[me@box src]$", true, PromptReading{"me@box", "src"}},
        PromptCase{"bracket_without_symbol", "[me@box src] ls", "[me@box src]", true, PromptReading{"me@box", "src"}},
        PromptCase{"colon_path", "me@box:~/src$ make", "me@box:~/src$", true, PromptReading{"me@box", "~/src"}},
        PromptCase{"zsh_percent", "me@box ~ % ", "me@box ~ %", true, PromptReading{"me@box", "~"}},
        PromptCase{"no_identity", "[src]$", "[src]$", true, std::nullopt},
        PromptCase{"dollar_alone", "$ ls", std::nullopt, false, std::nullopt},
        PromptCase{"password_question", "me@box's password:", std::nullopt, false, std::nullopt},
        PromptCase{"ssh_command", "ssh me@box", std::nullopt, false, std::nullopt},
        PromptCase{"close_bracket_first", "]$", "]$", true, std::nullopt},
        PromptCase{"at_sign_without_symbol", "user@host", std::nullopt, false, std::nullopt},
        PromptCase{"leading_spaces", "   [a@b c]$ x", "[a@b c]$", true, PromptReading{"a@b", "c"}},
        PromptCase{"no_symbol_after_at", "x@y:z", std::nullopt, false, std::nullopt},
        PromptCase{"symbol_after_at", "x@y:z$", "x@y:z$", true, std::nullopt},  // "z" reads as no path
        PromptCase{"key_password_after_prompt", "me@box:~$ Enter password for key:", "me@box:~$", false, std::nullopt},
        PromptCase{"otp_inside_a_word", "hotpot$", std::nullopt, false, std::nullopt},
        PromptCase{"arrow_prompt", "me@box \xe2\x9e\x9c repo git:(main)", "me@box \xe2\x9e\x9c", true,
                   PromptReading{"me@box", std::nullopt}},
        PromptCase{"directory_with_a_space_kept_out", "[me@box my dir]$", "[me@box my dir]$", true,
                   PromptReading{"me@box", std::nullopt}},
        PromptCase{"host_with_a_slash", "[me@a/b c]$", "[me@a/b c]$", true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The wording decides, not a closing colon: "One-time password" counts without one.
TEST(Prompt, AuthQuestions) {
    for (const char* line : {"Password:", "Enter passphrase for key '/k':", "Verification code:", "One-time password",
                             "OTP:", "Continue (yes/no/[fingerprint])?",
                             "Are you sure you want to continue connecting"})
        EXPECT_TRUE(looks_like_auth_prompt(line)) << line;
    EXPECT_FALSE(looks_like_auth_prompt("me@box:~$"));
}

// "ssh" must be a whole word with something after it. Case, leading blanks, earlier words and tabs
// as separators do not matter.
TEST(Prompt, SshLaunches) {
    for (const char* line : {"ssh host", "  SSH -p 22 host", "exec ssh host", "a\tb ssh x", "x\tssh y"})
        EXPECT_TRUE(looks_like_ssh_launch(line)) << line;
    for (const char* line : {"sshd", "ssh", "sshd -D", "openssh-server"}) EXPECT_FALSE(looks_like_ssh_launch(line)) << line;
}

// A slash is accepted after a root or "~" ("/x", "~/src") but not in a bare relative path ("a/b").
// Blanks, "$", brackets and non-ASCII letters rule a token out.
TEST(Prompt, DirectoryTokens) {
    for (const char* t : {"/x", "~", "~/src", ".", "..", "C:", "c:\\x", "src-2.0_b"}) EXPECT_TRUE(is_cwd_token(t)) << t;
    for (const char* t : {"", "~/my dir", "a/b", "$HOME", "[x]", "caf\xc3\xa9"}) EXPECT_FALSE(is_cwd_token(t)) << t;
}

}  // namespace
