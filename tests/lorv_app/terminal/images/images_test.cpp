// Inline images: decoding by content with size limits, the decode worker's
// queue and its placements, deletions, and the anchor that keeps an image
// with its text.

#include <fmt/format.h>

#include "image_samples.hpp"
#include "lorv_app/terminal/images/decode_worker.hpp"
#include "lorv_app/terminal/images/image_anchor.hpp"
#include "lorv_app/terminal/images/image_decode.hpp"
#include "lorv_vt/processor.hpp"
#include "lorv_app/terminal/link/peer.hpp"

namespace {

using namespace pane_testing;
namespace kg = lorv_core::server::sniff::kitty_graphics;
using lorv_app::terminal::images::DecodedImage;

std::string str(const Pixels& p) { return std::string(p.begin(), p.end()); }

// Wraps a whole image file in a record. Width and height are left at their defaults, so the
// decoder has to find the size in the bytes themselves.
kg::Image encoded(const Pixels& bytes, std::uint32_t id = 0, std::uint32_t placement = 0) {
    kg::Image img;
    img.data = str(bytes);
    img.format = kg::Format::Png;
    img.image_id = id;
    img.placement_id = placement;
    return img;
}

// An RGBA record whose byte count is given apart from its stated size, so a test can supply too
// few or too many. Every byte is 0x7f, alpha included.
kg::Image raw(std::uint32_t w, std::uint32_t h, std::size_t bytes, std::uint32_t id = 0, std::uint32_t placement = 0) {
    kg::Image img;
    img.data = std::string(bytes, '\x7f');
    img.width = w;
    img.height = h;
    img.format = kg::Format::Rgba;
    img.image_id = id;
    img.placement_id = placement;
    return img;
}

TEST(ImageDecode, EveryFormatIsRecognisedByItsContent) {
    struct Case {
        std::string name;
        Pixels bytes;
        // Largest difference allowed per colour channel. JPEG is lossy and gets 40; the other
        // three must give back the exact colours.
        int tolerance;
    };
    std::vector<Case> cases = {{"png", encode_png(8, 4), 0},
                               {"jpeg", encode_jpeg(16, 8), 40},
                               {"gif", encode_gif(8, 4), 0},
                               {"webp", encode_webp(8, 4), 0}};
    for (const auto& c : cases) {
        // The record says PNG whatever the content is.
        auto img = lorv_app::terminal::images::decode_image(encoded(c.bytes));
        ASSERT_TRUE(img) << c.name;
        std::uint32_t w = c.name == "jpeg" ? 16 : 8;
        EXPECT_EQ(img->width, w) << c.name;
        EXPECT_EQ(img->rgba.size(), std::size_t(img->width) * img->height * 4);
        auto near = [&](std::uint8_t got, int want) { return std::abs(int(got) - want) <= c.tolerance; };
        const std::uint8_t* left = &img->rgba[0];
        // The last pixel of the first row, which is blue: for width 8 it starts at byte 7 × 4 =
        // 28.
        const std::uint8_t* right = &img->rgba[(w - 1) * 4];
        EXPECT_TRUE(near(left[0], 255) && near(left[2], 0) && left[3] == 255) << c.name;
        EXPECT_TRUE(near(right[0], 0) && near(right[2], 255)) << c.name;
    }
}

TEST(ImageDecode, LimitsAndBrokenData) {
    // 16384 × 4096 × 4 bytes is exactly 256 MiB, so both the side limit and the byte limit include
    // their own value.
    EXPECT_TRUE(lorv_app::terminal::images::within_image_limits(16384, 4096));
    EXPECT_FALSE(lorv_app::terminal::images::within_image_limits(16385, 1));
    EXPECT_FALSE(lorv_app::terminal::images::within_image_limits(1, 16385));
    EXPECT_FALSE(lorv_app::terminal::images::within_image_limits(16384, 4097));  // more than 256 MiB of pixels
    EXPECT_FALSE(lorv_app::terminal::images::within_image_limits(0, 5));
    // One row of 16385 pixels takes only 65540 bytes, far below the byte limit, so it is the side
    // limit that has to refuse these two files.
    EXPECT_FALSE(lorv_app::terminal::images::decode_image(encoded(encode_png(16385, 1))));
    EXPECT_FALSE(lorv_app::terminal::images::decode_image(encoded(encode_gif(16385, 1))));
    auto png = encode_png(8, 4);
    // The first half still carries the PNG signature, so the data looks like a PNG and the failure
    // has to come from decoding it.
    png.resize(png.size() / 2);
    EXPECT_FALSE(lorv_app::terminal::images::decode_image(encoded(png)));
    EXPECT_FALSE(lorv_app::terminal::images::decode_image(encoded(Pixels{'h', 'e', 'l', 'l', 'o'})));
    // A raw bitmap too large is refused before anything is inflated.
    EXPECT_FALSE(lorv_app::terminal::images::decode_image(raw(20000, 1, 80000)));
}

TEST(ImageDecode, RawBitmapsNeedAllTheirBytes) {
    // 2 × 2 pixels of 4 bytes need 16, so 15 is one byte short and the next call has exactly
    // enough.
    EXPECT_FALSE(lorv_app::terminal::images::decode_image(raw(2, 2, 15)));
    auto ok = lorv_app::terminal::images::decode_image(raw(2, 2, 16));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->width, 2u);
    EXPECT_FALSE(lorv_app::terminal::images::decode_image(raw(0, 2, 16)));
    // Bytes past the stated size are dropped, not kept as pixels.
    auto longer = lorv_app::terminal::images::decode_image(raw(2, 2, 40));
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->rgba.size(), 16u);
    // Three bytes per pixel become four. As the input holds nothing but 0x7f, the 255 at the end
    // can only be the opaque alpha added by the decoder.
    kg::Image rgb = raw(1, 1, 3);
    rgb.format = kg::Format::Rgb;
    auto widened = lorv_app::terminal::images::decode_image(rgb);
    ASSERT_TRUE(widened);
    EXPECT_EQ(widened->rgba, (std::vector<std::uint8_t>{0x7f, 0x7f, 0x7f, 255}));
}

