#pragma once
// Building the grid snapshot of one frame. The emulator's lock is shared
// with the pane's reader thread: paint holds it only while it copies what
// is visible, and does not wait for it at all when the previous frame's
// snapshot still fits (that frame is painted again). Search and link marks
// are laid after the lock is released.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "lorv_app/terminal/grid/colours.hpp"
#include "lorv_app/terminal/grid/render_cell.hpp"
#include "lorv_app/terminal/text/find.hpp"
#include "lorv_app/terminal/text/link_resolve.hpp"
#include "lorv_vt/fair_mutex.hpp"
#include "lorv_vt/terminal.hpp"

namespace lorv_app::terminal::grid {

// The link under the pointer: inclusive, lines relative to the screen top.
using LinkHover = lorv_app::terminal::text::HoverLink;

struct SnapshotInputs {
    std::size_t columns = 1;
    std::size_t rows = 1;
    const ColourTable* table = nullptr;
    const ColourContext* colours = nullptr;
    float dim = 1;
    RgbF dim_target;
    float scroll_fraction = 0;
};

// What every cell of a snapshot was built with besides its own grid cell:
// while it stays the same, a row whose grid cells did not change keeps the
// cells built for it (typing re-builds a row or two, not the screen).
struct SnapshotKey {
    std::size_t columns = 0;
    std::size_t rows = 0;
    int grid_lines = 0;
    int grid_cols = 0;
    ColourTable table{};
    ColourContext colours;
    float dim = 1;
    RgbF dim_target;
    bool operator==(const SnapshotKey&) const = default;
};

// The buffer and the cached snapshot the pane keeps between frames.
struct SnapshotCache {
    std::vector<RenderCell> cells;
    std::optional<GridSnapshot> last;
    // The grid cells `cells` were built from, row by row, and the key they
    // were built with (none: nothing to keep).
    std::vector<lorv_vt::Cell> source;
    std::optional<SnapshotKey> key;
    // The row the block cursor was drawn into (its cells were recoloured).
    int cursor_row = -1;
    // Per row: what makes it be built again even when its grid cells are
    // the same (kRowMarked, kRowHasExtra).
    std::vector<std::uint8_t> row_flags;
    // Per row, as built: 1 when none of its cells draws anything (blanks
    // with no background, highlight or line of their own), so the passes
    // over the grid pass it by.
    std::vector<std::uint8_t> row_quiet;
};

// Whether the cell draws nothing in any pass over the grid.
bool draws_nothing(const RenderCell& c);

// Search or link marks were laid on the row's cells after the copy.
inline constexpr std::uint8_t kRowMarked = 1;
// A cell of the row has side data (combining characters, an underline
// colour, a link), which can change while the cell stays the same.
inline constexpr std::uint8_t kRowHasExtra = 2;

enum class SnapshotSource : std::uint8_t { Rebuilt,
                                           Cached };

// Takes a fresh snapshot into `cache.cells` (or leaves the cached one when
// the reader holds the lock and the cache fits) and returns it.
GridSnapshot take_snapshot(lorv_vt::Fair<lorv_vt::Terminal>& term, const SnapshotInputs& in, SnapshotCache& cache,
                           SnapshotSource* source = nullptr);

// Copies the visible grid under an already held lock, keeping the rows of
// the last copy that are still the same.
GridSnapshot rebuild_snapshot(const lorv_vt::Terminal& term, const SnapshotInputs& in, SnapshotCache& cache);

// Search matches and the hovered link on the main buffer, laid on
// `cache.cells`; the rows they touch are flagged kRowMarked.
void lay_marks(GridSnapshot& snap, SnapshotCache& cache, std::size_t columns, std::size_t rows,
               const std::vector<lorv_vt::Match>* matches, std::optional<std::size_t> focused,
               const std::optional<LinkHover>& hover);

}  // namespace lorv_app::terminal::grid
