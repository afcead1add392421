#pragma once
// The account this process runs as, from /etc/passwd read as a file. The
// name service is never asked: the server copied to other machines is a
// static executable, and a static C library can only reach the name
// service's modules by loading the shared ones of the machine it was built
// on. An account that only a directory service knows has no line there;
// callers then take $HOME and $SHELL, which login and sshd set from it.

#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace lorv_core::platform::account {

struct Entry {
    std::string name;
    std::string home;
    std::string shell;  // empty when the line names none
    bool operator==(const Entry&) const = default;
};

// The first line of the passwd text `passwd` for `uid`; none when no well
// formed line has it.
std::optional<Entry> find(std::string_view passwd, uid_t uid);
// This process's real user's line of /etc/passwd.
std::optional<Entry> own();

}  // namespace lorv_core::platform::account
