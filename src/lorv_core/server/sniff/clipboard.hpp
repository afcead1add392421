#pragma once
// The clipboard side channel of pane output: OSC 5522 clipboard requests and
// the private-mode 5522 query are taken out of the stream, answered in-band,
// and finished writes handed on for the controlling client.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lorv_core/server/sniff/stream_segments.hpp"

namespace lorv_core::server::sniff::clipboard {

inline constexpr std::size_t kMaxData = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxChunk = 4096;
inline constexpr std::size_t kMaxBody = 8192;

// One finished clipboard write from a program.
struct ClipboardWrite {
    std::string mime;
    std::string data;
    std::optional<std::string> id;

    // The frame carried by DaemonMsg::ClipboardWrite: u16 mime length, u16 id
    // length (little-endian), mime, id, data.
    std::string encode_frame() const;
    static std::optional<ClipboardWrite> decode_frame(std::string_view frame);
    bool operator==(const ClipboardWrite&) const = default;
};

// Only ASCII letters, digits and "+-._" are kept.
std::string sanitize_id(std::string_view id);
// ESC ] 5522;type={type}:status={status}[:id={id}] ESC \ .
std::string response_for(std::string_view type, std::optional<std::string_view> id, std::string_view status);

using stream_segments::Passthrough;
using stream_segments::Reply;
using Segment = std::variant<Passthrough, Reply, ClipboardWrite>;

struct WriteState {
    std::string data;
    std::optional<std::string> id;
    std::optional<std::string> mime;
    bool failed = false;
};

// The request handling behind the sniffer.
class Parser {
public:
    bool allow_write = false;
    bool has_controller = false;

    void handle(std::string_view body, std::vector<Segment>& out);
    // A request that grew too long ends the write in progress.
    void overlong(std::vector<Segment>& out);
    void drop_write() { write_.reset(); }

private:
    void feed_data(std::string_view meta_mime, bool has_mime, std::string_view payload, std::vector<Segment>& out);
    void fail(std::string_view status, std::vector<Segment>& out);

    std::optional<WriteState> write_;
};

class ClipboardSniffer {
public:
    // Binds the sniffer to the pane's current controlling client (its token,
    // none without one): a change drops the write in progress. Then sets the
    // permission the controller gave.
    void set_controller(const std::optional<std::string>& controller, bool allow_write);

    // None when the chunk holds nothing of this protocol and passes unchanged.
    std::optional<std::vector<Segment>> sniff(std::string_view chunk);

private:
    enum class State { Ground,
                       Escape,
                       Csi,
                       Osc,
                       OscEscape,
                       Foreign,
                       ForeignEscape,
                       Overlong,
                       OverlongEscape };
    bool fast_path(std::string_view chunk) const;
    void osc_complete(std::string_view terminator, std::vector<Segment>& out);

    bool bound_ = false;
    std::optional<std::string> controller_;
    std::string buffer_;
    State state_ = State::Ground;
    Parser parser_;
};

}  // namespace lorv_core::server::sniff::clipboard
