#pragma once
// Opening what a pane's links resolve to: a file on this computer with the
// desktop's opener or the configured command template, the notice for a
// path that names nothing, and the pane actions on the link recorded at the
// last secondary click (open, reveal, copy its path).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_app/terminal/text/link_paths.hpp"
#include "lorv_app/terminal/text/link_resolve.hpp"
#include "lorv_core/base/error.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/host/host.hpp"

namespace lorv_app::terminal::text {

// What opening reaches on this computer.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    // The desktop's handler for the file.
    virtual lorv_core::base::Result<void> open_path(const std::string& path) = 0;
    // The file shown selected in the file manager.
    virtual lorv_core::base::Result<void> reveal_path(const std::string& path) = 0;
    // A program started without waiting for it.
    virtual lorv_core::base::Result<void> start(const std::vector<std::string>& argv) = 0;
};

// One word of link_file_command with "{path}", "{line}" and "{column}"
// filled in; none (the word is dropped) when it names a value that is
// absent. Other "{name}" stay as written.
std::optional<std::string> expand_file_command_template(std::string_view word, std::string_view path,
                                                        std::optional<std::uint32_t> line,
                                                        std::optional<std::uint32_t> column);

// The program and arguments the template gives for a link; fails with
// "link_file_command expanded to nothing" when no word is left.
lorv_core::base::Result<std::vector<std::string>> file_command(std::string_view command_template, const FileLink& link);

// Opens a file link of a pane whose machine is `host`: nothing on another
// machine; the command template when link_file_open is "command" and a
// command is set; else the desktop's opener. The result is the notice to
// show when starting failed (logged too), none otherwise.
std::optional<std::string> open_file_link(const FileLink& link, lorv_core::host::HostId host,
                                          const lorv_core::config::Config& config, FileOpener& opener);

// "Could not open {path}: {error}", after logging the failure.
std::string open_failed_notice(std::string_view path, const lorv_core::base::Error& error);

// The notice for a modifier-click on a path that names nothing; none while
// the probe runs, for an empty path, or for a bare name.
std::optional<std::string> unresolved_notice(std::string_view path, bool pending, const LinkRoots& roots);

// The pane actions on the context link; each acts on a file link only.
std::optional<std::string> open_link_under_pointer(const std::optional<LinkTarget>& link, lorv_core::host::HostId host,
                                                   const lorv_core::config::Config& config, FileOpener& opener);
std::optional<std::string> reveal_link_under_pointer(const std::optional<LinkTarget>& link, FileOpener& opener);
// The text to put on the clipboard: the path, invalid UTF-8 replaced.
std::optional<std::string> link_path_under_pointer(const std::optional<LinkTarget>& link);

}  // namespace lorv_app::terminal::text
