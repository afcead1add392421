/*
 * Builds git diff command lines, runs them and turns the streamed output into files, hunks and
 * numbered lines. probe_diff checks the revisions, finds root and branch, then hands each output
 * line to DiffParser::push_line, whose current file, hunk and counters decide how the next line is
 * read, so lines must arrive in git's order. finish then joins split type changes, and sources
 * that read the working tree also get conflict marks and untracked names. Limits stop lines from
 * being stored, not from being parsed, so a cut file is still listed and its changes counted.
 */
#include "lorv_core/base/text.hpp"
#include "lorv_core/git/diff.hpp"

#include <algorithm>

#include <charconv>

#include <fmt/format.h>

#include "lorv_core/git/git.hpp"
#include "lorv_core/git/read.hpp"

namespace lorv_core::git::diff {

namespace {

constexpr char kSep = '\x1f';

// Drops one leading plus, so +7 and 7 reach parse_u32 as the same text.
std::optional<std::uint32_t> parse_num(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    return parse_u32(s);
}

// Path text compared component by component: repeated separators, "."
// components and a trailing separator make no difference.
std::vector<std::string_view> components(std::string_view p) {
    std::vector<std::string_view> out;
    // The root slash is kept as a component of its own, so /a and a stay different.
    if (p.starts_with('/')) out.push_back("/");
    while (!p.empty()) {
        auto slash = p.find('/');
        std::string_view c = p.substr(0, slash);
        // A dot is dropped only when something precedes it: a//b/./ gives a, b, while ./a keeps
        // its dot and differs from a. The results are views into the argument and live no longer
        // than its text.
        if (!c.empty() && !(c == "." && !out.empty())) out.push_back(c);
        if (slash == std::string_view::npos) break;
        p.remove_prefix(slash + 1);
    }
    return out;
}

std::string strip_side_prefix(std::string s) {
    // Removes one prefix only, so a/a/x becomes a/x and a real directory named a survives.
    if (s.size() >= 2 && (s.starts_with("a/") || s.starts_with("b/"))) s.erase(0, 2);
    return s;
}

}  // namespace

// Gives each source a distinct text, with the separator between the parts so that the two ends of
// a range cannot run together.
std::string DiffSource::tag() const {
    struct V {
        std::string operator()(const Worktree&) const { return "worktree"; }
        std::string operator()(const Staged&) const { return "staged"; }
        std::string operator()(const Head&) const { return "head"; }
        std::string operator()(const Commit& c) const { return "commit" + std::string(1, kSep) + c.rev; }
        std::string operator()(const Range& r) const {
            return "range" + std::string(1, kSep) + r.from + std::string(1, kSep) + r.to;
        }
    };
    return std::visit(V{}, value);
}

bool DiffSource::touches_worktree() const {
    // Staged compares the index with HEAD, and commits and ranges compare stored objects, so none
    // of them reads working files. probe_diff uses this to decide whether to look for conflicts
    // and untracked files.
    return std::holds_alternative<Worktree>(value) || std::holds_alternative<Head>(value);
}

// The -c setting has to come before the subcommand, and quotePath=false leaves non-ASCII names as
// plain bytes. A range uses three dots, which compares the merge base of both ends with the second
// one, so changes made only on the first side do not show.
std::vector<std::string> DiffSource::args(std::uint32_t context, bool ignore_whitespace) const {
    std::vector<std::string> a{"-c", "core.quotePath=false"};
    if (std::holds_alternative<Worktree>(value))
        a.push_back("diff");
    else if (std::holds_alternative<Staged>(value))
        a.insert(a.end(), {"diff", "--cached"});
    else if (std::holds_alternative<Head>(value))
        a.insert(a.end(), {"diff", "HEAD"});
    else if (auto* r = std::get_if<Range>(&value))
        a.insert(a.end(), {"diff", r->from + "..." + r->to});
    else {
        const auto& c = std::get<Commit>(value);
        // Using log avoids naming a parent, so a root commit works too. The empty format leaves
        // only the patch, and --first-parent compares a merge with its first parent.
        a.insert(a.end(), {"log", "-p", "-1", "--format=", "--first-parent", c.rev});
    }
    // These switches keep the user's colour, external diff and textconv settings from altering the
    // text that push_line matches on. -M makes git report renames.
    a.insert(a.end(), {"--no-color", "--no-ext-diff", "--no-textconv", "-M", fmt::format("-U{}", context)});
    if (ignore_whitespace) a.push_back("-w");
    return a;
}

std::vector<std::string> DiffRequest::args() const {
    auto a = source.args(context, ignore_whitespace);
    if (!paths.empty()) {
        // The double dash keeps git from taking a path for a revision. failure_words also looks
        // for it to place its extra option.
        a.push_back("--");
        a.insert(a.end(), paths.begin(), paths.end());
    }
    return a;
}

bool DiffSnapshot::operator==(const DiffSnapshot& o) const {
    // Roots are compared by component, so a trailing slash makes no difference. The untracked
    // total is compared as well as the list, because the list is capped and can look the same
    // while the total changes.
    return failed == o.failed && failure == o.failure && components(root) == components(o.root) && source.eq(o.source) &&
           branch == o.branch && files == o.files && untracked == o.untracked && untracked_total == o.untracked_total;
}

// Undoes git's C-style quoting. Bytes are gathered first and decoded once at the end, because one
// octal escape is one byte and may be only part of a character: \303\251 is two escapes but a
// single é.
std::string c_unescape(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            bytes += c;
            continue;
        }
        // A lone backslash at the very end is dropped.
        if (i + 1 >= text.size()) break;
        char n = text[i + 1];
        if (n >= '0' && n <= '7') {
            unsigned v = 0;
            std::size_t k = i + 1;
            // Takes at most three octal digits, so \101 gives 65, the letter A, and a digit after
            // that is ordinary text. Values above 255 are masked to one byte.
            for (int d = 0; d < 3 && k < text.size() && text[k] >= '0' && text[k] <= '7'; ++d, ++k)
                v = v * 8 + static_cast<unsigned>(text[k] - '0');
            bytes += static_cast<char>(v & 0xFF);
            // Stops on the last digit, since the loop's own step moves past it.
            i = k - 1;
            continue;
        }
        switch (n) {
            case 'a': bytes += '\a'; break;
            case 'b': bytes += '\b'; break;
            case 'f': bytes += '\f'; break;
            case 'n': bytes += '\n'; break;
            case 'r': bytes += '\r'; break;
            case 't': bytes += '\t'; break;
            case 'v': bytes += '\v'; break;
            default: {
                // The whole following character, which may be several bytes.
                std::size_t len = 1;
                while (i + 1 + len < text.size() && (static_cast<unsigned char>(text[i + 1 + len]) & 0xC0) == 0x80) ++len;
                // Also handles the escaped quote and backslash, which stand for themselves. The
                // continue below goes to the for loop and skips the shared step after the switch,
                // so the index is advanced here by the character's full length.
                bytes.append(text.substr(i + 1, len));
                i += len;
                continue;
            }
        }
        ++i;
    }
    return base::text::lossy(bytes);
}

