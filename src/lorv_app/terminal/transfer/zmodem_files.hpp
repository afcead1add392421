#pragma once
// The file side of a pane's transfers: where a received file goes (the
// last component of the offered name, never over an existing file, created
// exclusively and private to the user) and which chosen paths are sent.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_app::terminal::transfer {

using lorv_core::base::Result;
using lorv_core::platform::UniqueFd;

// The name a received file is saved under: the last path component of the
// offered bytes (decoded as UTF-8 with replacement), trimmed; "zmodem-file"
// for nothing, "." or ".."; "/", "\" and NUL replaced by "_".
std::string received_name(std::span<const std::uint8_t> offered);

// The folder and its missing parents, each created with mode 0700.
Result<void> create_private_folder(const std::filesystem::path& folder);

struct Download {
    std::filesystem::path path;
    UniqueFd file;
};

// Creates the file for a received name in `folder`: the name itself, or the
// first of "stem (2).ext" ... "stem (999).ext" at which nothing exists,
// opened for writing only if it does not exist yet, mode 0600.
Result<Download> create_download(const std::filesystem::path& folder, std::span<const std::uint8_t> offered);

struct SendFile {
    std::string name;  // offered to the receiver
    UniqueFd file;
    std::uint32_t size = 0;
    // Offered too, so the receiver keeps them.
    std::uint64_t mtime = 0;
    std::uint32_t mode = 0;  // the file type and the permission bits
};

// The chosen paths that are regular files (links followed), opened for
// reading; other entries are skipped. The first error ends the choice.
Result<std::deque<SendFile>> open_uploads(const std::vector<std::filesystem::path>& paths);

}  // namespace lorv_app::terminal::transfer
