#pragma once
// Errors of the text system. The library sits below everything else of the
// interface and links nothing of lorv, so it carries its own small error:
// a kind to branch on and a message for the log.

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

namespace lorv::text {

enum class ErrorKind : std::uint8_t {
    NotFound,      // no such family, font or glyph
    InvalidData,   // font data that FreeType or HarfBuzz cannot read
    InvalidInput,  // a request that cannot be met (empty data, bad size)
};

struct Error {
    ErrorKind kind = ErrorKind::InvalidInput;
    std::string message;
    bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
    return std::unexpected(Error{kind, std::move(message)});
}

}  // namespace lorv::text
