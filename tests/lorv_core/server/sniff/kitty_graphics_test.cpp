/*
 * Feeds terminal output to a sniffer that takes kitty graphics commands (ESC _ G up to ESC
 * backslash) out of the stream and turns them into replies, images, delete requests or media
 * transfers. Control::parse reads the keys of a command, and payloads sent in several chunks are
 * joined before an image comes out. A transfer only names a file or shared memory object; its
 * resolve reads the bytes and makes the image. The later tests use these parts directly, including
 * the binary frames and the conversion to RGBA pixels.
 */
#include "lorv_core/server/sniff/kitty_graphics.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "lorv_core/server/sniff/sniffer_replay.hpp"

#include "lorv_core/base/base64.hpp"
#include "lorv_core/base/log_capture.hpp"
#include "lorv_core/base/random.hpp"
#include "testing/support.hpp"

namespace kg = lorv_core::server::sniff::kitty_graphics;
using lorv_core::base::base64::encode;

namespace {

// The body brings its own leading "G", so tests can also build commands that are not graphics.
std::string apc(std::string_view body) { return "\x1b_" + std::string(body) + "\x1b\\"; }

template <class Sniffer>
lorv_testing::replay::GraphicsStream sniff_graphics(Sniffer& s, const std::vector<std::string>& chunks) {
    lorv_testing::replay::GraphicsStream out;
    for (const auto& c : chunks) out.add(s.sniff(c), c);
    return out;
}

// std::get throws when the segment is of another kind, which fails the test.
std::string reply_of(const kg::Segment& s) { return std::get<kg::Reply>(s).bytes; }

}  // namespace

TEST(GraphicsSniffer, PassThroughAndHeldEscape) {
    kg::GraphicsSniffer s;
    EXPECT_EQ(s.sniff("plain \x1b[1m text"), std::nullopt);
    auto r = s.sniff("tail\x1b");
    ASSERT_TRUE(r.has_value());  // the ESC waits for the next chunk
    // The "[" shows that no graphics command begins here, so the held ESC comes out in front of
    // it. "tail" went out with the call before and is not part of this stream.
    auto seen = sniff_graphics(s, {"[0m"});
    EXPECT_EQ(seen.passed, "\x1b[0m");
    // APC strings with a letter other than G belong to someone else and pass byte for byte,
    // doubled ESCs included.
    auto foreign = sniff_graphics(s, {"\x1b_Xabc\x1b\\\x1b\x1b_Y\x1b\x1b\\"});
    EXPECT_EQ(foreign.passed, "\x1b_Xabc\x1b\\\x1b\x1b_Y\x1b\x1b\\");
    EXPECT_TRUE(foreign.events.empty());
}

TEST(GraphicsSniffer, QueriesAnswered) {
    struct Case {
        std::string body;
        bool file_media;
        std::optional<std::string> reply;
    };
    // q=1 silences the OK but not an error, and q=2 silences both. A query without an id is
    // answered with i=0. The queries for file media carry no name, so their answer depends on the
    // permission alone.
    std::vector<Case> cases = {
        {"Ga=q,i=31", false, "\x1b_Gi=31;OK\x1b\\"},
        {"Ga=q,i=31,q=1", false, std::nullopt},
        {"Ga=q,I=4", false, "\x1b_GI=4;OK\x1b\\"},
        {"Ga=q", false, "\x1b_Gi=0;OK\x1b\\"},
        {"Ga=q,t=f,i=2", false, "\x1b_Gi=2;ENOTSUPPORTED\x1b\\"},
        {"Ga=q,t=f,i=2,q=1", false, "\x1b_Gi=2;ENOTSUPPORTED\x1b\\"},
        {"Ga=q,t=f,i=2,q=2", false, std::nullopt},
        {"Ga=q,t=s,i=2", true, "\x1b_Gi=2;OK\x1b\\"},
        {"Ga=q,t=s,i=2,q=1", true, std::nullopt},
    };
    for (const auto& c : cases) {
        kg::GraphicsSniffer s;
        s.parser().allow_file_media = c.file_media;
        // The letters on both sides show that the command leaves no byte behind in the stream.
        auto seen = sniff_graphics(s, {"a" + apc(c.body) + "b"});
        EXPECT_EQ(seen.passed, "ab") << c.body;
        if (c.reply) {
            ASSERT_EQ(seen.events.size(), 1u) << c.body;
            EXPECT_EQ(reply_of(seen.events[0]), *c.reply) << c.body;
        } else {
            EXPECT_TRUE(seen.events.empty()) << c.body;
        }
    }
}

