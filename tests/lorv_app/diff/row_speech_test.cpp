// The diff's rows as a screen reader reads them: a line a row, saying
// added or removed and the line numbers, alike in both views.

#include "lorv_app/diff/row_speech.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace lorv_app::diff {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

FileDiff changed_file() {
    FileDiff f;
    f.path = "src/main.c";
    f.additions = 1;
    f.deletions = 1;
    f.hunks.push_back(Hunk{"@@ -1,3 +1,3 @@",
                           {{"int a;", 1u, 1u, LineKind::Context},
                            {"int b;", 2u, std::nullopt, LineKind::Removed},
                            {"int {line};", std::nullopt, 2u, LineKind::Added},
                            {"int c;", 3u, 3u, LineKind::Context}}});
    return f;
}

TEST(SpokenRows, SayAddedRemovedAndTheLineNumbersAlikeInBothViews) {
    const std::vector<std::string> said = {
        "src/main.c: 1 added, 1 removed",
        "@@ -1,3 +1,3 @@",
        "Unchanged, line 1, new line 1: int a;",
        "Removed, line 2: int b;",
        // A placeholder in the file's text is read as written.
        "Added, line 2: int {line};",
        "Unchanged, line 3, new line 3: int c;",
    };
    for (bool unified : {true, false}) {
        SCOPED_TRACE(unified ? "unified" : "side by side");
        auto rows = std::make_shared<std::vector<DiffRow>>();
        file_rows(*rows, 0, changed_file(), true, unified);
        const auto text = spoken_rows(rows, nullptr);
        EXPECT_EQ(lines_of(text->text()), said);
        // The same rows are the same text; other rows are news.
        EXPECT_EQ(spoken_rows(rows, nullptr)->revision(), text->revision());
        auto other = std::make_shared<std::vector<DiffRow>>(*rows);
        EXPECT_NE(spoken_rows(other, nullptr)->revision(), text->revision());
    }
}

TEST(SpokenRows, AGapSaysNothing) { EXPECT_EQ(spoken_row(row::Gap{}), ""); }

}  // namespace
}  // namespace lorv_app::diff
