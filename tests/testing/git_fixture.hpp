#pragma once
// Real git repositories in a temporary directory, reached through this
// computer's host with the user's own git configuration shut out (HOME,
// system and global config all point into the directory).

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "lorv_core/base/text.hpp"
#include "lorv_core/git/git.hpp"
#include "lorv_core/host/local_host.hpp"
#include "testing/scoped_env.hpp"
#include "testing/support.hpp"

namespace lorv_testing {

// The variables that shut the user's own git configuration out.
inline lorv_core::git::EnvList git_test_env(const std::filesystem::path& home) {
    return {{"HOME", home.string()},
            {"XDG_CONFIG_HOME", (home / ".xdg").string()},
            {"GIT_CONFIG_NOSYSTEM", "1"},
            {"GIT_CONFIG_GLOBAL", (home / ".gitconfig-test").string()},
            {"GIT_TERMINAL_PROMPT", "0"},
            {"LC_ALL", "C"},
            {"LANGUAGE", "C"}};
}

// Sets the variables in this process (the local host's git inherits them)
// for the fixture's life and restores them afterwards.
class ScopedGitEnv {
public:
    explicit ScopedGitEnv(const std::filesystem::path& home) {
        for (const auto& [k, v] : git_test_env(home)) {
            const char* old = std::getenv(k.c_str());
            saved_.emplace_back(k, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(k.c_str(), v->c_str(), 1);
        }
    }
    ~ScopedGitEnv() {
        for (const auto& [k, v] : saved_) {
            if (v)
                ::setenv(k.c_str(), v->c_str(), 1);
            else
                ::unsetenv(k.c_str());
        }
    }
    ScopedGitEnv(const ScopedGitEnv&) = delete;
    ScopedGitEnv& operator=(const ScopedGitEnv&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A git first on PATH, for this object's life, whose `status` takes the
// given seconds before the real one runs: a view can be caught while it
// still waits for a repository's status.
class SlowGitStatus {
public:
    explicit SlowGitStatus(int seconds) {
        {
            std::ofstream f(bin_.path() / "git");
            f << "#!/bin/sh\ncase \" $* \" in *\" status \"*) sleep " << seconds
              << ";; esac\nexec /usr/bin/git \"$@\"\n";
        }
        std::filesystem::permissions(bin_.path() / "git", std::filesystem::perms::owner_all);
        const char* old = std::getenv("PATH");
        path_.emplace("PATH", (bin_.path().string() + ":" + (old ? old : "/usr/bin:/bin")).c_str());
    }

private:
    TempDir bin_;
    std::optional<ScopedEnv> path_;
};

// This computer's host, noting the git argument lists it was given.
class GitHost : public lorv_core::host::local::LocalHost {
public:
    lorv_core::base::Result<lorv_core::host::Output> git(const std::string& dir,
                                                         const std::vector<std::string>& args) const override {
        note(args);
        return LocalHost::git(dir, args);
    }
    lorv_core::base::Result<std::optional<std::int32_t>> git_lines(
        const std::string& dir, const std::vector<std::string>& args,
        const lorv_core::host::LineCallback& on_line) const override {
        note(args);
        return LocalHost::git_lines(dir, args, on_line);
    }
    lorv_core::base::Result<std::optional<std::int32_t>> git_chunks(
        const std::string& dir, const std::vector<std::string>& args,
        const lorv_core::host::ChunkCallback& on_chunk) const override {
        note(args);
        return LocalHost::git_chunks(dir, args, on_chunk);
    }

    std::vector<std::vector<std::string>> calls() const {
        std::lock_guard lock(mu_);
        return calls_;
    }
    void reset_calls() {
        std::lock_guard lock(mu_);
        calls_.clear();
    }

private:
    void note(const std::vector<std::string>& args) const {
        std::lock_guard lock(mu_);
        calls_.push_back(args);
    }

    mutable std::mutex mu_;
    mutable std::vector<std::vector<std::string>> calls_;
};

// A repository under a fresh temporary directory (in "repo"), with a
// local identity set.
class GitRepo {
public:
    explicit GitRepo(const std::string& name = "repo") : env_(tmp_.path()), dir_(tmp_.path() / name) {
        std::filesystem::create_directories(dir_);
        run({"init", "-q", "-b", "main"});
        run({"config", "user.name", "Test User"});
        run({"config", "user.email", "test@example.com"});
        run({"config", "commit.gpgsign", "false"});
    }

    const std::filesystem::path& dir() const { return dir_; }
    std::string path() const { return dir_.string(); }
    const std::filesystem::path& tmp() const { return tmp_.path(); }
    GitHost& host() { return host_; }

    // Runs git in `where` (default: the repository); the test fails on a
    // non-zero exit. Returns standard output.
    std::string run(const std::vector<std::string>& args, const std::filesystem::path& where = {}) {
        auto out = lorv_core::git::git_output_with_env(where.empty() ? dir_.string() : where.string(), args,
                                                       git_test_env(tmp_.path()));
        EXPECT_TRUE(out.has_value());
        if (!out) return {};
        EXPECT_EQ(out->status, 0) << "git failed: " << out->stderr_bytes;
        return out->stdout_bytes;
    }
    // As `run`, but a failure is returned rather than checked.
    lorv_core::host::Output try_run(const std::vector<std::string>& args) {
        auto out = lorv_core::git::git_output_with_env(dir_.string(), args, git_test_env(tmp_.path()));
        return out ? *out : lorv_core::host::Output{};
    }

    void write(const std::string& rel, const std::string& content) {
        auto p = dir_ / rel;
        std::filesystem::create_directories(p.parent_path());
        write_file(p, content);
    }
    void commit_all(const std::string& message) {
        run({"add", "-A"});
        run({"commit", "-q", "--allow-empty", "-m", message});
    }
    std::string head() { return std::string(lorv_core::base::text::trim_ascii(run({"rev-parse", "HEAD"}))); }
    // `file` changed on main and on a branch "other" since a common
    // commit, then "other" merged into main: the merge stops in conflict.
    void conflict(const std::string& file) {
        write(file, "base\n");
        commit_all("base");
        run({"checkout", "-q", "-b", "other"});
        write(file, "theirs\n");
        commit_all("theirs");
        run({"checkout", "-q", "main"});
        write(file, "ours\n");
        commit_all("ours");
        EXPECT_NE(try_run({"merge", "-q", "other"}).status, 0);
    }

private:
    TempDir tmp_;
    ScopedGitEnv env_;
    GitHost host_;
    std::filesystem::path dir_;
};

}  // namespace lorv_testing