std::string unquote_path(std::string_view field) {
    while (!field.empty() && (field.back() == '\r' || field.back() == '\n')) field.remove_suffix(1);
    // The size test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') return c_unescape(field.substr(1, field.size() - 2));
    return std::string(field);
}

// Returns the quoted strings in order and ignores everything outside quotes. An unclosed string is
// not returned, so callers must check how many came back.
std::vector<std::string> parse_quoted_pair(std::string_view text) {
    std::vector<std::string> out;
    bool inside = false;
    std::string cur;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!inside) {
            if (c == '"') {
                inside = true;
                cur.clear();
            }
            continue;
        }
        if (c == '"') {
            out.push_back(c_unescape(cur));
            inside = false;
        } else if (c == '\\' && i + 1 < text.size()) {
            // The backslash is kept with the character after it, so an escaped quote does not end
            // the string; c_unescape decodes the pair later.
            cur += c;
            cur += text[++i];
        } else {
            cur += c;
        }
    }
    return out;
}

// Splits a hunk line into its n sign columns, one per parent, and its text. Lines with any other
// mark, such as git's backslash note about a missing final newline, give no result.
std::optional<BodyLine> split_body_line(std::string_view line, std::size_t n) {
    if (line.size() < n) return std::nullopt;
    // A continuation byte here means the cut would fall inside a character, so the line is
    // refused.
    if (n < line.size() && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80) return std::nullopt;
    std::string_view cols = line.substr(0, n);
    bool plus = cols.find('+') != std::string_view::npos;
    bool minus = cols.find('-') != std::string_view::npos;
    bool spaces = cols.find_first_not_of(' ') == std::string_view::npos;
    BodyLine b{};
    if (plus)
        b.kind = LineKind::Added;
    else if (minus)
        b.kind = LineKind::Removed;
    else if (spaces)
        b.kind = LineKind::Context;
    else
        return std::nullopt;
    b.on_new = !minus;
    // The old side follows the first parent only. With two columns, " +" is on both sides, "- "
    // only on the old one, "++" only on the new one, and " -" on neither, as that line existed
    // just in the second parent.
    b.on_old = (!cols.empty() && cols[0] == ' ' && !minus) || (!cols.empty() && cols[0] == '-');
    b.text = line.substr(n);
    return b;
}

