/*
 * Two factories pair an error's text with a typed cause, which the attach predicates read back;
 * the daemon predicates go by the error's kind alone.
 */
#include "lorv_app/terminal/link/link_errors.hpp"

#include <fmt/format.h>

#include "lorv_core/wire/transport.hpp"

namespace lorv_app::terminal::link {

using lorv_core::base::ErrorKind;

LinkError LinkError::refused(std::string message) {
    LinkError e(Error(ErrorKind::Other, fmt::format("daemon refused Attach: {}", message)));
    // The message is moved only here, since the formatting above still reads it.
    e.cause_ = AttachRefused{std::move(message)};
    return e;
}

LinkError LinkError::unanswered(std::uint64_t pane_id, std::chrono::milliseconds wait) {
    LinkError e(Error(ErrorKind::TimedOut,
                      fmt::format("the daemon did not answer Attach for pane {} within {} (an attached pane replays "
                                  "its screen at once, so nobody is serving this connection)",
                                  pane_id, lorv_core::wire::transport::duration_text(wait))));
    e.cause_ = AttachUnanswered{pane_id, wait};
    return e;
}

LinkError LinkError::context(std::string_view ctx) && {
    error_ = std::move(error_).context(ctx);
    return std::move(*this);
}

bool attach_refused(const LinkError& e) { return e.attach_refused() != nullptr; }

// False for a TimedOut error converted from a plain Error: its cause_ stays monostate, and the
// kind is not consulted.
bool attach_unanswered(const LinkError& e) { return e.attach_unanswered() != nullptr; }

bool daemon_not_listening(const Error& e) {
    return e.kind() == ErrorKind::NotFound || e.kind() == ErrorKind::ConnectionRefused;
}

bool daemon_disconnected_before_spawn_reply(const Error& e) {
    // One drop can surface as BrokenPipe to a write, as end of file to a read, or as a reset to
    // either.
    return e.kind() == ErrorKind::ConnectionReset || e.kind() == ErrorKind::BrokenPipe ||
           e.kind() == ErrorKind::UnexpectedEof;
}

}  // namespace lorv_app::terminal::link
