/*
 * Turns errno numbers into error kinds, gives kinds their fixed names and descriptions, and
 * renders an error together with its contexts. One table answers both text lookups, while a
 * separate switch does the errno mapping. An error from a system call takes its kind from that
 * switch and its message from the system's text, and keeps the number as well. Contexts are stored
 * apart from the message and joined to it only when the string is asked for.
 */
#include "lorv_core/base/error.hpp"

#include <array>
#include <cerrno>
#include <cstring>

namespace lorv_core::base {

namespace {

struct KindInfo {
    ErrorKind kind;
    std::string_view name;
    std::string_view description;
};

// One row per kind, so a kind added to the enum needs a row here and a larger array size. Other
// must stay last, because info() falls back to the last row.
constexpr std::array<KindInfo, 23> kKinds{{
    {ErrorKind::NotFound, "not_found", "entity not found"},
    {ErrorKind::PermissionDenied, "permission_denied", "permission denied"},
    {ErrorKind::AlreadyExists, "already_exists", "entity already exists"},
    {ErrorKind::ConnectionRefused, "connection_refused", "connection refused"},
    {ErrorKind::ConnectionReset, "connection_reset", "connection reset"},
    {ErrorKind::ConnectionAborted, "connection_aborted", "connection aborted"},
    {ErrorKind::NotConnected, "not_connected", "not connected"},
    {ErrorKind::AddrInUse, "addr_in_use", "address in use"},
    {ErrorKind::BrokenPipe, "broken_pipe", "broken pipe"},
    {ErrorKind::WouldBlock, "would_block", "operation would block"},
    {ErrorKind::InvalidInput, "invalid_input", "invalid input parameter"},
    {ErrorKind::InvalidData, "invalid_data", "invalid data"},
    {ErrorKind::TimedOut, "timed_out", "timed out"},
    {ErrorKind::WriteZero, "write_zero", "write zero"},
    {ErrorKind::Interrupted, "interrupted", "operation interrupted"},
    {ErrorKind::Unsupported, "unsupported", "unsupported"},
    {ErrorKind::UnexpectedEof, "unexpected_eof", "unexpected end of file"},
    {ErrorKind::FileTooLarge, "file_too_large", "file too large"},
    {ErrorKind::DirectoryNotEmpty, "directory_not_empty", "directory not empty"},
    {ErrorKind::NotADirectory, "not_a_directory", "not a directory"},
    {ErrorKind::IsADirectory, "is_a_directory", "is a directory"},
    {ErrorKind::OutOfMemory, "out_of_memory", "out of memory"},
    {ErrorKind::Other, "other", "other error"},
}};

// Returns a reference into the constant table, so views taken from a row stay valid for the whole
// run.
const KindInfo& info(ErrorKind kind) {
    for (const auto& k : kKinds)
        if (k.kind == kind) return k;
    return kKinds.back();
}

}  // namespace

std::string_view error_kind_name(ErrorKind kind) { return info(kind).name; }
std::string_view error_kind_description(ErrorKind kind) { return info(kind).description; }

// Numbers can share a kind, as EPERM and EACCES do, so the kind alone does not give the number
// back. InvalidData, WriteZero and UnexpectedEof do not come out of this switch.
ErrorKind error_kind_from_errno(int e) {
    switch (e) {
        case ENOENT: return ErrorKind::NotFound;
        case EPERM:
        case EACCES: return ErrorKind::PermissionDenied;
        case EEXIST: return ErrorKind::AlreadyExists;
        case ECONNREFUSED: return ErrorKind::ConnectionRefused;
        case ECONNRESET: return ErrorKind::ConnectionReset;
        case ECONNABORTED: return ErrorKind::ConnectionAborted;
        case ENOTCONN: return ErrorKind::NotConnected;
        case EADDRINUSE: return ErrorKind::AddrInUse;
        case EPIPE: return ErrorKind::BrokenPipe;
        case EAGAIN: return ErrorKind::WouldBlock;
        case EINVAL: return ErrorKind::InvalidInput;
        case ETIMEDOUT: return ErrorKind::TimedOut;
        case EINTR: return ErrorKind::Interrupted;
        case ENOSYS:
        case EOPNOTSUPP: return ErrorKind::Unsupported;
        case EFBIG: return ErrorKind::FileTooLarge;
        case ENOTEMPTY: return ErrorKind::DirectoryNotEmpty;
        case ENOTDIR: return ErrorKind::NotADirectory;
        case EISDIR: return ErrorKind::IsADirectory;
        case ENOMEM: return ErrorKind::OutOfMemory;
        default: return ErrorKind::Other;
    }
}

Error Error::os(int os_errno) {
    char buf[256];
    // GNU strerror_r returns the text (possibly not in buf); XSI returns int.
    auto text = [&]() -> std::string {
        auto r = strerror_r(os_errno, buf, sizeof buf);
        if constexpr (std::is_same_v<decltype(r), int>) {
            return r == 0 ? std::string(buf) : "Unknown error";
        } else {
            return std::string(r);
        }
    }();
    // With glibc's usual text, ENOENT (2 on Linux) becomes kind NotFound and "No such file or
    // directory (os error 2)".
    Error e(error_kind_from_errno(os_errno), text + " (os error " + std::to_string(os_errno) + ")");
    e.os_errno_ = os_errno;
    return e;
}

// Reads errno at the moment of the call, so call it before anything else that may change errno.
Error Error::last_os() { return os(errno); }

Error Error::context(std::string_view ctx) && {
    // The newest context goes to the front: message "m" wrapped in "a" and then in "b" renders as
    // "b: a: m".
    contexts_.insert(contexts_.begin(), std::string(ctx));
    return std::move(*this);
}

Error Error::context(std::string_view ctx) const& {
    Error copy = *this;
    // The move selects the rvalue overload; without it this overload would call itself endlessly.
    return std::move(copy).context(ctx);
}

std::string Error::to_string() const {
    std::string out;
    for (const auto& c : contexts_) {
        out += c;
        out += ": ";
    }
    // Only an empty message is replaced by the kind's description: NotFound with no message and
    // context "open" gives "open: entity not found".
    out += message_.empty() ? std::string(error_kind_description(kind_)) : message_;
    return out;
}

}  // namespace lorv_core::base