// Reads where both sides start: "@@ -10,3 +12,4 @@" gives 10 and 12. A combined header has one
// minus range per parent and the first is kept, so "@@@ -1,2 -3,4 +5,6 @@@" gives 1 and 5,
// matching the old side chosen in split_body_line.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_hunk_starts(std::string_view header) {
    while (header.starts_with('@')) header.remove_prefix(1);
    // Ends at the first closing mark, so the function name git may print after it is not read as a
    // range.
    auto end = header.find(" @@");
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view ranges = header.substr(0, end);
    std::optional<std::uint32_t> old_start, new_start;
    while (!ranges.empty()) {
        auto b = ranges.find_first_not_of(" \t\r\n\f\v");
        if (b == std::string_view::npos) break;
        ranges.remove_prefix(b);
        auto e = ranges.find_first_of(" \t\r\n\f\v");
        std::string_view tok = ranges.substr(0, e);
        ranges.remove_prefix(tok.size());
        // The sign is the first character, whatever its length in bytes.
        std::size_t sign_len = 1;
        while (sign_len < tok.size() && (static_cast<unsigned char>(tok[sign_len]) & 0xC0) == 0x80) ++sign_len;
        char sign = tok[0];
        std::string_view num = tok.substr(sign_len);
        num = num.substr(0, num.find(','));
        auto v = parse_num(num);
        if (!v) return std::nullopt;
        if (sign == '+')
            new_start = *v;
        else if (sign == '-' && !old_start)
            old_start = *v;
    }
    if (!old_start || !new_start) return std::nullopt;
    return std::pair{*old_start, *new_start};
}

// Gives the first three characters of a file mode, which tell the object type: 100644 and 100755
// both give 100, a symbolic link's 120000 gives 120. A changed executable bit is thus not a type
// change.
std::string_view object_type(std::string_view mode) {
    std::size_t i = 0;
    for (int chars = 0; chars < 3 && i < mode.size(); ++chars) {
        ++i;
        while (i < mode.size() && (static_cast<unsigned char>(mode[i]) & 0xC0) == 0x80) ++i;
    }
    return mode.substr(0, i);
}

std::vector<std::string> strings(std::initializer_list<std::string_view> texts) {
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (auto t : texts) out.emplace_back(t);
    return out;
}

// Compares the file's current path exactly, so a renamed file has to be asked for by its new name.
bool DiffParser::asked_whole(const FileDiff& f) const {
    return std::find(whole_files_.begin(), whole_files_.end(), f.path) != whole_files_.end();
}

// Opens a new current file and resets what belongs to the previous one. The counts of kept rows
// and of files with hunks are left alone, because they run across the whole diff.
void DiffParser::start_file(std::string path, std::optional<std::string> old_path, FileStatus status) {
    FileDiff f;
    f.path = std::move(path);
    f.old_path = std::move(old_path);
    f.status = status;
    files_.push_back(std::move(f));
    file_lines_ = 0;
    in_hunk_ = false;
    parents_ = 1;
    old_mode_.clear();
}

