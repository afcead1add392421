#pragma once
// The one error type of lorv: a kind that callers branch on, a message, and
// a chain of context messages added on the way up ("{context}: {error}").

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lorv_core::base {

// Kinds mirror the categories of operating-system errors, plus the few that
// the protocols name. Callers tell errors apart by kind, never by text.
enum class ErrorKind : std::uint8_t {
    NotFound,
    PermissionDenied,
    AlreadyExists,
    ConnectionRefused,
    ConnectionReset,
    ConnectionAborted,
    NotConnected,
    AddrInUse,
    BrokenPipe,
    WouldBlock,
    InvalidInput,
    InvalidData,
    TimedOut,
    WriteZero,
    Interrupted,
    Unsupported,
    UnexpectedEof,
    FileTooLarge,
    DirectoryNotEmpty,
    NotADirectory,
    IsADirectory,
    OutOfMemory,
    Other,
};

// snake_case name of a kind ("not_found"), as the control wire spells it.
std::string_view error_kind_name(ErrorKind kind);
// Human description of a kind ("entity not found"), used when an error has
// no message of its own.
std::string_view error_kind_description(ErrorKind kind);
ErrorKind error_kind_from_errno(int os_errno);

class Error {
public:
    Error() = default;
    Error(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    // An error from a system call: kind from the errno, message
    // "{description} (os error N)".
    static Error os(int os_errno);
    static Error os(int os_errno, std::string_view context) { return os(os_errno).context(context); }
    // The current errno.
    static Error last_os();
    static Error last_os(std::string_view context) { return last_os().context(context); }

    ErrorKind kind() const { return kind_; }
    // The innermost message, without context.
    const std::string& message() const { return message_; }
    // Outermost first.
    const std::vector<std::string>& contexts() const { return contexts_; }
    // 0 unless the error came from a system call.
    int os_errno() const { return os_errno_; }

    // Wraps the error in one more context; renders as "{context}: {error}".
    Error context(std::string_view ctx) &&;
    Error context(std::string_view ctx) const&;

    // The whole chain: "{outer}: {inner}: {message}".
    std::string to_string() const;

    bool operator==(const Error&) const = default;

private:
    ErrorKind kind_ = ErrorKind::Other;
    std::string message_;
    std::vector<std::string> contexts_;
    int os_errno_ = 0;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
    return std::unexpected(Error(kind, std::move(message)));
}
inline std::unexpected<Error> fail(Error e) { return std::unexpected(std::move(e)); }

// Adds context to the error of a failed result, passes a success through.
template <class T>
Result<T> with_context(Result<T>&& r, std::string_view ctx) {
    if (!r) return std::unexpected(std::move(r.error()).context(ctx));
    return std::move(r);
}

}  // namespace lorv_core::base

// Evaluates a Result; on failure returns its error from the enclosing
// function, otherwise yields the value. (A GNU statement expression: both
// g++ and clang accept it, and it keeps error paths to one line.)
#define LORV_TRY(expr)                                                            \
    ({                                                                            \
        auto&& lorv_try_r_ = (expr);                                              \
        if (!lorv_try_r_) return std::unexpected(std::move(lorv_try_r_.error())); \
        std::move(*lorv_try_r_);                                                  \
    })

// Same for a Result<void>.
#define LORV_TRY_VOID(expr)                                                       \
    do {                                                                          \
        auto&& lorv_try_r_ = (expr);                                              \
        if (!lorv_try_r_) return std::unexpected(std::move(lorv_try_r_.error())); \
    } while (0)
