#pragma once
// The shells of this machine: which are installed, which is the user's login
// shell, what a shell is called, and the list offered for new panes. Nothing
// is cached: every call looks at the file system and the environment afresh.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/base/json_describe.hpp"

namespace lorv_core::config {
struct Config;
}

namespace lorv_core::config::shells {

// One shell offered for new panes.
struct DetectedShell {
    std::string label;
    std::string program;
    std::vector<std::string> args;
    // The arguments are lorv's (every detected shell), not the user's own.
    bool args_are_lorv_defaults = false;
    // The entry comes from the configuration's custom shells.
    bool user_authored = false;

    bool operator==(const DetectedShell&) const = default;
};

// The shells offered for new panes on one machine and the label of the one
// new panes use by default.
struct ShellInventory {
    std::vector<DetectedShell> shells;
    std::string default_name;

    bool operator==(const ShellInventory&) const = default;
};

// The user's login shell from the password database, else $SHELL, else "sh".
std::string login_shell();

// "{dir}/{name}" for each searched shell name and each absolute PATH entry,
// names first, directories in PATH order.
std::vector<std::string> path_shell_candidates();
// The entries of a shells file ("/etc/shells"): trimmed lines, without blank
// lines and comments; nothing when it cannot be read.
std::vector<std::string> parse_etc_shells(const std::filesystem::path& file = "/etc/shells");

// The installed shells: the login shell, then PATH, then /etc/shells; one
// entry per base name, the first found wins.
std::vector<DetectedShell> detect_shells();
// The walk behind detect_shells over a given candidate list.
std::vector<DetectedShell> shells_from_candidates(const std::vector<std::string>& candidates);

// Last component of `path`, or the whole text when it ends in "/", "." or "..".
std::string basename(std::string_view path);
// `path` with symbolic links resolved, or unchanged when that fails.
std::string comparable_program_path(std::string_view path);
// Base name of `program` when it is not blank, else of the login shell.
std::string default_shell_name(std::optional<std::string_view> program);

// Path and text helpers shared with the configuration's shell checks.
// The components of a path as the standard library of paths counts them: a
// leading "/" is one, a leading "." is one, repeated and trailing "/" and
// inner "." are ignored.
std::vector<std::string_view> path_components(std::string_view path);
// Whether `path` (following links, relative to the working directory) is an
// existing regular file.
bool is_regular_file(const std::string& path);

// The shells offered for new panes, from a fresh load of config.json.
ShellInventory inventory();
// The same from a given configuration, detection result and login shell.
ShellInventory inventory_from(const config::Config& config, std::vector<DetectedShell> detected,
                              const std::string& login);

// The shell a pane is started with.
struct ShellSpec {
    std::string program{};
    std::vector<std::string> args{};
    // The arguments are lorv's defaults for that shell, not the user's own.
    bool args_are_lorv_defaults = false;

    bool operator==(const ShellSpec&) const = default;
};

}  // namespace lorv_core::config::shells

template <>
struct lorv_core::base::json::Describe<lorv_core::config::shells::DetectedShell> {
    using T = lorv_core::config::shells::DetectedShell;
    static constexpr std::string_view name = "DetectedShell";
    static constexpr auto fields =
        std::make_tuple(field("label", &T::label).required(), field("program", &T::program).required(),
                        field("args", &T::args).required(),
                        field("args_are_lorv_defaults", &T::args_are_lorv_defaults),
                        field("user_authored", &T::user_authored));
};

template <>
struct lorv_core::base::json::Describe<lorv_core::config::shells::ShellInventory> {
    using T = lorv_core::config::shells::ShellInventory;
    static constexpr std::string_view name = "ShellInventory";
    static constexpr auto fields =
        std::make_tuple(field("shells", &T::shells).required(), field("default_name", &T::default_name).required());
};

template <>
struct lorv_core::base::json::Describe<lorv_core::config::shells::ShellSpec> {
    using T = lorv_core::config::shells::ShellSpec;
    static constexpr std::string_view name = "ShellSpec";
    static constexpr auto fields = std::make_tuple(field("program", &T::program).required(), field("args", &T::args),
                                                   field("args_are_lorv_defaults", &T::args_are_lorv_defaults));
};
