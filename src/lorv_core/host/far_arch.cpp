#include "lorv_core/host/far_arch.hpp"

#include <array>
#include <utility>

#include <unistd.h>

#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/proc_info.hpp"

namespace lorv_core::host::far_arch {

namespace text = base::text;

namespace {

// More than any real answer; the rest is not looked at.
constexpr std::size_t kReadBytes = 4096;
constexpr std::size_t kShownBytes = 60;

// `uname -m`'s names of the processors this build has a server for, and the
// architecture each is. 32-bit names (armv8l, i686) are not among them:
// their user space cannot run a 64-bit executable.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kMachines{{
    {"x86_64", "x86_64"},
    {"amd64", "x86_64"},
    {"aarch64", "aarch64"},
    {"arm64", "aarch64"},
}};

}  // namespace

std::optional<std::string> server_arch(std::string_view uname_sm) {
    const std::string decoded = text::lossy(uname_sm.substr(0, kReadBytes));
    const std::string_view first = std::string_view(decoded).substr(0, decoded.find('\n'));
    const auto words = text::words_of(first);
    if (words.size() != 2 || words[0] != "Linux") return std::nullopt;
    for (const auto& [machine, arch] : kMachines)
        if (words[1] == machine) return std::string(arch);
    return std::nullopt;
}

std::string shown(std::string_view uname_sm) {
    const std::string decoded = text::lossy(uname_sm.substr(0, kReadBytes));
    const std::string_view first = text::trim(std::string_view(decoded).substr(0, decoded.find('\n')));
    std::string out;
    for (char c : text::cut_utf8(first, kShownBytes)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    return out;
}

std::string_view own_arch() {
#if defined(__aarch64__)
    return "aarch64";
#else
    return "x86_64";
#endif
}

std::filesystem::path far_server(std::string_view arch) {
    // The local server's folder, else this program's own (a program beside
    // none, as the test programs are, is one folder below the build's root too).
    std::filesystem::path bin = std::filesystem::path(platform::proc_info::server_program()).parent_path();
    if (bin.empty())
        if (auto self = platform::proc_info::exe_path(::getpid())) bin = std::filesystem::path(*self).parent_path();
    return bin.parent_path() / "libexec" / "lorv" / ("lorv-server-linux-" + std::string(arch));
}

}  // namespace lorv_core::host::far_arch