// A worker whose decoder waits at a gate, so the test decides when frames
// leave the queue.
struct GatedWorker {
    std::shared_ptr<lorv_app::terminal::images::DecodeInbox> inbox = std::make_shared<lorv_app::terminal::images::DecodeInbox>();
    std::shared_ptr<lorv_app::terminal::images::ImageStore> store = std::make_shared<lorv_app::terminal::images::ImageStore>();
    // A count of frames allowed through, not a flag. Each decode waits until it is above zero and
    // then takes one, so storing 10 lets ten frames pass.
    std::shared_ptr<std::atomic<int>> open = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);
    // Optional so that a test can destroy the worker early and look at what it left behind. The
    // destructor's body runs before any member is destroyed, so the gate is already open when the
    // worker goes.
    std::optional<lorv_app::terminal::images::DecodeWorker> worker;

    GatedWorker() {
        worker.emplace(lorv_app::terminal::images::DecodeWorker::spawn_with_decoder(
            inbox, store,
            [open = open](kg::Image img) {
                while (open->load() <= 0) std::this_thread::sleep_for(1ms);
                open->fetch_sub(1);
                return lorv_app::terminal::images::decode_image(std::move(img));
            },
            [wakes = wakes] { wakes->fetch_add(1); }));
    }
    ~GatedWorker() { open->store(1 << 20); }  // lets the worker finish before it is joined
    std::size_t placements() {
        return store->with([](lorv_app::terminal::images::StoreInner& s) { return s.placements.size(); });
    }
    std::size_t queued() {
        std::lock_guard l(inbox->mu);
        return inbox->queue.size();
    }
    bool busy() {
        std::lock_guard l(inbox->mu);
        return inbox->busy;
    }
};

TEST(DecodeWorker, AtMostFourWaitAndTheOldestGoes) {
    GatedWorker g;
    g.worker->enqueue(raw(1, 1, 4), 0, 0);
    ASSERT_TRUE(eventually([&] { return g.busy(); }));  // the first is being decoded
    for (int i = 0; i < 5; ++i) g.worker->enqueue(raw(1, 1, 4), i + 1, 0);
    EXPECT_EQ(g.queued(), 4u);
    // Declared after the worker's holder, so the mutex is released again before the worker is
    // joined.
    std::lock_guard l(g.inbox->mu);
    EXPECT_EQ(g.inbox->queue.front().anchor_line, 2);
}

