// Images a program writes to the clipboard: the checks before anything is
// written, and the pane writing them one at a time and answering each.

#include "lorv_app/terminal/view/clipboard_writes.hpp"

#include "lorv_app/terminal/images/image_samples.hpp"
#include "view_fixture.hpp"

namespace {

using namespace view_testing;
namespace cb = lorv_core::server::sniff::clipboard;

// Copies byte for byte, zero bytes included, so image data survives the trip through a string.
std::string as_text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

TEST(ClipboardImageChecks, OnlyTheFixedTypesWithTheirOwnSignatureAndWithinTheLimits) {
    const auto png = as_text(encode_png(8, 4));
    struct Case {
        std::string mime, data, refusal;
    };
    // An empty refusal means the image is accepted. The type is matched exactly, so capitals or a
    // parameter are refused even with good PNG bytes, while image/jpg passes as a JPEG. The halved
    // PNG still has its signature and so gets past that check, to fail as an image; the one 16385
    // wide is whole but too large.
    const std::vector<Case> cases = {
        {"image/png", png, ""},
        {"image/jpg", as_text(encode_jpeg(8, 4)), ""},
        {"image/jpeg", png, "image signature does not match its MIME type"},
        {"IMAGE/PNG", png, "unsupported image MIME type"},
        {"image/png; charset=x", png, "unsupported image MIME type"},
        {"text/plain", "hi", "unsupported image MIME type"},
        {"image/png", png.substr(0, png.size() / 2), "invalid or oversized image"},
        {"image/png", as_text(encode_png(16385, 1)), "invalid or oversized image"},
    };
    for (const auto& c : cases) {
        auto r = tv::validate_clipboard_image(cb::ClipboardWrite{c.mime, c.data, std::nullopt});
        if (c.refusal.empty()) {
            ASSERT_TRUE(r) << c.mime << ": " << r.error();
            EXPECT_EQ(as_text(r->bytes), c.data);
        } else {
            ASSERT_FALSE(r) << c.mime;
            // Only the start is compared, which leaves room for detail after the fixed words.
            EXPECT_TRUE(r.error().starts_with(c.refusal)) << c.mime << ": " << r.error();
        }
    }
}

using RemoteClipboardTest = TerminalViewTest;

TEST_F(RemoteClipboardTest, WritesAreWrittenInOrderAndEachAnsweredOnce) {
    // The bytes are a PNG whatever type is named, so naming image/jpeg makes a write that must be
    // refused.
    const auto write = [&](std::string mime, std::optional<std::string> id) {
        return DaemonMsg::ClipboardWrite{bytes(cb::ClipboardWrite{std::move(mime), as_text(encode_png(2, 2)), std::move(id)}.encode_frame())};
    };
    peer.send({write("image/png", "a1")});
    // The answer comes back as pane input carrying the write's own id. Waiting for it first means
    // the clipboard is read only after the write is done.
    EXPECT_EQ(pumped_input(), cb::response_for("write", "a1", "DONE"));
    auto clip = platform.read_clipboard();
    ASSERT_TRUE(clip);
    ASSERT_EQ(clip->entries.size(), 1u);
    EXPECT_EQ(clip->entries[0].kind, ClipboardEntry::Kind::Image);
    // The next one is taken once the first is answered.
    peer.send({write("image/jpeg", std::nullopt)});
    // A write without an id is still answered, and the signature mismatch is reported as EINVAL.
    EXPECT_EQ(pumped_input(), cb::response_for("write", std::nullopt, "EINVAL"));
    // A refusal has to clear the flag just as a success does, as the pane takes one write at a
    // time.
    EXPECT_FALSE(v().clipboard_write_in_flight);
}

TEST_F(RemoteClipboardTest, PastingAnImageLeavesItToTheProgramWithCtrlV) {
    platform.write_clipboard(ClipboardItem{{ClipboardEntry::of_image("image/png", encode_png(2, 2))}});
    app.update(view, [](tv::TerminalView& t, Context<tv::TerminalView>& cx) { t.paste_from_clipboard(cx); });
    // 0x16 is the control byte of Ctrl+V (0x56 & 0x1f). The program gets the key alone and none of
    // the image's bytes.
    EXPECT_EQ(next_input(), "\x16");
}

}  // namespace
