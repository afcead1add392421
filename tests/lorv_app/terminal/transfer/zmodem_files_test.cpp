/*
 * Checks what a file transfer in a pane does on disk: the name an offered file is saved under, the
 * download created for it, and the files opened for sending. Offered names arrive as raw bytes,
 * and a table pins how they are cleaned. The download test builds on that cleaning to check
 * numbering and modes. The tests that touch files each work in their own temporary directory.
 */
#include "lorv_app/terminal/transfer/zmodem_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace lorv_app::terminal::transfer;

// The span borrows the string's bytes, so the string has to outlive it; a temporary made from a
// literal lasts until the call using the span is done.
std::span<const std::uint8_t> span_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // The mask drops the file type bits but keeps set-id and sticky bits, so a stray one fails the
    // comparison too.
    return st.st_mode & 07777;
}

TEST(ZmodemFiles, ReceivedNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../etc/passwd", "passwd"},
        {"/abs/dir/", "zmodem-file"},
        {"..", "zmodem-file"},
        {".", "zmodem-file"},
        {"  spaced  ", "spaced"},
        {"a\\b", "a_b"},
        {"..\\..\\win.ini", ".._.._win.ini"},
        {"bad\xff"
         "byte",
         "bad\xef\xbf\xbd"
         "byte"},
    };
    for (const auto& [offered, saved] : cases) EXPECT_EQ(received_name(span_of(offered)), saved) << offered;
}

TEST(ZmodemFiles, DownloadsNeverOverwriteAndArePrivate) {
    lorv_testing::TempDir dir;
    auto folder = dir / "new" / "inbox";
    std::vector<std::string> saved;
    // The last two names both end in "..", so both fall back to zmodem-file and the second is
    // numbered like any duplicate.
    for (const char* name : {"notes.txt", "notes.txt", "notes.txt", "README", "README", "..", "../x/.."}) {
        auto d = create_download(folder, span_of(name));
        ASSERT_TRUE(d) << d.error().to_string();
        saved.push_back(d->path.filename().string());
        EXPECT_EQ(mode_of(d->path), 0600u);
    }
    EXPECT_EQ(saved, (std::vector<std::string>{"notes.txt", "notes (2).txt", "notes (3).txt", "README", "README (2)",
                                               "zmodem-file", "zmodem-file (2)"}));
    EXPECT_EQ(mode_of(dir / "new"), 0700u);
    EXPECT_EQ(mode_of(folder), 0700u);
    // A link planted under the name is not followed.
    fs::create_symlink(dir / "elsewhere", folder / "planted");
    // The link dangles, so opening through it would create its target. Unlike a name taken by a
    // regular file, it gets no numbered name: the download fails.
    auto d = create_download(folder, span_of("planted"));
    ASSERT_FALSE(d);
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

TEST(ZmodemFiles, UploadsAreTheRegularFilesChosen) {
    lorv_testing::TempDir dir;
    lorv_testing::write_file(dir / "a.txt", "abc");
    fs::create_directory(dir / "sub");
    fs::create_symlink(dir / "sub", dir / "link-to-dir");
    // The directory, the link to one and the device are passed over without an error; a path that
    // does not exist fails the whole call.
    auto files = open_uploads({dir / "a.txt", dir / "sub", dir / "link-to-dir", "/dev/null"});
    ASSERT_TRUE(files) << files.error().to_string();
    ASSERT_EQ(files->size(), 1u);
    EXPECT_EQ(files->front().name, "a.txt");
    EXPECT_EQ(files->front().size, 3u);
    auto missing = open_uploads({dir / "gone"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(), (dir / "gone").string() + ": No such file or directory (os error 2)");
}

}  // namespace
