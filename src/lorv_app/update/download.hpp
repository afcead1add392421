#pragma once
// Downloading a found update: the archive, checksums.txt and its signature
// into a fresh staging folder beside the installed build, checked and
// unpacked there by the installed lorv-updater, and kept as the staged
// update. The transfer runs on a background thread and reports through
// atomic values that the interface polls every 120 ms.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "lorv_app/update/status.hpp"

namespace lorv_app::update {

// The process-wide requests and progress shared with the download thread.
struct DownloadShared {
    std::atomic<bool> cancel{false};
    std::atomic<bool> fetched{false};
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> total{0};
    std::atomic<std::uint64_t> channel_epoch{0};
    std::atomic<bool> install_when_ready{false};
    std::atomic<bool> install_on_next_launch{false};
};
DownloadShared& shared();

inline constexpr std::chrono::milliseconds kProgressInterval{120};

// What the background job fetches and where it prepares it.
struct DownloadJob {
    std::string version;
    ReleaseAsset asset;
    std::filesystem::path root;
    std::optional<std::string> http_proxy;
    std::optional<std::filesystem::path> config_dir;
};

// The staged update the job leaves (its fields as PendingUpdate's).
lorv_core::base::Result<PendingUpdate> run_download_job(const DownloadJob& job);

// `ask_when_staged`: the question about it comes once the stage is
// verified, and not at all when it fails (the failure is told instead).
void spawn_download(lorv::ui::App& app, const AvailableUpdate& update, bool ask_when_staged = false);
void cancel_download(lorv::ui::App& app);
void discard_pending(lorv::ui::App& app);
// Installs the staged update now, or downloads it and installs it the
// moment it is ready, or opens the release page when it cannot.
void install_available(lorv::ui::App& app);

}  // namespace lorv_app::update
