#pragma once
// Splitting a connected stream into a read half, a write half and a shared
// handle that shuts the whole link down.

#include <memory>

#include "lorv_core/wire/link_shutdown.hpp"
#include "lorv_core/wire/transport.hpp"

namespace lorv_core::wire::duplex {

struct Halves {
    transport::UnixStream read;
    transport::UnixStream write;
    std::shared_ptr<control::LinkShutdown> shutdown;
};

struct Duplex {
    // Consumes the stream: the read half and the shutdown handle are new
    // descriptors of the same connection (close-on-exec, >= 3), the write
    // half is the stream itself. On failure the stream is closed.
    static base::Result<Halves> split(transport::UnixStream stream);
};

}  // namespace lorv_core::wire::duplex
