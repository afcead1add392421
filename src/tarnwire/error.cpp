/*
 * Turns errors into readable text and fills the fixed-size string they carry. An error's debug
 * text starts with its kind's name from a table indexed by the enum value, and adds the byte or
 * the message for the kinds that have one.
 */
#include "tarnwire/error.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "lorv_core/base/text.hpp"

namespace tarnwire {

namespace {

// In the order of ErrorKind.
constexpr std::array<std::string_view, 16> kNames = {
    "MalformedEncoding",
    "MalformedFileName",
    "MalformedFileSize",
    "MalformedFrame",
    "MalformedHeader",
    "MalformedPacket",
    "NotConnected",
    "InvalidState",
    "Backpressure",
    "Read",
    "OutOfMemory",
    "UnexpectedCrc16",
    "UnexpectedCrc32",
    "UnexpectedEof",
    "UnsupportedFeature",
    "Write",
};

}  // namespace

namespace string {

bool String::assign(std::span<const std::uint8_t> bytes) {
    // Checked before the copy, so a refused assignment leaves the old contents intact.
    if (bytes.size() > kCapacity) return false;
    std::copy(bytes.begin(), bytes.end(), data_.begin());
    len_ = bytes.size();
    return true;
}

String String::truncated(std::string_view text) {
    String s;
    // The cut is made by bytes, so it can fall inside a multi-byte character; display() then shows
    // the byte list.
    s.len_ = std::min(text.size(), kCapacity);
    std::copy_n(text.begin(), s.len_, s.data_.begin());
    return s;
}

std::string String::display() const {
    auto b = bytes();
    std::string text(b.begin(), b.end());
    if (lorv_core::base::text::is_valid_utf8(text)) return text;
    // The bytes print as decimal numbers: 0xff 0x41 becomes "[255, 65]".
    return fmt::format("[{}]", fmt::join(b, ", "));
}

bool String::operator==(const String& o) const { return std::ranges::equal(bytes(), o.bytes()); }

}  // namespace string

// The index is not range-checked: a new ErrorKind needs its name at the same position in kNames,
// and the array size raised.
std::string_view kind_name(ErrorKind kind) { return kNames[static_cast<std::size_t>(kind)]; }

std::string Error::debug() const {
    switch (kind_) {
        case ErrorKind::MalformedEncoding:
        case ErrorKind::MalformedFrame:
        case ErrorKind::MalformedPacket:
            return fmt::format("{}({})", kind_name(kind_), byte_);
        case ErrorKind::Read:
        case ErrorKind::Write:
            return fmt::format("{}({})", kind_name(kind_), message_.display());
        // Other kinds print the bare name, even if a byte or message was stored.
        default:
            return std::string(kind_name(kind_));
    }
}

}  // namespace tarnwire