// The first matching prefix wins. Content lines in a hunk begin with a sign column, so source text
// that looks like a header is not taken for one; the --- and +++ lines come before the first hunk
// and are ignored.
void DiffParser::push_line(std::string_view line) {
    if (line.starts_with("diff --git ")) {
        std::string_view rest = line.substr(11);
        std::string a, b;
        bool paired = false;
        if (!rest.empty() && rest.front() == '"') {
            auto q = parse_quoted_pair(rest);
            if (q.size() == 2) {
                a = std::move(q[0]);
                b = std::move(q[1]);
                paired = true;
            }
        }
        if (!paired) {
            // Git does not quote names for spaces alone, so the cut is made at the last " b/":
            // "a/one two b/one two" gives "one two" twice. Rename and copy lines state each path
            // by itself and later overwrite what was found here.
            auto cut = rest.rfind(" b/");
            if (cut == std::string_view::npos) {
                a = b = std::string(rest);
            } else {
                a = std::string(rest.substr(0, cut));
                b = std::string(rest.substr(cut + 1));
            }
        }
        a = strip_side_prefix(std::move(a));
        b = strip_side_prefix(std::move(b));
        std::optional<std::string> old;
        // Differing names only record the old path; the status stays Modified until a rename or
        // copy line says otherwise.
        if (a != b) old = std::move(a);
        start_file(std::move(b), std::move(old), FileStatus::Modified);
        return;
    }
    // Combined headers name one path without side prefixes, so nothing is stripped from it.
    for (std::string_view prefix : {std::string_view("diff --cc "), std::string_view("diff --combined ")}) {
        if (!line.starts_with(prefix)) continue;
        std::string_view p = line.substr(prefix.size());
        std::string path(p);
        if (p.starts_with('"')) {
            auto q = parse_quoted_pair(p);
            if (!q.empty()) path = std::move(q.back());
        }
        start_file(std::move(path), std::nullopt, FileStatus::Unmerged);
        return;
    }
    if (line.starts_with("* Unmerged path ")) {
        start_file(std::string(line.substr(16)), std::nullopt, FileStatus::Unmerged);
        return;
    }

    // Taken and cleared on every line that gets here, so an old mode can pair only with a new mode
    // on the very next line.
    std::string prev_mode = std::move(old_mode_);
    old_mode_.clear();
    // Anything before the first file header is dropped, which also makes the access to the last
    // file valid.
    if (files_.empty()) return;
    FileDiff& f = files_.back();

    if (line.starts_with("new file mode")) {
        f.status = FileStatus::Added;
        return;
    }
    if (line.starts_with("deleted file mode")) {
        f.status = FileStatus::Deleted;
        return;
    }
    if (line.starts_with("rename from ")) {
        f.status = FileStatus::Renamed;
        f.old_path = unquote_path(line.substr(12));
        return;
    }
    if (line.starts_with("copy from ")) {
        f.status = FileStatus::Copied;
        f.old_path = unquote_path(line.substr(10));
        return;
    }
    if (line.starts_with("rename to ")) {
        f.path = unquote_path(line.substr(10));
        return;
    }
    if (line.starts_with("copy to ")) {
        f.path = unquote_path(line.substr(8));
        return;
    }
    if (line.starts_with("old mode ")) {
        old_mode_ = std::string(base::text::trim_ascii(line.substr(9)));
        return;
    }
    if (line.starts_with("new mode ")) {
        // From 100644 to 120000 the first three digits differ, so a file became a link; from
        // 100644 to 100755 they match and the status stays as it was.
        if (!prev_mode.empty() && object_type(prev_mode) != object_type(base::text::trim_ascii(line.substr(9))))
            f.status = FileStatus::TypeChanged;
        return;
    }
    if (line.starts_with("Binary files ") || line.starts_with("GIT binary patch")) {
        f.binary = true;
        return;
    }

    if (line.starts_with("@@")) {
        in_hunk_ = true;
        std::size_t k = line.find_first_not_of('@');
        if (k == std::string_view::npos) k = line.size();
        // A header has one more @ than there are parents: @@ gives one sign column, @@@ gives two.
        // This is set before the truncation test because lines of a cut file are still split and
        // counted.
        parents_ = k < 3 ? 1 : k - 1;
        if (f.truncated) return;
        if (f.hunks.empty()) {
            // The file limit counts only files that stored a hunk and is tested at a file's first
            // one, so a file already begun is not cut by it. Files asked for whole are exempt from
            // this count, but the budget test still applies.
            if ((files_with_hunks_ >= max_files_ && !asked_whole(f)) || past_budget(f)) {
                f.truncated = Truncation::Budget;
                return;
            }
            ++files_with_hunks_;
        } else if (past_budget(f)) {
            f.truncated = Truncation::Budget;
            return;
        }
        // A header that cannot be read still opens a hunk, with both sides numbered from 0.
        auto starts = parse_hunk_starts(line).value_or(std::pair<std::uint32_t, std::uint32_t>{0, 0});
        next_old_ = starts.first;
        next_new_ = starts.second;
        f.hunks.push_back(Hunk{std::string(line), {}});
        return;
    }

    if (!in_hunk_) return;
    auto body = split_body_line(line, parents_);
    if (!body) return;
    // Counted before the truncation test, so the totals cover the whole file even when its lines
    // are no longer stored.
    if (body->kind == LineKind::Added) ++f.additions;
    if (body->kind == LineKind::Removed) ++f.deletions;
    if (f.truncated) return;
    ++file_lines_;
    // The count runs over all hunks of the file. With a cap of 3, the fourth line marks the file
    // as cut and is not stored.
    if (file_lines_ > (asked_whole(f) ? whole_cap_ : max_lines_per_file_)) {
        f.truncated = Truncation::LineCap;
        return;
    }
    if (past_budget(f)) {
        f.truncated = Truncation::Budget;
        return;
    }
    if (f.hunks.empty()) return;
    DiffLine dl;
    dl.text = std::string(body->text);
    dl.kind = body->kind;
    // Each side advances only for lines it contains. After "-10 +12", a context line is 10 and 12,
    // an added line then takes 13, and the next context line is 11 and 14.
    if (body->on_old) dl.old = next_old_++;
    if (body->on_new) dl.new_ = next_new_++;
    f.hunks.back().lines.push_back(std::move(dl));
    ++kept_rows_;
}

