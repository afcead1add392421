#pragma once
// Whether a private key file is locked by a passphrase, read from the key
// itself (nothing is run): an OpenSSH key names its cipher after its magic,
// a PEM key says "ENCRYPTED" in its armour or its headers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorv_app::ssh {

bool needs_passphrase(std::string_view key_text);

// The first of the key files (a "~/" is the home folder) that needs its
// passphrase; with `all`, only when every one of them that exists does
// (ssh tries the others first). None when no file is locked or none can be
// read.
std::optional<std::string> locked_key(const std::vector<std::string>& files, bool all);

}  // namespace lorv_app::ssh
