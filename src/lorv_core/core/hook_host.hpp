#pragma once
// The few file operations that hook installation needs on one machine. This
// computer's implementation works on the local file system; other machines
// supply their own (over SSH or a remote server).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "lorv_core/core/error.hpp"
#include "lorv_core/host/host.hpp"

namespace lorv_core::core::hook_host {

class HookHost {
public:
    virtual ~HookHost() = default;
    // 0 for this computer.
    virtual host::HostId id() const = 0;
    // `component` may itself hold separators.
    virtual std::filesystem::path join(const std::filesystem::path& base, std::string_view component) const = 0;
    // The whole file; NotFound when missing, IsADirectory, FileTooLarge over `max_bytes`.
    virtual Result<std::string> read_file(const std::filesystem::path& path, std::uint64_t max_bytes) const = 0;
    virtual Result<void> write_file(const std::filesystem::path& path, std::string_view bytes) const = 0;
    virtual Result<void> create_dir(const std::filesystem::path& path, bool recursive) const = 0;
    // A directory only when empty unless `recursive`; a final link is removed, not followed.
    virtual Result<void> remove(const std::filesystem::path& path, bool recursive) const = 0;
};

// This computer.
class LocalHookHost final : public HookHost {
public:
    host::HostId id() const override { return host::HostId::local(); }
    std::filesystem::path join(const std::filesystem::path& base, std::string_view component) const override;
    Result<std::string> read_file(const std::filesystem::path& path, std::uint64_t max_bytes) const override;
    Result<void> write_file(const std::filesystem::path& path, std::string_view bytes) const override;
    Result<void> create_dir(const std::filesystem::path& path, bool recursive) const override;
    Result<void> remove(const std::filesystem::path& path, bool recursive) const override;
};

}  // namespace lorv_core::core::hook_host