TEST(DecodeWorker, ANewerFrameOfTheSameImageReplacesTheOlder) {
    for (bool first_in_decoding : {false, true}) {
        GatedWorker g;
        if (first_in_decoding) {
            g.worker->enqueue(raw(1, 1, 4, 5, 1), 1, 0);
            ASSERT_TRUE(eventually([&] { return g.busy(); }));
        } else {
            g.worker->enqueue(raw(1, 1, 4, 9, 9), 0, 0);  // keeps the worker busy
            ASSERT_TRUE(eventually([&] { return g.busy(); }));
            g.worker->enqueue(raw(1, 1, 4, 5, 1), 1, 0);
        }
        g.worker->enqueue(raw(1, 1, 4, 5, 1), 2, 0);
        {
            std::lock_guard l(g.inbox->mu);
            // The frame in the decoder counts as pending too. In the first case images 9 and 5
            // give two entries; in the second both frames belong to image 5, placement 1, and
            // share one.
            ASSERT_EQ(g.inbox->pending.size(), first_in_decoding ? 1u : 2u);
        }
        g.open->store(10);
        ASSERT_TRUE(eventually([&] { return !g.busy() && g.queued() == 0; }));
        // Gives a superseded result that is published late the time to show up before the
        // placements are read.
        std::this_thread::sleep_for(50ms);
        auto lines = g.store->with([](lorv_app::terminal::images::StoreInner& s) {
            std::vector<std::int64_t> out;
            for (auto& p : s.placements)
                if (p.image_id == 5) out.push_back(p.anchor_line);
            return out;
        });
        EXPECT_EQ(lines, std::vector<std::int64_t>{2}) << first_in_decoding;
    }
}

TEST(DecodeWorker, UnnamedImagesNeverReplaceEachOtherAndTheOldestIsEvicted) {
    GatedWorker g;
    g.open->store(1000);
    // Frames go in one at a time, each placed before the next is sent, because a burst would
    // overflow the queue of four and lose some. Their image id is 0, which marks them as unnamed.
    for (int i = 0; i < 256; ++i) {
        g.worker->enqueue(raw(1, 1, 4), i, 0);
        ASSERT_TRUE(eventually([&] { return g.placements() == std::size_t(i + 1); }));
    }
    // The painter drew the oldest one.
    g.store->with([](lorv_app::terminal::images::StoreInner& s) { s.placements[0].painted->store(true); });
    // Taken before the eviction, as the only way to tell afterwards that the retired image is the
    // one that was at the front.
    auto oldest = g.store->with([](lorv_app::terminal::images::StoreInner& s) { return s.placements[0].image; });
    g.worker->enqueue(raw(1, 1, 4), 256, 0);
    ASSERT_TRUE(eventually([&] {
        return g.store->with([](lorv_app::terminal::images::StoreInner& s) { return s.placements.front().anchor_line == 1; });
    }));
    g.store->with([&](lorv_app::terminal::images::StoreInner& s) {
        EXPECT_EQ(s.placements.size(), 256u);
        ASSERT_EQ(s.retired.size(), 1u);
        EXPECT_EQ(s.retired[0], oldest);
    });
    // Evicting an unpainted one retires nothing.
    g.worker->enqueue(raw(1, 1, 4), 257, 0);
    ASSERT_TRUE(eventually([&] {
        return g.store->with([](lorv_app::terminal::images::StoreInner& s) { return s.placements.front().anchor_line == 2; });
    }));
    g.store->with([&](lorv_app::terminal::images::StoreInner& s) { EXPECT_EQ(s.retired.size(), 1u); });
    // One wake for each placed frame: 256 to fill the store, then two that each evicted an older
    // one.
    EXPECT_EQ(g.wakes->load(), 258);
}

TEST(DecodeWorker, StoppingPublishesWhatIsQueuedAndABadFrameWakesNothing) {
    GatedWorker g;
    g.worker->enqueue(raw(0, 1, 4), 0, 0);  // width 0: dropped
    // With the bad frame these make four, so none is pushed out even if the worker has not taken
    // the first one yet.
    for (int i = 1; i <= 3; ++i) g.worker->enqueue(raw(1, 1, 4), i, 0);
    g.open->store(100);
    // The gate has to be opened before this, or the join would wait for ever. Once it returns, the
    // placements and wakes are final and can be checked without polling.
    g.worker.reset();  // joins after the queue is done
    EXPECT_EQ(g.placements(), 3u);
    EXPECT_EQ(g.wakes->load(), 3);
}

