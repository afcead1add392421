/*
 * Splits a chunk in two passes: the clipboard sniffer cuts it into items, and each passthrough
 * item then goes through the graphics sniffer. Both passes append to the same output string and
 * frame list, which keeps stream order, while replies are written as soon as they are met.
 */
#include "lorv_core/server/sniff/pane_output.hpp"

namespace lorv_core::server::sniff {

namespace kg = kitty_graphics;
namespace cb = clipboard;
using wire::protocol::Bytes;
using wire::protocol::DaemonMsg;

namespace {

Bytes to_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The limit applies to the encoded frame, header included; a larger image is dropped without a
// reply.
void add_image(const kg::Image& image, std::vector<GraphicsFrame>& frames) {
    std::string frame = image.encode_frame();
    if (frame.size() > kg::kMaxFrame) return;
    frames.emplace_back(DaemonMsg::Image{to_bytes(frame)});
}

}  // namespace

void process_graphics_output(std::optional<std::vector<kg::Segment>> result, std::string_view chunk,
                             bool add_output_frame, std::string& filtered, std::vector<GraphicsFrame>& frames,
                             const ReplyWriter& write_reply) {
    if (!result) {
        filtered.append(chunk);
        if (add_output_frame && !chunk.empty()) frames.emplace_back(DaemonMsg::Output{to_bytes(chunk)});
        return;
    }
    for (auto& segment : *result) {
        if (auto* p = std::get_if<kg::Passthrough>(&segment)) {
            filtered += p->bytes;
            frames.emplace_back(DaemonMsg::Output{to_bytes(p->bytes)});
        } else if (auto* r = std::get_if<kg::Reply>(&segment)) {
            write_reply(r->bytes);
        } else if (auto* i = std::get_if<kg::Image>(&segment)) {
            add_image(*i, frames);
        } else if (auto* m = std::get_if<kg::MediumTransfer>(&segment)) {
            // The file or shared memory is read here, when its turn in the stream comes; if that
            // yields no image, no frame is added.
            if (auto image = m->resolve()) add_image(*image, frames);
        } else if (auto* d = std::get_if<kg::DeleteRequest>(&segment)) {
            frames.emplace_back(DaemonMsg::DeleteImage{to_bytes(d->encode_frame())});
        }
    }
}

FilteredChunk filter_chunk(cb::ClipboardSniffer& clipboard, kg::GraphicsSniffer& graphics, std::string_view chunk,
                           bool has_controller, const ReplyWriter& write_reply) {
    FilteredChunk out;
    auto items = clipboard.sniff(chunk);
    if (!items) {
        // With false, a chunk that neither sniffer touches leaves frames empty, which tells the
        // caller to send the output as one message.
        process_graphics_output(graphics.sniff(chunk), chunk, false, out.output, out.frames, write_reply);
        return out;
    }
    for (auto& item : *items) {
        if (auto* p = std::get_if<cb::Passthrough>(&item)) {
            // Once the chunk is split, text needs its own frames to keep its place. "ab", a
            // clipboard write, "cd" become three frames when there is a controller, while output
            // holds "abcd".
            process_graphics_output(graphics.sniff(p->bytes), p->bytes, true, out.output, out.frames, write_reply);
        } else if (auto* r = std::get_if<cb::Reply>(&item)) {
            write_reply(r->bytes);
        } else if (auto* w = std::get_if<cb::ClipboardWrite>(&item)) {
            if (has_controller) {
                out.frames.emplace_back(DaemonMsg::ClipboardWrite{to_bytes(w->encode_frame())});
            } else {
                // With no controller to take the write, the program is told EBUSY under its own
                // id, if it gave one. The view borrows from the item, which outlives the call.
                std::optional<std::string_view> id;
                if (w->id) id = *w->id;
                write_reply(cb::response_for("write", id, "EBUSY"));
            }
        }
    }
    return out;
}

}  // namespace lorv_core::server::sniff
