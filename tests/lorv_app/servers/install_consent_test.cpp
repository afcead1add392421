// The consent an install (or an update) of our server on another machine
// asks for: what the prompt names, and which button goes on.

#include <gtest/gtest.h>

#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/servers/msg_ids.hpp"
#include "lorv_app/servers/server_prompts.hpp"

namespace {

using lorv_app::hosts::ServerOffer;

TEST(InstallConsent, NamesTheMachinePathArchitectureVersionSizeAndDigestWithCancelFirst) {
    // The size is in bytes: 3u << 20 is 3145728, which the prompt shows as 3.0 MiB. The digest is
    // 64 characters, the length of a SHA-256 in hexadecimal.
    const ServerOffer offer{"/opt/lorv/libexec/lorv/lorv-server-linux-aarch64", "aarch64", "1.4.2", "~/.local/lib/lorv/1.4.2/lorv-server", 3u << 20,
                            std::string(64, 'a')};
    const auto p = lorv_app::servers::install_consent_prompt(offer, "build-box");
    EXPECT_EQ(p.title, "Install lorv's server on \"build-box\"?");
    EXPECT_EQ(p.detail,
              "lorv will write its server binary to build-box so this machine can host workspaces there. Nothing else on "
              "build-box is touched, and no sudo is used.\n\n"
              "Path\u2003~/.local/lib/lorv/1.4.2/lorv-server\n"
              "Architecture\u2003aarch64\n"
              "Version\u20031.4.2\n"
              "Size\u20033.0 MiB\n"
              "From\u2003/opt/lorv/libexec/lorv/lorv-server-linux-aarch64 on this computer\n"
              "SHA-256\u2003" +
                  std::string(64, 'a'));
    // The position of a button is its answer: 0 is Cancel and 1 goes on with the install.
    EXPECT_EQ(p.buttons, (std::vector<std::string>{"Cancel", "Install"}));
}

// The error text is passed through unchanged as the detail. There is nothing left to decide, so
// there is one button and no Cancel.
TEST(InstallConsent, AFailedInstallShowsItsErrorWithOk) {
    const auto p = lorv_app::servers::not_installed_prompt("box", "this computer is Linux x86_64; the remote reports Linux arm64");
    EXPECT_EQ(p.title, "lorv's server was not installed on \"box\"");
    EXPECT_EQ(p.detail, "this computer is Linux x86_64; the remote reports Linux arm64");
    EXPECT_EQ(p.buttons, (std::vector<std::string>{"OK"}));
}

TEST(UpdateConsent, NamesTheSameFactsAndTheHandOverWithTheStripsWordLast) {
    namespace msg = lorv_app::i18n::msg;
    const ServerOffer offer{"/opt/lorv/libexec/lorv/lorv-server-linux-aarch64", "aarch64", "1.4.2", "~/.local/lib/lorv/1.4.2/lorv-server", 3u << 20,
                            std::string(64, 'b')};
    // The last argument picks only the word on the confirming button, so the prompt can repeat
    // what the user clicked. The title says Update in any case.
    const auto p = lorv_app::servers::update_consent_prompt(offer, "build-box", msg::UpdateServer);
    EXPECT_EQ(p.title, "Update lorv's server on \"build-box\"?");
    // The facts below the first paragraph have the same form as for an install. The paragraph
    // itself differs: it must say that running shells are handed over and keep running.
    EXPECT_EQ(p.detail,
              "lorv will write this app's server to build-box, and the server running there hands its shells over to it "
              "in place: they keep running. Nothing else on build-box is touched, and no sudo is used.\n\n"
              "Path\u2003~/.local/lib/lorv/1.4.2/lorv-server\n"
              "Architecture\u2003aarch64\n"
              "Version\u20031.4.2\n"
              "Size\u20033.0 MiB\n"
              "From\u2003/opt/lorv/libexec/lorv/lorv-server-linux-aarch64 on this computer\n"
              "SHA-256\u2003" +
                  std::string(64, 'b'));
    EXPECT_EQ(p.buttons, (std::vector<std::string>{"Cancel", "Update Server"}));
    // Same offer, other word: the second button changes and Cancel stays first.
    EXPECT_EQ(lorv_app::servers::update_consent_prompt(offer, "build-box", msg::StripReplaceServer).buttons,
              (std::vector<std::string>{"Cancel", "Replace Server"}));
}

}  // namespace