TEST(DecodeWorker, DeletionsByImageAndPlacement) {
    GatedWorker g;
    g.open->store(100);
    g.worker->enqueue(raw(1, 1, 4, 7, 1), 0, 0);
    g.worker->enqueue(raw(1, 1, 4, 8, 3), 0, 0);
    g.worker->enqueue(raw(1, 1, 4, 9, 3), 0, 0);
    g.worker->enqueue(raw(1, 1, 4, 10, 4), 0, 0);
    ASSERT_TRUE(eventually([&] { return g.placements() == 4; }));
    // Image ids in the order they were placed. The checks below read them straight after each
    // removal without waiting, so a removal must have taken effect when the call returns.
    auto ids = [&] {
        return g.store->with([](lorv_app::terminal::images::StoreInner& s) {
            std::vector<std::uint32_t> out;
            for (auto& p : s.placements) out.push_back(p.image_id);
            return out;
        });
    };
    // Builds a selector's payload: the letter, then image id and placement as four bytes each,
    // lowest byte first. For 'I', 7, 0 that is 'I' 7 0 0 0 0 0 0 0, nine bytes in all.
    auto sel = [](char c, std::uint32_t id, std::uint32_t placement) {
        protocol::Bytes b{std::uint8_t(c)};
        for (auto v : {id, placement})
            for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
        return *lorv_app::terminal::images::ImageSelector::from_payload(b);
    };
    // A letter that names no kind of deletion removes nothing, even though the image and placement
    // match.
    g.worker->remove(sel('x', 7, 1));
    EXPECT_EQ(ids(), (std::vector<std::uint32_t>{7, 8, 9, 10}));
    // Image 7 was placed with placement 1, so a placement of 0 in the request stands for any.
    g.worker->remove(sel('I', 7, 0));
    EXPECT_EQ(ids(), (std::vector<std::uint32_t>{8, 9, 10}));
    g.worker->remove(sel('p', 0, 3));  // any image with placement 3
    EXPECT_EQ(ids(), (std::vector<std::uint32_t>{10}));
    g.worker->remove(sel('a', 0, 0));
    EXPECT_TRUE(ids().empty());
    // Eight bytes are one short of a full selector, so none is made.
    EXPECT_FALSE(lorv_app::terminal::images::ImageSelector::from_payload(protocol::Bytes(8, 'a')));
}

TEST(DecodeWorker, DeletingTheImageBeingDecodedDropsItsResult) {
    GatedWorker g;
    g.worker->enqueue(raw(1, 1, 4, 7, 0), 0, 0);
    ASSERT_TRUE(eventually([&] { return g.busy(); }));
    // Image 7 is now both in the decoder and in the queue. The deletion has to catch both: the
    // queued frame is removed, leaving only image 6, and the running one is marked so that its
    // result is dropped.
    g.worker->enqueue(raw(1, 1, 4, 7, 0), 0, 0);
    g.worker->enqueue(raw(1, 1, 4, 6, 0), 0, 0);
    protocol::Bytes del{'i', 7, 0, 0, 0, 0, 0, 0, 0};
    g.worker->remove(*lorv_app::terminal::images::ImageSelector::from_payload(del));
    {
        std::lock_guard l(g.inbox->mu);
        EXPECT_TRUE(g.inbox->cancel_current);
        EXPECT_EQ(g.inbox->queue.size(), 1u);
    }
    g.open->store(100);
    ASSERT_TRUE(eventually([&] { return g.placements() == 1; }));
    // Image 7 was first in line, so if its result were kept it would be at index 0 once image 6
    // has followed. The pause gives both the time to arrive.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(g.store->with([](lorv_app::terminal::images::StoreInner& s) { return s.placements[0].image_id; }), 6u);
}

TEST(ImageAnchor, ImagesStayWithTheirTextWhenScrolledBackAndWhenTheScrollbackIsFull) {
    lorv_vt::Config cfg;
    cfg.scrollback = 5;
    lorv_vt::Terminal term(4, 10, cfg, nullptr);
    lorv_vt::Processor parser;
    // Three line ends bring the cursor to row 3, the last of the four rows, without scrolling
    // anything yet.
    parser.advance(term, "a\r\nb\r\nc\r\n");
    auto anchor = lorv_app::terminal::images::image_anchor(term);
    EXPECT_EQ(lorv_app::terminal::images::anchor_grid_line(term, anchor.line), std::optional<int>(3));
    term.scroll_display(2);  // looking back changes nothing
    EXPECT_EQ(lorv_app::terminal::images::image_anchor(term).line, anchor.line);
    std::string many;
    // The cursor is on the last row, so each line end scrolls by one. Seven of them take the
    // anchored row from 3 to -4, still inside the five history rows -5 to -1.
    for (int i = 0; i < 7; ++i) many += "x\r\n";
    parser.advance(term, many);  // the scrollback fills up and keeps turning
    EXPECT_EQ(term.history_size(), 5);
    EXPECT_EQ(lorv_app::terminal::images::anchor_grid_line(term, anchor.line), std::optional<int>(3 - 7));
    // Two more lines move the anchored row to -6, one past the oldest row kept.
    parser.advance(term, "y\r\ny\r\n");
    EXPECT_EQ(lorv_app::terminal::images::anchor_grid_line(term, anchor.line), std::nullopt);  // its text left the scrollback
}

