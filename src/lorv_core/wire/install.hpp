#pragma once
// Process-wide hooks through which a route's questions about installing a
// server on another machine, and its progress reports, reach this process;
// and the registry of remote servers found running another version.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lorv_core/base/json_describe.hpp"

namespace lorv_core::wire::install {

namespace phase {
struct Downloading {
    std::uint64_t done = 0;
    std::optional<std::uint64_t> total{};
    bool operator==(const Downloading&) const = default;
};
struct Uploading {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    bool operator==(const Uploading&) const = default;
};
struct Restarting {
    bool operator==(const Restarting&) const = default;
};
}  // namespace phase

// How far a running installation is.
using InstallPhase = std::variant<phase::Downloading, phase::Uploading, phase::Restarting>;

struct MismatchedRemoteDaemon {
    std::string host{};
    std::optional<std::string> running_version{};
    std::optional<std::string> running_exe{};
    std::string wanted_version{};
    bool operator==(const MismatchedRemoteDaemon&) const = default;
};

// The question whether a server may be installed on a machine.
struct InstallRequest {
    std::string host{};
    std::string version{};
    std::string asset{};
    std::string source_url{};
    std::string remote_path{};
    std::uint64_t size_bytes = 0;
    std::string sha256{};
    bool operator==(const InstallRequest&) const = default;
};

enum class InstallDecision : std::uint8_t { Approve,
                                            Decline };

class InstallConfirm {
public:
    virtual ~InstallConfirm() = default;
    // May block until the decision is made; called from any thread.
    virtual InstallDecision confirm(const InstallRequest& request) = 0;
};

class InstallProgress {
public:
    virtual ~InstallProgress() = default;
    virtual void report(std::string_view host, const InstallPhase& phase) = 0;
};

// The defaults: every install is declined, progress goes nowhere.
class DenyInstall final : public InstallConfirm {
public:
    InstallDecision confirm(const InstallRequest&) override { return InstallDecision::Decline; }
};
class SilentProgress final : public InstallProgress {
public:
    void report(std::string_view, const InstallPhase&) override {}
};

// The current hooks; a replacement applies to the next question.
std::shared_ptr<InstallConfirm> install_confirm();
std::shared_ptr<InstallProgress> install_progress();
void set_install_confirm(std::shared_ptr<InstallConfirm> hook);
void set_install_progress(std::shared_ptr<InstallProgress> hook);

// Appends to the registry unless the host is already there (the first
// record of a host stays).
void record_mismatch(MismatchedRemoteDaemon entry);
// record_mismatch of each entry, in order.
void record_remote_mismatches(std::vector<MismatchedRemoteDaemon> entries);
// Removes every entry of that host.
void forget_remote_mismatch(std::string_view host);
// Empties the registry and returns what it held, in the order recorded.
std::vector<MismatchedRemoteDaemon> take_mismatched_remote_daemons();

// The release assets of the server, one per platform.
namespace asset {
inline constexpr std::string_view kMacosX86_64 = "lorv-server-macos-x86_64";
inline constexpr std::string_view kMacosAarch64 = "lorv-server-macos-aarch64";
inline constexpr std::string_view kLinuxX86_64Musl = "lorv-server-linux-x86_64-musl";
inline constexpr std::string_view kLinuxAarch64Musl = "lorv-server-linux-aarch64-musl";

// The same name as text that lives for the rest of the process: one of the
// constants above, or a copy that is never freed.
std::string_view interned(std::string_view name);
}  // namespace asset

}  // namespace lorv_core::wire::install

namespace lorv_core::base::json {

#define LORV_I lorv_core::wire::install

template <>
struct Describe<LORV_I::phase::Downloading> {
    using T = LORV_I::phase::Downloading;
    static constexpr std::string_view name = "Downloading";
    static constexpr std::string_view tag = "downloading";
    static constexpr auto fields = std::make_tuple(field("done", &T::done).required(), field("total", &T::total));
};
template <>
struct Describe<LORV_I::phase::Uploading> {
    using T = LORV_I::phase::Uploading;
    static constexpr std::string_view name = "Uploading";
    static constexpr std::string_view tag = "uploading";
    static constexpr auto fields =
        std::make_tuple(field("done", &T::done).required(), field("total", &T::total).required());
};
template <>
struct Describe<LORV_I::phase::Restarting> {
    static constexpr std::string_view name = "Restarting";
    static constexpr std::string_view tag = "restarting";
    static constexpr auto fields = std::make_tuple();
};
template <>
struct Describe<LORV_I::InstallPhase> {
    static constexpr std::string_view name = "InstallPhase";
};

template <>
struct Describe<LORV_I::MismatchedRemoteDaemon> {
    using T = LORV_I::MismatchedRemoteDaemon;
    static constexpr std::string_view name = "MismatchedRemoteDaemon";
    static constexpr auto fields =
        std::make_tuple(field("host", &T::host).required(), field("running_version", &T::running_version),
                        field("running_exe", &T::running_exe), field("wanted_version", &T::wanted_version).required());
};

// As a route prompt carries it to the client that answers.
template <>
struct Describe<LORV_I::InstallRequest> {
    using T = LORV_I::InstallRequest;
    static constexpr std::string_view name = "InstallRequest";
    static constexpr auto fields = std::make_tuple(
        field("host", &T::host).required(), field("version", &T::version).required(),
        field("asset", &T::asset).required(), field("source_url", &T::source_url).required(),
        field("remote_path", &T::remote_path).required(), field("size_bytes", &T::size_bytes).required(),
        field("sha256", &T::sha256).required());
};

#undef LORV_I

}  // namespace lorv_core::base::json
