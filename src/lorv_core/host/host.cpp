#include "lorv_core/core/text.hpp"
#include "lorv_core/host/host.hpp"

namespace lorv_core::host {

HostId HostId::from_connection_key(std::string_view key) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return HostId{h == 0 ? 1 : h};
}

}  // namespace lorv_core::host

#include "lorv_core/core/git.hpp"

namespace lorv_core::host {

std::string Output::stdout_trimmed() const {
    return std::string(core::text::trim(core::text::lossy(stdout_bytes)));
}

std::string Output::stderr_trimmed() const {
    return std::string(core::text::trim(core::text::lossy(stderr_bytes)));
}

std::string default_join(std::string_view base, std::string_view name, char separator) {
    std::string out = core::text::lossy(base);
    if (out.empty()) return std::string(name);
    if (out.back() != separator && out.back() != '/') out += separator;
    out.append(name);
    return out;
}

core::Result<std::optional<std::int32_t>> Host::git_lines(const std::string& dir, const std::vector<std::string>& args,
                                                          const LineCallback& on_line) const {
    auto out = LORV_TRY(git(dir, args));
    core::git::LineSplitter splitter;
    splitter.push(out.stdout_bytes, on_line);
    splitter.finish(on_line);
    return out.status;
}

}  // namespace lorv_core::host
