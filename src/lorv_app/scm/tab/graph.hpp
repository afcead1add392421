#pragma once
// The History section's rules: which page of history is wanted and when a
// load starts, paging by a growing limit (200, +200, up to 5 000), the
// scope, the filter of subject, author or hash prefix, the window of rows
// a frame builds, the lane budget, and the parts a row shows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_app/scm/tab/state.hpp"

namespace lorv_app::scm::tab {

inline constexpr std::uint32_t kFirstPage = 200;
inline constexpr std::uint32_t kPageStep = 200;
inline constexpr std::uint32_t kMostCommits = 5000;
inline constexpr float kGraphRow = 24;
inline constexpr float kLanePitch = 12;
inline constexpr float kDefaultHeight = 260;
inline constexpr float kLeastHeight = 100;
// A load that has not landed after this long is given up.
inline constexpr auto kLoadDeadline = std::chrono::seconds(120);

std::uint32_t effective_limit(std::uint32_t limit);
// "Load more": the limit after one click.
std::uint32_t next_limit(std::uint32_t limit);

// A page on record for another repository is dropped and the limit reset.
void follow_repository(GraphState& g, const RepoKey& repo);
// Whether a page for `wanted` is to be asked for now (at the effective limit).
bool wants_load(const GraphState& g, const GraphKey& wanted, Instant now);
void begin_load(GraphState& g, Instant now);
// A landing: the page replaces the shown one, or the key is noted as failed.
void land_page(GraphState& g, const GraphKey& asked, std::uint32_t limit, std::optional<glog::CommitPage> page);
// A new scope; false when it is the one in force.
bool set_scope(GraphState& g, glog::GraphScope scope);

// The section's height this frame (the cell set to 260 when unset; the
// clamp is not written back).
float section_height(GraphState& g, float viewport_height);
float max_height(float viewport_height);

// The filter's needle: trimmed and lower-cased; none when empty.
std::optional<std::string> needle_of(std::string_view text);
bool commit_matches(const glog::Commit& c, std::string_view needle);
// The rows that pass, cached per (page, needle).
std::shared_ptr<const std::vector<std::size_t>> visible_rows(GraphState& g, const std::optional<std::string>& needle);
bool shows_load_more(const glog::CommitPage& page, bool filtering);

// The rows a frame builds: [start, end) of the visible list; an offset
// past the end builds the last rows.
struct RowWindow {
    std::size_t start = 0, end = 0;
};
RowWindow row_window(float scroll_top, float section_height, std::size_t rows);

// Lane columns the panel's width leaves room for, 3 to 6.
unsigned lane_columns(float panel_width);
float lane_column_width(unsigned columns, bool filtering);

// A subject's Conventional Commits prefix: the type, whether it breaks,
// and what follows.
struct SubjectParts {
    std::optional<std::string> type;
    bool breaking = false;
    std::string rest;
};
SubjectParts split_subject(std::string_view subject);

// The chip of a row's first decoration ("main +2"), none without any.
std::optional<std::string> deco_label(const glog::Commit& c);
std::string short_hash(std::string_view hash);

// The header's scope button: "Current Branch", "All Branches" or a branch.
std::string scope_label(const glog::GraphScope& s);
glog::GraphScope branch_scope(const std::string& name);

}  // namespace lorv_app::scm::tab
