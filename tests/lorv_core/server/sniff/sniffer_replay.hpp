#pragma once
// Replays a byte stream, cut into chunks, through each scanner of pane
// output and reduces what came out to a value that must not depend on where
// the stream was cut. Header only: the split tests and the fuzz target share
// it.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lorv_core/server/sniff/clipboard.hpp"
#include "lorv_core/server/sniff/kitty_graphics.hpp"
#include "lorv_core/server/sniff/osc.hpp"
#include "lorv_core/server/sniff/pane_output.hpp"
#include "lorv_core/server/sniff/pane_sniff.hpp"
#include "lorv_core/server/sniff/term_modes.hpp"

namespace lorv_testing::replay {

using Chunks = std::vector<std::string_view>;

// The chunks of `stream` cut at `cuts` (ascending offsets).
inline Chunks cut(std::string_view stream, const std::vector<std::size_t>& cuts) {
    Chunks out;
    std::size_t from = 0;
    for (std::size_t at : cuts) {
        if (at < from || at > stream.size()) continue;
        out.push_back(stream.substr(from, at - from));
        from = at;
    }
    out.push_back(stream.substr(from));
    return out;
}

inline std::vector<std::string> osc_bodies(const Chunks& chunks) {
    lorv_core::server::sniff::osc::OscTokenizer t({"0", "2", "7", "1337", "133", "9", "777"});
    std::vector<std::string> out;
    for (auto c : chunks) t.feed(c, [&](std::string_view body) { out.emplace_back(body); });
    return out;
}

// What the pane learns in the end: accumulated agent events and the last
// value of every other signal.
struct SnifferFold {
    std::vector<lorv_core::config::cli_agent::AgentEvent> agent_events;
    std::optional<std::string> cwd, remote_host, title, notification;
    std::optional<lorv_core::server::sniff::ShellState> last_prompt;
    bool operator==(const SnifferFold&) const = default;
};

inline SnifferFold osc_sniffer(const Chunks& chunks) {
    lorv_core::server::sniff::OscSniffer s;
    SnifferFold f;
    for (auto c : chunks) {
        auto sig = s.feed(c);
        f.agent_events.insert(f.agent_events.end(), sig.agent_events.begin(), sig.agent_events.end());
        if (sig.cwd) f.cwd = sig.cwd;
        if (sig.remote_host) f.remote_host = sig.remote_host;
        if (sig.title) f.title = sig.title;
        if (sig.notification) f.notification = sig.notification;
        if (!sig.prompts.empty()) f.last_prompt = sig.prompts.back();
    }
    return f;
}

// Pass-through bytes joined, every other segment in order.
template <class Segment, class Passthrough>
struct Stream {
    std::string passed;
    std::vector<Segment> events;
    bool operator==(const Stream&) const = default;

    void add(std::optional<std::vector<Segment>> result, std::string_view chunk) {
        if (!result) {
            passed.append(chunk);
            return;
        }
        for (auto& seg : *result) {
            if (auto* p = std::get_if<Passthrough>(&seg))
                passed += p->bytes;
            else
                events.push_back(std::move(seg));
        }
    }
};

using GraphicsStream = Stream<lorv_core::server::sniff::kitty_graphics::Segment, lorv_core::server::sniff::kitty_graphics::Passthrough>;
using ClipboardStream = Stream<lorv_core::server::sniff::clipboard::Segment, lorv_core::server::sniff::clipboard::Passthrough>;

inline GraphicsStream graphics(const Chunks& chunks, bool allow_file_media = false) {
    lorv_core::server::sniff::kitty_graphics::GraphicsSniffer s;
    s.parser().allow_file_media = allow_file_media;
    GraphicsStream out;
    for (auto c : chunks) out.add(s.sniff(c), c);
    return out;
}

inline ClipboardStream clipboard(const Chunks& chunks, bool allow_write = true) {
    lorv_core::server::sniff::clipboard::ClipboardSniffer s;
    s.set_controller(std::string("controller"), allow_write);
    ClipboardStream out;
    for (auto c : chunks) out.add(s.sniff(c), c);
    return out;
}

// The reader's whole filter: output bytes, the frames other than output in
// order, and the replies written to the program.
struct Filtered {
    std::string output;
    std::vector<lorv_core::server::sniff::GraphicsFrame> frames;
    std::vector<std::string> replies;
    std::vector<std::uint16_t> modes;
    bool operator==(const Filtered&) const = default;
};

inline Filtered filter(const Chunks& chunks, bool has_controller = true) {
    using Output = lorv_core::wire::protocol::DaemonMsg::Output;
    lorv_core::server::sniff::clipboard::ClipboardSniffer cs;
    lorv_core::server::sniff::kitty_graphics::GraphicsSniffer gs;
    lorv_core::server::sniff::term_modes::TerminalModes modes;
    cs.set_controller(has_controller ? std::optional<std::string>("c") : std::nullopt, true);
    Filtered out;
    for (auto c : chunks) {
        auto r = lorv_core::server::sniff::filter_chunk(cs, gs, c, has_controller,
                                                        [&](std::string_view reply) { out.replies.emplace_back(reply); });
        out.output += r.output;
        modes.feed(r.output);
        if (r.frames.empty() && !r.output.empty()) {
            r.frames.emplace_back(Output{lorv_core::wire::protocol::Bytes(r.output.begin(), r.output.end())});
        }
        // Output merged across frames and chunks; everything else keeps its
        // place between the output bytes.
        for (auto& f : r.frames) {
            auto* o = std::get_if<Output>(&f);
            auto* last = out.frames.empty() ? nullptr : std::get_if<Output>(&out.frames.back());
            if (o && last)
                last->bytes.insert(last->bytes.end(), o->bytes.begin(), o->bytes.end());
            else
                out.frames.push_back(std::move(f));
        }
    }
    out.modes = modes.set();
    return out;
}

}  // namespace lorv_testing::replay
