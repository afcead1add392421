/*
 * Turns a requested operation, held as one alternative of a variant, into git command lines, runs
 * them and reports an outcome or a classified error. `run_op` drives the rest: `validate` refuses
 * bad names and paths before anything runs, `commands` builds one or more argument lists, and the
 * host runs them in order under a deadline. On failure the output goes through `classify` for the
 * error class and `notice_lines` for the short text shown. Long path lists are split into batches,
 * so one operation can take several git runs.
 */
#include "lorv_core/base/overload.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/git/ops.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "lorv_core/git/git.hpp"

namespace lorv_core::git::ops {

namespace {

using lorv_core::base::Overload;

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

bool any_of(std::string_view text, std::initializer_list<std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(), [&](std::string_view n) { return contains(text, n); });
}

// Builds the error for an operation that never ran, so `command` and `dir` are left untouched.
// `text` is copied into `message` first because the next line moves it away.
GitOpError refusal(GitErrorClass c, std::string text, std::string_view op) {
    GitOpError e;
    e.message = text;
    e.detail = std::move(text);
    e.op = std::string(op);
    e.klass = c;
    return e;
}

// One lossy path refuses the whole operation. Without this check `pathspecs` would drop that path
// silently and the rest would go ahead.
std::optional<std::string> check_paths(const std::vector<RepoPath>& paths) {
    for (const auto& p : paths)
        if (p.lossy)
            return fmt::format("\"{}\" is not valid UTF-8, so it cannot be sent to git as a pathspec", p.text);
    return std::nullopt;
}

}  // namespace

// The switch has no default case, so a compiler can warn when a new class lacks a text; the last
// return covers values outside the enum.
std::string_view default_message(GitErrorClass c) {
    switch (c) {
        case GitErrorClass::NotARepository: return "not a git repository";
        case GitErrorClass::PathNotSendable: return "the path cannot be sent to git";
        case GitErrorClass::InvalidArgument: return "invalid argument";
        case GitErrorClass::LocalChanges: return "local changes would be overwritten";
        case GitErrorClass::Conflicts: return "the operation left conflicts to resolve";
        case GitErrorClass::NothingToCommit: return "nothing to commit";
        case GitErrorClass::HookRejected: return "a git hook rejected the operation";
        case GitErrorClass::IndexLocked: return "another git process is holding the index lock";
        case GitErrorClass::AuthRequired: return "authentication is required";
        case GitErrorClass::RemoteUnreachable: return "the remote could not be reached";
        case GitErrorClass::RemoteAhead: return "the remote has commits this branch does not";
        case GitErrorClass::TimedOut: return "the operation timed out";
        case GitErrorClass::GitNotRunnable: return "git could not be run";
        case GitErrorClass::GitFailed: return "git reported an error";
    }
    return "git reported an error";
}

// There is no catch-all arm, so a new alternative does not compile until it is named here. Names
// are not unique: `Discard` and `CleanUntracked` both report "discard", so code that must tell
// them apart has to look at `value`.
std::string_view GitOp::name() const {
    return std::visit(
        Overload{[](const Stage&) { return "stage"; }, [](const StageAll&) { return "stage"; },
                 [](const Unstage&) { return "unstage"; }, [](const UnstageAll&) { return "unstage"; },
                 [](const Discard&) { return "discard"; }, [](const CleanUntracked&) { return "discard"; },
                 [](const CommitOp&) { return "commit"; }, [](const CheckoutBranch&) { return "checkout"; },
                 [](const CheckoutDetached&) { return "checkout"; }, [](const CreateBranch&) { return "branch"; },
                 [](const DeleteBranch&) { return "branch-delete"; },
                 [](const CherryPickCommit&) { return "cherry-pick"; }, [](const RevertCommit&) { return "revert"; },
                 [](const ResetTo&) { return "reset"; }, [](const StashPush&) { return "stash"; },
                 [](const Fetch&) { return "fetch"; }, [](const Pull&) { return "pull"; },
                 [](const Push&) { return "push"; }},
        value);
}