TEST(ImageMessages, AnImageIsPlacedAtTheCursorAndDeleted) {
    Peer p;
    p.send({DaemonMsg::Output{bytes("line\r\nnext ")}});
    ASSERT_TRUE(shows(*p.rt, "next"));
    kg::Image img = encoded(encode_png(4, 2), 3, 1);
    p.send({DaemonMsg::Image{bytes(img.encode_frame())}});
    auto placed = [&] { return p.state().images->with([](lorv_app::terminal::images::StoreInner& s) { return s.placements; }); };
    ASSERT_TRUE(eventually([&] { return placed().size() == 1; }));
    auto pl = placed()[0];
    EXPECT_EQ(pl.anchor_line, 1);
    EXPECT_EQ(pl.anchor_column, 5u);
    EXPECT_EQ(pl.width, 4u);
    EXPECT_EQ(pl.image->bgra[0], 0);  // red left half, stored as BGRA
    EXPECT_EQ(pl.image->bgra[2], 255);
    p.send({DaemonMsg::Image{bytes("short")}});  // undecodable record: dropped
    // The image has placement 1 and the request gives 0, which again matches any. Its success also
    // shows that the pane went on handling messages after the short record.
    p.send({DaemonMsg::DeleteImage{bytes(kg::DeleteRequest{3, 0, 'i'}.encode_frame())}});
    ASSERT_TRUE(eventually([&] { return placed().empty(); }));
}

TEST(ImageCells, RequestedCellsElseThePixelSizeOverTheCell) {
    kg::Image png = encoded(encode_png(40, 50));
    EXPECT_EQ(lorv_app::terminal::images::image_cells(png, 10, 20), (lorv_app::terminal::images::ImageCells{4, 3}));  // 2.5 rows round up
    // A requested count replaces only its own direction: the columns still come from 40 / 10 = 4.
    png.rows = 1;
    EXPECT_EQ(lorv_app::terminal::images::image_cells(png, 10, 20), (lorv_app::terminal::images::ImageCells{4, 1}));
    EXPECT_EQ(lorv_app::terminal::images::image_cells(encoded(encode_png(40, 50)), 0, 0), std::nullopt);  // no cell size yet
    kg::Image raw;
    raw.format = kg::Format::Rgba;
    raw.width = 3;
    raw.height = 70;
    // Both directions round up: 3 / 10 gives one column, 70 / 20 = 3.5 gives four rows.
    EXPECT_EQ(lorv_app::terminal::images::image_cells(raw, 10, 20), (lorv_app::terminal::images::ImageCells{1, 4}));  // at least one column
    raw.columns = 6;
    raw.rows = 2;
    // With both counts requested the cell size is not needed, so even 0 × 0 gives an answer.
    EXPECT_EQ(lorv_app::terminal::images::image_cells(raw, 0, 0), (lorv_app::terminal::images::ImageCells{6, 2}));
    raw = {};
    raw.format = kg::Format::Rgba;
    EXPECT_EQ(lorv_app::terminal::images::image_cells(raw, 10, 20), std::nullopt);  // no size at all
    // A pixel size the decoder refuses covers no cells: nothing will be drawn.
    raw.width = raw.height = UINT32_MAX;
    EXPECT_EQ(lorv_app::terminal::images::image_cells(raw, 10, 20), std::nullopt);
    // One side over the limit is enough to refuse, though the other is small.
    raw.width = lorv_app::terminal::images::kMaxImageSide + 1;
    raw.height = 20;
    EXPECT_EQ(lorv_app::terminal::images::image_cells(raw, 10, 20), std::nullopt);
}

