/*
 * Declares how git's raw log text becomes drawable history: output is cut into records, records
 * become commits, and a lane allocator turns hashes and parent lists into graph rows. Each record
 * starts with byte 0x1e and has eleven fields parted by 0x1f, with the free-form body last. The
 * text can be parsed whole, or in pieces by a reader that carries state from one piece to the
 * next. The loaders return an optional, so a caller has to test the result before using it.
 */
#pragma once
// Paged commit history with decorations and graph lanes, refs, one commit
// and the files it changed.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lorv_core/git/diff.hpp"
#include "lorv_core/host/host.hpp"

namespace lorv_core::git {
// Declared here so that the revision lookup below can take a reference without this header
// including the reader's own.
class Reader;
}

namespace lorv_core::git::log {

struct Signature {
    std::string name;
    std::string email;
    std::int64_t time = 0;
    std::int32_t offset = 0;
    bool operator==(const Signature&) const = default;
};

enum class RefKind : std::uint8_t { Other,
                                    RemoteBranch,
                                    Tag,
                                    LocalBranch,
                                    DetachedHead };

struct RefDeco {
    std::string name{};
    std::string short_name{};
    std::optional<std::string> upstream{};
    bool is_head = false;
    RefKind kind = RefKind::Other;
    bool operator==(const RefDeco&) const = default;
};

struct Commit {
    std::string hash;
    Signature author;
    Signature committer;
    std::string subject;
    std::string body;
    std::vector<RefDeco> decorations;
    // Filled from git's %P field, which lists parents in order: a root commit has none, an
    // ordinary commit one, a merge two or more.
    std::vector<std::string> parents;
    bool operator==(const Commit&) const = default;
};

struct CommitFile {
    std::string path;
    std::optional<std::string> old_path;
    diff::FileStatus status = diff::FileStatus::Modified;
    // Optional because git's numstat prints a dash instead of a number for binary files, which is
    // not the same as zero lines.
    std::optional<std::uint32_t> added;
    std::optional<std::uint32_t> deleted;
    bool binary = false;
    bool operator==(const CommitFile&) const = default;
};

struct GraphScope {
    enum class Kind : std::uint8_t { Head,
                                     Current,
                                     All,
                                     Refs };
    Kind kind = Kind::Current;
    std::vector<std::string> refs;
    bool operator==(const GraphScope&) const = default;
};

// ---- graph lanes ----

enum class EdgeKind : std::uint16_t { PassThrough = 0,
                                      IntoCommit = 1,
                                      ToParent = 2 };

struct Edge {
    std::uint16_t kind = 0;
    std::uint16_t lane = 0;
    std::uint16_t color = 0;
    // The kind number doubles as the paint rank: pass-through edges rank 0, edges into the commit
    // 1 and edges to a parent 2. Renumbering EdgeKind would therefore change the ranks too.
    std::uint16_t paint_rank() const { return kind; }
    bool operator==(const Edge&) const = default;
};

struct GraphRow {
    std::vector<Edge> edges;
    std::uint16_t lane = 0;
    std::uint16_t color = 0;
    std::uint8_t parent_count = 0;
    bool operator==(const GraphRow&) const = default;
};

inline constexpr std::size_t kMaxLanes = 32;

// Borrows both members: the hash text and the parent list must stay alive and unmoved while push
// reads them.
struct LaneInput {
    std::string_view hash;
    const std::vector<std::string>* parents;
};

// Assigns lanes to commits in topological order, newest first.
class LaneAlloc {
public:
    void push(const std::vector<LaneInput>& commits, std::vector<GraphRow>& rows);
    std::vector<std::uint16_t> open_lanes() const;
    bool overflow() const { return overflow_; }

private:
    std::uint16_t free_slot(const std::vector<std::uint16_t>* claimed);

    // Slots and map keys own their strings, so state kept between pushes does not depend on the
    // borrowed views in LaneInput.
    std::vector<std::optional<std::string>> lanes_;
    // One hash maps to a list of lanes, since several children can wait for the same parent.
    std::unordered_map<std::string, std::vector<std::uint16_t>> waiting_;
    bool overflow_ = false;
};

struct CommitPage {
    std::vector<Commit> commits;
    std::vector<GraphRow> rows;
    std::vector<std::uint16_t> open_lanes;
    GraphScope scope;
    std::uint32_t page_size = 0;
    std::uint16_t width = 0;
    bool complete = false;
    bool overflow = false;
};

inline constexpr std::uint32_t kMaxPage = 5000;

std::optional<CommitPage> load_page(const host::Host& host, const std::string& dir, const GraphScope& scope,
                                    std::uint32_t page_size);
std::optional<Commit> load_commit(const host::Host& host, const std::string& dir, const std::string& rev);
std::optional<std::vector<CommitFile>> commit_files(const host::Host& host, const std::string& dir,
                                                    const std::string& rev);
std::optional<std::string> commit_diff(const host::Host& host, const std::string& dir, const std::string& rev,
                                       const std::string& extra);
// Needs both texts because neither is enough alone: numstat has the line counts, name-status has
// the letter that tells an added file from a renamed one.
std::vector<CommitFile> join_commit_files(std::string_view numstat, std::string_view name_status);


struct ParsedLog {
    std::vector<Commit> commits;
    bool skipped = false;
};
ParsedLog parse_log(std::string_view output);

// Parses git's log records as its output arrives, in pieces cut anywhere:
// a record is parsed as soon as the next one begins, so the parse keeps
// pace with git instead of following it. The same records, limits and
// skips as `parse_log` of the whole output.
class LogReader {
public:
    // A piece may end inside a hash or a multi-byte character, so a chunk on its own is not valid
    // input for parse_log.
    void push(std::string_view chunk);
    // Parses the last record; call once, after the last piece.
    ParsedLog finish();
    // The records parsed so far.
    const std::vector<Commit>& commits() const { return out_.commits; }

private:
    void end_record();
    void take(std::string_view record);

    ParsedLog out_;
    std::string pending_;
    bool oversize_ = false;
    std::size_t total_ = 0;
    bool over_ = false;
};

std::vector<std::string> records(std::string_view output);
std::optional<std::string> rev(const Reader& reader, const std::string& expr);
// Takes git's %D field, a list parted by comma and space in which the checked-out branch is
// written as HEAD -> name.
std::vector<RefDeco> parse_deco(std::string_view field);
std::optional<RefDeco> ref_deco(std::string_view name, bool is_head);
Signature signature(std::string_view name, std::string_view email, std::string_view date);
std::optional<std::int32_t> parse_offset(std::string_view text);
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

// The format arguments git writes its records in.
inline constexpr std::string_view kLogFormat =
    "--pretty=format:%x1e%H%x1f%P%x1f%an%x1f%ae%x1f%aI%x1f%cn%x1f%ce%x1f%cI%x1f%D%x1f%s%x1f%b";

}  // namespace lorv_core::git::log
