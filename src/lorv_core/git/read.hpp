#pragma once
// Reading a repository without running anything it names. A repository's
// configuration and attributes can make git start programs of their choice
// while it only reads: the file system monitor, clean, smudge and process
// filters, text conversions, external diff programs, a pager, a signature
// checker, the transports of a lazy fetch in a partial clone (ext::,
// an ssh command, an upload-pack), and the hooks that follow a write of
// the index (a diff that refreshes it writes it back). A cloned or
// unpacked repository's configuration is a stranger's, so every command
// the interface runs by itself goes through a `Reader`, which switches all
// of them off for that one command and writes nothing into the repository.
// What the user asks for (a commit, a push, a checkout) runs as git runs
// it, hooks and all, through `Host::git` directly.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/host/git_runner.hpp"
#include "lorv_core/host/host.hpp"

namespace lorv_core::git {

// The configuration keys the guard has to know the names under: filters
// and transports are named by the repository, so each one found is
// switched off by name.
inline constexpr std::string_view kGuardedKeys = "^(filter|protocol)\\.";

// How long git has for one read before it is ended with everything it
// started: a repository can make it wait for ever (a FIFO named as its
// attributes file or an included configuration, a filter that never ends).
inline constexpr std::chrono::seconds kReadDeadline{10};

// Global options that switch off, for one command, every program git could
// start on its own; `listing` is what `git config -z --get-regexp` printed
// for `kGuardedKeys`. A filter or transport whose name git's `-c` cannot
// carry (it holds a '=') is refused: such a read does not run.
base::Result<std::vector<std::string>> guard_options(std::string_view listing);

// The argument list of one read-only command: `guard`, then `args` with the
// switches its subcommand needs (no external diff or text conversion, no
// look inside a submodule's working tree) put right after the subcommand's
// name, unless `args` already holds them.
std::vector<std::string> guarded_args(const std::vector<std::string>& guard, const std::vector<std::string>& args);

// Read-only git commands in one directory of one host. The filters and
// transports the directory's configuration names are listed once, at the
// first command, and switched off in each. Callable from several threads.
class Reader {
public:
    // Each command ends after `limits.limit`, or once `limits.stop` turns
    // true (the view that asked has gone).
    Reader(const host::Host& host, std::string dir, host::ReadLimits limits = {kReadDeadline, nullptr})
        : host_(host), dir_(std::move(dir)), limits_(std::move(limits)) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    const host::Host& host() const { return host_; }
    const std::string& dir() const { return dir_; }

    // As `Host::git`. When git could not list the configuration, its
    // answer to that (its exit code and its words, such as a refusal of a
    // repository owned by someone else) is the answer here.
    base::Result<host::Output> run(const std::vector<std::string>& args) const;
    // As `Host::git_lines` and `Host::git_chunks`.
    base::Result<std::optional<std::int32_t>> lines(const std::vector<std::string>& args,
                                                    const host::LineCallback& on_line) const;
    base::Result<std::optional<std::int32_t>> chunks(const std::vector<std::string>& args,
                                                     const host::ChunkCallback& on_chunk) const;
    // Standard output of a successful run that printed valid UTF-8.
    std::optional<std::string> text(const std::vector<std::string>& args) const;

private:
    // The guard, or why no command may run.
    struct Guard {
        std::vector<std::string> options;
        std::optional<host::Output> refused;
        std::optional<base::Error> error;
    };
    const Guard& guard() const;
    // `limits_`, with the stop of the scope the caller runs in when it
    // names none of its own.
    host::ReadLimits scope_limits() const;
    // The guard's options for a streamed command, or what stands for its
    // answer when none may run.
    std::expected<const std::vector<std::string>*, base::Result<std::optional<std::int32_t>>> streamable() const;

    const host::Host& host_;
    std::string dir_;
    host::ReadLimits limits_;
    mutable std::once_flag once_;
    mutable Guard guard_;
};

}  // namespace lorv_core::git
