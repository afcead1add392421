#pragma once
// The engine's own error vocabulary and its fixed-size text. The engine
// allocates nothing while it runs, so its errors carry at most one byte or a
// String of 256 bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tarnwire {

namespace string {

// At most 256 bytes of text, held inline.
class String {
public:
    static constexpr std::size_t kCapacity = 256;

    String() = default;
    // False (and nothing stored) when the bytes do not fit.
    bool assign(std::span<const std::uint8_t> bytes);
    // Keeps as much of the text as fits.
    static String truncated(std::string_view text);

    std::span<const std::uint8_t> bytes() const { return {data_.data(), len_}; }
    std::size_t size() const { return len_; }
    bool empty() const { return len_ == 0; }
    // The bare text when the bytes are valid UTF-8, else "[b0, b1, ...]".
    std::string display() const;

    bool operator==(const String& o) const;

private:
    std::array<std::uint8_t, kCapacity> data_{};
    std::size_t len_ = 0;
};

}  // namespace string

using string::String;

enum class ErrorKind : std::uint8_t {
    MalformedEncoding,
    MalformedFileName,
    MalformedFileSize,
    MalformedFrame,
    MalformedHeader,
    MalformedPacket,
    NotConnected,
    InvalidState,
    Backpressure,
    Read,
    OutOfMemory,
    UnexpectedCrc16,
    UnexpectedCrc32,
    UnexpectedEof,
    UnsupportedFeature,
    Write,
};

class Error {
public:
    Error(ErrorKind kind) : kind_(kind) {}  // NOLINT: kinds convert
    Error(ErrorKind kind, std::uint8_t byte) : kind_(kind), byte_(byte) {}
    Error(ErrorKind kind, String message) : kind_(kind), message_(message) {}

    ErrorKind kind() const { return kind_; }
    std::uint8_t byte() const { return byte_; }
    const String& message() const { return message_; }

    // "MalformedFrame(20)", "Read(disk gone)", "Backpressure".
    std::string debug() const;

    bool operator==(const Error&) const = default;

private:
    ErrorKind kind_;
    std::uint8_t byte_ = 0;
    String message_{};
};

std::string_view kind_name(ErrorKind kind);

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected(e); }

}  // namespace tarnwire
