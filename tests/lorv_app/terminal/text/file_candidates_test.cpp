// File references in a line: candidates by where the pointer is, location
// suffixes, and the paths and home directory they lead to.

#include "lorv_app/terminal/text/file_candidates.hpp"

#include <gtest/gtest.h>

#include "lorv_app/terminal/text/link_paths.hpp"
#include "testing/scoped_env.hpp"
#include "lorv_app/terminal/text/text_testing.hpp"

namespace lorv_app::terminal::text {
// Follows a file reference from a terminal line to the paths it may name. file_candidates_at takes
// a line and a pointer position and returns possible readings, best first; split_file_location
// takes a line and column off one word; candidate_paths joins a reading to the roots, using
// expand_home for "~". Positions count characters, not bytes, and a span includes its last
// character. This printer has to be in the namespace of FileCandidate, because GoogleTest finds it
// by argument-dependent lookup when a comparison fails.
void PrintTo(const FileCandidate& c, std::ostream* os) {
    *os << c.path << " line " << (c.line ? std::to_string(*c.line) : "-") << " column "
        << (c.column ? std::to_string(*c.column) : "-") << " [" << c.span.start << ", " << c.span.end << "]";
}
}  // namespace lorv_app::terminal::text

namespace {

using namespace lorv_app::terminal::text;
using lorv_app_testing::char_pos;
using lorv_testing::ScopedEnv;

// One expected reading. The span is given as text so that the table needs no hand-counted
// positions; it covers the location suffix too, although path leaves that out.
struct Expect {
    std::string path;
    std::optional<std::uint32_t> line;
    std::optional<std::uint32_t> column;
    std::string span;  // the text the span covers (its first occurrence)
};

// The pointer is placed by naming a piece of the line and an offset into it, which char_pos turns
// into a character position.
struct CandidatesCase {
    const char* name;
    std::string line;
    std::string pointer_on;
    std::size_t pointer_offset;
    std::vector<Expect> expected;
};

class CandidatesTable : public ::testing::TestWithParam<CandidatesCase> {};

TEST_P(CandidatesTable, InRankOrder) {
    const auto& c = GetParam();
    const auto at = char_pos(c.line, c.pointer_on, c.pointer_offset);
    // Stops on a table row whose pointer text does not occur in its line, before that position is
    // used.
    ASSERT_NE(at, std::string::npos);
    auto got = file_candidates_at(to_chars(c.line), at);
    // Has to be an ASSERT: the loop below indexes the expected list by the position in the result.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const auto& e = c.expected[i];
        const auto start = char_pos(c.line, e.span);
        // The end is inclusive, hence the minus one. In "error at src/main.rs:12:5 here" the span
        // starts at 9 and is 16 characters long, so it is {9, 24}.
        EXPECT_EQ(got[i], (FileCandidate{e.path, e.line, e.column, {start, start + to_chars(e.span).size() - 1}}))
            << i << ": " << got[i].path;
    }
}

