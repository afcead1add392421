// Which files opening could run: by their execute bit, a "#!" first line,
// and the types the desktop's MIME database says run, read from the
// database's own files.

#include "lorv_core/platform/launchable.hpp"

#include <gtest/gtest.h>

#include "lorv_core/platform/mime_types.hpp"
#include "testing/support.hpp"

namespace {

namespace fs = std::filesystem;
using lorv_core::platform::runs_when_opened;

// A small database laid out as the desktop's (the lines are the
// desktop's own for these types).
void write_database(const fs::path& data) {
    fs::create_directories(data / "mime");
    // Each line is weight, type and glob, split by colons; a fourth field holds flags, and "cs"
    // makes the glob match case. "*.exe" carries no flag, so it would match "SETUP.EXE" as well.
    lorv_testing::write_file(data / "mime/globs2",
                             "# generated\n"
                             "50:text/x-python3:*.py\n"
                             "50:application/x-java-jnlp-file:*.jnlp\n"
                             "50:application/x-shellscript:*.sh\n"
                             "50:application/x-desktop:*.desktop\n"
                             "50:application/x-ms-dos-executable:*.exe\n"
                             "50:application/x-java-archive:*.jar\n"
                             "50:text/plain:*.txt\n"
                             "50:text/markdown:*.md\n"
                             "50:image/png:*.png\n"
                             "50:application/x-lorv-tool:*.Lt:cs\n"
                             "50:application/x-alias-of-shell:*.ash\n");
    // The alias comes first, the real type second. "run.ash" therefore takes three steps: its glob
    // gives the alias, the alias gives application/x-shellscript, and that type's parent is
    // application/x-executable.
    lorv_testing::write_file(data / "mime/aliases", "application/x-alias-of-shell application/x-shellscript\n");
    // Each line is a type and one parent. "setup.py" needs two steps up, from text/x-python3 to
    // text/x-python to application/x-executable. text/x-python also has text/plain as a parent, so
    // one harmless parent must not settle the answer.
    lorv_testing::write_file(data / "mime/subclasses",
                             "text/x-python3 text/x-python\n"
                             "text/x-python application/x-executable\n"
                             "text/x-python text/plain\n"
                             "application/x-shellscript application/x-executable\n"
                             "application/x-java-jnlp-file application/xml\n"
                             "application/x-java-archive application/zip\n"
                             "application/x-desktop text/plain\n"
                             "application/x-lorv-tool application/x-executable\n"
                             "text/markdown text/plain\n"
                             // A broken database's loop ends.
                             "image/png image/png-parent\n"
                             "image/png-parent image/png\n");
    // The icon is the only sign for two types: the parent of the jnlp type is just
    // application/xml, and the exe type has no parent here at all. The desktop type has a plain
    // icon and a plain text parent, so neither of these can mark it as one that runs.
    lorv_testing::write_file(data / "mime/generic-icons",
                             "application/x-java-jnlp-file:text-x-script\n"
                             "application/x-ms-dos-executable:application-x-executable\n"
                             "application/x-desktop:text-x-generic\n");
}

TEST(RunsWhenOpened, DecidesByExecuteBitFirstLineAndTheDesktopsTypes) {
    lorv_testing::TempDir dir;
    // The database sits in a subfolder, apart from the case files written straight into the
    // temporary directory.
    write_database(dir / "data");
    const std::vector<fs::path> dirs{dir / "data"};
    struct Case {
        const char* name;
        const char* content;
        bool executable;
        bool runs;
    };
    // Contents are chosen so that one sign decides each case. "script.txt" has a harmless type and
    // runs by its first line alone, while "setup.py" has no "#!" and runs by its type. "README.md"
    // starts with "#" but lacks the "!". "app.jar" has only application/zip as its parent and no
    // icon line, so the type itself must count.
    const Case cases[] = {
        {"notes.txt", "plain text\n", false, false},
        {"README.md", "# a heading, not a script\n", false, false},
        {"picture.png", "\x89PNG", false, false},
        {"no-extension", "data", false, false},
        {"empty", "", false, false},
        {"tool", "\x7f"
                 "ELF",
         true, true},
        {"notes-but-executable.txt", "plain", true, true},
        {"script", "#!/bin/sh\necho ran\n", false, true},
        {"script.txt", "#!/bin/sh\necho ran\n", false, true},
        // Types that run through their parent, their icon, or as launchers.
        {"setup.py", "print('ran')\n", false, true},
        {"SETUP.PY", "print('ran')\n", false, true},
        {"start.jnlp", "<jnlp/>\n", false, true},
        {"install.sh", "echo ran\n", false, true},
        {"launch.desktop", "[Desktop Entry]\nExec=true\n", false, true},
        {"setup.exe", "MZ", false, true},
        {"app.jar", "PK", false, true},
        {"run.ash", "echo ran\n", false, true},
        // A case-sensitive glob matches only its own case.
        {"x.Lt", "", false, true},
        {"x.lt", "", false, false},
    };
    for (const auto& c : cases) {
        const fs::path p = dir / c.name;
        lorv_testing::write_file(p, c.content);
        // The bit is added to the mode the file already has, so the file stays readable for the
        // check of its first line.
        if (c.executable) fs::permissions(p, fs::perms::owner_exec, fs::perm_options::add);
        EXPECT_EQ(runs_when_opened(p, dirs), c.runs) << c.name;
    }
}

// Both names of a link count, the link's own and its target's. In each pair one name is harmless
// and neither file has a "#!" line, so a true answer can only come from the other name.
TEST(RunsWhenOpened, FollowsLinksAndSkipsWhatIsNotAFile) {
    lorv_testing::TempDir dir;
    write_database(dir / "data");
    const std::vector<fs::path> dirs{dir / "data"};
    lorv_testing::write_file(dir / "hidden.py", "print('ran')\n");
    fs::create_symlink(dir / "hidden.py", dir / "readme.txt");
    lorv_testing::write_file(dir / "plain.txt", "text\n");
    fs::create_symlink(dir / "plain.txt", dir / "looks.py");
    // A directory usually has its execute bits set and this one also has a name ending in ".py",
    // yet neither may make it count as something that runs.
    fs::create_directories(dir / "folder.py");
    EXPECT_TRUE(runs_when_opened(dir / "readme.txt", dirs));
    EXPECT_TRUE(runs_when_opened(dir / "looks.py", dirs));
    EXPECT_FALSE(runs_when_opened(dir / "folder.py", dirs));
    EXPECT_FALSE(runs_when_opened(dir / "missing.py", dirs));
}

// A data folder earlier in the list adds its types to the later ones', as a
// program the user installed adds its own.
TEST(RunsWhenOpened, EveryDataFolderCounts) {
    lorv_testing::TempDir dir;
    write_database(dir / "system");
    fs::create_directories(dir / "user/mime");
    // This folder has no aliases or generic-icons file, so the lookup must cope with a database
    // that holds only some of its files.
    lorv_testing::write_file(dir / "user/mime/globs2", "50:application/x-lorv-runner:*.lrun\n");
    lorv_testing::write_file(dir / "user/mime/subclasses", "application/x-lorv-runner application/x-executable\n");
    lorv_testing::write_file(dir / "job.lrun", "go\n");
    lorv_testing::write_file(dir / "setup.py", "go\n");
    // With the system folder alone no glob matches "*.lrun", which shows that the true answer on
    // the next line comes from the user's folder.
    EXPECT_FALSE(runs_when_opened(dir / "job.lrun", {dir / "system"}));
    EXPECT_TRUE(runs_when_opened(dir / "job.lrun", {dir / "user", dir / "system"}));
    // The user's folder has no glob for "*.py", so the search must go on to the system folder and
    // not end at the first database it finds.
    EXPECT_TRUE(runs_when_opened(dir / "setup.py", {dir / "user", dir / "system"}));
    // Without any database only the file itself can tell.
    EXPECT_FALSE(runs_when_opened(dir / "setup.py", {dir / "none"}));
}

// The database every desktop has, as the opener reads it.
TEST(RunsWhenOpened, TheDesktopsOwnDatabase) {
    const auto dirs = lorv_core::platform::mime::data_dirs();
    // Without a database the names ending in ".py" or ".jnlp" would tell nothing and the true
    // cases would fail, so the test is skipped on such a machine.
    if (!lorv_core::platform::mime::Database(dirs).found()) GTEST_SKIP() << "no MIME database on this machine";
    lorv_testing::TempDir dir;
    const std::pair<const char*, bool> cases[] = {
        {"start.jnlp", true},
        {"tool.py", true},
        {"run.sh", true},
        {"app.desktop", true},
        {"setup.exe", true},
        {"notes.txt", false},
        {"photo.png", false},
        {"paper.pdf", false},
    };
    for (const auto& [name, runs] : cases) {
        // The content is the same for every case and has no "#!", which leaves the name to decide.
        lorv_testing::write_file(dir / name, "x\n");
        EXPECT_EQ(runs_when_opened(dir / name, dirs), runs) << name;
    }
}

}  // namespace
