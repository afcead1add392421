#pragma once
// Copying files and folders of this computer into a folder of the window's
// machine (this computer or another one), as a drop onto the file tree
// does. Nothing is overwritten silently: names that exist are reported as
// conflicts unless replacing was allowed, and a replacement is copied
// beside the old item first and swapped in at the end, the old item put
// back when the swap fails. A link met while walking a folder is copied as
// a link (this computer) and never followed, so a folder holding a link to
// itself or an ancestor ends. Blocking: runs on the host-operation pool.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/host/host.hpp"

namespace lorv_app::right_panel::file_tree {

// The deepest level copied below a dropped folder (the dropped item is 0).
inline constexpr unsigned kMaxCopyDepth = 64;
// The largest file sent to another machine (read whole into memory).
inline constexpr std::uint64_t kRemoteCopyLimit = 0x3F00000;
// Numbered temporary names tried after the plain one.
inline constexpr int kFreeNameTries = 15;

struct DropReport {
    std::vector<std::string> copied;
    std::vector<std::string> conflicts;  // only when replacing was not allowed
    std::vector<std::pair<std::string, lorv_core::base::Error>> failures;

    void fail(std::string name, std::string reason);
};

// Copies `sources` (paths of this computer) into the folder `dest` of
// `host`. Without `replace`, any existing name stops the copy before
// anything is written and is listed in `conflicts`.
DropReport copy_into(const std::vector<std::string>& sources, const std::string& dest, bool replace,
                     const lorv_core::host::Host& host);

// One file or folder tree onto `target` (which does not exist yet).
lorv_core::base::Result<void> copy_tree(const lorv_core::host::Host& host, const std::string& source,
                                        const std::string& target, unsigned depth);

// A name beside the folder's entries that is not taken: ".lorv-{tag}-{name}",
// else ".lorv-{tag}-{i}-{name}" for i = 1..15. Returns (path, name).
lorv_core::base::Result<std::pair<std::string, std::string>> free_name_beside(const lorv_core::host::Host& host,
                                                                              const std::string& folder,
                                                                              std::string_view tag,
                                                                              const std::string& name);

}  // namespace lorv_app::right_panel::file_tree
