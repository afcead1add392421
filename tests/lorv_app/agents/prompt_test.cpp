// The prompts typed into a running coding agent: the cut at the size
// limit on a character boundary, control bytes removed so the paste cannot
// be ended early, trailing blanks dropped, and the framing bytes.

#include <gtest/gtest.h>

#include "lorv_app/agents/prompt.hpp"

namespace {

namespace ag = lorv_app::agents;

TEST(AgentPrompt, LongMaterialIsCutAtTheLimitWithItsTruncationLine) {
    const std::string ascii(30000, 'a');
    const std::string cut = ag::within_limit(ascii);
    EXPECT_EQ(cut, std::string(ag::kPromptLimit, 'a') + "\n" + std::string(ag::kTruncationLine));
    EXPECT_EQ(ag::within_limit(std::string(ag::kPromptLimit, 'b')), std::string(ag::kPromptLimit, 'b'));

    // "é" is two bytes; with one byte of padding its second byte would be
    // byte 24 576, so the character is left out whole.
    std::string wide = "x";
    while (wide.size() < ag::kPromptLimit + 10) wide += "é";
    const std::string wide_cut = ag::within_limit(wide);
    const std::string kept = wide_cut.substr(0, wide_cut.size() - ag::kTruncationLine.size() - 1);
    EXPECT_EQ(kept.size(), ag::kPromptLimit - 1);
    EXPECT_EQ(kept, wide.substr(0, ag::kPromptLimit - 1));
}

TEST(AgentPrompt, FramingKeepsOnlyItsOwnEscapes) {
    const std::string diff = "+echo \x1b[201~\x1b]0;pwn\x07 done\r\n\ttab\x01\x7f";
    const std::string bytes = ag::framed_prompt(ag::diff_prompt(diff, "/repo"));
    ASSERT_TRUE(bytes.starts_with("\x1b[200~"));
    ASSERT_TRUE(bytes.ends_with("\x1b[201~\r"));
    const std::string inner = bytes.substr(6, bytes.size() - 6 - 7);
    for (char c : inner) {
        const auto b = static_cast<unsigned char>(c);
        EXPECT_FALSE(b < 0x20 && c != '\t' && c != '\n') << "control byte " << int(b);
    }
    EXPECT_NE(inner.find("+echo [201~]0;pwn done\n\ttab\x7f"), std::string::npos);
    using namespace std::string_literals;
    EXPECT_EQ(ag::without_controls("a\tb\nc\rd\x1b"
                                   "e\x00"
                                   "f\x7f"s),
              "a\tb\ncdef\x7f");
}

TEST(AgentPrompt, SelectionPromptQuotesTheTrimmedSelection) {
    const std::string p = ag::selection_prompt("  error: x\n\n  \n", std::string("/home/me/src"));
    EXPECT_EQ(p,
              "Here is terminal output I selected in another pane; please take a look and help me address it. It came "
              "from a shell running in `/home/me/src`.\n\n```\n  error: x\n```");
    EXPECT_EQ(ag::selection_prompt("out", std::nullopt),
              "Here is terminal output I selected in another pane; please take a look and help me address it.\n\n```\nout\n```");
}

TEST(AgentPrompt, DiffPromptNamesTheRepositoryAndFencesTheDiff) {
    const std::string p = ag::diff_prompt("unstaged\nstaged\n", "/r");
    EXPECT_TRUE(p.starts_with("Please review the following uncommitted changes in this repository: point out bugs, "
                              "regressions, and anything that looks unintended. Keep it focused — this is a working "
                              "diff, not a style pass. Repository: `/r`.\n\n```diff\n"));
    EXPECT_TRUE(p.ends_with("\nunstaged\nstaged\n```"));
    EXPECT_EQ(ag::diff_prompt("d", "").find("Repository"), std::string::npos);
}

}  // namespace
