#pragma once
// The note a recovered layout tree leaves beside its file: which unreadable
// file was set aside, when, and which backup the tree was restored from, so
// that `lorv doctor` can say so long after the server logged it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "lorv_core/base/json_describe.hpp"

namespace lorv_core::layout::machine {

struct Recovery {
    // The copy of the file that could not be read.
    std::string set_aside;
    // When it was set aside (Unix seconds).
    std::uint64_t at = 0;
    // The backup the tree came from; none when it started empty.
    std::optional<std::string> restored_from;
    bool operator==(const Recovery&) const = default;
};

// "{name}.recovered" beside the tree's file.
std::filesystem::path recovery_note_path(const std::filesystem::path& tree_file);
// Records a recovery of the tree at `tree_file` (best effort: a failure is
// logged).
void note_recovery(const std::filesystem::path& tree_file, const Recovery& recovery);
// The recovery noted for the tree at `tree_file`, as long as the file it
// set aside is still there.
std::optional<Recovery> last_recovery(const std::filesystem::path& tree_file);

}  // namespace lorv_core::layout::machine

namespace lorv_core::base::json {
template <>
struct Describe<layout::machine::Recovery> {
    using T = layout::machine::Recovery;
    static constexpr std::string_view name = "Recovery";
    static constexpr auto fields = std::make_tuple(field("set_aside", &T::set_aside).required(),
                                                   field("at", &T::at).required(),
                                                   field("restored_from", &T::restored_from));
};
}  // namespace lorv_core::base::json
