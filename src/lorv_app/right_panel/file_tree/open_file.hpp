#pragma once
// Handing a file of the tree to this computer's default application.
// A file of this computer goes by its path. A file of another machine is
// never handed over by its remote path (that would open an unrelated local
// file of the same name): it is copied into a private folder of the runtime
// directory, made read-only, and the copy is opened.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "lorv_core/base/error.hpp"
#include "lorv_core/host/host.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::right_panel::file_tree {

// The largest file of another machine a copy is made of.
inline constexpr std::uint64_t kOpenCopyLimit = 64ull * 1024 * 1024;

// Blocking: copies `path` of `host` into a new folder (mode 0700) under
// `under` and returns the copy (mode 0400). A file over `limit` bytes, a
// folder or an unreadable file is refused; nothing is left behind then.
lorv_core::base::Result<std::filesystem::path> copy_for_opening(const lorv_core::host::Host& host, const std::string& path,
                                                                const std::filesystem::path& under,
                                                                std::uint64_t limit = kOpenCopyLimit);

// Where the copies go: a private folder of the runtime directory.
std::filesystem::path open_copies_dir();

// Opens the file: at once for this computer (`host` null or local), else
// through a copy made off the interface thread; the window's notice says
// it is a copy, or why there is none.
void open_file(lorv::ui::App& app, lorv::ui::WindowId window, std::shared_ptr<lorv_core::host::Host> host, std::string path);

}  // namespace lorv_app::right_panel::file_tree
