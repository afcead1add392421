#pragma once
// The side channels a pane's reader takes out of each output chunk before
// anything else sees it: clipboard requests first, then kitty graphics
// commands. What is left is the chunk's output; images, deletions and
// clipboard writes become frames in stream order; replies go back to the
// program through the pane's PTY.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lorv_core/server/sniff/clipboard.hpp"
#include "lorv_core/server/sniff/kitty_graphics.hpp"
#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_core::server::sniff {

// One piece of a chunk's fan-out, in stream order.
using GraphicsFrame = std::variant<wire::protocol::DaemonMsg::Output, wire::protocol::DaemonMsg::Image,
                                   wire::protocol::DaemonMsg::DeleteImage, wire::protocol::DaemonMsg::ClipboardWrite>;

// Writes reply bytes into the pane's PTY under its writer lock (write all,
// flush, errors ignored).
using ReplyWriter = std::function<void(std::string_view)>;

// Turns the graphics sniffer's result for `chunk` into filtered output,
// frames and replies. With no result the chunk is the output (and also an
// output frame when `add_output_frame` is set).
void process_graphics_output(std::optional<std::vector<kitty_graphics::Segment>> result, std::string_view chunk,
                             bool add_output_frame, std::string& filtered, std::vector<GraphicsFrame>& frames,
                             const ReplyWriter& write_reply);

struct FilteredChunk {
    std::string output;                 // what the OSC sniffer, ring and modes see
    std::vector<GraphicsFrame> frames;  // empty: the output goes out as one message
};

// Runs the clipboard sniffer, then the graphics sniffer on what passes it.
// The caller has bound the clipboard sniffer to the current controller and
// set the graphics parser's file-media permission.
FilteredChunk filter_chunk(clipboard::ClipboardSniffer& clipboard, kitty_graphics::GraphicsSniffer& graphics,
                           std::string_view chunk, bool has_controller, const ReplyWriter& write_reply);

}  // namespace lorv_core::server::sniff