TEST(GraphicsSniffer, ChunkedTransmissionTakesEverythingUntilTheLastChunk) {
    kg::GraphicsSniffer s;
    // Six bytes give eight base64 characters, so the split after four falls between two complete
    // groups. They are the two RGB pixels of a 2 by 1 image.
    std::string data = encode("RGBRGB");
    // While m=1 is in force the next command is a continuation whatever its keys say: a=q,i=9 in
    // the second is not answered as a query. The last one has an empty payload and only ends the
    // transmission with m=0.
    auto seen = sniff_graphics(s, {apc("Ga=T,f=24,s=2,v=1,i=7,c=3,r=4,m=1;" + data.substr(0, 4)),
                                   apc("Ga=q,i=9,m=1;" + data.substr(4)), apc("Gm=0;")});
    ASSERT_EQ(seen.events.size(), 1u);
    auto image = std::get<kg::Image>(seen.events[0]);
    EXPECT_EQ(image.data, "RGBRGB");
    // The fields come from the first command, not from the i=9 of the second.
    EXPECT_EQ(image.image_id, 7u);
    EXPECT_EQ(image.format, kg::Format::Rgb);
    EXPECT_EQ(image.columns, 3u);
    EXPECT_EQ(image.rows, 4u);
}

TEST(GraphicsSniffer, DeletesAndUndecodablePayloads) {
    kg::GraphicsSniffer s;
    // Four commands give two events: the payload that is not base64 is dropped, and a=p yields
    // nothing.
    auto seen = sniff_graphics(s, {apc("Ga=d"), apc("Ga=d,d=I,i=3,p=4"), apc("Ga=t;not base64"), apc("Ga=p,i=1")});
    ASSERT_EQ(seen.events.size(), 2u);
    // A delete without d= counts as 'a'. The frame is that letter followed by two little-endian
    // 32-bit numbers, the image id and the placement id, so nine bytes.
    EXPECT_EQ(std::get<kg::DeleteRequest>(seen.events[0]).encode_frame(), std::string("a\0\0\0\0\0\0\0\0", 9));
    EXPECT_EQ(std::get<kg::DeleteRequest>(seen.events[1]).encode_frame(), std::string("I\3\0\0\0\4\0\0\0", 9));
}

TEST(GraphicsSniffer, AbandonedCommandsAndEscapes) {
    kg::GraphicsSniffer s;
    // ESC + other byte abandons the command and the byte is output again.
    auto seen = sniff_graphics(s, {"\x1b_Ga=q\x1bXy", "\x1b_Ga=q\x1b_Ga=q,i=1\x1b\\"});
    EXPECT_EQ(seen.passed, "\x1bXy");
    // In the second chunk the ESC _ abandons the first query and also opens a new command, so
    // there is one reply, for i=1.
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(reply_of(seen.events[0]), "\x1b_Gi=1;OK\x1b\\");
}

TEST(GraphicsSniffer, OversizedCommandDiscarded) {
    // Must exist before the sniffer runs, so that it sees the line logged when the command is
    // dropped.
    lorv_testing::LogCapture logs;
    kg::GraphicsSniffer s;
    // The 'A's alone make up the whole limit, so the parts of the command around them push it
    // over.
    std::string big(kg::kMaxCommand, 'A');
    auto seen = sniff_graphics(s, {"\x1b_Ga=t;", big, "tail\x1b\\after"});
    // The rest of a dropped command is still swallowed up to its terminator. Otherwise "tail"
    // would show up as text on the screen.
    EXPECT_EQ(seen.passed, "after");
    EXPECT_TRUE(seen.events.empty());
    auto lines = logs.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "lorv_core::server::sniff | kitty graphics: dropping a command whose payload passed 50331648 bytes");
}

