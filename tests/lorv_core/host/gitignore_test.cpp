/*
 * Checks ignore rules at three levels: single wildmatch patterns, the rules of one compiled file,
 * and a chain that combines the .gitignore files between a root and a path. The broadest test
 * takes git itself as the reference: it builds a tree in a repository and compares check-ignore
 * with the chain, path by path. The other tests state their expected verdicts by hand. A chain
 * remembers the rules it has read, so a test that changes a rule file after a query must call
 * clear() before it can see the change.
 */
#include "lorv_core/host/gitignore.hpp"

#include <gtest/gtest.h>

#include "testing/git_fixture.hpp"

using namespace lorv_core::host::gitignore;
using lorv_testing::GitRepo;
namespace fs = std::filesystem;

namespace {

// Builds the tree (files end without '/', directories with it) and asks
// both git check-ignore and the chain about every path.
void compare_with_git(const std::vector<std::pair<std::string, std::string>>& ignore_files,
                      const std::vector<std::string>& paths) {
    GitRepo repo;
    for (const auto& [rel, content] : ignore_files) repo.write(rel, content);
    for (const auto& p : paths) {
        if (p.ends_with('/'))
            fs::create_directories(repo.dir() / p);
        else
            repo.write(p, "x");
    }
    GitignoreChain chain;
    std::size_t compared = 0;
    for (const auto& p : paths) {
        // Whether a path counts as a directory comes from its trailing '/' in the list, not from
        // the disk. The slash is then cut off, because the chain takes that fact as a separate
        // flag.
        bool is_dir = p.ends_with('/');
        std::string rel = is_dir ? p.substr(0, p.size() - 1) : p;
        // --no-index: judge the path by the rules alone, tracked or not.
        auto out = repo.try_run({"check-ignore", "--no-index", "-q", "--", rel});
        // With -q the exit status is the whole answer: 0 means ignored, and every other status is
        // taken as not ignored.
        bool git_says = out.status == 0;
        // check-ignore also reports paths inside an ignored directory; the
        // chain judges a path by its own name only, so compare only where
        // no ancestor directory is ignored.
        bool ancestor_ignored = false;
        // Climbs until the relative path is used up: for docs/x/y/gen it asks about docs/x/y,
        // docs/x and docs. Each is passed as a directory, so that rules ending in '/' apply to it.
        for (fs::path d = fs::path(rel).parent_path(); !d.empty(); d = d.parent_path())
            if (chain.is_ignored(repo.dir() / d, true, repo.dir())) ancestor_ignored = true;
        if (ancestor_ignored) continue;
        ++compared;
        EXPECT_EQ(chain.is_ignored(repo.dir() / rel, is_dir, repo.dir()), git_says) << p;
    }
    // At most two paths may be skipped for an ignored parent, so the comparison can't shrink
    // unnoticed. Adding 2 on the left avoids an unsigned subtraction, which would wrap for a list
    // of fewer than two paths.
    EXPECT_GE(compared + 2, paths.size());
}

}  // namespace

// Many paths come in pairs that differ in one respect. The rule "!keep.log" in sub reopens
// sub/keep.log but not the top-level keep.log, and special.o is reopened in sub/deeper but not in
// sub. An escaped trailing space belongs to the name, so that rule matches "trail " and not
// "trail", while the plain spaces after "spaces" are dropped.
TEST(Gitignore, MatchesGitOnFixtureTree) {
    compare_with_git(
        {
            {".gitignore",
             "# comment\n"
             "*.log\n"
             "build/\n"
             "/rooted.txt\n"
             "docs/**/gen\n"
             "**/cache\n"
             "out/**\n"
             "!important.log\n"
             "a?c.txt\n"
             "[0-9]*.tmp\n"
             "\\#hash\n"
             "trail\\ \n"
             "spaces   \n"
             "x/y\n"
             "*.[!c]\n"
             "foo**bar\n"},
            {"sub/.gitignore", "!keep.log\nlocal/\n/anchored\n*.o\n"},
            {"sub/deeper/.gitignore", "*.o\n!special.o\n"},
        },
        {
            "a.log",
            "important.log",
            "dir/b.log",
            "build/",
            "lib/build",
            "src/build/",
            "rooted.txt",
            "sub/rooted.txt",
            "docs/gen/",
            "docs/x/y/gen/",
            "docs/gen",
            "cache/",
            "deep/er/cache",
            "out/file",
            "out/",
            "outfile",
            "abc.txt",
            "abbc.txt",
            "5x.tmp",
            "x5.tmp",
            "#hash",
            "trail ",
            "trail",
            "spaces",
            "x/y",
            "z/x/y",
            "f.h",
            "f.c",
            "foobar",
            "fooxbar",
            "foo/bar",
            "sub/keep.log",
            "sub/other.log",
            "keep.log",
            "sub/local/",
            "sub/more/local/",
            "sub/anchored",
            "sub/more/anchored",
            "sub/a.o",
            "sub/deeper/b.o",
            "sub/deeper/special.o",
            "sub/special.o",
        });
}