// Callable only on an expiring parser, since the files are moved out of it.
std::vector<FileDiff> DiffParser::finish() && {
    std::vector<FileDiff> out;
    out.reserve(files_.size());
    for (auto& f : files_) {
        // Git writes a type change as a deletion followed by an addition of the same path. The two
        // are joined into one entry with summed counts and the deleted hunks first; only direct
        // neighbours are joined.
        if (!out.empty() && f.status == FileStatus::Added && out.back().status == FileStatus::Deleted &&
            out.back().path == f.path) {
            FileDiff& prev = out.back();
            prev.status = FileStatus::TypeChanged;
            prev.additions += f.additions;
            prev.deletions += f.deletions;
            prev.binary = prev.binary || f.binary;
            // The first reason for cutting is kept if both halves were cut.
            if (!prev.truncated) prev.truncated = f.truncated;
            for (auto& h : f.hunks) prev.hunks.push_back(std::move(h));
            continue;
        }
        out.push_back(std::move(f));
    }
    return out;
}

namespace {

// A diff against HEAD shows a file in conflict as an ordinary change (its
// working copy, markers and all, against HEAD); git itself calls it "U".
void mark_unmerged(const Reader& reader, std::vector<FileDiff>& files) {
    std::vector<std::string> unmerged;
    // With -z git ends names with a NUL and does not quote them, so they compare directly with the
    // parser's unquoted paths. One line from the reader can hold many names, hence the inner loop.
    auto listed = reader.lines({"-c", "core.quotePath=false", "diff", "--name-only", "--diff-filter=U", "-z"},
                               [&](std::string_view line) {
                                   while (!line.empty()) {
                                       const auto end = line.find('\0');
                                       if (end != 0) unmerged.emplace_back(line.substr(0, end));
                                       if (end == std::string_view::npos) break;
                                       line.remove_prefix(end + 1);
                                   }
                               });
    // If the listing fails, the files keep the status the diff gave them.
    if (!listed || *listed != 0) return;
    for (auto& f : files)
        if (std::find(unmerged.begin(), unmerged.end(), f.path) != unmerged.end()) f.status = FileStatus::Unmerged;
}

}  // namespace

namespace {
// What git said when the streamed diff failed: the stream keeps no
// standard error, so the same comparison is asked again in its short form,
// which reads the same objects and fails the same way.
std::string failure_words(const Reader& reader, const DiffRequest& request,
                          const base::Result<std::optional<std::int32_t>>& code) {
    if (!code) return code.error().to_string();
    auto args = request.args();
    // The option has to stand before the double dash, or git would read it as a path. Without
    // paths the search returns the end and the option is appended.
    args.insert(std::find(args.begin(), args.end(), std::string("--")), "--numstat");
    auto again = reader.run(args);
    if (!again) return again.error().to_string();
    std::string words = again->stderr_trimmed();
    if (!words.empty()) return words;
    // An exit code that is absent, rather than nonzero, means the process was ended by a signal.
    return *code ? "git diff failed with status " + std::to_string(**code) : "git diff was ended by a signal";
}
}  // namespace

