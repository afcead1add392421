#pragma once
// How opening a pane link can fail in ways callers act on. An Attach the
// server refused (the pane is gone on its machine) and an Attach nobody
// answered (nothing serves the connection) are told apart by type, never by
// text; a missing server and one that dropped the connection by the system
// error's kind.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "lorv_core/base/error.hpp"

namespace lorv_app::terminal::link {

using lorv_core::base::Error;

struct AttachRefused {
    std::string message;
    bool operator==(const AttachRefused&) const = default;
};

struct AttachUnanswered {
    std::uint64_t pane_id = 0;
    std::chrono::milliseconds wait{0};
    bool operator==(const AttachUnanswered&) const = default;
};

// An error with, when it came from one, the attach failure at its root.
class LinkError {
public:
    LinkError(Error error) : error_(std::move(error)) {}  // NOLINT: any error is a link error
    static LinkError refused(std::string message);
    static LinkError unanswered(std::uint64_t pane_id, std::chrono::milliseconds wait);

    const Error& error() const { return error_; }
    std::string to_string() const { return error_.to_string(); }
    const AttachRefused* attach_refused() const { return std::get_if<AttachRefused>(&cause_); }
    const AttachUnanswered* attach_unanswered() const { return std::get_if<AttachUnanswered>(&cause_); }
    // Wraps the message; the cause stays.
    LinkError context(std::string_view ctx) &&;

private:
    Error error_;
    std::variant<std::monostate, AttachRefused, AttachUnanswered> cause_;
};

template <class T>
using LinkResult = std::expected<T, LinkError>;

bool attach_refused(const LinkError& e);
bool attach_unanswered(const LinkError& e);
// Connecting found no socket, or nothing listening on it.
bool daemon_not_listening(const Error& e);
// The server dropped the connection before it answered.
bool daemon_disconnected_before_spawn_reply(const Error& e);

}  // namespace lorv_app::terminal::link
