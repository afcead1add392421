#pragma once
// The checks of a staged update that both modes share: the checksum list's
// Ed25519 signature against the installed build's key, the archive's digest
// in that list, its safe unpacking into the stage, and the unpacked build's
// files, version and key.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lorv_core/base/error.hpp"
#include "lorv_updater/args.hpp"

namespace lorv_updater {

// Fixed names inside a build root.
inline constexpr std::string_view kAppExe = "bin/lorv-app";
inline constexpr std::string_view kUpdaterExe = "bin/lorv-updater";
inline constexpr std::string_view kVersionFile = "VERSION";
inline constexpr std::string_view kKeyFile = "share/lorv/update-key.pub";
// Inside the stage: what the archive unpacks into, and the mark the
// interface leaves in a staging folder it made.
inline constexpr std::string_view kUnpacked = "unpacked";
inline constexpr std::string_view kStageMark = ".lorv-update-stage";

// The signature beside the checksum list: "{checksums}.sig".
std::filesystem::path signature_path(const std::filesystem::path& checksums);

// Whether `signature` (64 raw bytes) signs `message` with the Ed25519 public
// key in `public_key_pem`.
lorv_core::base::Result<void> verify_signature(std::string_view public_key_pem, std::string_view message,
                                               std::string_view signature);

// The signature of the list, then the archive's entry in it.
lorv_core::base::Result<void> verify_archive(const Staged& s);

// How much an archive of `archive_size` bytes may unpack to: 20 times its
// size, at most 1 GiB, in at most 100 000 entries.
struct UnpackBound {
    std::uint64_t bytes = 0;
    std::uint64_t entries = 0;
};
UnpackBound unpack_bound(std::uint64_t archive_size);

// Unpacks the archive into "{stage}/unpacked" (which must not exist yet)
// and gives the one top-level folder it holds. Absolute names, "..",
// devices, fifos and links that leave the folder are refused before
// anything of them is written, and so is an entry that would take the
// archive past its unpack bound (the declared and the written sizes both
// count). A refused archive leaves no "unpacked" folder behind. `bound`
// replaces unpack_bound of the archive's size.
lorv_core::base::Result<std::filesystem::path> extract_archive(const std::filesystem::path& archive,
                                                               const std::filesystem::path& stage_dir,
                                                               std::optional<UnpackBound> bound = std::nullopt);

// The unpacked build of an earlier verify run.
lorv_core::base::Result<std::filesystem::path> staged_root(const std::filesystem::path& stage_dir);

// The staged build holds both programs, reports `version` and carries the
// installed build's update key.
lorv_core::base::Result<void> verify_update(const std::filesystem::path& current_root,
                                            const std::filesystem::path& staged, std::string_view version);

// `version` is not older than the installed build's VERSION.
lorv_core::base::Result<void> verify_not_older(const std::filesystem::path& current_root, std::string_view version);

// Verify mode: verify_not_older (unless a downgrade is allowed),
// verify_archive, extract_archive, verify_update.
lorv_core::base::Result<void> verify(const Staged& s, bool allow_downgrade = false);

}  // namespace lorv_updater