// The value is placed on the command line as a bare argument, where git would read a leading '-'
// as an option. `word` only names the value in the message, as in "a start point is required".
std::optional<std::string> GitOp::check_rev(std::string_view word, std::string_view value) {
    if (value.empty()) return fmt::format("a {} is required", word);
    if (value.front() == '-') return fmt::format("a {} cannot start with -", word);
    return std::nullopt;
}

std::optional<std::string> GitOp::check_branch(std::string_view name) {
    if (name.empty()) return "a branch name is required";
    std::string decoded = base::text::lossy(name);
    // The scan goes byte by byte. In UTF-8 the byte C2 only ever starts a two-byte character, so
    // looking at the byte after it is enough to find U+0080..U+009F.
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        auto c = static_cast<unsigned char>(decoded[i]);
        bool control = c < 32 || c == 127 ||
                       // U+0080..U+009F arrive as C2 80..C2 9F.
                       (c == 0xC2 && i + 1 < decoded.size() && static_cast<unsigned char>(decoded[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(decoded[i + 1]) <= 0x9F);
        if (control || std::string_view("\t ~^:?*[\\").find(static_cast<char>(c)) != std::string_view::npos)
            return "a branch name cannot contain a space, ~, ^, :, ?, *, [ or \\";
    }
    // Both have a meaning in git's revision syntax: "a..b" is a range and "main@{1}" is a reflog
    // entry.
    if (contains(name, "..") || contains(name, "@{")) return "a branch name cannot contain .. or @{";
    if (name.front() == '-') return "a branch name cannot start with -";
    if (name.ends_with(".lock") || name.ends_with("/") || name.ends_with("."))
        return "a branch name cannot end with .lock, / or .";
    return std::nullopt;
}

// Returns the error to report, or nothing when the operation may run. The catch-all arm at the end
// passes `StageAll`, `UnstageAll`, `CommitOp`, `StashPush` and `Pull` unchecked, and would also
// pass a newly added alternative, so one that carries a name, revision or path needs its own arm.
std::optional<GitOpError> GitOp::validate() const {
    auto op = name();
    auto invalid = [&](std::optional<std::string> msg) -> std::optional<GitOpError> {
        if (!msg) return std::nullopt;
        return refusal(GitErrorClass::InvalidArgument, std::move(*msg), op);
    };
    // Paths get their own error class, so a caller can tell an unsendable file name from a
    // mistyped argument.
    auto paths = [&](const std::vector<RepoPath>& p) -> std::optional<GitOpError> {
        auto msg = check_paths(p);
        if (!msg) return std::nullopt;
        return refusal(GitErrorClass::PathNotSendable, std::move(*msg), op);
    };
    return std::visit(
        Overload{
            [&](const Stage& s) { return paths(s.paths); },
            [&](const Unstage& s) { return paths(s.paths); },
            [&](const Discard& s) { return paths(s.paths); },
            [&](const CleanUntracked& s) { return paths(s.paths); },
            [&](const CheckoutBranch& s) { return invalid(check_branch(s.name)); },
            [&](const DeleteBranch& s) { return invalid(check_branch(s.name)); },
            [&](const CheckoutDetached& s) { return invalid(check_rev("revision", s.rev)); },
            [&](const CherryPickCommit& s) { return invalid(check_rev("revision", s.rev)); },
            [&](const RevertCommit& s) { return invalid(check_rev("revision", s.rev)); },
            [&](const ResetTo& s) { return invalid(check_rev("revision", s.rev)); },
            [&](const CreateBranch& s) {
                // The first fault found is the one reported: with an empty name and a start point
                // of "-x", only the missing name is mentioned.
                if (auto e = invalid(check_branch(s.name))) return e;
                if (s.start) return invalid(check_rev("start point", *s.start));
                return std::optional<GitOpError>{};
            },
            [&](const Fetch& s) {
                // No remote is valid and leaves the choice to git; a remote that is given must not
                // be empty.
                if (s.remote) return invalid(check_rev("remote", *s.remote));
                return std::optional<GitOpError>{};
            },
            [&](const Push& s) {
                if (auto e = invalid(check_rev("remote", s.remote))) return e;
                return invalid(check_branch(s.branch));
            },
            [&](const auto&) { return std::optional<GitOpError>{}; },
        },
        value);
}

// The ":(literal)" prefix turns off wildcards, so a file really named "a*.c" matches only itself
// and not "ab.c". Lossy paths are left out because their text no longer matches the name on disk.
std::vector<std::string> pathspecs(const std::vector<RepoPath>& paths) {
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (const auto& p : paths)
        if (!p.lossy) out.push_back(":(literal)" + p.text);
    return out;
}

// Packs the pathspecs, in order, into as few lines as the two limits allow, each line repeating
// `prefix` and "--". Each spec counts as its length plus 3, so specs of 10 and 20 bytes make 13 +
// 23 = 36; the prefix is not counted. No specs give no lines at all, which matters because a bare
// "reset -q HEAD --" would act on everything.
std::vector<CommandLine> batched(const CommandLine& prefix, const std::vector<std::string>& specs) {
    std::vector<CommandLine> out;
    std::vector<const std::string*> batch;
    std::size_t size = 0;
    auto close = [&] {
        CommandLine line = prefix;
        line.push_back("--");
        for (auto* s : batch) line.push_back(*s);
        out.push_back(std::move(line));
        batch.clear();
        size = 0;
    };
    for (const auto& s : specs) {
        // The check comes before the spec is added, so a batch stays within the limits. A single
        // spec larger than `kBatchBytes` still goes out, alone in its batch, because an empty
        // batch is never closed.
        if (!batch.empty() && (batch.size() >= kBatchCount || size + s.size() + 3 > kBatchBytes)) close();
        batch.push_back(&s);
        size += s.size() + 3;
    }
    if (!batch.empty()) close();
    return out;
}

// Builds argument lists without the leading "git" and checks nothing itself, so `validate` must
// have passed first. Only `head` being unborn changes the result, and only for unstaging.
// `Discard` restores files from the index, not from HEAD, so staged changes survive it. The "--"
// after the name in `CheckoutBranch` keeps git from taking the name for a file.
std::vector<CommandLine> GitOp::commands(const status::HeadState& head) const {
    // With no commit yet there is no HEAD to reset to, so unstaging means removing the entry from
    // the index. "--cached" leaves the file on disk, and "-f" is needed when the file has changed
    // since it was staged.
    CommandLine unstage_prefix = head.is_unborn() ? CommandLine{"rm", "--cached", "-r", "-q", "-f"}
                                                  : CommandLine{"reset", "-q", "HEAD"};
    // "." is relative to the directory git runs in, so the command covers that directory and what
    // lies below it.
    auto with_all = [](CommandLine prefix) {
        prefix.push_back("--");
        prefix.push_back(".");
        return std::vector<CommandLine>{std::move(prefix)};
    };
    return std::visit(
        Overload{
            [&](const Stage& s) { return batched({"add"}, pathspecs(s.paths)); },
            [&](const StageAll&) { return with_all({"add", "-A"}); },
            [&](const Unstage& s) { return batched(unstage_prefix, pathspecs(s.paths)); },
            [&](const UnstageAll&) { return with_all(unstage_prefix); },
            [&](const Discard& s) { return batched({"checkout"}, pathspecs(s.paths)); },
            [&](const CleanUntracked& s) {
                return batched({"clean", s.directories ? "-fd" : "-f", "-q"}, pathspecs(s.paths));
            },
            [&](const CommitOp& c) {
                CommandLine l{"commit"};
                if (c.amend) l.push_back("--amend");
                if (c.all) l.push_back("-a");
                if (c.signoff) l.push_back("--signoff");
                if (c.no_verify) l.push_back("--no-verify");
                // For a message given with "-m" git normally keeps lines starting with '#'; this
                // makes it drop them.
                if (c.strip_comments) l.push_back("--cleanup=strip");
                // An empty message means two things: when amending, keep the old message;
                // otherwise, commit with a blank one, which git refuses unless told to allow it.
                // Each branch supplies what git needs to avoid opening an editor.
                if (c.message.empty() && c.amend) {
                    l.push_back("--no-edit");
                } else {
                    if (c.message.empty()) l.push_back("--allow-empty-message");
                    l.push_back("-m");
                    l.push_back(c.message);
                }
                return std::vector<CommandLine>{std::move(l)};
            },
            [&](const CheckoutBranch& c) { return std::vector<CommandLine>{{"checkout", c.name, "--"}}; },
            [&](const CheckoutDetached& c) { return std::vector<CommandLine>{{"checkout", "--detach", c.rev}}; },
            [&](const CreateBranch& c) {
                // "checkout -b" creates the branch and switches to it, while "branch" only creates
                // it. Without a start point both begin at HEAD.
                CommandLine l = c.checkout ? CommandLine{"checkout", "-b", c.name} : CommandLine{"branch", c.name};
                if (c.start) l.push_back(*c.start);
                return std::vector<CommandLine>{std::move(l)};
            },
            [&](const DeleteBranch& c) {
                // "-d" makes git refuse a branch that is not fully merged; "-D" deletes it
                // regardless.
                return std::vector<CommandLine>{{"branch", c.force ? "-D" : "-d", c.name}};
            },
            [&](const CherryPickCommit& c) {
                CommandLine l{"cherry-pick"};
                // A merge commit has several parents, and git must be told which one to compare it
                // with; 1 is the first parent, the branch that was merged into.
                if (c.mainline) l.insert(l.end(), {"-m", "1"});
                if (c.no_commit) l.push_back("-n");
                l.push_back(c.rev);
                return std::vector<CommandLine>{std::move(l)};
            },
            [&](const RevertCommit& c) {
                // Revert would otherwise open an editor for the message.
                CommandLine l{"revert", "--no-edit"};
                if (c.mainline) l.insert(l.end(), {"-m", "1"});
                l.push_back(c.rev);
                return std::vector<CommandLine>{std::move(l)};
            },
            [&](const ResetTo& c) {
                // Soft moves only the branch, mixed also resets the index, and hard also
                // overwrites tracked files in the working tree, losing uncommitted changes.
                std::string mode = c.mode == ResetMode::Soft ? "--soft" : c.mode == ResetMode::Mixed ? "--mixed"
                                                                                                     : "--hard";
                return std::vector<CommandLine>{{"reset", mode, c.rev}};
            },
            [&](const StashPush& c) {
                CommandLine l{"stash", "push"};
                if (c.include_untracked) l.push_back("-u");
                if (c.message) l.insert(l.end(), {"-m", *c.message});
                return std::vector<CommandLine>{std::move(l)};
            },
            [&](const Fetch& c) {
                CommandLine l{"fetch"};
                if (c.remote) l.push_back(*c.remote);
                if (c.prune) l.push_back("--prune");
                return std::vector<CommandLine>{std::move(l)};
            },
            [&](const Pull& c) {
                // A mode is passed in each case, so the user's pull.rebase setting does not
                // decide; "--no-rebase" asks for a merge explicitly.
                std::string mode = c.mode == PullMode::FfOnly   ? "--ff-only"
                                   : c.mode == PullMode::Rebase ? "--rebase"
                                                                : "--no-rebase";
                return std::vector<CommandLine>{{"pull", mode}};
            },
            [&](const Push& c) {
                CommandLine l{"push"};
                if (c.set_upstream) l.push_back("-u");
                // Git then overwrites the remote branch only if it still stands where the local
                // tracking ref last saw it.
                if (c.force_with_lease) l.push_back("--force-with-lease");
                l.push_back(c.remote);
                // Pushes whatever is checked out to the named remote branch: "main" gives
                // "HEAD:main", even if the local branch has another name.
                l.push_back("HEAD:" + c.branch);
                return std::vector<CommandLine>{std::move(l)};
            },
        },
        value);
}

// Puts back the "git" that command lines leave out, so the `command` of an error shows the full
// call.
std::vector<std::string> argv(const CommandLine& args) {
    std::vector<std::string> out{"git"};
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

// Skips blank lines and trims the one it returns; text with nothing but blanks gives nothing.
std::optional<std::string> first_line(std::string_view text) {
    for (auto line : split_lines(text)) {
        auto t = base::text::trim(line);
        if (!t.empty()) return std::string(t);
    }
    return std::nullopt;
}

namespace {

// 0: an error or fatal line, 1: a hint, none: anything else.
std::optional<int> notice_rank(std::string_view line) {
    if (line.starts_with("error:") || line.starts_with("fatal:")) return 0;
    if (line.starts_with("hint:")) return 1;
    return std::nullopt;
}

// Picks at most `kNoticeLines` lines worth showing. Lines marked "error:", "fatal:" or "hint:" are
// preferred, along with the indented lines below them; text with no marked line falls back to its
// last lines. Blank text gives nothing, which lets `notice_lines` try the other stream.
std::optional<std::string> notice_lines_of(std::string_view text) {
    struct Line {
        std::string text;
        int rank;
    };
    std::vector<Line> marked;
    std::vector<std::string> plain;
    bool under_mark = false;
    for (auto raw : split_lines(text)) {
        const auto t = base::text::trim(raw);
        if (t.empty()) {
            under_mark = false;
            continue;
        }
        plain.emplace_back(t);
        if (auto rank = notice_rank(t)) {
            // A bare "hint:" only spaces git's advice out.
            if (t.find(':') + 1 < t.size()) marked.push_back({std::string(t), *rank});
            under_mark = true;
        } else if (under_mark && !marked.empty() && (raw.front() == '\t' || raw.front() == ' ')) {
            // Takes in indented lines such as the file names listed under an error, with the rank
            // of the line above, so they are kept or dropped by the same priority. The raw line is
            // tested because trimming has removed the indent from `t`.
            marked.push_back({std::string(t), marked.back().rank});
        } else {
            under_mark = false;
        }
    }
    std::vector<std::string> picked;
    if (!marked.empty()) {
        // Errors first, then hints fill what is left, in git's order.
        std::vector<bool> keep(marked.size(), false);
        // With a limit of 3 and the lines hint, hint, error, error, the first round keeps both
        // errors and the second keeps the first hint. The loop after it walks by index, so the
        // result reads hint, error, error.
        std::size_t n = 0;
        for (int rank : {0, 1})
            for (std::size_t i = 0; i < marked.size() && n < kNoticeLines; ++i)
                if (marked[i].rank == rank) keep[i] = true, ++n;
        for (std::size_t i = 0; i < marked.size(); ++i)
            if (keep[i]) picked.push_back(std::move(marked[i].text));
    } else {
        // The comparison comes first because the sizes are unsigned: 3 lines with a limit of 8
        // would wrap around instead of giving 0.
        const std::size_t from = plain.size() > kNoticeLines ? plain.size() - kNoticeLines : 0;
        picked.assign(plain.begin() + static_cast<std::ptrdiff_t>(from), plain.end());
    }
    if (picked.empty()) return std::nullopt;
    std::string out;
    for (const auto& l : picked) {
        if (!out.empty()) out += '\n';
        out += l;
    }
    return out;
}

}  // namespace

// Standard output is used only when standard error has nothing to show, as when "git commit" says
// on standard output that there is nothing to commit.
std::optional<std::string> notice_lines(std::string_view stderr_text, std::string_view stdout_text) {
    if (auto lines = notice_lines_of(stderr_text)) return lines;
    return notice_lines_of(stdout_text);
}

// Looks for fixed pieces of git's and ssh's English messages, with case mattering, and the first
// match wins, so the order of the tests is part of the result: text holding both "Authentication
// failed" and "index.lock" is `AuthRequired`. "etwork is unreachable" lacks its first letter to
// match both "Network" and "network".
GitErrorClass classify(std::string_view t, bool exited) {
    if (any_of(t, {"could not read Username", "Authentication failed", "Permission denied (publickey)",
                   "terminal prompts disabled", "Host key verification failed"}))
        return GitErrorClass::AuthRequired;
    if (any_of(t, {"Could not resolve host", "Connection timed out", "etwork is unreachable", "Connection refused"}))
        return GitErrorClass::RemoteUnreachable;
    if (any_of(t, {"non-fast-forward", "Updates were rejected", "fetch first", "tip of your current branch is behind"}))
        return GitErrorClass::RemoteAhead;
    if (any_of(t, {"nothing to commit", "no changes added to commit"})) return GitErrorClass::NothingToCommit;
    if (contains(t, "local changes") && contains(t, "would be overwritten")) return GitErrorClass::LocalChanges;
    if (any_of(t, {"CONFLICT", "Unmerged paths", "after resolving the conflicts"})) return GitErrorClass::Conflicts;
    if (any_of(t, {"index.lock", "Another git process"})) return GitErrorClass::IndexLocked;
    if (any_of(t, {"hook declined", "pre-commit hook", "hook exited"})) return GitErrorClass::HookRejected;
    if (contains(t, "not a git repository")) return GitErrorClass::NotARepository;
    // Nothing was recognised, so the class depends on whether there was an exit status at all.
    return exited ? GitErrorClass::GitFailed : GitErrorClass::GitNotRunnable;
}

// Runs the lines in order and stops at the first failure. Batches that already ran are not undone,
// so after a failure in batch 2 of 3 the first batch's paths remain changed. An operation with no
// lines, such as staging an empty list, succeeds with empty output.
std::expected<GitOpOutcome, GitOpError> run_op(const host::Host& host, const std::string& dir, const GitOp& op,
                                               const status::HeadState& head) {
    // Must come before `commands`, which builds its lines without checking names and leaves lossy
    // paths out.
    if (auto refused = op.validate()) return std::unexpected(std::move(*refused));
    auto lines = op.commands(head);
    GitOpOutcome outcome;
    outcome.op = std::string(op.name());
    bool remote = std::holds_alternative<Fetch>(op.value) || std::holds_alternative<Pull>(op.value) ||
                  std::holds_alternative<Push>(op.value);
    // The limit applies to each line, not to the whole operation: three local batches may take up
    // to 360 seconds together.
    auto deadline = std::chrono::seconds(remote ? 600 : 120);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto out = host.git_with_deadline(dir, lines[i], deadline);
        // Here there is no git output to classify, so the host's own error text serves as both
        // message and detail, and only a timeout is told apart.
        if (!out) {
            std::string text = out.error().to_string();
            GitOpError e;
            e.message = e.detail = text;
            e.command = argv(lines[i]);
            e.dir = dir;
            e.op = outcome.op;
            e.klass = out.error().kind() == base::ErrorKind::TimedOut ? GitErrorClass::TimedOut : GitErrorClass::GitNotRunnable;
            return std::unexpected(std::move(e));
        }
        std::string so = out->stdout_trimmed();
        std::string se = out->stderr_trimmed();
        // `status` is optional, and an empty one also compares unequal to 0, so a run without an
        // exit status is treated as a failure.
        if (out->status != 0) {
            GitOpError e;
            // Both streams are searched because git reports some failures, merge conflicts among
            // them, on standard output.
            e.klass = classify(se + "\n" + so, out->status.has_value());
            e.message = notice_lines(se, so).value_or(std::string(default_message(e.klass)));
            // Tells the user how far a split operation got, as in "(batch 2 of 3)"; a single line
            // gets no suffix.
            if (lines.size() >= 2) e.message += fmt::format(" (batch {} of {})", i + 1, lines.size());
            e.detail = se.empty() ? so : so.empty() ? se
                                                    : se + "\n" + so;
            e.command = argv(lines[i]);
            e.dir = dir;
            e.op = outcome.op;
            return std::unexpected(std::move(e));
        }
        // Joins the output of all batches with one newline between them, and skips empty output so
        // that quiet batches add no blank lines.
        auto append = [](std::string& to, const std::string& text) {
            if (text.empty()) return;
            if (!to.empty()) to += '\n';
            to += text;
        };
        append(outcome.stdout_text, so);
        append(outcome.stderr_text, se);
    }
    return outcome;
}

}  // namespace lorv_core::git::ops
