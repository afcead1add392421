#pragma once
// Single instance: a request to open a path (or a URL the desktop handed
// to a new process) is offered to the interface that already runs,
// through the local server, and this process ends if that interface takes
// it.

#include <optional>
#include <string>

namespace lorv_app::launch {

// True when an interface took the request. Any failure (no server, no
// interface registered, no answer within the request's deadline) is logged
// at debug level and gives false. Blocking.
bool forward_open_path(const std::optional<std::string>& path);

// The path as the running interface should get it: a URL of a scheme the
// interface opens is kept as it is, an absolute path too, and a relative
// path is joined to the working directory. None when it cannot be sent.
std::optional<std::string> open_request_text(const std::string& path);

}  // namespace lorv_app::launch