// A colon suffix is split off at once, leaving one reading. Brackets, "#L" anchors and a trailing
// "*" can belong to a real file name, so the literal word comes first and the shortened one
// second. An option name, a diff prefix or a label is cut off only when the pointer is on the part
// after it: on "lib" in "--file=lib/x.py" there are two readings, on "--file" just one.
// "label:./x" is split because the rest looks like a path, and "ab:cd" is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, CandidatesTable,
    ::testing::Values(
        CandidatesCase{"colon_line_and_column", "error at src/main.rs:12:5 here", "main", 0, {{"src/main.rs", 12, 5, "src/main.rs:12:5"}}},
        CandidatesCase{"colon_line", "src/main.rs:12", "src", 0, {{"src/main.rs", 12, std::nullopt, "src/main.rs:12"}}},
        CandidatesCase{"drive_letter", "C:\\x\\y.txt:3", "y.txt", 0, {{"C:\\x\\y.txt", 3, std::nullopt, "C:\\x\\y.txt:3"}}},
        CandidatesCase{"drive_letter_alone", "C:\\x\\y.txt", "y", 0, {{"C:\\x\\y.txt", std::nullopt, std::nullopt, "C:\\x\\y.txt"}}},
        CandidatesCase{"bracket_line", "notes(2)", "notes", 0, {{"notes(2)", std::nullopt, std::nullopt, "notes(2)"}, {"notes", 2, std::nullopt, "notes(2)"}}},
        CandidatesCase{"bracket_line_and_column", "Foo.cs(12,5): error", "Foo", 0, {{"Foo.cs(12,5)", std::nullopt, std::nullopt, "Foo.cs(12,5)"}, {"Foo.cs", 12, 5, "Foo.cs(12,5)"}}},
        CandidatesCase{"three_bracket_numbers", "f(1,2,3)", "f", 0, {{"f(1,2,3)", std::nullopt, std::nullopt, "f(1,2,3)"}}},
        CandidatesCase{"empty_brackets", "f()", "f", 0, {{"f()", std::nullopt, std::nullopt, "f()"}}},
        CandidatesCase{"anchor", "main.go#L10-L20", "main", 0, {{"main.go#L10-L20", std::nullopt, std::nullopt, "main.go#L10-L20"}, {"main.go", 10, std::nullopt, "main.go#L10-L20"}}},
        CandidatesCase{"trailing_colon", "path/to/file: bad", "path", 0, {{"path/to/file", std::nullopt, std::nullopt, "path/to/file"}}},
        CandidatesCase{"option_value_on_value", "--file=lib/x.py", "lib", 0, {{"--file=lib/x.py", std::nullopt, std::nullopt, "--file=lib/x.py"}, {"lib/x.py", std::nullopt, std::nullopt, "lib/x.py"}}},
        CandidatesCase{"option_value_on_option", "--file=lib/x.py", "--file", 0, {{"--file=lib/x.py", std::nullopt, std::nullopt, "--file=lib/x.py"}}},
        CandidatesCase{"diff_prefix_on_path", "+++ a/src/lib.rs", "src", 0, {{"a/src/lib.rs", std::nullopt, std::nullopt, "a/src/lib.rs"}, {"src/lib.rs", std::nullopt, std::nullopt, "src/lib.rs"}}},
        CandidatesCase{"diff_prefix_on_prefix", "+++ a/src/lib.rs", "a/", 0, {{"a/src/lib.rs", std::nullopt, std::nullopt, "a/src/lib.rs"}}},
        CandidatesCase{"labelled_path", "label:./x", "x", 0, {{"label:./x", std::nullopt, std::nullopt, "label:./x"}, {"./x", std::nullopt, std::nullopt, "./x"}}},
        CandidatesCase{"label_without_path", "ab:cd", "cd", 0, {{"ab:cd", std::nullopt, std::nullopt, "ab:cd"}}},
        CandidatesCase{"classifier_mark", "run.sh*", "run", 0, {{"run.sh*", std::nullopt, std::nullopt, "run.sh*"}, {"run.sh", std::nullopt, std::nullopt, "run.sh"}}},
        CandidatesCase{"single_quoted_name", "File 'app.py', line 7", "app", 0, {{"app.py", std::nullopt, std::nullopt, "app.py"}}},
        CandidatesCase{"double_quoted_name", "File \"app.py\", line 7", "app", 0, {{"app.py", std::nullopt, std::nullopt, "app.py"}}},
        CandidatesCase{"cjk_brackets", "\u300Cdocs/a.md\u300D", "docs", 0, {{"docs/a.md", std::nullopt, std::nullopt, "docs/a.md"}}},
        CandidatesCase{"box_drawing_border", "\u2502src/a.c", "src", 0, {{"src/a.c", std::nullopt, std::nullopt, "src/a.c"}}},
        CandidatesCase{"dot_dot_kept", "cd ..", "..", 0, {{"..", std::nullopt, std::nullopt, ".."}}},
        CandidatesCase{"sentence_full_stop", "see notes.txt.", "notes", 0, {{"notes.txt", std::nullopt, std::nullopt, "notes.txt"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileCandidates, WhiteSpaceGivesNone) {
    // Position 1 is the blank itself; position 5 in the next line is past the end of the text.
    EXPECT_TRUE(file_candidates_at(U"a b", 1).empty());
    EXPECT_TRUE(file_candidates_at(U"a", 5).empty());
}

TEST(FileCandidates, AtMostEightLongestFirst) {
    // Each diff prefix opens a further start, each with two ends.
    const std::string word = "a/b/a/b/a/b/x.c*";
    // Six prefixes stand before the "x", so there are up to seven starts with two ends, 14
    // readings, which is more than the cap. The word is ASCII, so the byte index from find is also
    // the character index.
    auto got = file_candidates_at(to_chars(word), word.find('x'));
    ASSERT_EQ(got.size(), kMaxFileCandidates);
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_GE(got[i - 1].path.size(), got[i].path.size());
    EXPECT_EQ(got.front().path, word);
}

// The last field is true when the location came from brackets or an anchor and false for a colon
// or no location. Those are the forms for which the table above expects the literal word as a
// reading as well.
TEST(FileLocation, Forms) {
    struct Case {
        std::u32string in;
        FileLocation out;
    };
    // Text that does not fit a form completely stays whole as the path. A plus sign is accepted in
    // brackets but not after a colon, a suffix needs a name before it, and 99999999999 is above
    // 4294967295, the largest 32-bit line number.
    const std::vector<Case> cases{
        {U"Foo.cs(12, 5)", {U"Foo.cs", 12, 5, true}},
        {U"(3)", {U"(3)", std::nullopt, std::nullopt, false}},
        {U"a(+7)", {U"a", 7, std::nullopt, true}},
        {U"a(-7)", {U"a(-7)", std::nullopt, std::nullopt, false}},
        {U"a(1,)", {U"a(1,)", std::nullopt, std::nullopt, false}},
        {U"a.rs#L10", {U"a.rs", 10, std::nullopt, true}},
        {U"a.rs#L 10", {U"a.rs#L 10", std::nullopt, std::nullopt, false}},
        {U"a.rs:3:4", {U"a.rs", 3, 4, false}},
        {U"a.rs:99999999999", {U"a.rs:99999999999", std::nullopt, std::nullopt, false}},
        {U"a.rs:+3", {U"a.rs:+3", std::nullopt, std::nullopt, false}},
        {U":3", {U":3", std::nullopt, std::nullopt, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_file_location(c.in), c.out) << to_utf8(c.in);
}

TEST(LinkPaths, Absolute) {
    EXPECT_TRUE(is_absolute(PathStyle::Unix, "/x"));
    EXPECT_FALSE(is_absolute(PathStyle::Unix, "x/y"));
    EXPECT_FALSE(is_absolute(PathStyle::Unix, ""));
    EXPECT_TRUE(is_absolute(PathStyle::Windows, "\\\\srv\\share"));
    EXPECT_TRUE(is_absolute(PathStyle::Windows, "c:/x"));
    EXPECT_TRUE(is_absolute(PathStyle::Windows, "C:\\x"));
    // On Windows a drive letter needs a separator after it: "C:x" is relative to the current
    // directory of that drive, and "/x" names no drive.
    EXPECT_FALSE(is_absolute(PathStyle::Windows, "C:"));
    EXPECT_FALSE(is_absolute(PathStyle::Windows, "C:x"));
    EXPECT_FALSE(is_absolute(PathStyle::Windows, "/x"));
}

TEST(LinkPaths, HomeFromTheWorkingDirectory) {
    // This value differs from every directory below, so a result shows whether it came from the
    // working directory or from the environment.
    ScopedEnv home("HOME", "/h/local");
    EXPECT_EQ(expand_home({{"/Users/me/x"}, false, PathStyle::Unix}), "/Users/me");
    // The working directory wins over HOME even though the flag allows HOME. The next two checks
    // differ only in that flag: with it "/tmp" falls back to HOME, without it there is no home.
    EXPECT_EQ(expand_home({{"/home/me/src/app"}, true, PathStyle::Unix}), "/home/me");
    EXPECT_EQ(expand_home({{"/tmp"}, true, PathStyle::Unix}), "/h/local");
    EXPECT_EQ(expand_home({{"/tmp"}, false, PathStyle::Unix}), std::nullopt);
    EXPECT_EQ(expand_home({{"C:\\Users\\ana"}, false, PathStyle::Windows}), std::nullopt);
}

TEST(LinkPaths, HomeWithoutHome) {
    ScopedEnv home("HOME", nullptr);
    {
        // USERPROFILE is consulted once HOME gives nothing. The block ends this setting before the
        // variable is set again below.
        ScopedEnv profile("USERPROFILE", "/p");
        EXPECT_EQ(expand_home({{"/tmp"}, true, PathStyle::Unix}), "/p");
    }
    ScopedEnv profile("USERPROFILE", nullptr);
    EXPECT_EQ(expand_home({{"/tmp"}, true, PathStyle::Unix}), std::nullopt);
    ScopedEnv empty("HOME", "");
    EXPECT_EQ(expand_home({{"/tmp"}, true, PathStyle::Unix}), std::nullopt);
}

// A relative name gives one path per root, in root order, and an absolute name ignores the roots.
TEST(LinkPaths, CandidatePaths) {
    const LinkRoots roots{{"/w/", "/repo"}, false, PathStyle::Unix};
    EXPECT_EQ(candidate_paths(roots, "src/a.rs"), (std::vector<std::string>{"/w/src/a.rs", "/repo/src/a.rs"}));
    EXPECT_EQ(candidate_paths(roots, "/abs"), (std::vector<std::string>{"/abs"}));
    // Both roots lead to "/w/x", and a path that was already produced is not listed twice.
    EXPECT_EQ(candidate_paths({{"/w", "/w/"}, false, PathStyle::Unix}, "x"), (std::vector<std::string>{"/w/x"}));
    EXPECT_EQ(candidate_paths({{"/Users/me/x"}, false, PathStyle::Unix}, "~/notes.md"),
              (std::vector<std::string>{"/Users/me/notes.md"}));
    EXPECT_EQ(candidate_paths({{"/Users/me/x"}, false, PathStyle::Unix}, "~"), (std::vector<std::string>{"/Users/me"}));
    // "~" means home when it stands alone or before a slash; "~user" is taken as an ordinary
    // relative name.
    EXPECT_EQ(candidate_paths({{"/Users/me/x"}, false, PathStyle::Unix}, "~user/x"),
              (std::vector<std::string>{"/Users/me/x/~user/x"}));
    // With no home to be found the name yields no path, rather than a folder called "~" under the
    // root.
    EXPECT_TRUE(candidate_paths({{"/tmp"}, false, PathStyle::Unix}, "~/x").empty());
    EXPECT_TRUE(candidate_paths({{}, false, PathStyle::Unix}, "x").empty());
    // The joining separator is "/" for Windows roots too, and separators inside the name are left
    // as they are.
    EXPECT_EQ(candidate_paths({{"C:\\w"}, false, PathStyle::Windows}, "a\\b"), (std::vector<std::string>{"C:\\w/a\\b"}));
}

}  // namespace
