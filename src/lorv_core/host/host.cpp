/*
 * Supplies a host's default path joining and its two fallback ways of handing out git output, both
 * of which wait for the virtual `git` to return before the first callback, so a failed run calls
 * nothing.
 */
#include "lorv_core/host/host.hpp"

#include "lorv_core/base/text.hpp"
#include "lorv_core/host/git_runner.hpp"

namespace lorv_core::host {

std::string default_join(std::string_view base, std::string_view name, char separator) {
    std::string out = base::text::lossy(base);
    if (out.empty()) return std::string(name);
    // With '\' as separator, "C:/" and "a" give "C:/a", while "C:" and "a" give "C:\a".
    if (out.back() != separator && out.back() != '/') out += separator;
    out.append(name);
    return out;
}

base::Result<std::optional<std::int32_t>> Host::git_lines(const std::string& dir, const std::vector<std::string>& args,
                                                          const LineCallback& on_line) const {
    auto out = LORV_TRY(git(dir, args));
    LineSplitter splitter;
    splitter.push(out.stdout_bytes, on_line);
    splitter.finish(on_line);
    return out.status;
}

base::Result<std::optional<std::int32_t>> Host::git_chunks(const std::string& dir, const std::vector<std::string>& args,
                                                           const ChunkCallback& on_chunk) const {
    auto out = LORV_TRY(git(dir, args));
    // Silent commands make no call at all.
    if (!out.stdout_bytes.empty()) on_chunk(out.stdout_bytes);
    return out.status;
}

}  // namespace lorv_core::host