TEST(ImageCells, APlacementMovesTheCursorNoFurtherThanScreenAndScrollbackReach) {
    // Rows a program declares are not work to do: past the screen and the
    // scrollback every further line would only be dropped again.
    lorv_vt::Terminal term(6, 20, lorv_vt::Config{.scrollback = 50}, nullptr);
    lorv_vt::Processor parser;
    parser.advance(term, "top\r\n");
    lorv_app::terminal::images::move_cursor_past_image(term, lorv_app::terminal::images::ImageCells{3, UINT32_MAX});
    EXPECT_EQ(term.cursor(), (lorv_vt::Point{5, 3}));
    EXPECT_EQ(term.history_size(), 50);
    EXPECT_EQ(term.grid().lines_pushed(), 52u);  // 56 rows down from the second line
}

TEST(ImageMessages, TheCursorMovesPastAPlacedImageSoTheTextAfterItStartsBelow) {
    Peer p;
    // 20 columns by 6 rows with cells of 10 × 20 pixels. The cell size must be known before the
    // image comes, since the rows and columns it covers are worked out from it.
    p.rt->resize(20, 6, 10, 20);
    p.send({DaemonMsg::Output{bytes("line\r\nnext ")}});
    ASSERT_TRUE(shows(*p.rt, "next"));
    auto cursor = [&] { return p.rt->term->lock()->cursor(); };
    // 40 × 50 pixels at cells of 10 × 20: 4 columns, 3 rows.
    p.send({DaemonMsg::Image{bytes(encoded(encode_png(40, 50)).encode_frame())}});
    p.send({DaemonMsg::Output{bytes("after")}});
    ASSERT_TRUE(shows(*p.rt, "after"));
    EXPECT_EQ(cursor(), (lorv_vt::Point{3, 14}));  // on the picture's last row, right of it

    // Past the bottom the screen scrolls; the first image keeps to its text.
    kg::Image tall = encoded(encode_png(8, 8));
    // At this cell size 8 × 8 pixels would cover a single cell; the requested 10 × 3 makes it run
    // past both the right edge and the bottom.
    tall.columns = 10;
    tall.rows = 3;
    p.send({DaemonMsg::Image{bytes(tall.encode_frame())}});
    p.send({DaemonMsg::Output{bytes("X")}});
    ASSERT_TRUE(shows(*p.rt, "X"));
    EXPECT_EQ(cursor(), (lorv_vt::Point{5, 1}));  // 14 + 10 runs past the edge: the next line's start
    EXPECT_EQ(p.rt->term->lock()->history_size(), 1);
    auto placed = [&] { return p.state().images->with([](lorv_app::terminal::images::StoreInner& s) { return s.placements; }); };
    ASSERT_TRUE(eventually([&] { return placed().size() == 2; }));
    EXPECT_EQ(lorv_app::terminal::images::anchor_grid_line(*p.rt->term->lock(), placed()[0].anchor_line), std::optional<int>(1 - 1));
}

}  // namespace

namespace {

TEST(ImageMessages, SeventyBytesDeclaringAHugePictureLeaveThePaneAtOnce) {
    // Through the real server: a picture of 4294967295 × 4294967295 pixels
    // in 70 bytes, then one declaring as many rows, then text. The pane
    // takes the text at once and its emulator stays free to draw.
    LocalServer server;
    // The shell waits at read until the input below arrives, so the pane has its cell size before
    // the pictures come. The payload AAAA is base64 for three zero bytes, one short of a single
    // RGBA pixel.
    auto spawned = pt::RemoteTerminal::spawn_on(
        pt::PaneRoute::local(),
        {.shell = sh("read go; printf '\\033_Ga=T,f=32,s=4294967295,v=4294967295;AAAA\\033\\\\'; "
                     "printf '\\033_Ga=T,f=32,s=1,v=1,c=2,r=4294967295;AAAA\\033\\\\'; echo after-image; sleep 60")});
    ASSERT_TRUE(spawned) << spawned.error().to_string();
    auto& rt = spawned->first;
    rt.resize(40, 10, 10, 20);
    rt.writer->send(protocol::ClientMsg{protocol::ClientMsg::Input{bytes("go\n")}});
    ASSERT_TRUE(shows(rt, "after-image", 60s));
    // The second picture asks for 4294967295 rows, yet the history stays within 10000 lines.
    EXPECT_LE(rt.term->lock()->history_size(), 10000);
}

}  // namespace