TEST(GraphicsControl, Parsing) {
    // Numbers too large for their field are clamped: 4294967296 becomes 4294967295, and q=300
    // becomes 255. A value that is no number, I=x1, counts as 0, an empty d= counts as absent, and
    // the unknown key zz is skipped.
    auto c = kg::Control::parse("Ga=T,t=s,f=100,o=z,m=1,i=4294967296,I=x1,p=3,s=10,v=20,q=300,d=,zz=1,O=5,S=6;pay");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->action, kg::Action::TransmitDisplay);
    EXPECT_EQ(c->medium, kg::Medium::SharedMemory);
    EXPECT_EQ(c->format, kg::Format::Png);
    EXPECT_TRUE(c->compressed);
    EXPECT_TRUE(c->more);
    EXPECT_EQ(c->image_id, 4294967295u);
    EXPECT_EQ(c->image_number, 0u);
    EXPECT_EQ(c->quiet, 255);
    EXPECT_EQ(c->delete_spec, std::nullopt);
    EXPECT_EQ(c->offset, 5u);
    EXPECT_EQ(c->size, 6u);
    // Without the leading "G" this is not a graphics command, so there is no result, whereas a
    // bare "G" parses to the defaults.
    EXPECT_EQ(kg::Control::parse("a=q"), std::nullopt);
    // An unknown format and a missing one both fall back to RGBA.
    for (std::string f : {"Gf=32", "Gf=3", "G"}) EXPECT_EQ(kg::Control::parse(f)->format, kg::Format::Rgba) << f;
    // An unknown action is reported as such, not mistaken for the default, which is Transmit when
    // a= is missing.
    EXPECT_EQ(kg::Control::parse("Ga=x")->action, kg::Action::Unknown);
    EXPECT_EQ(kg::Control::parse("G")->action, kg::Action::Transmit);
}

TEST(GraphicsImage, FrameRoundTripAndPixels) {
    kg::Image img{"abcdef", 1, 2, 3, 2, 1, 5, 6, false, kg::Format::Rgb};
    auto frame = img.encode_frame();
    // 30 bytes of header come before the six bytes of pixels: seven 32-bit numbers fill the first
    // 28, and byte 28 holds the format under its protocol number, 24 for RGB.
    ASSERT_EQ(frame.size(), 36u);
    EXPECT_EQ(static_cast<unsigned char>(frame[28]), 24);
    auto back = kg::Image::decode_frame_owned(frame);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, img);
    // One byte short of the header.
    EXPECT_EQ(kg::Image::decode_frame_owned(std::string(29, '\0')), std::nullopt);
    // Each RGB pixel gets an alpha of 0xff. The literal is split because "d", "e" and "f" are hex
    // digits and would otherwise be read as part of the \xff escape.
    EXPECT_EQ(back->take_rgba8(), std::string("abc\xff"
                                              "def\xff"));
    // "de" is not a whole pixel and is dropped.
    EXPECT_EQ(kg::rgb_to_rgba("abcde"), "abc\xff");

    // zlib data inflated up to width x height x 4.
    std::string raw(16, 'p');
    // Only an upper bound. compress replaces len with the real size, and the buffer has to be cut
    // to that, or the image would carry stray bytes behind the stream.
    uLongf len = compressBound(raw.size());
    std::string z(len, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()), raw.size()), Z_OK);
    z.resize(len);
    kg::Image zimg{z, 0, 0, 0, 2, 2, 0, 0, true, kg::Format::Rgba};
    // 2 x 2 pixels of four bytes each are the 16 bytes of raw.
    EXPECT_EQ(zimg.take_rgba8(), raw);
    // The data is intact, but a width of 0 leaves no pixels to inflate, so there is no result.
    kg::Image zero{z, 0, 0, 0, 0, 2, 0, 0, true, kg::Format::Rgba};
    EXPECT_EQ(zero.take_rgba8(), std::nullopt);
    kg::Image broken{"junk", 0, 0, 0, 2, 2, 0, 0, true, kg::Format::Rgba};
    EXPECT_EQ(broken.take_rgba8(), std::nullopt);
    // PNG data is not decoded here, so it gives no pixels.
    kg::Image png{"png", 0, 0, 0, 2, 2, 0, 0, false, kg::Format::Png};
    EXPECT_EQ(png.take_rgba8(), std::nullopt);
}

