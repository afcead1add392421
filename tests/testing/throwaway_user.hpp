#pragma once
// A user account made for one test and removed after it, with a password
// of its own: the only way to let a private sshd check a password without
// touching the password of an account someone uses. Only root can make one.

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "lorv_core/platform/process.hpp"

namespace lorv_testing {

class ThrowawayUser {
public:
    // The account's name, known before it is made: one per test process.
    static std::string name_for_process() { return "lorvpw" + std::to_string(::getpid()); }

    // `home` becomes the account's home and is given to it.
    ThrowawayUser(const std::filesystem::path& home, const std::string& password) : name_(name_for_process()) {
        namespace process = lorv_core::platform::process;
        if (::geteuid() != 0) {
            why_ = "making a user with a password needs root";
            return;
        }
        auto made = process::run({.program = "/usr/sbin/useradd",
                                  .args = {"-M", "-N", "-s", "/bin/sh", "-d", home.string(), name_}});
        if (!made || !made->success()) {
            why_ = "useradd failed: " + (made ? made->err : made.error().to_string());
            return;
        }
        made_ = true;
        auto set = process::run({.program = "/usr/sbin/chpasswd", .stdin_data = name_ + ":" + password + "\n"});
        if (!set || !set->success()) {
            why_ = "chpasswd failed: " + (set ? set->err : set.error().to_string());
            return;
        }
        auto given = process::run({.program = "chown", .args = {"-R", name_, home.string()}});
        if (!given || !given->success()) {
            why_ = "chown failed";
            return;
        }
        ready_ = true;
    }
    // Every process of the account is the test's (its sshd sessions, the
    // servers they started): they end with it.
    ~ThrowawayUser() {
        if (!made_) return;
        if (const passwd* pw = ::getpwnam(name_.c_str()); pw && pw->pw_uid != 0) {
            const uid_t uid = pw->pw_uid;
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
                struct stat st {};
                const std::string pid = e.path().filename().string();
                if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
                if (::stat(e.path().c_str(), &st) == 0 && st.st_uid == uid) ::kill(std::stoi(pid), SIGKILL);
            }
        }
        (void)lorv_core::platform::process::run({.program = "/usr/sbin/userdel", .args = {"-f", name_}});
    }
    ThrowawayUser(const ThrowawayUser&) = delete;
    ThrowawayUser& operator=(const ThrowawayUser&) = delete;

    bool ready() const { return ready_; }
    const std::string& why() const { return why_; }
    const std::string& name() const { return name_; }
    // Hands a path (and what is below it) to the account.
    bool give(const std::filesystem::path& p) const {
        auto r = lorv_core::platform::process::run({.program = "chown", .args = {"-R", name_, p.string()}});
        return r && r->success();
    }

private:
    std::string name_;
    std::string why_;
    bool made_ = false;
    bool ready_ = false;
};

}  // namespace lorv_testing
