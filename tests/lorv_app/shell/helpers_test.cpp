// Shell quoting, URL part decoding and the rate meter.

#include <gtest/gtest.h>

#include "lorv_app/shell/shell_quote.hpp"
#include "lorv_app/launch/url_decode.hpp"

namespace {


using lorv_app::shell::QuoteStyle;

// The style comes from the program's bare name: the folder goes, with either kind of slash, then
// ".exe", and case is ignored. "C:\Windows\System32\cmd.exe" becomes "cmd" and gives Cmd. No
// program, an unlisted one such as fish, or a name with nothing before ".exe" falls back to Posix.
TEST(ShellQuote, StyleFollowsTheShellProgram) {
    struct Case {
        std::optional<std::string_view> program;
        QuoteStyle style;
    };
    for (auto [program, style] : std::vector<Case>{
             {std::nullopt, QuoteStyle::Posix},
             {"/bin/zsh", QuoteStyle::Posix},
             {"fish", QuoteStyle::Posix},
             {"C:\\Windows\\System32\\cmd.exe", QuoteStyle::Cmd},
             {"CMD", QuoteStyle::Cmd},
             {"/usr/bin/pwsh", QuoteStyle::PowerShell},
             {"PowerShell.EXE", QuoteStyle::PowerShell},
             {".exe", QuoteStyle::Posix},
         })
        EXPECT_EQ(lorv_app::shell::quoting_for(program), style) << program.value_or("(none)");
}

// A leading "~/" stays outside the quotes, since a quoted tilde is not expanded by the shell. A
// Posix single quote cannot be escaped inside single quotes, so a'b closes them, adds \' and opens
// them again, while PowerShell doubles it. An empty word still needs its quotes, or the argument
// would vanish.
TEST(ShellQuote, WordsAreLeftBareOrQuotedAsOneWord) {
    struct Case {
        std::string_view word;
        QuoteStyle style;
        std::string_view quoted;
    };
    for (auto [word, style, quoted] : std::vector<Case>{
             {"/usr/local/bin/my-tool_2.0", QuoteStyle::Posix, "/usr/local/bin/my-tool_2.0"},
             {"~", QuoteStyle::Posix, "~"},
             {"~/", QuoteStyle::Posix, "~/"},
             {"~/My Files/a", QuoteStyle::Posix, "~/'My Files/a'"},
             {"/tmp/café", QuoteStyle::Posix, "/tmp/café"},
             {"a'b", QuoteStyle::Posix, "'a'\\''b'"},
             {"a'b", QuoteStyle::PowerShell, "'a''b'"},
             {"a b", QuoteStyle::Cmd, "\"a b\""},
             {"", QuoteStyle::Posix, "''"},
             {"", QuoteStyle::Cmd, "\"\""},
             {"a,b", QuoteStyle::Posix, "'a,b'"},
             {"a:b", QuoteStyle::PowerShell, "'a:b'"},
             {"a=b", QuoteStyle::Cmd, "\"a=b\""},
             {"a@b", QuoteStyle::Posix, "'a@b'"},
             {"$(rm -rf ~)", QuoteStyle::Posix, "'$(rm -rf ~)'"},
         })
        EXPECT_EQ(lorv_app::shell::quote_as(word, style), quoted) << word;
}

// A "%" without two hex digits after it stays as typed. The check for UTF-8 is made on the decoded
// bytes: C3 A9 together make "é", while FF can never occur. The second argument only names the
// part in the error text.
TEST(UrlDecode, PercentEscapesBecomeBytesAndMustFormUtf8) {
    EXPECT_EQ(lorv_app::launch::decode("My%20Page%20", "page name").value(), "My Page ");
    EXPECT_EQ(lorv_app::launch::decode("100%", "page name").value(), "100%");
    EXPECT_EQ(lorv_app::launch::decode("%zz", "page name").value(), "%zz");
    EXPECT_EQ(lorv_app::launch::decode("caf%C3%A9", "user name").value(), "café");
    auto bad = lorv_app::launch::decode("%FF%FE", "user name");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "the URL has a user name that is not UTF-8");
}

}  // namespace
