#pragma once
// This computer as a host: direct file-system calls, git as a child process,
// searches walked on the calling thread, and directory watches on the
// platform's file-event service.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "lorv_core/host/gitignore.hpp"
#include "lorv_core/host/host.hpp"

namespace lorv_core::platform::dir_watch {
class Watcher;
}

namespace lorv_core::host::local {

// The ignore rules that mark listed entries; shared with the watches, which
// empty it when a ".gitignore" changes.
struct IgnoreCache {
    std::mutex mu;
    gitignore::GitignoreChain chain;
};

// One row of a listing: the entry and its full path.
struct Row {
    Entry entry;
    std::string path;
};

class LocalHost : public Host {
public:
    LocalHost();
    // A private host with its own empty ignore cache.
    static std::shared_ptr<LocalHost> make();
    // The process-wide host; every call returns the same instance.
    static std::shared_ptr<LocalHost> shared();

    // Directories first, then by lower-cased name; see `read_dir`.
    base::Result<std::vector<Row>> list(const std::string& dir, const std::optional<std::string>& root) const;

    HostId id() const override { return HostId::local(); }
    char separator() const override { return '/'; }
    std::string join(std::string_view base, std::string_view name) const override;
    bool is_absolute(std::string_view path) const override { return !path.empty() && path.front() == '/'; }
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
    base::Result<std::optional<std::int32_t>> git_lines(const std::string& dir, const std::vector<std::string>& args,
                                                        const LineCallback& on_line) const override;
    base::Result<std::optional<std::int32_t>> git_chunks(const std::string& dir, const std::vector<std::string>& args,
                                                         const ChunkCallback& on_chunk) const override;
    base::Result<config::shells::ShellInventory> shells() const override;
    base::Result<WatchSub> watch(const std::vector<std::string>& dirs) const override;

    // The variables `git` sets or removes for the child, in order.
    static std::vector<std::pair<std::string, std::optional<std::string>>> git_env();

private:
    std::shared_ptr<IgnoreCache> ignores_;
};

// The directories a watch was asked for, in the caller's form, and the map
// from the paths events arrive under (real paths) back to them.
struct WatchedDirs {
    std::mutex mu;
    std::vector<std::string> requested;
    std::unordered_map<std::string, std::string> alias;
};

// The handle of a local watch. Destroying it closes the batch queue, stops
// the platform watcher and joins the watch thread.
class LocalWatch final : public WatchHandle {
public:
    LocalWatch(std::shared_ptr<Queue<PathBatch>> batches, std::shared_ptr<Queue<PathBatch>> events,
               std::unique_ptr<platform::dir_watch::Watcher> watcher, std::shared_ptr<WatchedDirs> dirs);
    ~LocalWatch() override;
    base::Result<void> set_dirs(const std::vector<std::string>& dirs) override;

    void adopt_thread(std::thread t) { thread_ = std::move(t); }

private:
    std::shared_ptr<Queue<PathBatch>> batches_;
    std::shared_ptr<Queue<PathBatch>> events_;
    std::mutex mu_;  // guards the watcher; taken before the WatchedDirs lock
    std::unique_ptr<platform::dir_watch::Watcher> watcher_;
    std::shared_ptr<WatchedDirs> dirs_;
    std::thread thread_;
};

}  // namespace lorv_core::host::local
