/*
 * Checks how a pane's screen is stored on disk and read back. encode and decode work on bytes
 * alone, while save, load, forget and sweep work on numbered files in the "scrollback" folder
 * under LORV_CONFIG_DIR. Tests that touch files therefore point that variable at a temporary
 * directory before the first call. The directory is declared before the variable's guard, so the
 * guard is destroyed first.
 */
#include "lorv_core/server/scrollback.hpp"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

using namespace lorv_core::server;
using scrollback::Segment;

namespace {

void put(const std::filesystem::path& p, const std::string& text) {
    // The folder may not exist yet, as when a test plants a file without a save before it.
    std::filesystem::create_directories(p.parent_path());
    lorv_testing::write_file(p, text);
}

lorv_core::wire::protocol::Bytes bytes(std::string_view s) { return lorv_core::wire::protocol::Bytes(s.begin(), s.end()); }

}  // namespace

TEST(Scrollback, EncodesTheDocumentedLayout) {
    auto empty = scrollback::encode({}, std::nullopt);
    // Six letters, the version at byte 6 and the segment count from byte 8. The length is given
    // because the literal holds zero bytes, at which a plain C string would end.
    EXPECT_EQ(empty, bytes(std::string_view("LORVSB\x01\x00\x00\x00\x00\x00", 12)));

    auto one = scrollback::encode({{{80, 24, 9, 18}, bytes("hi")}}, std::nullopt);
    // The numbers are little-endian: four 16-bit values for the size (0x50 is 80, 0x12 is 18), a
    // 32-bit byte count, then the bytes. That makes 12 + 12 + 2 = 26.
    EXPECT_EQ(one, bytes(std::string_view("LORVSB\x01\x00\x01\x00\x00\x00"
                                          "\x50\x00\x18\x00\x09\x00\x12\x00\x02\x00\x00\x00hi",
                                          26)));
    // A tail that is present but empty still writes its four-byte length, 12 + 4 = 16, and that is
    // what tells it apart from no tail at all.
    auto tail = scrollback::encode({}, std::string());
    EXPECT_EQ(tail.size(), 16u);
    auto decoded = scrollback::decode(tail);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->tail, std::optional<std::string>(""));
}

TEST(Scrollback, DecodeRefusesOtherVersionsAndCutSegments) {
    std::vector<Segment> segs{{{80, 24, 9, 18}, bytes("hello")}, {{100, 30, 0, 0}, bytes("world")}};
    auto full = scrollback::encode(segs, std::string("title"));
    auto ok = scrollback::decode(full);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->segments, segs);
    EXPECT_EQ(ok->tail, std::optional<std::string>("title"));

    auto v2 = full;
    // Byte 6 holds the version, and a different one refuses the whole file.
    v2[6] = 2;
    EXPECT_FALSE(scrollback::decode(v2));
    auto cut_segment = full;
    // The header, the first segment's own 12 bytes and three of the five bytes of "hello". A
    // segment cut short fails the whole decode instead of giving a partial screen.
    cut_segment.resize(12 + 12 + 3);
    EXPECT_FALSE(scrollback::decode(cut_segment));
    auto cut_tail = full;
    // Only the tail "title" loses bytes here. The segments before it are complete, so they are
    // kept and the tail alone is dropped.
    cut_tail.resize(full.size() - 2);
    auto no_tail = scrollback::decode(cut_tail);
    ASSERT_TRUE(no_tail);
    EXPECT_EQ(no_tail->segments, segs);
    EXPECT_FALSE(no_tail->tail);

    // The byte 0xff never occurs in UTF-8. encode writes the tail without complaint, and decode is
    // where it is dropped.
    auto bad_utf8 = scrollback::encode(segs, std::string("\xff\xfe"));
    auto bad = scrollback::decode(bad_utf8);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->segments, segs);
    EXPECT_FALSE(bad->tail);
}

