/*
 * Runs git and turns its output into commit records, graph lanes and lists of changed files. For a
 * page, load_page resolves the starting points, then feeds git's output in chunks to LogReader,
 * which cuts it into records and parses each into a Commit; LaneAlloc gives each new commit a
 * graph row straight after. Reader and allocator both carry state from chunk to chunk, so chunks
 * must arrive in order and the reader must be finished before its last commit gets a row. File
 * lists come from two diff runs joined by path.
 */
#include "lorv_core/base/text.hpp"
#include "lorv_core/git/commit_log.hpp"

#include <algorithm>
#include <charconv>
#include <future>
#include <limits>

#include "lorv_core/git/git.hpp"
#include "lorv_core/git/read.hpp"

namespace lorv_core::git::log {

namespace {

// The sizes are in bytes. A longer log record is dropped whole, while subjects and bodies are cut
// to their limit.
constexpr std::size_t kMaxRecord = 1'048'576;
constexpr std::size_t kMaxLogBytes = 16'777'216;
constexpr std::size_t kMaxSubject = 512;
constexpr std::size_t kMaxBody = 8192;
constexpr std::size_t kMaxFiles = 1000;

bool is_hash(std::string_view s) {
    // Abbreviated hashes pass too, from 4 digits up to the 64 of a SHA-256 name.
    if (s.size() < 4 || s.size() > 64) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return base::text::hex_value(c) >= 0; });
}

// Decimal integer with an optional leading sign ("+" accepted).
template <class T>
std::optional<T> parse_int(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    if constexpr (std::is_unsigned_v<T>) {
        if (s.starts_with('-')) return std::nullopt;
    }
    T v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::vector<std::string_view> split_at(std::string_view s, char sep, std::size_t max_fields) {
    std::vector<std::string_view> out;
    // The last field keeps the rest, separators included: "a,b,c" with a maximum of 2 gives "a"
    // and "b,c". Empty input gives one empty field. The results are views into `s`.
    while (out.size() + 1 < max_fields) {
        auto p = s.find(sep);
        if (p == std::string_view::npos) break;
        out.push_back(s.substr(0, p));
        s.remove_prefix(p + 1);
    }
    out.push_back(s);
    return out;
}

std::optional<diff::FileStatus> status_letter(char c) {
    switch (c) {
        case 'A': return diff::FileStatus::Added;
        case 'M': return diff::FileStatus::Modified;
        case 'D': return diff::FileStatus::Deleted;
        case 'T': return diff::FileStatus::TypeChanged;
        case 'U': return diff::FileStatus::Unmerged;
        case 'R': return diff::FileStatus::Renamed;
        case 'C': return diff::FileStatus::Copied;
        default: return std::nullopt;
    }
}

}  // namespace

// ---- lanes ----

std::uint16_t LaneAlloc::free_slot(const std::vector<std::uint16_t>* claimed) {
    // The lowest empty lane wins, which keeps the graph narrow. Claimed lanes are passed over
    // because the current row already draws something in them.
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        if (lanes_[i]) continue;
        auto lane = static_cast<std::uint16_t>(i);
        if (claimed && std::find(claimed->begin(), claimed->end(), lane) != claimed->end()) continue;
        return lane;
    }
    if (lanes_.size() < kMaxLanes) {
        lanes_.emplace_back();
        return static_cast<std::uint16_t>(lanes_.size() - 1);
    }
    if (claimed) {
        // Every slot is taken: reuse any empty one, claimed or not.
        for (std::size_t i = 0; i < lanes_.size(); ++i)
            if (!lanes_[i]) return static_cast<std::uint16_t>(i);
    }
    // With no empty lane left, the last one is shared: the caller may overwrite the hash it holds,
    // and the overflow flag records that lanes are no longer exact.
    overflow_ = true;
    return static_cast<std::uint16_t>(kMaxLanes - 1);
}

