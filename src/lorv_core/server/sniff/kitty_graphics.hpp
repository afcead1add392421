#pragma once
// The kitty graphics side channel of pane output: APC graphics commands are
// taken out of the stream, queries answered, chunked transmissions assembled
// and media read, and finished images and deletions handed on as frames.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lorv_core/server/sniff/stream_segments.hpp"

namespace lorv_core::server::sniff::kitty_graphics {

inline constexpr std::size_t kMaxCommand = 48 * 1024 * 1024;
inline constexpr std::size_t kMaxFrame = 64 * 1024 * 1024;
inline constexpr std::size_t kFrameHeader = 30;
inline constexpr std::size_t kMaxMedium = kMaxFrame - kFrameHeader;

enum class Action : std::uint8_t { Query,
                                   Transmit,
                                   TransmitDisplay,
                                   Put,
                                   Delete,
                                   Unknown };
enum class Medium : std::uint8_t { Direct,
                                   File,
                                   TempFile,
                                   SharedMemory };
enum class Format : std::uint8_t { Rgb = 24,
                                   Rgba = 32,
                                   Png = 100 };

struct Control {
    Action action = Action::Transmit;
    Medium medium = Medium::Direct;
    Format format = Format::Rgba;
    bool compressed = false;
    bool more = false;
    std::uint32_t image_id = 0, image_number = 0, placement_id = 0;
    std::uint32_t width = 0, height = 0, columns = 0, rows = 0;
    std::uint32_t offset = 0, size = 0;
    std::uint8_t quiet = 0;
    std::optional<char> delete_spec;

    // The keys of a command body "G{key=value,...}[;payload]"; none when the
    // body is not a graphics command.
    static std::optional<Control> parse(std::string_view body);
};

struct Image {
    std::string data;
    std::uint32_t image_id = 0, image_number = 0, placement_id = 0;
    std::uint32_t width = 0, height = 0, columns = 0, rows = 0;
    bool compressed = false;
    Format format = Format::Rgba;

    // 30-byte little-endian header, then the data.
    std::string encode_frame() const;
    static std::optional<Image> decode_frame_owned(std::string frame);
    // RGBA pixels (inflated and widened as needed); the data is taken out.
    std::optional<std::string> take_rgba8();
    bool operator==(const Image&) const = default;
};

// Every complete 3-byte pixel followed by 255.
std::string rgb_to_rgba(std::string_view rgb);

// Pixel data a program left in a file or shared-memory object.
struct MediumTransfer {
    std::string name;
    Medium medium = Medium::File;
    std::uint32_t offset = 0, size = 0;
    Image fields;  // everything but the data

    std::optional<Image> resolve() const;
    bool operator==(const MediumTransfer&) const = default;
};

using stream_segments::Passthrough;
using stream_segments::Reply;
struct DeleteRequest {
    std::uint32_t image_id = 0, placement_id = 0;
    std::optional<char> spec;

    // specifier ("a" without one), image id, placement id.
    std::string encode_frame() const;
    bool operator==(const DeleteRequest&) const = default;
};
using Event = std::variant<Reply, Image, MediumTransfer, DeleteRequest>;
using Segment = std::variant<Passthrough, Reply, Image, MediumTransfer, DeleteRequest>;

class GraphicsParser {
public:
    // File, temporary-file and shared-memory media are honoured only when
    // set (the pane's programs run on this computer).
    bool allow_file_media = false;

    std::optional<Event> feed(std::string_view body);

private:
    std::optional<Event> accept_chunk(const Control& c, std::string_view payload);

    std::optional<std::string> transmission_;
    Control first_;
};

class GraphicsSniffer {
public:
    // None when the chunk holds no graphics command and passes unchanged.
    std::optional<std::vector<Segment>> sniff(std::string_view chunk);
    GraphicsParser& parser() { return parser_; }

private:
    enum class State { Ground,
                       Escape,
                       Introducer,
                       Command,
                       CommandEscape,
                       Foreign,
                       ForeignEscape,
                       Discard,
                       DiscardEscape };
    bool push_graphics(std::string_view bytes);

    std::string command_;
    State state_ = State::Ground;
    GraphicsParser parser_;
};

}  // namespace lorv_core::server::sniff::kitty_graphics
