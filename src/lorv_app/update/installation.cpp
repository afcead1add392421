/*
 * Finds the running copy's folder through /proc/self/exe, reads the small text files below it and
 * tells which folders the updater may use or remove. The lookups build on one another: the folder
 * above bin/ is the prefix, and the prefix counts as an installed root only once its files are
 * checked. Nothing is cached, so each call looks at the disk again. File system errors come back
 * as an empty value or false.
 */
#include "lorv_app/update/installation.hpp"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <system_error>

#include "lorv_core/base/text.hpp"
#include "lorv_core/base/version.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/platform/text_file.hpp"

namespace lorv_app::update {

namespace fs = std::filesystem;
namespace base_text = lorv_core::base::text;

FeedSettings parse_feed_settings(std::string_view body) {
    FeedSettings s;
    while (!body.empty()) {
        auto nl = body.find('\n');
        auto line = base_text::trim(body.substr(0, nl));
        // A last line without a newline must empty the view: npos + 1 wraps to 0 and would hand
        // back the same text for ever.
        body = nl == std::string_view::npos ? std::string_view() : body.substr(nl + 1);
        // Only the first "=" splits, so a value may hold more of them. Lines without one are
        // skipped, and a repeated key keeps its last value.
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        auto key = base_text::trim(line.substr(0, eq));
        std::string value(base_text::trim(line.substr(eq + 1)));
        if (key == "feed")
            s.feed = value;
        else if (key == "repository")
            s.repository = value;
        else if (key == "releases_page")
            s.releases_page = value;
        else if (key == "nightly_page")
            s.nightly_page = value;
    }
    while (s.feed.ends_with('/')) s.feed.pop_back();
    return s;
}

std::optional<fs::path> running_prefix() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    // Only the folder counts, so the name the link gives the executable itself does not matter.
    fs::path bin = exe.parent_path();
    if (bin.filename() != "bin") return std::nullopt;
    return bin.parent_path();
}

bool is_installed_root(const fs::path& root) {
    std::error_code ec;
    // The slash in "/usr/" keeps the test to whole folder names: "/usr/local/lorv" is refused,
    // "/usr2/lorv" is not.
    if (root.empty() || root == "/" || root == "/usr" || root.string().starts_with("/usr/")) return false;
    return fs::is_regular_file(root / "VERSION", ec) && fs::is_regular_file(root / "bin/lorv-updater", ec) &&
           fs::is_regular_file(root / "bin/lorv-app", ec);
}

std::optional<fs::path> installed_root() {
    auto prefix = running_prefix();
    if (!prefix || !is_installed_root(*prefix)) return std::nullopt;
    return prefix;
}

FeedSettings feed_settings() {
    auto prefix = running_prefix();
    if (!prefix) return {};
    // Uses the prefix, not the installed root, so a copy that cannot replace itself still knows
    // its feed and release pages.
    auto body = lorv_core::platform::read_utf8_file(*prefix / "share/lorv/update-feed");
    return body ? parse_feed_settings(*body) : FeedSettings{};
}

std::optional<std::string> package_manager_of(const fs::path& prefix) {
    auto body = lorv_core::platform::read_utf8_file(prefix / "share/lorv/packaged-by");
    if (!body) return std::nullopt;
    auto name = base_text::trim(*body);
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

std::optional<std::string> package_manager() {
    auto prefix = running_prefix();
    return prefix ? package_manager_of(*prefix) : std::nullopt;
}

std::string running_version() {
    if (auto root = installed_root()) {
        if (auto v = lorv_core::platform::read_utf8_file(*root / "VERSION")) {
            auto trimmed = base_text::trim(*v);
            if (!trimmed.empty()) return std::string(trimmed);
        }
    }
    return std::string(lorv_core::base::version());
}

std::string archive_name(std::string_view version) {
    utsname u{};
    // Version 1.4.0 on an x86_64 machine gives "lorv-1.4.0-linux-x86_64.tar.gz".
    std::string arch = ::uname(&u) == 0 ? u.machine : "x86_64";
    return "lorv-" + std::string(version) + "-linux-" + arch + ".tar.gz";
}

std::optional<fs::path> root_updater(const fs::path& root) {
    std::error_code ec;
    fs::path p = root / "bin/lorv-updater";
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    return p;
}

bool is_our_stage(const fs::path& dir) {
    std::string name = dir.filename().string();
    std::error_code ec;
    // The prefix has 13 characters and the random part six, hence 19. symlink_status does not
    // follow links, so a link to a marked folder is refused.
    return name.size() == 19 && name.starts_with(".lorv-update-") && !name.starts_with(".lorv-update-write") &&
           fs::is_directory(fs::symlink_status(dir, ec)) && fs::exists(dir / kStageMark, ec);
}

void remove_stage(const fs::path& dir) {
    if (!is_our_stage(dir)) return;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

bool writable_folder(const fs::path& dir) {
    // mkstemp writes the chosen name over the X's, so the string must be writable, and it then
    // names the file to unlink.
    std::string pattern = (dir / ".lorv-update-write-test-XXXXXX").string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(pattern.c_str());
    return true;
}

}  // namespace lorv_app::update