void LaneAlloc::push(const std::vector<LaneInput>& commits, std::vector<GraphRow>& rows) {
    // `lanes_` holds the hash each open lane waits for, and `waiting_` maps a hash back to its
    // lanes. Both outlast the call, so a log can be pushed in batches, but children must come
    // before their parents: a parent pushed first would leave its child's lane open to the end.
    rows.reserve(rows.size() + commits.size());
    std::vector<std::uint16_t> ending, claimed, used;
    for (const auto& c : commits) {
        ending.clear();
        // The lanes waiting for this commit end here. Two children with the same first parent, in
        // lanes 0 and 1, give {0, 1}; the commit then takes lane 0 and both lanes close.
        if (auto it = waiting_.find(std::string(c.hash)); it != waiting_.end()) {
            ending = std::move(it->second);
            waiting_.erase(it);
        }
        std::sort(ending.begin(), ending.end());
        ending.erase(std::unique(ending.begin(), ending.end()), ending.end());

        // A commit nobody waits for is a tip and opens a lane of its own.
        std::uint16_t lane = ending.empty() ? free_slot(nullptr) : ending.front();
        GraphRow row;
        // Open lanes that do not end here pass through the row. This must run before the parents
        // are entered below, or their new lanes would count as passing too.
        for (std::size_t i = 0; i < lanes_.size(); ++i) {
            auto l = static_cast<std::uint16_t>(i);
            if (lanes_[i] && !std::binary_search(ending.begin(), ending.end(), l))
                row.edges.push_back(Edge{0, l, l});
        }
        for (auto w : ending) {
            row.edges.push_back(Edge{1, w, w});
            // After an overflow the lane may hold another commit's hash; clearing it then would
            // lose that commit's lane.
            if (lanes_[w] && *lanes_[w] == c.hash) lanes_[w].reset();
        }
        // Lanes closed in this row stay claimed until it is done. For a merge that ends lanes 0
        // and 1, the first parent takes 0 and a new second parent takes 2, not the just emptied 1,
        // as long as the lane limit allows.
        claimed = ending;
        if (!std::binary_search(ending.begin(), ending.end(), lane)) claimed.push_back(lane);

        used.clear();
        const auto& parents = *c.parents;
        for (std::size_t k = 0; k < parents.size(); ++k) {
            const std::string& p = parents[k];
            std::uint16_t a;
            auto wit = waiting_.find(p);
            // The first parent continues in the commit's own lane even if another lane already
            // waits for it; the two meet at the parent's row. Further parents join the lowest lane
            // already waiting for them, and only otherwise open a new one.
            if (k == 0)
                a = lane;
            else if (wit != waiting_.end() && !wit->second.empty())
                a = *std::min_element(wit->second.begin(), wit->second.end());
            else
                a = free_slot(&claimed);
            // One edge per lane: a parent that lands in a lane already used in this row, such as a
            // repeated parent, is skipped.
            if (std::find(used.begin(), used.end(), a) != used.end()) continue;
            used.push_back(a);
            // A lane that already waits for this parent is not entered in `waiting_` a second
            // time; it only gets the edge.
            if (!(lanes_[a] && *lanes_[a] == p)) {
                lanes_[a] = p;
                waiting_[p].push_back(a);
            }
            row.edges.push_back(Edge{2, a, a});
        }
        // Stable, so edges of equal rank keep the order in which they were added above.
        std::stable_sort(row.edges.begin(), row.edges.end(),
                         [](const Edge& x, const Edge& y) { return x.paint_rank() < y.paint_rank(); });
        row.lane = row.color = lane;
        // The count is capped at 255, as a plain cast would wrap 256 to 0.
        row.parent_count = static_cast<std::uint8_t>(std::min<std::size_t>(parents.size(), 255));
        rows.push_back(std::move(row));
    }
}

std::vector<std::uint16_t> LaneAlloc::open_lanes() const {
    // Lanes still waiting for a parent that was never pushed, as when a page ends before the
    // history does.
    std::vector<std::uint16_t> out;
    for (std::size_t i = 0; i < lanes_.size(); ++i)
        if (lanes_[i]) out.push_back(static_cast<std::uint16_t>(i));
    return out;
}

