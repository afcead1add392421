// An ~/.ssh/config as a user or a tool left it, read as the SSH settings
// and the host list read it: its Host sections parsed, then every alias
// its patterns name resolved (options, forwards, algorithm lists).
// Include lines are followed as ssh follows them, and only read.

#include <cstdint>
#include <cstdlib>

#include "fuzz_files.hpp"
#include "lorv_app/ssh/ssh_config.hpp"

namespace ssh = lorv_app::ssh;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz_files::TempFolder home("fuzz-ssh");
    const auto top = home.path / ".ssh" / "config";
    std::filesystem::create_directories(top.parent_path());
    fuzz_files::write_input(top, data, size);
    const ssh::ParsedConfig parsed = ssh::parse_config(top, home.path.string());
    if (!parsed.read_ok) std::abort();
    for (const auto& block : parsed.blocks)
        for (const auto& pattern : block.patterns) {
            (void)ssh::alias_resolves_in(parsed.blocks, pattern);
            (void)ssh::resolve_alias(pattern, parsed.blocks);
        }
    return 0;
}