// --- media ------------------------------------------------------------------

namespace {

// A size of 0 asks for everything from the offset on. The image id 5 lets a test see that the
// fields of the command reach the resolved image.
kg::MediumTransfer transfer(std::string name, kg::Medium medium, std::uint32_t offset = 0, std::uint32_t size = 0) {
    kg::MediumTransfer t;
    t.name = std::move(name);
    t.medium = medium;
    t.offset = offset;
    t.size = size;
    t.fields.image_id = 5;
    return t;
}

// Shared memory names belong to the whole system, so a random part keeps runs at the same time
// apart. It uses letters only, so it cannot add a "/" to the name.
std::string unique_name(std::string_view stem) {
    unsigned char bytes[8];
    lorv_core::base::secure_random(bytes, sizeof bytes);
    std::string out(stem);
    for (auto b : bytes) out += static_cast<char>('a' + b % 26);
    return out;
}

}  // namespace

TEST(GraphicsMedium, FileRangeRule) {
    lorv_testing::TempDir dir;
    auto file = dir / "pixels";
    lorv_testing::write_file(file, "0123456789");
    struct Case {
        std::uint32_t offset, size;
        std::optional<std::string> want;
    };
    // A range that runs over the end is cut: 8+5 of ten bytes gives "89". An offset exactly at the
    // end gives an empty image, and one past it is refused.
    std::vector<Case> cases = {{0, 0, "0123456789"}, {2, 3, "234"}, {8, 5, "89"}, {10, 0, ""}, {11, 0, std::nullopt}};
    for (const auto& c : cases) {
        auto img = transfer(file.string(), kg::Medium::File, c.offset, c.size).resolve();
        EXPECT_EQ(img ? std::optional<std::string>(img->data) : std::nullopt, c.want) << c.offset << "+" << c.size;
        if (img) {
            EXPECT_EQ(img->image_id, 5u);
        }
    }
}

TEST(GraphicsMedium, FileRefusals) {
    lorv_testing::TempDir dir;
    // An ordinary open of a FIFO for reading waits for a writer. There is none here, so such an
    // open would hang the test instead of failing it.
    auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "sub");
    lorv_testing::write_file(dir / "target", "data");
    std::filesystem::create_symlink(dir / "target", dir / "link");
    // Refused are things that are not regular files, paths under /proc, /dev and /sys, relative
    // and missing paths, and a name with a zero byte inside. System calls would stop at that byte
    // and see "/etc/" instead of the full name.
    for (std::string name : {fifo.string(), (dir / "sub").string(), std::string("/proc/self/environ"),
                             std::string("/dev/zero"), std::string("/sys/kernel/mm"), std::string("relative/path"),
                             (dir / "missing").string(), std::string("/etc/\0x", 7)}) {
        EXPECT_EQ(transfer(name, kg::Medium::File).resolve(), std::nullopt) << name;
    }
    // A link is resolved first; what it names is read.
    EXPECT_EQ(transfer((dir / "link").string(), kg::Medium::File).resolve()->data, "data");
    // Direct data travels in the command itself, so there is nothing to resolve.
    EXPECT_EQ(transfer("x", kg::Medium::Direct).resolve(), std::nullopt);
}

