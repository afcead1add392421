/*
 * Turns what `git status --porcelain=v2 -z` prints into a working tree status, and that status
 * into an index for file and folder decorations. `probe_status` asks git for the repository's
 * directories first, then for its status, both through one `Reader`, and last looks into the git
 * directory for an operation in progress and a prepared message. A `Parser` is fed one record at a
 * time, in git's order because a rename spans two, and is used up by `finish`.
 * `StatusIndex::build` then reduces each entry to one decoration and marks the directories above
 * it.
 */
#include "lorv_core/base/text.hpp"
#include "lorv_core/git/status.hpp"

#include "lorv_core/git/read.hpp"

#include <algorithm>
#include <charconv>

#include "lorv_core/git/git.hpp"

namespace lorv_core::git::status {

namespace {

// An unknown letter gives nothing and the caller decides: `record` drops a changed entry for it,
// but keeps an unmerged one.
std::optional<ChangeCode> change_code(char c) {
    switch (c) {
        case ' ':
        case '.': return ChangeCode::Unmodified;
        case 'M': return ChangeCode::Modified;
        case 'T': return ChangeCode::TypeChanged;
        case 'A': return ChangeCode::Added;
        case 'D': return ChangeCode::Deleted;
        case 'R': return ChangeCode::Renamed;
        case 'C': return ChangeCode::Copied;
        case 'U': return ChangeCode::Unmerged;
        default: return std::nullopt;
    }
}

// An entry that is no submodule has "N..." here and gives nothing. For a submodule each flag has a
// fixed place: "SC.U" is a new commit, no modified content, and untracked files.
std::optional<SubmoduleState> submodule_field(std::string_view f) {
    if (f.size() != 4 || f[0] != 'S') return std::nullopt;
    return SubmoduleState{f[1] == 'C', f[2] == 'M', f[3] == 'U'};
}

// `x` is our side and `y` theirs. Any pair not listed, "UU" among them, counts as modified by
// both.
ConflictKind conflict_of(char x, char y) {
    if (x == 'D' && y == 'D') return ConflictKind::BothDeleted;
    if (x == 'A' && y == 'U') return ConflictKind::AddedByUs;
    if (x == 'U' && y == 'D') return ConflictKind::DeletedByThem;
    if (x == 'U' && y == 'A') return ConflictKind::AddedByThem;
    if (x == 'D' && y == 'U') return ConflictKind::DeletedByUs;
    if (x == 'A' && y == 'A') return ConflictKind::BothAdded;
    return ConflictKind::BothModified;
}

// Splits off `n` space-separated fields; the rest (spaces included) is
// returned in `rest`. False when the record has fewer fields.
bool fields(std::string_view rec, std::size_t n, std::vector<std::string_view>& out, std::string_view& rest) {
    out.clear();
    for (std::size_t i = 0; i < n; ++i) {
        auto sp = rec.find(' ');
        if (sp == std::string_view::npos) return false;
        out.push_back(rec.substr(0, sp));
        rec.remove_prefix(sp + 1);
    }
    // The path comes last and may hold spaces, so it is never split: after eight fields, "a b.txt"
    // is still whole.
    rest = rec;
    return true;
}

}  // namespace

// The second member is true when the bytes were not UTF-8. The text is then only fit for display,
// as it no longer matches the name on disk byte for byte.
RepoPath RepoPath::from_bytes(std::string_view bytes) {
    if (base::text::is_valid_utf8(bytes)) return RepoPath{std::string(bytes), false};
    return RepoPath{base::text::lossy(bytes), true};
}

std::string HeadState::label() const {
    if (auto* b = std::get_if<HeadBranch>(&value)) return b->name;
    if (auto* u = std::get_if<HeadUnborn>(&value)) return u->name;
    const auto& oid = std::get<HeadDetached>(value).oid;
    return oid.substr(0, 7);
}

// Entries past `kMaxEntries` are counted but not stored; `finish` compares the two numbers to tell
// that the list was cut.
void Parser::keep(StatusEntry entry) {
    ++total_;
    if (entries_.size() < kMaxEntries) entries_.push_back(std::move(entry));
}

// For records with a mark and a path only ("? notes/a b.txt"): everything after the first space is
// the path.
void Parser::bare(std::string_view rec, EntryKind kind) {
    auto sp = rec.find(' ');
    if (sp == std::string_view::npos) return;
    StatusEntry e;
    e.path = RepoPath::from_bytes(rec.substr(sp + 1));
    e.kind = kind;
    keep(std::move(e));
}

void Parser::record(std::string_view rec) {
    // With `-z` the old path of a rename is a record of its own, without a type mark. This test
    // has to come before the switch, or an old path such as "1 x" or "# y" would be read as a new
    // record.
    if (pending_) {
        StatusEntry e = std::move(*pending_);
        pending_.reset();
        e.orig = RepoPath::from_bytes(rec);
        keep(std::move(e));
        return;
    }
    if (rec.empty()) return;
    std::vector<std::string_view> f;
    std::string_view rest;
    switch (rec[0]) {
        case '#': {
            // A header that is not valid UTF-8 is skipped whole, so such a branch name leaves its
            // field unset instead of holding altered text.
            if (rec.size() < 2 || !rec.starts_with("# ") || !base::text::is_valid_utf8(rec)) return;
            std::string_view body = rec.substr(2);
            auto sp = body.find(' ');
            std::string_view key = body.substr(0, sp);
            std::string_view value = sp == std::string_view::npos ? std::string_view{} : body.substr(sp + 1);
            if (key == "branch.oid")
                oid_ = std::string(value);
            else if (key == "branch.head")
                head_ = std::string(value);
            else if (key == "branch.upstream")
                upstream_ = std::string(value);
            else if (key == "branch.ab") {
                // Cleared first, so that a malformed line leaves no counts rather than those of an
                // earlier one.
                ahead_behind_.reset();
                auto s = value.find(' ');
                if (s == std::string_view::npos) return;
                std::string_view a = value.substr(0, s), b = value.substr(s + 1);
                if (!a.starts_with('+') || !b.starts_with('-')) return;
                auto av = parse_u32(a.substr(1));
                auto bv = parse_u32(b.substr(1));
                // "+2 -1" gives {2, 1}, ahead then behind. Both must parse: "+? -?", which git
                // prints when it did not count, leaves none, and `probe_status` then counts with
                // rev-list.
                if (av && bv) ahead_behind_ = std::pair{*av, *bv};
            } else if (key == "stash") {
                stash_ = parse_u32(value).value_or(0);
            }
            return;
        }
        case '1':
        case '2': {
            bool rename = rec[0] == '2';
            // A rename or copy has one field more before its path, the score, which is `f[8]`
            // below.
            if (!fields(rec, rename ? 9 : 8, f, rest)) return;
            if (f[1].size() != 2) return;
            auto x = change_code(f[1][0]);
            auto y = change_code(f[1][1]);
            if (!x || !y) return;
            StatusEntry e;
            e.kind = EntryKind::Changed;
            e.x = *x;
            e.y = *y;
            e.submodule = submodule_field(f[2]);
            e.path = RepoPath::from_bytes(rest);
            if (!rename) {
                keep(std::move(e));
                return;
            }
            std::string_view score = f[8];
            if (!score.empty()) {
                // The score is a letter and a number: "R87" gives 87. It is read into 16 bits so
                // that a value such as 300 is capped at 100 instead of wrapping in the 8-bit
                // field; one too large even for that is ignored.
                std::uint16_t n = 0;
                auto digits = score.substr(1);
                auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
                if (!digits.empty() && ec == std::errc{} && p == digits.data() + digits.size())
                    e.score = static_cast<std::uint8_t>(std::min<std::uint16_t>(n, 100));
            }
            // Neither stored nor counted yet: the next record brings the old path and completes
            // the entry.
            pending_ = std::move(e);
            return;
        }
        case 'u': {
            if (!fields(rec, 10, f, rest)) return;
            if (f[1].size() != 2) return;
            StatusEntry e;
            e.kind = EntryKind::Unmerged;
            // Unlike a changed entry, an unmerged one survives an unknown letter, so that a
            // conflict does not vanish from the list.
            e.x = change_code(f[1][0]).value_or(ChangeCode::Unmerged);
            e.y = change_code(f[1][1]).value_or(ChangeCode::Unmerged);
            e.submodule = submodule_field(f[2]);
            e.conflict = conflict_of(f[1][0], f[1][1]);
            e.path = RepoPath::from_bytes(rest);
            keep(std::move(e));
            return;
        }
        case '?': bare(rec, EntryKind::Untracked); return;
        case '!': bare(rec, EntryKind::Ignored); return;
        default: return;
    }
}

ParsedStatus Parser::finish() && {
    // Output that ended right after a rename's first record still yields that entry, without its
    // old path.
    if (pending_) {
        StatusEntry e = std::move(*pending_);
        pending_.reset();
        keep(std::move(e));
    }
    ParsedStatus out;
    // Git prints "(initial)" for a branch that has no commit. A missing oid header is treated
    // alike, and the name is empty if the head header was missing too.
    if (oid_ && *oid_ != "(initial)") {
        if (head_ && *head_ == "(detached)")
            out.head.value = HeadDetached{*oid_};
        else
            out.head.value = HeadBranch{head_.value_or(""), *oid_};
    } else {
        out.head.value = HeadUnborn{head_.value_or("")};
    }
    out.entries = std::move(entries_);
    out.upstream = std::move(upstream_);
    out.total = total_;
    out.ahead_behind = ahead_behind_;
    out.stash = stash_;
    // Measured on `out.entries`, since `entries_` has been moved from by now.
    out.truncated = skipped_ || total_ > out.entries.size();
    return out;
}

ParsedStatus parse_porcelain_v2(std::string_view output) {
    Parser p;
    for (;;) {
        auto nul = output.find('\0');
        std::string_view rec = output.substr(0, nul);
        // The NUL after the last record leaves an empty remainder, which ends the loop. An empty
        // record between two NULs is still passed on, since it may stand where a rename's old path
        // is due.
        if (nul == std::string_view::npos && rec.empty()) break;
        if (rec.size() > kMaxRecord)
            p.skipped();
        else
            p.record(rec);
        // A last record without its NUL has been parsed by now; only then does the loop stop.
        if (nul == std::string_view::npos) break;
        output.remove_prefix(nul + 1);
    }
    return std::move(p).finish();
}

// The upstream is on the left of "...", so the first number counts commits only it has: "3\t1"
// means 3 behind and 1 ahead. The pair is returned as {1, 3}, in the order the "branch.ab" header
// uses.
std::optional<std::pair<std::uint32_t, std::uint32_t>> rev_list_ahead_behind(const Reader& reader,
                                                                             const std::string& upstream) {
    auto out = reader.text({"rev-list", "--left-right", "--count", upstream + "...HEAD"});
    if (!out) return std::nullopt;
    auto t = base::text::trim(*out);
    auto tab = t.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    auto behind = parse_u32(base::text::trim(t.substr(0, tab)));
    auto ahead = parse_u32(base::text::trim(t.substr(tab + 1)));
    if (!ahead || !behind) return std::nullopt;
    return std::pair{*ahead, *behind};
}

// A directory that cannot be read counts as not having the name.
bool dir_has(const host::Host& host, const std::string& dir, std::string_view name) {
    auto entries = host.read_dir(dir, std::nullopt);
    if (!entries) return false;
    return std::any_of(entries->begin(), entries->end(), [&](const host::Entry& e) { return e.name == name; });
}

namespace {

// A failed command's answer as the probe reports it: git's words on
// standard error, or why it could not run.
std::unexpected<ProbeError> probe_failed(const base::Result<host::Output>& out) {
    ProbeError e;
    if (!out) {
        e.detail = out.error().to_string();
        if (out.error().kind() == base::ErrorKind::TimedOut) e.kind = ProbeFailure::TimedOut;
    } else {
        std::string err = base::text::lossy(out->stderr_bytes);
        e.detail = std::string(base::text::trim(err));
        // Lowered after `detail` was taken, so the user sees git's own spelling while the search
        // ignores case. Only ASCII letters change, whatever the locale.
        std::transform(err.begin(), err.end(), err.begin(),
                       [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
        if (err.find("not a git repository") != std::string::npos) e.kind = ProbeFailure::NotARepository;
    }
    return std::unexpected(std::move(e));
}

}  // namespace

std::expected<WorkingTreeStatus, ProbeError> probe_status(const host::Host& host, const std::string& dir) {
    const Reader reader(host, dir);
    // Git answers in the order of these options, one line each, and the lines are picked by
    // position below: root, git directory, common directory. Reordering the options would swap
    // them silently.
    auto rp = reader.run({"rev-parse", "--path-format=absolute", "--show-toplevel", "--git-dir", "--git-common-dir"});
    if (!rp || rp->status != 0) return probe_failed(rp);
    std::string text = base::text::lossy(rp->stdout_bytes);
    auto lines = split_lines(text);
    if (lines.size() < 2) return std::unexpected(ProbeError{ProbeFailure::Failed, "git rev-parse printed no repository"});
    auto strip = [](std::string_view s) {
        while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
        return std::string(s);
    };
    WorkingTreeStatus st;
    st.root = strip(lines[0]);
    std::string git_dir = strip(lines[1]);
    std::optional<std::string> common;
    if (lines.size() > 2) common = strip(lines[2]);
    st.home = repo_home(st.root, git_dir, common);

    // `guarded_args` steps over the leading `-c` pair to find `status`, so the switches for that
    // subcommand are still added.
    auto so = reader.run({"-c", "core.quotePath=false", "status", "--porcelain=v2", "--branch", "--show-stash",
                          "--untracked-files=all", "-z"});
    if (!so || so->status != 0) return probe_failed(so);
    ParsedStatus parsed = parse_porcelain_v2(so->stdout_bytes);
    if (!parsed.ahead_behind && parsed.upstream)
        parsed.ahead_behind = rev_list_ahead_behind(reader, *parsed.upstream);
    // Assigns the base part only, which keeps `root` and `home` as set above.
    static_cast<ParsedStatus&>(st) = std::move(parsed);

    // The worktree's own git directory is listed, not the common one, because a linked worktree
    // has its own merge or rebase state. If it cannot be listed, the status is still returned,
    // without operation or message.
    if (auto listing = host.read_dir(git_dir, std::nullopt)) {
        auto has = [&](std::string_view name) {
            return std::any_of(listing->begin(), listing->end(), [&](const host::Entry& e) { return e.name == name; });
        };
        // The order matters where several names exist at once: a rebase stopped at a conflict can
        // leave CHERRY_PICK_HEAD as well, and has to be reported as a rebase.
        if (has("MERGE_HEAD"))
            st.operation = RepoOperation::Merge;
        else if (has("rebase-apply"))
            st.operation = dir_has(host, host.join(git_dir, "rebase-apply"), "applying") ? RepoOperation::ApplyMailbox
                                                                                         : RepoOperation::Rebase;
        else if (has("rebase-merge"))
            st.operation = dir_has(host, host.join(git_dir, "rebase-merge"), "interactive")
                               ? RepoOperation::InteractiveRebase
                               : RepoOperation::Rebase;
        else if (has("CHERRY_PICK_HEAD"))
            st.operation = RepoOperation::CherryPick;
        else if (has("REVERT_HEAD"))
            st.operation = RepoOperation::Revert;
        else if (has("BISECT_LOG"))
            st.operation = RepoOperation::Bisect;
        // The first message that can be read and is not blank wins; otherwise the next name is
        // tried.
        for (std::string_view name : {"SQUASH_MSG", "MERGE_MSG"}) {
            if (!has(name)) continue;
            auto bytes = host.read_file(host.join(git_dir, name), 65'536);
            if (!bytes) continue;
            std::string msg = base::text::lossy(*bytes);
            // `trimmed` points into `msg`, and its end gives the length to keep: for "  Fix\n\n"
            // that is 2 + 3 = 5, leaving "  Fix".
            auto trimmed = base::text::trim(msg);
            if (trimmed.empty()) continue;
            // Keep leading white space: only the end is trimmed.
            msg.resize(static_cast<std::size_t>(trimmed.data() + trimmed.size() - msg.data()));
            st.message = std::move(msg);
            break;
        }
    }
    return st;
}

namespace {

// Ranks the two columns of an entry against each other, for `decoration_of`; the numbers have no
// other use.
int weight(ChangeCode c) {
    switch (c) {
        case ChangeCode::Unmodified: return 0;
        case ChangeCode::Modified:
        case ChangeCode::TypeChanged: return 1;
        case ChangeCode::Copied: return 2;
        case ChangeCode::Renamed: return 3;
        case ChangeCode::Added: return 4;
        case ChangeCode::Deleted: return 5;
        case ChangeCode::Unmerged: return 6;
    }
    return 0;
}

}  // namespace

DecoStatus decoration_of(const StatusEntry& e) {
    if (e.conflict) return DecoStatus::Conflicted;
    if (e.kind == EntryKind::Untracked) return DecoStatus::Untracked;
    if (e.kind == EntryKind::Ignored) return DecoStatus::Ignored;
    // The heavier column decides: added then modified (4 against 1) shows as added, renamed then
    // deleted (3 against 5) as deleted. On equal weight `y` is taken, which changes nothing, as
    // codes of equal weight share a decoration.
    ChangeCode c = weight(e.x) > weight(e.y) ? e.x : e.y;
    switch (c) {
        case ChangeCode::Unmodified:
        case ChangeCode::Modified:
        case ChangeCode::TypeChanged: return DecoStatus::Modified;
        case ChangeCode::Added: return DecoStatus::Added;
        case ChangeCode::Deleted: return DecoStatus::Deleted;
        case ChangeCode::Renamed:
        case ChangeCode::Copied: return DecoStatus::Renamed;
        case ChangeCode::Unmerged: return DecoStatus::Conflicted;
    }
    return DecoStatus::Modified;
}

// When a path comes twice the greater `DecoStatus` stays, so the order in which that enum declares
// its values is part of this rule.
void StatusIndex::insert(const std::string& path, DecoStatus deco) {
    auto [it, fresh] = files.try_emplace(path, deco);
    if (!fresh && deco > it->second) it->second = deco;
}

// Walks up from the path: "a/b/c.txt" marks "a/b", then "a". The root gets no entry, and a path
// that ends in a slash, such as "build/", marks "build" itself.
void StatusIndex::rollup(std::string_view path, DecoStatus deco) {
    for (auto slash = path.rfind('/'); slash != std::string_view::npos; slash = path.rfind('/')) {
        path = path.substr(0, slash);
        auto it = dirs.find(path);
        if (it == dirs.end()) it = dirs.emplace(std::string(path), DirRollup{}).first;
        // An ignored path still creates the directory's entry, but leaves both flags as they were.
        if (deco != DecoStatus::Ignored) it->second.changed = true;
        if (deco == DecoStatus::Conflicted) it->second.conflicted = true;
    }
}

StatusIndex StatusIndex::build(const WorkingTreeStatus& status) {
    StatusIndex idx;
    idx.root = status.root;
    for (const auto& e : status.entries) {
        DecoStatus d = decoration_of(e);
        idx.insert(e.path.text, d);
        idx.rollup(e.path.text, d);
        // The directory a renamed file came from is marked too, though the old path gets no
        // decoration of its own.
        if (e.orig) idx.rollup(e.orig->text, d);
    }
    // Past the limit all file decorations go, not just the surplus, while the directory marks
    // stay. `files_dropped` tells an emptied map from one that had nothing to show.
    if (idx.files.size() > kMaxIndexedFiles) {
        idx.files.clear();
        idx.files_dropped = true;
    }
    return idx;
}

// Expects a path without a trailing slash, as `rollup` stores them. Nothing is returned when no
// entry lies below it.
std::optional<DirRollup> StatusIndex::dir(std::string_view path) const {
    auto it = dirs.find(path);
    if (it == dirs.end()) return std::nullopt;
    return it->second;
}

}  // namespace lorv_core::git::status
