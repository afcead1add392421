// The account's line of a passwd file, read as text: the fields a caller
// takes, and the lines that hold no account or a damaged one.

#include <gtest/gtest.h>

#include <unistd.h>

#include "lorv_core/platform/account.hpp"

namespace {

namespace account = lorv_core::platform::account;

TEST(Account, TheLineOfTheUidGivesNameHomeAndShell) {
    const std::string passwd =
        "# local accounts\n"
        "root:x:0:0:root:/root:/bin/bash\n"
        "+nisuser::1000:1000:::\n"
        "broken:x:1000\n"
        "bad:x:10x0:1000::/home/bad:/bin/sh\n"
        "dev:x:1000:1000:Dev Eloper,,,:/home/dev:/usr/bin/zsh\r\n"
        "again:x:1000:1000::/home/again:/bin/sh\n"
        "noshell:x:1001:1001::/home/noshell:\n"
        "colons:x:1002:1002::/home/c:/bin/sh:extra\n"
        "big:x:4294967296:1::/home/big:/bin/sh\n"
        "last:x:1003:1003::/home/last:/bin/dash";
    struct Case {
        uid_t uid;
        std::optional<account::Entry> entry;
    };
    const Case cases[] = {
        {0, account::Entry{"root", "/root", "/bin/bash"}},
        // The first well-formed line of the uid; a CR of a DOS line is no part of the shell.
        {1000, account::Entry{"dev", "/home/dev", "/usr/bin/zsh"}},
        {1001, account::Entry{"noshell", "/home/noshell", ""}},
        // Eight fields is no passwd line.
        {1002, std::nullopt},
        // The last line needs no line break.
        {1003, account::Entry{"last", "/home/last", "/bin/dash"}},
        // A uid past the type's range is no uid of this machine.
        {0xffffffffu - 1, std::nullopt},
        {4242, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(account::find(passwd, c.uid), c.entry) << c.uid;
    EXPECT_EQ(account::find("", 0), std::nullopt);
}

TEST(Account, ThisProcessFindsItsOwnLine) {
    // Every machine the tests run on has its users in /etc/passwd.
    auto own = account::own();
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->name.empty());
    EXPECT_FALSE(own->home.empty());
}

}  // namespace
