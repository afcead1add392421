#pragma once
// The state of one tab's diff overlay: which repository, machine and
// comparison it shows, where its probe stands, the rows built from the
// last snapshot and what they were built from, the untracked preview, the
// per-file expansion, the scroll state and the line selection.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/diff/rows.hpp"
#include "lorv_app/diff/selection.hpp"
#include "lorv_core/config/host_id.hpp"
#include "lorv_kit/list_state.hpp"
#include "lorv_ui/focus.hpp"

namespace lorv_app::diff {

using HostId = lorv_core::config::HostId;
using SharedSnapshot = std::shared_ptr<const DiffSnapshot>;
using SharedFile = std::shared_ptr<const FileDiff>;
using SharedRows = std::shared_ptr<const std::vector<DiffRow>>;

// Why a probe gave no snapshot: git said the folder is no repository, or
// something else went wrong (git missing, a host error, a refused revision).
struct ProbeFailure {
    bool not_repository = false;
    std::string error;
    bool operator==(const ProbeFailure&) const = default;
};

enum class ProbeKind : std::uint8_t { Loading,
                                      Ready,
                                      Failed };

struct ProbeState {
    ProbeKind kind = ProbeKind::Loading;
    SharedSnapshot snapshot;  // Ready
    ProbeFailure failure;     // Failed
    bool ready() const { return kind == ProbeKind::Ready && snapshot; }
};

// What a row list was built from.
struct RowsKey {
    std::optional<std::size_t> focus_index;
    SharedSnapshot snapshot;
    std::map<std::string, bool> expanded;
    SharedFile preview;
    bool unified = false;
    bool collapse_all = false;

    // Points the key at these shared values, leaving the rest alone.
    void retarget(SharedSnapshot snap, SharedFile file) {
        snapshot = std::move(snap);
        preview = std::move(file);
    }
};

// Whether rows built for `built` would differ from rows for `wanted`:
// shared values count as equal when they are the same or equal by value.
bool rows_stale(const std::optional<RowsKey>& built, const RowsKey& wanted);

// The line list's look: rows of one line and headers.
inline constexpr float kLineRowHeight = 19;
inline constexpr float kHeaderRowHeight = 26;
inline constexpr float kListOverdraw = 256;

struct DiffOverlayState {
    HostId host;
    std::string repo;
    gd::DiffSource source;
    std::optional<std::string> focus_file;
    ProbeState probe;
    std::optional<std::uint64_t> epoch;
    bool probing = false;
    // The untracked file's path and its synthesized diff (none: unreadable).
    std::optional<std::pair<std::string, SharedFile>> preview;
    // The size of the previewed file, when it is too large to be shown.
    std::optional<std::uint64_t> preview_too_large;
    std::optional<std::string> preview_requested;
    std::map<std::string, bool> expanded;
    std::optional<RowsKey> rows_key;
    SharedRows rows = std::make_shared<const std::vector<DiffRow>>();
    lorv::kit::ListState list{0, kLineRowHeight};
    lorv::ui::FocusHandle focus = lorv::ui::FocusHandle::make();
    std::optional<DiffSelection> selection;
    bool dragging = false;
    // Long lines wrap instead of being cut at the row's end.
    bool wrap = false;
    // The digits of the widest line number of the rows.
    std::size_t number_digits = 1;

    bool same_target(HostId h, const std::string& r, const gd::DiffSource& s) const;
    // Drops the selection and any drag.
    void clear_selection() {
        selection.reset();
        dragging = false;
    }
};

// Two repository paths name the same folder (compared component by component).
bool same_path(const std::string& a, const std::string& b);

// The probe's key: its source, U+0001, the repository path.
std::pair<std::uint64_t, std::string> probe_key(HostId host, const std::string& repo, const gd::DiffSource& source);

// The rows for the current inputs, rebuilt only when they went stale; a
// rebuild splices the list state so unchanged rows keep their heights.
void refresh_rows(DiffOverlayState& state, bool unified);

// Turns the wrapping of long lines on or off, keeping the row at the top.
void set_wrap(DiffOverlayState& state, bool wrap);

}  // namespace lorv_app::diff
