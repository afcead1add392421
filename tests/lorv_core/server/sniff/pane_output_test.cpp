/*
 * Sends chunks of pane output through the clipboard and graphics sniffers together and checks the
 * three results: the remaining output bytes, the frames in stream order, and the replies meant for
 * the program. Output and frames come back from the call, while replies go through a callback.
 * Commands are built with base64 payloads, and frames are decoded again before they are compared.
 */
#include "lorv_core/server/sniff/pane_output.hpp"

#include <gtest/gtest.h>

#include "lorv_core/base/base64.hpp"
#include "testing/support.hpp"

namespace cb = lorv_core::server::sniff::clipboard;
namespace kg = lorv_core::server::sniff::kitty_graphics;
using lorv_core::base::base64::encode;
using lorv_core::wire::protocol::DaemonMsg;

namespace {

// Keeps both sniffers alive between runs, so their state carries over, and gathers the replies of
// all runs.
struct Reader {
    cb::ClipboardSniffer clipboard;
    kg::GraphicsSniffer graphics;
    std::vector<std::string> replies;

    // This sets only what the clipboard sniffer believes. The flag given to run() is separate, so
    // a test can make the two disagree.
    explicit Reader(bool controller) {
        clipboard.set_controller(controller ? std::optional<std::string>("c") : std::nullopt, true);
    }
    lorv_core::server::sniff::FilteredChunk run(std::string_view chunk, bool controller = true) {
        return lorv_core::server::sniff::filter_chunk(clipboard, graphics, chunk, controller,
                                                      [&](std::string_view r) { replies.emplace_back(r); });
    }
};

// std::get throws if the frame is not output, so a frame of the wrong kind fails the test here.
std::string text_of(const lorv_core::server::sniff::GraphicsFrame& f) {
    const auto& b = std::get<DaemonMsg::Output>(f).bytes;
    return std::string(b.begin(), b.end());
}

// A write takes three sequences: one opens it with the id, one carries the MIME type and data, and
// a bare wdata ends it.
std::string clipboard_write(std::string_view id) {
    return "\x1b]5522;type=write:id=" + std::string(id) + "\x07\x1b]5522;type=wdata:mime=" + encode("image/png") + ";" +
           encode("PNG") + "\x07\x1b]5522;type=wdata\x07";
}

}  // namespace

TEST(FilterChunk, PlainOutputIsOneMessage) {
    Reader r(true);
    auto out = r.run("hello \x1b[1m");
    EXPECT_EQ(out.output, "hello \x1b[1m");
    // An empty frame list does not mean an empty chunk: plain text is then found in output alone.
    EXPECT_TRUE(out.frames.empty());
    // Other OSC sequences come through whole, as one output frame at most.
    auto titled = r.run("\x1b]0;t\x07x");
    EXPECT_EQ(titled.output, "\x1b]0;t\x07x");
    EXPECT_LE(titled.frames.size(), 1u);
}

TEST(FilterChunk, FramesKeepStreamOrder) {
    Reader r(true);
    std::string chunk = "a" + clipboard_write("w") + "b\x1b_Ga=T,i=3;" + encode("px") + "\x1b\\c\x1b_Ga=d,i=3\x1b\\d" +
                        "\x1b_Ga=q,i=4\x1b\\";
    auto out = r.run(chunk);
    EXPECT_EQ(out.output, "abcd");
    // Four pieces of text, the clipboard write, the image and the delete make seven. The query
    // adds no frame; it shows up only as a reply.
    ASSERT_EQ(out.frames.size(), 7u);
    EXPECT_EQ(text_of(out.frames[0]), "a");
    auto w = std::get<DaemonMsg::ClipboardWrite>(out.frames[1]).bytes;
    EXPECT_EQ(cb::ClipboardWrite::decode_frame(std::string(w.begin(), w.end())),
              (cb::ClipboardWrite{"image/png", "PNG", "w"}));
    EXPECT_EQ(text_of(out.frames[2]), "b");
    auto img = std::get<DaemonMsg::Image>(out.frames[3]).bytes;
    EXPECT_EQ(kg::Image::decode_frame_owned(std::string(img.begin(), img.end()))->data, "px");
    EXPECT_EQ(text_of(out.frames[4]), "c");
    EXPECT_TRUE(std::holds_alternative<DaemonMsg::DeleteImage>(out.frames[5]));
    EXPECT_EQ(text_of(out.frames[6]), "d");
    EXPECT_EQ(r.replies, std::vector<std::string>{"\x1b_Gi=4;OK\x1b\\"});
}

TEST(FilterChunk, WriteWithoutControllerIsAnsweredBusy) {
    Reader r(true);
    // The sniffer allowed the write, but the controller is gone when it ends.
    auto out = r.run(clipboard_write("x y"), false);
    EXPECT_EQ(out.output, "");
    EXPECT_TRUE(out.frames.empty());
    EXPECT_EQ(r.replies, std::vector<std::string>{"\x1b]5522;type=write:status=EBUSY:id=xy\x1b\\"});
}

TEST(FilterChunk, MediumTransfersResolvedOnlyWhenLocal) {
    lorv_testing::TempDir dir;
    lorv_testing::write_file(dir / "px", "pixels");
    // With t=f the payload is the encoded path of a file, not the pixels.
    std::string cmd = "\x1b_Ga=T,t=f;" + encode((dir / "px").string()) + "\x1b\\";
    Reader remote(true);
    EXPECT_TRUE(remote.run(cmd).frames.empty());
    Reader local(true);
    // File media are off by default, which is why the remote reader yields no frame. Once allowed,
    // the frame carries the file's contents instead of its path.
    local.graphics.parser().allow_file_media = true;
    auto out = local.run(cmd);
    ASSERT_EQ(out.frames.size(), 1u);
    auto img = std::get<DaemonMsg::Image>(out.frames[0]).bytes;
    EXPECT_EQ(kg::Image::decode_frame_owned(std::string(img.begin(), img.end()))->data, "pixels");
}
