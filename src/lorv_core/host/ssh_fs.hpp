#pragma once
// A machine reached only through the local `ssh` and `scp` programs, with no
// lorv server on the other side: each file operation is one short POSIX
// shell command run over `ssh`; uploads go through `scp`. It offers the file
// operations the coding-agent actions need and deploys the hook runner.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/host/host.hpp"
#include "lorv_core/platform/process.hpp"

namespace lorv_core::host::ssh_fs {

// The program, its options and the destination last; no remote command.
using Argv = std::vector<std::string>;

// `argv` then "-o BatchMode=yes -o ConnectTimeout=15" and the remote command
// as one argument. `argv` must not be empty.
platform::process::Command ssh_command(const Argv& argv, std::string_view remote_command);
// Runs it with empty standard input; standard output on success.
base::Result<std::string> ssh_capture_bytes(const Argv& argv, std::string_view remote_command);
base::Result<void> ssh_run(const Argv& argv, std::string_view remote_command);
// The first port the options of the command line name, if any.
std::optional<std::uint16_t> ssh_port_from_argv(const Argv& argv);
// Uploads one local file to a path on the destination with `scp`.
base::Result<void> scp_to(const Argv& argv, const std::string& local_path, const std::string& remote_path);
// The scp command scp_to runs.
platform::process::Command scp_command(const Argv& argv, const std::string& local_path, const std::string& remote_path);
// UTF-8 (lossy) with backslashes turned into slashes.
std::string path_unix(std::string_view path);
// The path single-quoted for a POSIX shell.
std::string quote_path(std::string_view path);

// Whether two `uname -sm` outputs name the same system and machine.
bool uname_compatible(std::string_view local, std::string_view remote);
std::string normalize_machine(std::string_view machine);
// "user@host" or "user@host:port", lower-cased; none without a user.
std::optional<std::string> agent_hooks_host_label(const Argv& argv, std::string_view destination,
                                                  const std::optional<std::string>& default_user);

class SshFs final : public Host {
public:
    // Asks the machine for its home directory, then for `uname -sm`.
    static base::Result<std::shared_ptr<SshFs>> connect(Argv argv);

    const Argv& argv() const { return argv_; }
    const std::string& home() const { return home_; }
    const std::string& uname() const { return uname_; }

    // ~/.local/share/lorv/bin/lorv-agent-hook on that machine.
    std::string hook_runner_path() const;
    // Copies the executable there and makes it executable, when this
    // computer and the machine run the same system on the same machine.
    base::Result<void> deploy_hook_runner(const std::string& local_executable) const;
    // A path below the machine's home ("a/b" gives "{home}/a/b").
    std::string server_path(std::string_view relative) const;
    // Copies an executable of this computer to `remote_path` as
    // copy_executable does, when both run the same system on the same
    // machine; the error names `what` otherwise, and nothing was copied.
    base::Result<void> deploy_executable(const std::string& local_executable, const std::string& remote_path,
                                         std::string_view what) const;
    // Copies the file to `remote_path` (its folders made) and makes it
    // executable; whether it runs there is the caller's to know.
    base::Result<void> copy_executable(const std::string& local_executable, const std::string& remote_path,
                                       std::string_view what) const;
    // Runs the executable at `remote_path` there with `arg` (one that only
    // prints and ends) and empty input. The error is the last line it (or
    // the far loader) wrote to standard error, its whole standard error
    // logged.
    base::Result<void> check_runs(const std::string& remote_path, std::string_view arg) const;

    HostId id() const override { return id_; }
    char separator() const override { return '/'; }
    bool is_absolute(std::string_view path) const override;
    base::Result<std::vector<Entry>> read_dir(const std::string& dir,
                                              const std::optional<std::string>& root) const override;
    base::Result<Meta> stat(const std::string& path) const override;
    base::Result<std::string> read_file(const std::string& path, std::uint64_t max_bytes) const override;
    base::Result<std::string> canonicalize(const std::string& path) const override;
    base::Result<std::vector<SearchHit>> search(const std::vector<std::string>& roots, std::string_view query,
                                                std::size_t limit, std::size_t max_dirs,
                                                bool show_hidden) const override;
    base::Result<Meta> write_file(const std::string& path, std::string_view bytes) const override;
    base::Result<void> create_file_new(const std::string& path) const override;
    base::Result<void> create_dir(const std::string& path, bool recursive) const override;
    base::Result<void> rename(const std::string& from, const std::string& to) const override;
    base::Result<void> remove(const std::string& path, bool recursive) const override;
    base::Result<std::optional<std::string>> repo_root(const std::string& path) const override;
    base::Result<Output> git(const std::string& dir, const std::vector<std::string>& args) const override;
    base::Result<Output> git_with_deadline(const std::string& dir, const std::vector<std::string>& args,
                                           std::chrono::milliseconds deadline) const override;
    base::Result<std::optional<std::int32_t>> git_lines(const std::string& dir, const std::vector<std::string>& args,
                                                        const LineCallback& on_line) const override;
    base::Result<config::shells::ShellInventory> shells() const override;
    base::Result<WatchSub> watch(const std::vector<std::string>& dirs) const override;
    bool is_connected() const override { return true; }

    // "ssh-fs:" and the elements joined by NUL, hashed as host ids are.
    static HostId id_of(const Argv& argv);

private:
    SshFs(Argv argv, std::string home, std::string uname, HostId id)
        : argv_(std::move(argv)), home_(std::move(home)), uname_(std::move(uname)), id_(id) {}

    // Uploads through a temporary name beside the target, then renames it
    // into place, so a reader never sees half a file.
    base::Result<void> upload(const std::string& local_path, const std::string& remote_path) const;

    Argv argv_;
    std::string home_;
    std::string uname_;
    HostId id_;
};

}  // namespace lorv_core::host::ssh_fs
