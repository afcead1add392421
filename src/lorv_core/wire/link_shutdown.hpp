#pragma once
// Control-channel pieces shared with the pane transport.

#include "lorv_core/base/error.hpp"

namespace lorv_core::wire::control {

// Ends a link in both directions, for every holder of it at once: a thread
// blocked reading the link sees end of stream, later writes fail. Shared by
// reference count and callable from any thread, any number of times.
class LinkShutdown {
public:
    virtual ~LinkShutdown() = default;
    virtual base::Result<void> shutdown_link() = 0;
};

}  // namespace lorv_core::wire::control
