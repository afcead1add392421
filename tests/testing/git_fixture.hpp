#pragma once
// Real git repositories in a temporary directory, reached through a host
// that runs git on this computer with the user's own git configuration
// shut out (HOME, system and global config all point into the directory).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "lorv_core/core/text.hpp"
#include "lorv_core/core/git.hpp"
#include "lorv_core/host/host.hpp"
#include "testing/support.hpp"

namespace lorv_testing {

class GitHost : public lorv_core::host::Host {
public:
    explicit GitHost(std::filesystem::path home) : home_(std::move(home)) {}

    lorv_core::core::git::EnvList env() const {
        return {{"HOME", home_.string()},
                {"XDG_CONFIG_HOME", (home_ / ".xdg").string()},
                {"GIT_CONFIG_NOSYSTEM", "1"},
                {"GIT_CONFIG_GLOBAL", (home_ / ".gitconfig-test").string()},
                {"GIT_TERMINAL_PROMPT", "0"},
                {"LC_ALL", "C"},
                {"LANGUAGE", "C"}};
    }

    lorv_core::host::HostId id() const override { return lorv_core::host::HostId::local(); }
    char separator() const override { return '/'; }
    bool is_absolute(std::string_view p) const override { return p.starts_with('/'); }

    lorv_core::core::Result<std::vector<lorv_core::host::Entry>> read_dir(
        const std::string& dir, const std::optional<std::string>&) const override {
        std::error_code ec;
        std::vector<lorv_core::host::Entry> out;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec))
            out.push_back({e.path().filename().string(), e.is_directory(), e.is_symlink(), false});
        if (ec) return lorv_core::core::fail(lorv_core::core::ErrorKind::NotFound, ec.message());
        return out;
    }
    lorv_core::core::Result<lorv_core::host::Meta> stat(const std::string& path) const override {
        std::error_code ec;
        auto st = std::filesystem::status(path, ec);
        if (ec || !std::filesystem::exists(st))
            return lorv_core::core::fail(lorv_core::core::ErrorKind::NotFound, "not found");
        lorv_core::host::Meta m;
        m.is_dir = std::filesystem::is_directory(st);
        return m;
    }
    lorv_core::core::Result<std::string> read_file(const std::string& path, std::uint64_t max) const override {
        std::ifstream in(path, std::ios::binary);
        if (!in) return lorv_core::core::fail(lorv_core::core::ErrorKind::NotFound, "cannot open");
        std::ostringstream s;
        s << in.rdbuf();
        if (s.str().size() > max) return lorv_core::core::fail(lorv_core::core::ErrorKind::FileTooLarge, "too large");
        return s.str();
    }
    lorv_core::core::Result<lorv_core::host::Meta> write_file(const std::string& path,
                                                              std::string_view bytes) const override {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) return lorv_core::core::fail(lorv_core::core::ErrorKind::PermissionDenied, "cannot write");
        return lorv_core::host::Meta{};
    }
    lorv_core::core::Result<void> create_dir(const std::string& path, bool recursive) const override {
        std::error_code ec;
        if (recursive) std::filesystem::create_directories(path, ec);
        else std::filesystem::create_directory(path, ec);
        if (ec) return lorv_core::core::fail(lorv_core::core::ErrorKind::Other, ec.message());
        return {};
    }
    lorv_core::core::Result<lorv_core::host::Output> git(const std::string& dir,
                                                         const std::vector<std::string>& args) const override {
        {
            std::lock_guard lock(mu_);
            calls_.push_back(args);
        }
        return lorv_core::core::git::git_output_with_env(dir, args, env());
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
    std::filesystem::path home_;
    mutable std::mutex mu_;
    mutable std::vector<std::vector<std::string>> calls_;
};

// A repository under a fresh temporary directory (in "repo"), with a
// local identity set.
class GitRepo {
public:
    explicit GitRepo(const std::string& name = "repo") : host_(tmp_.path()), dir_(tmp_.path() / name) {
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
        auto out = lorv_core::core::git::git_output_with_env(where.empty() ? dir_.string() : where.string(), args,
                                                             host_.env());
        EXPECT_TRUE(out.has_value());
        if (!out) return {};
        EXPECT_EQ(out->status, 0) << "git failed: " << out->stderr_bytes;
        return out->stdout_bytes;
    }
    // As `run`, but a failure is returned rather than checked.
    lorv_core::host::Output try_run(const std::vector<std::string>& args) {
        auto out = lorv_core::core::git::git_output_with_env(dir_.string(), args, host_.env());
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
    std::string head() { return std::string(lorv_core::core::text::trim_ascii(run({"rev-parse", "HEAD"}))); }

private:
    TempDir tmp_;
    GitHost host_;
    std::filesystem::path dir_;
};

}  // namespace lorv_testing