TEST(GraphicsMedium, TemporaryFileDeletedOnlyWhenItIsOne) {
    lorv_testing::TempDir dir;  // lies in the temporary directory
    // Both files lie in the temporary directory, so only this part of the name decides which of
    // them is deleted after reading.
    auto named = dir / "tty-graphics-protocol-1";
    auto other = dir / "pixels";
    lorv_testing::write_file(named, "x");
    lorv_testing::write_file(other, "y");
    EXPECT_TRUE(transfer(named.string(), kg::Medium::TempFile).resolve());
    // The other file is still read; only its deletion is withheld.
    EXPECT_TRUE(transfer(other.string(), kg::Medium::TempFile).resolve());
    EXPECT_FALSE(std::filesystem::exists(named));
    EXPECT_TRUE(std::filesystem::exists(other));
    // A plain file medium never deletes.
    lorv_testing::write_file(named, "x");
    // The name qualifies for deletion here, so it is the medium alone that keeps the file.
    EXPECT_TRUE(transfer(named.string(), kg::Medium::File).resolve());
    EXPECT_TRUE(std::filesystem::exists(named));
}

TEST(GraphicsMedium, SharedMemory) {
    std::string name = "/" + unique_name("lorv-test-");
    // O_EXCL makes the call fail if the name is taken, so the test cannot write into an object
    // that is not its own.
    int fd = ::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "abcdef", 6), 6);
    ::close(fd);
    // Offset 1 and size 3 of "abcdef" select "bcd".
    auto img = transfer(name, kg::Medium::SharedMemory, 1, 3).resolve();
    ASSERT_TRUE(img);
    EXPECT_EQ(img->data, "bcd");
    EXPECT_LT(::shm_open(name.c_str(), O_RDONLY, 0), 0);  // unlinked

    // A valid name of an empty object: no image, but unlinked all the same.
    std::string empty = "/" + unique_name("lorv-test-");
    // The object is created but never written, so its size stays 0.
    fd = ::shm_open(empty.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(transfer(empty, kg::Medium::SharedMemory).resolve(), std::nullopt);
    EXPECT_LT(::shm_open(empty.c_str(), O_RDONLY, 0), 0);

    // A name without the leading "/" is refused and left alone.
    std::string bare = unique_name("lorv-test-");
    // The object really exists, so a missing one cannot be the reason for the refusals below.
    fd = ::shm_open(("/" + bare).c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "z", 1), 1);
    ::close(fd);
    // A usable name is one "/" and then a single component: no bare name, no "/" alone, no "/."
    // and no second slash.
    for (std::string bad : {bare, std::string("/"), std::string("/."), std::string("/a/b")}) {
        EXPECT_EQ(transfer(bad, kg::Medium::SharedMemory).resolve(), std::nullopt) << bad;
    }
    // Success proves that the refused transfers did not unlink the object, and it cleans up as
    // well.
    EXPECT_EQ(::shm_unlink(("/" + bare).c_str()), 0);
}

TEST(GraphicsParser, FileMediaOnlyWhenAllowed) {
    lorv_testing::TempDir dir;
    auto file = dir / "pixels";
    lorv_testing::write_file(file, "px");
    // For t=f the payload is the path of the file in base64, not pixel data.
    std::string cmd = apc("Ga=T,t=f,i=2;" + encode(file.string()));
    kg::GraphicsSniffer remote;
    // File media are off unless switched on, and a refused transmission yields neither a transfer
    // nor a reply.
    EXPECT_TRUE(sniff_graphics(remote, {cmd}).events.empty());
    kg::GraphicsSniffer local;
    local.parser().allow_file_media = true;
    auto seen = sniff_graphics(local, {cmd});
    ASSERT_EQ(seen.events.size(), 1u);
    auto t = std::get<kg::MediumTransfer>(seen.events[0]);
    EXPECT_EQ(t.name, file.string());
    // The event carried only the path and the fields; this call reads the file.
    EXPECT_EQ(t.resolve()->data, "px");
}