// ---- parsing ----

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    // Counts years from March, so that a leap day is the last day of its year. For 1970-01-01 this
    // gives y = 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 = 0.
    std::int64_t y = month <= 2 ? year - 1 : year;
    // Division truncates toward zero, so negative years are shifted to round down: January of year
    // 0 has y = -1, which gives era -1 and yoe 399.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t doy = (153 * ((static_cast<std::int64_t>(month) + 9) % 12) + 2) / 5 + day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::optional<std::int32_t> parse_offset(std::string_view t) {
    // Returns minutes east of UTC: "+0530" gives 330 and "-05:00" gives -300. A missing offset
    // counts as UTC.
    if (t.empty() || t == "Z" || t == "z") return 0;
    int sign;
    if (t[0] == '+')
        sign = 1;
    else if (t[0] == '-')
        sign = -1;
    else
        return std::nullopt;
    std::string_view r = t.substr(1);
    auto digits = [](std::string_view d) {
        return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    std::string_view hh, mm = "00";
    // Only the forms hh, hhmm and hh:mm are taken. The length is settled here, so the digit
    // indexing below stays in range.
    if (r.size() == 2)
        hh = r;
    else if (r.size() == 4) {
        hh = r.substr(0, 2);
        mm = r.substr(2);
    } else if (r.size() == 5 && r[2] == ':') {
        hh = r.substr(0, 2);
        mm = r.substr(3);
    } else
        return std::nullopt;
    if (!digits(hh) || !digits(mm)) return std::nullopt;
    int h = (hh[0] - '0') * 10 + (hh[1] - '0');
    int m = (mm[0] - '0') * 10 + (mm[1] - '0');
    if (h > 23 || m >= 60) return std::nullopt;
    return sign * (h * 60 + m);
}

