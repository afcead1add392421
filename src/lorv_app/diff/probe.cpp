/*
 * Asks a host for a repository's diff or an untracked file's content, and turns failure into a
 * value the overlay can show. `run_diff_probe` sends one request with the fixed budgets, and only
 * when that yields nothing does `diagnose` look for the reason. No state is kept between calls.
 */
#include "lorv_app/diff/probe.hpp"

#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_core/git/git.hpp"
#include "lorv_core/git/read.hpp"

namespace lorv_app::diff {

namespace {

// Why git gave no diff of `repo`.
ProbeFailure diagnose(const lorv_core::host::Host& host, const std::string& repo, const gd::DiffSource& source) {
    // Revisions are checked before git is run again: one for a commit, two for a range, none for
    // other sources. The pointers refer into `source`, which outlives the loop.
    for (const std::string* rev : [&]() -> std::vector<const std::string*> {
             if (const auto* c = std::get_if<gd::DiffSource::Commit>(&source.value)) return {&c->rev};
             if (const auto* r = std::get_if<gd::DiffSource::Range>(&source.value)) return {&r->from, &r->to};
             return {};
         }())
        if (!lorv_core::git::revision_ok(*rev)) return {false, "git does not take \"" + *rev + "\" as a revision"};
    auto out = lorv_core::git::Reader(host, repo).run({"rev-parse", "--show-toplevel"});
    if (!out) return {false, lorv_app::hosts::error_text(out.error())};
    const std::string err = out->stderr_trimmed();
    // Both signs are required, a non-zero status and the phrase in the error output; any other
    // failure is reported with its own text.
    if (out->status && *out->status != 0 && err.find("not a git repository") != std::string::npos) return {true, err};
    // The folder is a repository after all, so the failure lay in the diff itself.
    if (out->status && *out->status == 0) return {false, err.empty() ? "git gave no diff" : err};
    if (!out->status) return {false, "git was ended by a signal"};
    return {false, err.empty() ? "git failed with status " + std::to_string(*out->status) : err};
}

}  // namespace

gd::DiffRequest overlay_request(const gd::DiffSource& source, std::vector<std::string> whole) {
    gd::DiffRequest r;
    r.source = source;
    r.max_lines_per_file = kProbeLinesPerFile;
    r.whole_files = std::move(whole);
    r.max_lines_whole = kPreviewLines;
    r.max_rows = kProbeLinesTotal;
    r.max_files = kProbeFiles;
    r.context = kProbeContext;
    r.ignore_whitespace = false;
    return r;
}

ProbeOutcome run_diff_probe(const lorv_core::host::Host& host, const std::string& repo, const gd::DiffSource& source,
                            std::vector<std::string> whole) {
    if (auto snap = gd::probe_diff(host, repo, overlay_request(source, std::move(whole))))
        return {std::make_shared<const DiffSnapshot>(std::move(*snap)), {}};
    return {nullptr, diagnose(host, repo, source)};
}

// Three results: a diff; no file but a size when it is over the limit; neither when the read
// failed for another reason.
PreviewRead read_preview(const lorv_core::host::Host& host, const std::string& root, const std::string& path) {
    const std::string full = host.join(root, path);
    auto bytes = host.read_file(full, kPreviewMaxBytes);
    if (!bytes) {
        if (bytes.error().kind() != lorv_core::base::ErrorKind::FileTooLarge) return {};
        auto meta = host.stat(full);
        // If the size cannot be had, 4194305 stands in, the smallest size over the limit.
        return {nullptr, meta ? meta->len : kPreviewMaxBytes + 1};
    }
    return {std::make_shared<const FileDiff>(gd::synthesize_added(path, *bytes, kPreviewLines)), std::nullopt};
}

}  // namespace lorv_app::diff
