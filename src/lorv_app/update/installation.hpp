#pragma once
// What this running copy is: an installed build that can replace itself (a
// root holding bin/lorv-app, bin/lorv-updater and VERSION, found from the
// running executable, not under /usr), or a build that cannot (the build
// tree, a system install). Also the build's update settings, which lie in
// share/lorv/ beside bin/.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lorv_app::update {

struct FeedSettings {
    // The feed's REST base address and the release repository below it.
    std::string feed;
    std::string repository;
    // The web pages "View release" opens.
    std::string releases_page;
    std::string nightly_page;
    bool has_feed() const { return !feed.empty() && !repository.empty(); }
};

// The settings file's text: "key=value" lines.
FeedSettings parse_feed_settings(std::string_view text);

// The folder holding bin/ of the running executable.
std::optional<std::filesystem::path> running_prefix();
// The running copy's root when it is a self-updating installed build.
std::optional<std::filesystem::path> installed_root();
// Of the root given: VERSION and bin/lorv-updater beside bin/lorv-app, and
// not a system folder.
bool is_installed_root(const std::filesystem::path& root);

FeedSettings feed_settings();

// The package manager that installed the running copy ("apt"), as its
// share/lorv/packaged-by beside bin/ names it. Such a copy never replaces
// its own files: the package manager updates it.
std::optional<std::string> package_manager();
std::optional<std::string> package_manager_of(const std::filesystem::path& prefix);

// The running build's version: its VERSION file when installed, else the
// version it was built with.
std::string running_version();

// "lorv-{version}-linux-{arch}.tar.gz" for this machine.
std::string archive_name(std::string_view version);

// bin/lorv-updater of the root, when it is a regular file.
std::optional<std::filesystem::path> root_updater(const std::filesystem::path& root);

// The mark a staging folder carries so that only ours are ever removed.
inline constexpr std::string_view kStageMark = ".lorv-update-stage";
// A staging folder of this program: named ".lorv-update-XXXXXX" and marked.
bool is_our_stage(const std::filesystem::path& dir);
// Removes the folder with everything in it, only when it is one of ours;
// errors are ignored.
void remove_stage(const std::filesystem::path& dir);

// Whether a new file can be made in `dir` (made and removed at once).
bool writable_folder(const std::filesystem::path& dir);

}  // namespace lorv_app::update