Signature signature(std::string_view name, std::string_view email, std::string_view d) {
    // Any date that fails a check below returns this value: name and email kept, time and offset
    // zero.
    Signature s{std::string(name), std::string(email), 0, 0};
    bool ascii = std::all_of(d.begin(), d.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // The length test comes before the indexing in the same condition, and all later fixed
    // positions rely on it.
    if (!ascii || d.size() < 19 || d[4] != '-' || d[7] != '-' || d[13] != ':' || d[16] != ':' ||
        (d[10] != ' ' && d[10] != 'T' && d[10] != 't'))
        return s;
    auto year = parse_int<std::int32_t>(d.substr(0, 4));
    auto month = parse_int<std::uint32_t>(d.substr(5, 2));
    auto day = parse_int<std::uint32_t>(d.substr(8, 2));
    auto hour = parse_int<std::int32_t>(d.substr(11, 2));
    auto minute = parse_int<std::int32_t>(d.substr(14, 2));
    auto second = parse_int<std::int32_t>(d.substr(17, 2));
    if (!year || !month || !day || !hour || !minute || !second) return s;
    if (*month < 1 || *month > 12 || *day < 1) return s;
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
    unsigned len = (*month == 2 && leap) ? 29 : kDays[*month - 1];
    // Second 60 is let through for leap seconds; the sum below carries it into the next minute.
    if (*day > len || *hour > 23 || *minute >= 60 || *second > 60) return s;
    auto off = parse_offset(d.substr(19));
    if (!off) return s;
    // The offset is subtracted to reach UTC: 1970-01-01T01:00:00+01:00 gives 0 + 3600 - 3600 = 0.
    s.time = days_from_civil(*year, *month, *day) * 86400 + std::int64_t{*hour} * 3600 +
             (std::int64_t{*minute} - *off) * 60 + *second;
    s.offset = *off;
    return s;
}

std::optional<RefDeco> ref_deco(std::string_view name, bool is_head) {
    RefDeco r;
    r.name = std::string(name);
    r.is_head = is_head;
    // The specific prefixes must be tested before the bare "refs/", which would match them all.
    // Names that fit none of the three, such as refs/stash, keep the default kind.
    if (name.starts_with("refs/heads/")) {
        r.kind = RefKind::LocalBranch;
        r.short_name = name.substr(11);
    } else if (name.starts_with("refs/remotes/")) {
        r.kind = RefKind::RemoteBranch;
        r.short_name = name.substr(13);
    } else if (name.starts_with("refs/tags/")) {
        r.kind = RefKind::Tag;
        r.short_name = name.substr(10);
    } else if (name.starts_with("refs/")) {
        r.short_name = name.substr(5);
    } else {
        r.short_name = name;
    }
    // A bare prefix such as "refs/heads/" leaves no short name and yields no decoration.
    if (r.short_name.empty()) return std::nullopt;
    return r;
}

std::vector<RefDeco> parse_deco(std::string_view field) {
    std::vector<RefDeco> out;
    for (auto piece : split_at(field, ',', std::numeric_limits<std::size_t>::max())) {
        piece = base::text::trim(piece);
        if (piece.empty()) continue;
        bool head = false;
        // The arrow marks the branch HEAD is on, so "HEAD -> refs/heads/main" becomes a single
        // entry "main" with `is_head` set, not two.
        if (piece.starts_with("HEAD -> ")) {
            head = true;
            piece = base::text::trim(piece.substr(8));
        }
        if (piece.size() > 4 && piece.starts_with("tag: ")) piece = base::text::trim(piece.substr(5));
        // HEAD without an arrow means it is detached and stands at this commit itself.
        if (piece == "HEAD") {
            out.push_back(RefDeco{"HEAD", "HEAD", std::nullopt, true, RefKind::DetachedHead});
            continue;
        }
        if (auto r = ref_deco(piece, head)) out.push_back(std::move(*r));
    }
    return out;
}

void LogReader::push(std::string_view chunk) {
    for (;;) {
        // A chunk may end anywhere within a record. With "ab" and then "c", a separator and "d",
        // the first call stores "ab", the second completes and takes "abc", and "d" waits for
        // more.
        const auto sep = chunk.find('\x1e');
        const std::string_view part = chunk.substr(0, sep);
        if (sep != std::string_view::npos && pending_.empty() && !oversize_) {
            // A whole record inside this piece: parsed where it lies.
            if (part.size() > kMaxRecord)
                out_.skipped = true;
            else
                take(part);
        } else if (!oversize_) {
            // A record that grows too long drops what was stored, and the rest of it is ignored up
            // to its separator. This bounds the memory an endless record can use.
            if (pending_.size() + part.size() > kMaxRecord) {
                oversize_ = true;
                pending_.clear();
            } else if (!over_) {
                pending_.append(part);
            }
            if (sep != std::string_view::npos) end_record();
        } else if (sep != std::string_view::npos) {
            end_record();
        }
        if (sep == std::string_view::npos) return;
        chunk.remove_prefix(sep + 1);
    }
}

void LogReader::end_record() {
    // Both fields are reset below even after an oversized record, so the next one starts afresh.
    if (oversize_)
        out_.skipped = true;
    else
        take(pending_);
    oversize_ = false;
    pending_.clear();
}

ParsedLog LogReader::finish() {
    // The last record has no separator to end it, so it is taken here; an empty rest fails the
    // field count in `take` and adds nothing. The result is moved out, so this is the reader's
    // last call.
    end_record();
    return std::move(out_);
}

void LogReader::take(std::string_view seg) {
    if (over_) return;
    // The sum sticks at the maximum instead of wrapping, which would slip under the limit again.
    total_ = total_ > std::numeric_limits<std::size_t>::max() - seg.size() ? std::numeric_limits<std::size_t>::max()
                                                                           : total_ + seg.size();
    // The record that crosses the limit is dropped along with all later ones; `skipped` tells the
    // caller that the log is not whole.
    if (total_ > kMaxLogBytes) {
        out_.skipped = true;
        over_ = true;
        return;
    }
    // Copied only when it needs mending.
    std::string mended;
    std::string_view text = seg;
    // `text` and the fields split from it may point into `mended`, which therefore has to live
    // until the commit's strings are copied.
    if (!base::text::is_valid_utf8(seg)) text = mended = base::text::lossy(seg);
    // The order is hash, parents, author name, email and date, the same three for the committer,
    // decorations, subject, body; `kLogFormat` must print it so. The body comes last, so
    // separators inside it do no harm.
    auto f = split_at(text, '\x1f', 11);
    if (f.size() < 11 || !is_hash(f[0])) return;
    Commit c;
    c.hash = std::string(f[0]);
    for (std::string_view ps = f[1]; !ps.empty();) {
        auto b = ps.find_first_not_of(" \t\n\r\f");
        if (b == std::string_view::npos) break;
        ps.remove_prefix(b);
        auto e = ps.find_first_of(" \t\n\r\f");
        c.parents.emplace_back(ps.substr(0, e));
        // For the last parent `e` is npos, and the minimum then empties the view and ends the
        // loop.
        ps.remove_prefix(std::min(ps.size(), e));
    }
    c.author = signature(f[2], f[3], f[4]);
    c.committer = signature(f[5], f[6], f[7]);
    c.subject = std::string(base::text::cut_utf8(f[9], kMaxSubject));
    std::string_view body = f[10];
    while (!body.empty() && (body.back() == '\r' || body.back() == '\n')) body.remove_suffix(1);
    c.body = std::string(base::text::cut_utf8(body, kMaxBody));
    c.decorations = parse_deco(f[8]);
    out_.commits.push_back(std::move(c));
}

ParsedLog parse_log(std::string_view output) {
    LogReader reader;
    reader.push(output);
    return reader.finish();
}

std::vector<std::string> records(std::string_view output) {
    std::vector<std::string> out;
    // A closing NUL adds no empty record, but empty ones in between are kept: "a", NUL, NUL, "b",
    // NUL gives "a", "" and "b".
    while (!output.empty()) {
        auto nul = output.find('\0');
        std::string_view seg = output.substr(0, nul);
        if (seg.size() <= kMaxRecord) out.push_back(base::text::lossy(seg));
        if (nul == std::string_view::npos) break;
        output.remove_prefix(nul + 1);
    }
    return out;
}

std::vector<CommitFile> join_commit_files(std::string_view numstat, std::string_view name_status) {
    struct Counts {
        std::optional<std::uint32_t> added, deleted;
        bool binary = false;
    };
    std::map<std::string, Counts> counts;
    auto ns = records(numstat);
    for (std::size_t i = 0; i < ns.size() && counts.size() < kMaxFiles; ++i) {
        std::string_view rec = ns[i];
        auto t1 = rec.find('\t');
        if (t1 == std::string_view::npos) continue;
        auto t2 = rec.find('\t', t1 + 1);
        if (t2 == std::string_view::npos) continue;
        std::string_view a = rec.substr(0, t1), d = rec.substr(t1 + 1, t2 - t1 - 1);
        std::string path(rec.substr(t2 + 1));
        // For a rename or copy git leaves the path empty and puts the old and new names in the
        // next two records. The counts are filed under the new name, which the status list is
        // matched by.
        if (path.empty()) {
            if (i + 2 >= ns.size()) break;
            path = ns[i + 2];
            i += 2;
        }
        // Git prints "-" for both counts of a binary file.
        counts[path] = Counts{parse_u32(a), parse_u32(d), a == "-" && d == "-"};
    }

    std::vector<CommitFile> out;
    auto st = records(name_status);
    for (std::size_t i = 0; i < st.size() && out.size() < kMaxFiles;) {
        std::string_view code = base::text::trim(st[i]);
        if (code.empty()) {
            i += 2;
            continue;
        }
        // Renames and copies carry a score, as in R100, and two paths, so only the first letter is
        // looked at and three records are used up.
        bool three = code[0] == 'R' || code[0] == 'C';
        std::size_t n = three ? 3 : 2;
        if (i + n > st.size()) break;
        auto status = status_letter(code[0]);
        // An unknown letter adds no file, but its records are still stepped over below, so the
        // next code is read from the right place.
        if (status) {
            CommitFile f;
            f.status = *status;
            if (three) {
                f.old_path = st[i + 1];
                f.path = st[i + 2];
            } else {
                f.path = st[i + 1];
            }
            if (auto it = counts.find(f.path); it != counts.end()) {
                f.added = it->second.added;
                f.deleted = it->second.deleted;
                f.binary = it->second.binary;
                // Matched counts are taken out, so that the loop below sees only paths the status
                // list did not name.
                counts.erase(it);
            }
            out.push_back(std::move(f));
        }
        i += n;
    }
    // Leftover counts have no status, so they are listed as modified, in path order after the
    // others.
    for (auto& [path, c] : counts) {
        if (out.size() >= kMaxFiles) break;
        out.push_back(CommitFile{path, std::nullopt, diff::FileStatus::Modified, c.added, c.deleted, c.binary});
    }
    return out;
}

std::optional<std::string> rev(const Reader& reader, const std::string& expr) {
    // With --verify git prints exactly one object name or fails, and --quiet keeps an unknown name
    // from raising an error message.
    auto out = reader.text({"rev-parse", "--verify", "--quiet", expr});
    if (!out) return std::nullopt;
    auto t = base::text::trim(*out);
    if (!is_hash(t)) return std::nullopt;
    return std::string(t);
}

namespace {

std::optional<std::string> commit_diff_of(const Reader& reader, const std::string& revision, const std::string& extra) {
    if (!revision_ok(revision)) return std::nullopt;
    // The empty format leaves only the diff in the output, and -z ends each field with NUL, which
    // `records` splits on and which leaves odd path names unquoted.
    auto out = reader.run({"-c", "core.quotePath=false", "log", "-1", "--format=", "--first-parent", "--no-color", "-z",
                           extra, "--find-renames", revision});
    if (!out || out->status != 0) return std::nullopt;
    return std::move(out->stdout_bytes);
}

}  // namespace

std::optional<std::string> commit_diff(const host::Host& host, const std::string& dir, const std::string& revision,
                                       const std::string& extra) {
    if (!revision_ok(revision)) return std::nullopt;
    return commit_diff_of(Reader(host, dir), revision, extra);
}

std::optional<std::vector<CommitFile>> commit_files(const host::Host& host, const std::string& dir,
                                                    const std::string& revision) {
    if (!revision_ok(revision)) return std::nullopt;
    const Reader reader(host, dir);
    // Neither listing is enough alone: the first has counts but no status, the second status but
    // no counts. If either run fails there is no result, rather than half a list.
    auto numstat = commit_diff_of(reader, revision, "--numstat");
    if (!numstat) return std::nullopt;
    auto names = commit_diff_of(reader, revision, "--name-status");
    if (!names) return std::nullopt;
    return join_commit_files(*numstat, *names);
}

std::optional<Commit> load_commit(const host::Host& host, const std::string& dir, const std::string& revision) {
    if (!revision_ok(revision)) return std::nullopt;
    auto out = Reader(host, dir).run({"show", "--no-patch", "--decorate=full", "--no-color", std::string(kLogFormat), revision});
    if (!out || out->status != 0) return std::nullopt;
    auto parsed = parse_log(out->stdout_bytes);
    if (parsed.commits.empty()) return std::nullopt;
    return std::move(parsed.commits.front());
}

std::optional<CommitPage> load_page(const host::Host& host, const std::string& dir, const GraphScope& scope,
                                    std::uint32_t page_size) {
    const Reader repo(host, dir);
    CommitPage page;
    page.scope = scope;
    page.page_size = std::clamp<std::uint32_t>(page_size, 1, kMaxPage);
    std::vector<std::string> starts;
    switch (scope.kind) {
        case GraphScope::Kind::Head:
            // The ^{commit} suffix makes git follow a tag to its commit and refuse anything that
            // is not one.
            if (auto h = rev(repo, "HEAD^{commit}")) starts.push_back(*h);
            break;
        case GraphScope::Kind::Current: {
            // HEAD and its upstream are resolved side by side.
            auto upstream = std::async(std::launch::async, [&repo] { return rev(repo, "@{upstream}^{commit}"); });
            auto h = rev(repo, "HEAD^{commit}");
            // The other thread uses `repo` by reference, so it has to be joined before this
            // function returns.
            auto u = upstream.get();
            if (h) starts.push_back(*h);
            // An upstream equal to HEAD is not listed twice; without a HEAD the upstream still
            // counts.
            if (u && u != h) starts.push_back(*u);
            break;
        }
        case GraphScope::Kind::All: starts.push_back("--all"); break;
        case GraphScope::Kind::Refs:
            for (const auto& name : scope.refs) {
                // Git would read a name with a leading dash as an option.
                if (name.empty() || name.front() == '-') continue;
                if (auto h = rev(repo, name + "^{commit}")) starts.push_back(*h);
            }
            break;
    }
    // An empty repository ends here. Git log without a starting point would fall back to HEAD, so
    // it must not be run with an empty list.
    if (starts.empty()) {
        page.complete = true;
        return page;
    }

    // Topological order puts children before their parents, which the lane allocator depends on.
    std::vector<std::string> args{"log", "--topo-order", "--decorate=full",
                                  "--no-color", std::string(kLogFormat), "-n", std::to_string(page.page_size)};
    args.insert(args.end(), starts.begin(), starts.end());
    // Parsed, and given lanes, while git prints: most of git's time is
    // spent printing.
    LogReader reader;
    LaneAlloc alloc;
    std::vector<LaneInput> input;
    const auto lanes_for_new = [&](const std::vector<Commit>& commits) {
        input.clear();
        // Rows and commits run in parallel, so the row count is the index of the first commit
        // without a lane. The inputs refer into `commits`, which may move as it grows, and are
        // therefore rebuilt on each call.
        for (std::size_t i = page.rows.size(); i < commits.size(); ++i)
            input.push_back(LaneInput{commits[i].hash, &commits[i].parents});
        alloc.push(input, page.rows);
    };
    auto code = repo.chunks(args, [&](std::string_view chunk) {
        reader.push(chunk);
        lanes_for_new(reader.commits());
    });
    if (!code || *code != 0) return std::nullopt;
    auto parsed = reader.finish();
    page.commits = std::move(parsed.commits);
    // Fewer commits than asked for means git reached the end, unless records were dropped, which
    // shortens the list as well. A history that exactly fills the page is not reported as
    // complete.
    page.complete = page.commits.size() < page.page_size && !parsed.skipped;
    // Finishing the reader may have added one last commit, which still lacks its row.
    lanes_for_new(page.commits);
    page.open_lanes = alloc.open_lanes();
    page.overflow = alloc.overflow();
    for (const auto& row : page.rows) {
        // The width is the highest lane plus one. Edges count too, since a lane can pass through
        // at the right of the commits.
        page.width = std::max<std::uint16_t>(page.width, static_cast<std::uint16_t>(row.lane + 1));
        for (const auto& e : row.edges) page.width = std::max<std::uint16_t>(page.width, static_cast<std::uint16_t>(e.lane + 1));
    }

    // The log's own decorations name every ref at its commit: no separate
    // listing of the refs is needed.
    for (auto& c : page.commits) {
        // The checked-out ref comes first, then higher kinds before lower, then names in order.
        // The kinds compare by their order in `RefKind`, so rearranging that enum changes this
        // one.
        std::stable_sort(c.decorations.begin(), c.decorations.end(), [](const RefDeco& a, const RefDeco& b) {
            if (a.is_head != b.is_head) return a.is_head;
            if (a.kind != b.kind) return a.kind > b.kind;
            return a.short_name < b.short_name;
        });
    }
    return page;
}

}  // namespace lorv_core::git::log