TEST(Scrollback, SaveLoadForgetAndSweep) {
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv env("LORV_CONFIG_DIR", dir.path().c_str());
    std::vector<Segment> segs{{{80, 24, 9, 18}, bytes("screen")}};
    scrollback::save(7, segs, std::string("t"));
    auto path = scrollback::path_for(7);
    ASSERT_TRUE(path);
    struct stat st {};
    ASSERT_EQ(::stat(path->c_str(), &st), 0);
    // Only the owner may read the file, and only the owner may enter its folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path->parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    auto loaded = scrollback::load(7);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->segments, segs);
    EXPECT_EQ(loaded->tail, std::optional<std::string>("t"));
    scrollback::forget(7);
    EXPECT_FALSE(scrollback::load(7));

    auto sb = dir.path() / "scrollback";
    for (const char* name : {"3.bin", "12.bin", "4.bin", "3.99.tmp", "notes.txt", "+5.bin", ".bin"})
        put(sb / name, "x");
    // The argument names the panes to keep. A file goes when its name is a number with the ending
    // ".bin" and the number is not in the set; "+5.bin" counts as numbered, while ".bin" has no
    // number and stays.
    scrollback::sweep({4});
    EXPECT_FALSE(std::filesystem::exists(sb / "3.bin"));
    EXPECT_FALSE(std::filesystem::exists(sb / "12.bin"));
    EXPECT_FALSE(std::filesystem::exists(sb / "+5.bin"));
    EXPECT_TRUE(std::filesystem::exists(sb / "4.bin"));
    EXPECT_TRUE(std::filesystem::exists(sb / "3.99.tmp"));
    EXPECT_TRUE(std::filesystem::exists(sb / "notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(sb / ".bin"));
}

// A save at idle tells nobody watching the configuration directory: its
// folder is made private only when it is not already. The kernel queues an
// event at the call that makes it, so an empty queue right after the save
// means none came.
TEST(Scrollback, ASaveIntoAPrivateFolderLeavesTheConfigurationDirectoryStill) {
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv env("LORV_CONFIG_DIR", dir.path().c_str());
    const std::vector<Segment> segs{{{80, 24, 0, 0}, bytes("$ ")}};
    const auto sb = dir.path() / "scrollback";
    // Without IN_NONBLOCK the read in the lambda below would wait for ever once the queue is
    // empty.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A watch is not recursive, so files written inside the scrollback folder do not show here,
    // but making that folder or changing its mode does. Plain looks (access, open, close without
    // writing) are masked out, since they change nothing.
    ASSERT_GE(::inotify_add_watch(fd, dir.path().c_str(), IN_ALL_EVENTS & ~(IN_ACCESS | IN_OPEN | IN_CLOSE_NOWRITE)), 0);
    // Drains the queue and returns the number of bytes read, so zero means that no event was
    // waiting. The buffer is aligned because the kernel fills it with inotify_event records.
    const auto events = [&] {
        alignas(inotify_event) char buf[4096];
        ssize_t total = 0;
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) total += n;
        return total;
    };
    struct stat st {};
    struct Step {
        const char* what;
        std::uint64_t pane;
        mode_t before;  // 0: the folder is left as the last save made it
        bool seen;
    };
    // The order matters: each step starts from the folder as the step before left it.
    const Step steps[] = {
        {"the first save makes the folder", 1, 0, true},
        {"a save into the private folder", 1, 0, false},
        {"another pane's save", 2, 0, false},
        {"a folder someone opened up is made private again", 2, 0755, true},
    };
    for (const auto& step : steps) {
        if (step.before) {
            ASSERT_EQ(::chmod(sb.c_str(), step.before), 0);
        }
        // Throws away what is queued so far, above all the event of the chmod just made, so that
        // the next count belongs to the save alone.
        events();
        ASSERT_TRUE(scrollback::save(step.pane, segs, std::nullopt)) << step.what;
        EXPECT_EQ(events() > 0, step.seen) << step.what;
        ASSERT_EQ(::stat(sb.c_str(), &st), 0);
        // Holds after every step, also after the one that began with the folder at 0755.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << step.what;
    }
    ::close(fd);
}

TEST(Scrollback, UnreadableFileLoadsAsNothing) {
    lorv_testing::TempDir dir;
    lorv_testing::ScopedEnv env("LORV_CONFIG_DIR", dir.path().c_str());
    // The text does not begin with the letters of the header, so it cannot decode.
    put(dir.path() / "scrollback" / "9.bin", "not a screen");
    EXPECT_FALSE(scrollback::load(9));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "scrollback" / "9.bin"));  // loading never deletes
}