// Returns nothing when the question cannot be put: a refused revision, no repository root or no
// branch answer. Once the diff has been started, a failure is instead reported in the snapshot
// through its failed flag.
std::optional<DiffSnapshot> probe_diff(const host::Host& host, const std::string& dir, const DiffRequest& request) {
    if (auto* c = std::get_if<DiffSource::Commit>(&request.source.value)) {
        // Revisions become bare arguments ahead of any double dash, where git would read a leading
        // dash as an option, so they are checked before a command is run.
        if (!revision_ok(c->rev)) return std::nullopt;
    } else if (auto* r = std::get_if<DiffSource::Range>(&request.source.value)) {
        if (!revision_ok(r->from) || !revision_ok(r->to)) return std::nullopt;
    }
    const Reader reader(host, dir);
    auto top = reader.text({"rev-parse", "--show-toplevel"});
    if (!top) return std::nullopt;
    DiffSnapshot snap;
    std::string_view root = *top;
    while (!root.empty() && (root.back() == '\r' || root.back() == '\n')) root.remove_suffix(1);
    snap.root = std::string(root);
    auto branch = branch_name(reader);
    if (!branch) return std::nullopt;
    snap.branch = std::move(*branch);
    snap.source = request.source;

    DiffParser parser(request.max_lines_per_file, request.max_rows, request.max_files);
    // Must come before the first line is pushed, because the parser consults the list of whole
    // files while it reads.
    parser.lift_cap(request.whole_files, request.max_lines_whole);
    auto code = reader.lines(request.args(), [&](std::string_view line) { parser.push_line(line); });
    if (!code || *code != 0) {
        // Files parsed before the failure are left out, so a partial diff is not shown as a
        // complete one.
        snap.failed = true;
        snap.failure = failure_words(reader, request, code);
    } else {
        snap.files = std::move(parser).finish();
    }
    // Runs after finish because it overwrites statuses, including any set by joining a deletion
    // and an addition.
    if (request.source.touches_worktree() && !snap.files.empty()) mark_unmerged(reader, snap.files);

    // A request limited to paths skips this listing, so its untracked total stays 0.
    if (request.source.touches_worktree() && request.paths.empty()) {
        auto listed = reader.lines({"-c", "core.quotePath=false", "ls-files", "--others", "--exclude-standard", "--full-name"},
                                   [&](std::string_view line) {
                                       // Counts every name, while the list stops at kMaxUntracked,
                                       // so the total can be larger than the list.
                                       ++snap.untracked_total;
                                       if (snap.untracked.size() < kMaxUntracked) snap.untracked.emplace_back(line);
                                   });
        if (!listed || *listed != 0) {
            // A partial listing is discarded, but the files from the diff stay in the snapshot.
            snap.untracked.clear();
            snap.untracked_total = 0;
            snap.failed = true;
        }
    }
    return snap;
}

// Builds the entry git would show for a new file from its content alone, for content no diff has
// covered.
FileDiff synthesize_added(std::string_view path, std::string_view content, std::size_t line_cap) {
    FileDiff f;
    f.path = std::string(path);
    f.status = FileStatus::Added;
    // A NUL in the first 8000 bytes marks the file as binary, the same test git uses; one further
    // on does not.
    if (content.substr(0, std::min<std::size_t>(content.size(), 8000)).find('\0') != std::string_view::npos) {
        f.binary = true;
        return f;
    }
    std::string text = base::text::lossy(content);
    auto lines = split_lines(text);
    // Count and header describe all lines even when fewer are stored: three lines with a cap of 2
    // give 3 additions, "+1,3" in the header, two rows and the LineCap mark.
    f.additions = static_cast<std::uint32_t>(lines.size());
    // An empty file is returned as added, without a hunk.
    if (lines.empty()) return f;
    Hunk h;
    h.header = fmt::format("@@ -0,0 +1,{} @@", lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i >= line_cap) {
            f.truncated = Truncation::LineCap;
            break;
        }
        // New-side numbers start at 1, and the old side has none because the file did not exist
        // there.
        h.lines.push_back(DiffLine{std::string(lines[i]), std::nullopt, static_cast<std::uint32_t>(i + 1), LineKind::Added});
    }
    f.hunks.push_back(std::move(h));
    return f;
}

}  // namespace lorv_core::git::diff