TEST(Gitignore, ChainRules) {
    lorv_testing::TempDir tmp;
    auto root = tmp.path() / "r";
    fs::create_directories(root / "sub");
    lorv_testing::write_file(root / ".gitignore", "*.log\nbuild/\n");
    lorv_testing::write_file(root / "sub" / ".gitignore", "!keep.log\n");
    fs::create_directories(root / "gitdir" / ".gitignore");
    GitignoreChain chain;
    // The file nearest to the path decides first: sub reopens keep.log against the root's "*.log".
    // It says nothing of other.log, which therefore falls back to the root's rule, as does a
    // keep.log outside sub.
    EXPECT_FALSE(chain.is_ignored(root / "sub" / "keep.log", false, root));
    EXPECT_TRUE(chain.is_ignored(root / "sub" / "other.log", false, root));
    EXPECT_TRUE(chain.is_ignored(root / "keep.log", false, root));
    // The rule "build/" holds for directories only. No build exists on disk here, so the verdict
    // rests on the flag the caller passes.
    EXPECT_TRUE(chain.is_ignored(root / "build", true, root));
    EXPECT_FALSE(chain.is_ignored(root / "build", false, root));
    // The root itself is never judged, nor is a path outside it: x.log beside the root stays
    // visible although "*.log" would match its name, and "/" lies above the root.
    EXPECT_FALSE(chain.is_ignored(root, true, root));
    EXPECT_FALSE(chain.is_ignored(tmp.path() / "x.log", false, root));
    EXPECT_FALSE(chain.is_ignored("/", true, root));
    // A ".gitignore" that is a directory counts as absent.
    EXPECT_TRUE(chain.is_ignored(root / "gitdir" / "x.log", false, root));
    // Trailing separator on the root makes no difference.
    EXPECT_TRUE(chain.is_ignored(root / "a.log", false, root.string() + "/"));
    // Files inside an ignored directory are judged by their own name.
    EXPECT_FALSE(chain.is_ignored(root / "build" / "x.c", false, root));

    // The cache holds until cleared.
    fs::remove(root / ".gitignore");
    // The queries above have already loaded the root's rules, so "*.log" still applies although
    // its file is gone. After clear() the next query reads the disk again and finds no rule.
    EXPECT_TRUE(chain.is_ignored(root / "a.log", false, root));
    chain.clear();
    EXPECT_FALSE(chain.is_ignored(root / "a.log", false, root));
}

TEST(Gitignore, FileReadingRules) {
    // Six lines leave two rules. The byte order mark is dropped, so "*.a" still works; the
    // unclosed bracket and the lone trailing backslash are skipped one by one; the line that is
    // not UTF-8 ends the reading, so "*.c" after it never becomes a rule.
    auto m = Matcher::compile("\xEF\xBB\xBF*.a\n[unclosed\ntrailing\\\n*.b\n\xff bad line\n*.c\n");
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m.match("x.a", false), Matcher::Verdict::Ignore);
    EXPECT_EQ(m.match("x.b", false), Matcher::Verdict::Ignore);
    EXPECT_EQ(m.match("x.c", false), Matcher::Verdict::None);
    // The last matching rule wins. Include is a verdict of its own, distinct from None, which
    // means that no rule matched.
    EXPECT_EQ(Matcher::compile("*.a\n!x.a\n").match("x.a", false), Matcher::Verdict::Include);
}

TEST(Gitignore, Wildmatch) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"**/a", "a", true},
        {"**/a", "x/y/a", true},
        {"a/**", "a/b/c", true},
        {"a/**", "a", false},
        {"a/**/b", "a/b", true},
        {"a/**/b", "a/x/y/b", true},
        {"a*", "ab/c", false},
        {"a?c", "a/c", false},
        {"[a-c]x", "bx", true},
        {"[!a-c]x", "bx", false},
        {"[]]", "]", true},
        {"[[:digit:]]", "7", true},
        {"\\*", "*", true},
        {"\\*", "a", false},
        {"a**b", "axxb", true},
        {"a**b", "a/b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(wildmatch(c.pattern, c.text), c.match) << c.pattern << " " << c.text;

    // A hostile repository's pattern with many stars must not take
    // exponential time on a long name.
    EXPECT_FALSE(wildmatch("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", std::string(300, 'a')));
    EXPECT_FALSE(wildmatch("**/*a*a*a*a*a*a*a*a*a*a*a*a*b", std::string(100, 'a') + "/" + std::string(100, 'a')));
}
