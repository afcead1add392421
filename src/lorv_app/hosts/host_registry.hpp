#pragma once
// The interface's table of the machines it can reach: HostId -> shared Host.
// Id 0 is always this computer. The table is one application-wide value,
// created on first use; the application context holds it in a
// `std::optional<HostRegistry>` that these functions fill when needed.
// Called on the interface thread only.

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "lorv_core/host/host.hpp"

namespace lorv_app::hosts {

using lorv_core::host::Host;
using lorv_core::host::HostId;

class HostRegistry {
public:
    // Holds id 0 -> the process-wide local host.
    HostRegistry();

    // Creates the registry if needed; the host of that id, or null.
    static std::shared_ptr<Host> get(std::optional<HostRegistry>& global, HostId id);
    // Creates the registry if needed; every id, ascending (0 first).
    static std::vector<HostId> ids(std::optional<HostRegistry>& global);
    // Never creates the registry: before it exists, id 0 is the shared local
    // host and every other id is unknown.
    static std::shared_ptr<Host> lookup(const std::optional<HostRegistry>& global, HostId id);
    // Enters a linked machine under its id, replacing (and releasing) any
    // host that id held.
    static void link(std::optional<HostRegistry>& global, std::shared_ptr<Host> host);
    // Removes a linked machine; id 0 stays.
    static void unlink(std::optional<HostRegistry>& global, HostId id);

private:
    static HostRegistry& ensure(std::optional<HostRegistry>& global);

    std::map<HostId, std::shared_ptr<Host>> hosts_;
};

}  // namespace lorv_app::hosts
