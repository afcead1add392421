#pragma once
// The pieces the in-band protocol sniffers cut a chunk of pane output into:
// bytes that go on unchanged, and replies to write back to the program.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lorv_core::server::sniff::stream_segments {

struct Passthrough {
    std::string bytes;
    bool operator==(const Passthrough&) const = default;
};

struct Reply {
    std::string bytes;
    bool operator==(const Reply&) const = default;
};

// Appends pass-through bytes, merged into a pass-through segment at the end.
template <class Segment>
void pass(std::vector<Segment>& out, std::string_view bytes) {
    if (bytes.empty()) return;
    if (!out.empty()) {
        if (auto* p = std::get_if<Passthrough>(&out.back())) {
            p->bytes.append(bytes);
            return;
        }
    }
    out.emplace_back(Passthrough{std::string(bytes)});
}

}  // namespace lorv_core::server::sniff::stream_segments
