/*
 * Carries out the actions on a file link and turns their failures into notices. Opening picks
 * between a command built from the configured template and the desktop's opener, then reports
 * either outcome through the same path. The pointer actions first narrow the recorded link to a
 * file link and do nothing for other targets. In the opening and revealing functions an empty
 * result means there is nothing to show, which covers success as well as a request that was
 * ignored.
 */
#include "lorv_app/terminal/text/file_links.hpp"

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::terminal::text {

namespace {

namespace base_text = lorv_core::base::text;
using lorv_core::base::Error;
using lorv_core::base::ErrorKind;

constexpr std::string_view kFileLinksLog = "lorv_app::terminal::text";
// The notices for a path that names nothing, in the active language.
namespace msg = lorv_app::i18n::msg;

// The pointer refers into the caller's optional and is valid only as long as that is unchanged.
// Null stands both for no link and for a link of another kind.
const FileLink* file_of(const std::optional<LinkTarget>& link) {
    return link ? std::get_if<FileLink>(&*link) : nullptr;
}

}  // namespace

std::optional<std::string> expand_file_command_template(std::string_view word, std::string_view path,
                                                        std::optional<std::uint32_t> line,
                                                        std::optional<std::uint32_t> column) {
    if ((!line && word.find("{line}") != std::string_view::npos) ||
        (!column && word.find("{column}") != std::string_view::npos))
        return std::nullopt;
    // The empty strings are not seen in the result for placeholders of the word itself, since a
    // word naming an absent value has already been dropped.
    const std::string l = line ? std::to_string(*line) : std::string();
    const std::string c = column ? std::to_string(*column) : std::string();
    return lorv_app::i18n::fill_once(word, {{"path", path}, {"line", l}, {"column", c}});
}

lorv_core::base::Result<std::vector<std::string>> file_command(std::string_view command_template,
                                                               const FileLink& link) {
    const std::string path = base_text::lossy(link.path);
    std::vector<std::string> argv;
    std::string_view rest = command_template;
    while (true) {
        rest = base_text::trim_start(rest);
        if (rest.empty()) break;
        // The template is cut into words before the path is filled in, so a path with spaces
        // remains one argument. Quotes in the template have no special meaning. For "edit +{line}
        // {path}" and a link without a line, "+{line}" is dropped and the arguments are "edit" and
        // the path.
        std::size_t end = 0;
        while (end < rest.size() && base_text::space_at(rest, end) == 0) ++end;
        if (auto word = expand_file_command_template(rest.substr(0, end), path, link.line, link.column))
            argv.push_back(std::move(*word));
        rest.remove_prefix(end);
    }
    if (argv.empty()) return lorv_core::base::fail(ErrorKind::InvalidInput, "link_file_command expanded to nothing");
    return argv;
}

std::string open_failed_notice(std::string_view path, const Error& error) {
    lorv_core::base::log::warn(kFileLinksLog, "failed to open file link {}: {}", path, error.to_string());
    return lorv_app::i18n::fill_once(lorv_app::i18n::t(msg::CouldNotOpenPath), {{"path", path}, {"error", error.to_string()}});
}

std::optional<std::string> open_file_link(const FileLink& link, lorv_core::host::HostId host,
                                          const lorv_core::config::Config& config, FileOpener& opener) {
    // Returns no notice, so the caller cannot tell this case from a successful start.
    if (!host.is_local()) return std::nullopt;
    lorv_core::base::Result<void> started;
    // The "command" setting without a command falls back to the desktop's opener. A command that
    // is set but blank does not: it fails in file_command and is reported.
    if (config.link_file_open == lorv_core::config::LinkFileOpen::Command && config.link_file_command) {
        auto argv = file_command(*config.link_file_command, link);
        // A template that expands to nothing becomes a failed start, so it is logged and shown
        // like a program that could not be started.
        started = argv ? opener.start(*argv) : lorv_core::base::Result<void>(std::unexpected(argv.error()));
    } else {
        started = opener.open_path(link.path);
    }
    if (started) return std::nullopt;
    return open_failed_notice(link.path, started.error());
}

std::optional<std::string> unresolved_notice(std::string_view path, bool pending, const LinkRoots& roots) {
    if (pending || path.empty()) return std::nullopt;
    const bool windows = roots.style == PathStyle::Windows;
    // A separator is required before anything else is judged, so "notes" and "~notes" give no
    // notice. A backslash counts as a separator only for Windows roots.
    if (path.find('/') == std::string_view::npos && !(windows && path.find('\\') != std::string_view::npos))
        return std::nullopt;
    if (path.starts_with('~') || is_absolute(roots.style, path)) return lorv_app::i18n::fill_once(lorv_app::i18n::t(msg::FileLinkNothingAtPath), {{"path", path}});
    // This must come before the last return, which reads the first root. With several roots only
    // that first one is named in the notice.
    if (roots.roots.empty()) return lorv_app::i18n::fill_once(lorv_app::i18n::t(msg::FileLinkNoBaseDir), {{"path", path}});
    return lorv_app::i18n::fill_once(lorv_app::i18n::t(msg::FileLinkNothingUnderDir), {{"path", path}, {"dir", roots.roots.front()}});
}

std::optional<std::string> open_link_under_pointer(const std::optional<LinkTarget>& link, lorv_core::host::HostId host,
                                                   const lorv_core::config::Config& config, FileOpener& opener) {
    const FileLink* file = file_of(link);
    if (!file) return std::nullopt;
    return open_file_link(*file, host, config, opener);
}

std::optional<std::string> reveal_link_under_pointer(const std::optional<LinkTarget>& link, FileOpener& opener) {
    const FileLink* file = file_of(link);
    if (!file) return std::nullopt;
    auto shown = opener.reveal_path(file->path);
    // As in open_file_link, success gives no notice, and a failure uses the same wording and log
    // line as a failed open.
    if (shown) return std::nullopt;
    return open_failed_notice(file->path, shown.error());
}

std::optional<std::string> link_path_under_pointer(const std::optional<LinkTarget>& link) {
    const FileLink* file = file_of(link);
    if (!file) return std::nullopt;
    return base_text::lossy(file->path);
}

}  // namespace lorv_app::terminal::text
