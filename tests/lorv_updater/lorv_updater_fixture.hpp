#pragma once
// Builds, archives and key pairs for the installer's tests: a build root of
// shell scripts standing in for the programs, a release made from it with
// tar, and an Ed25519 key pair made by openssl at test time.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lorv_core/platform/process.hpp"
#include "testing/support.hpp"

namespace lorv_updater_testing {

namespace fs = std::filesystem;

inline std::string run_ok(const std::string& program, std::vector<std::string> args,
                          std::optional<std::string> input = std::nullopt) {
    lorv_core::platform::process::Command c{program, std::move(args)};
    c.stdin_data = std::move(input);
    auto out = lorv_core::platform::process::run(c);
    EXPECT_TRUE(out && out->success()) << program << ": " << (out ? out->err : out.error().to_string());
    return out ? out->out : std::string();
}

struct KeyPair {
    fs::path secret;
    fs::path public_key;
};

inline KeyPair make_key(const fs::path& dir, const std::string& name) {
    KeyPair k{dir / (name + ".pem"), dir / (name + ".pub")};
    run_ok("openssl", {"genpkey", "-algorithm", "ed25519", "-out", k.secret.string()});
    run_ok("openssl", {"pkey", "-in", k.secret.string(), "-pubout", "-out", k.public_key.string()});
    return k;
}

inline void sign(const KeyPair& k, const fs::path& file) {
    run_ok("openssl", {"pkeyutl", "-sign", "-inkey", k.secret.string(), "-rawin", "-in", file.string(), "-out",
                       file.string() + ".sig"});
}

// A build root whose bin/lorv-app is `app_script` (a shell script body).
inline void make_build(const fs::path& root, const std::string& version, const fs::path& public_key,
                       const std::string& app_script = "exec sleep 30\n") {
    fs::create_directories(root / "bin");
    fs::create_directories(root / "share/lorv");
    lorv_testing::write_file(root / "bin/lorv-app", "#!/bin/sh\n" + app_script);
    lorv_testing::write_file(root / "bin/lorv-updater", "#!/bin/sh\nexit 0\n");
    for (auto exe : {"bin/lorv-app", "bin/lorv-updater"})
        fs::permissions(root / exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    lorv_testing::write_file(root / "VERSION", version + "\n");
    fs::copy_file(public_key, root / "share/lorv/update-key.pub", fs::copy_options::overwrite_existing);
}

inline std::string asset_for(const std::string& version) { return "lorv-" + version + "-linux-x86_64.tar.gz"; }

// A release in `dir`: the archive of `build` under one top-level folder,
// checksums.txt and, with a key, its signature.
inline fs::path make_release(const fs::path& dir, const fs::path& build, const std::string& version,
                             const KeyPair* key) {
    fs::create_directories(dir);
    std::string asset = asset_for(version);
    std::string top = "lorv-" + version + "-linux-x86_64";
    fs::path tree = dir / "tree";
    fs::create_directories(tree);
    fs::copy(build, tree / top, fs::copy_options::recursive);
    run_ok("tar", {"-C", tree.string(), "-czf", (dir / asset).string(), top});
    fs::remove_all(tree);
    std::string sum = run_ok("sha256sum", {(dir / asset).string()});
    lorv_testing::write_file(dir / "checksums.txt", sum.substr(0, 64) + "  " + asset + "\n");
    if (key) sign(*key, dir / "checksums.txt");
    return dir / asset;
}

}  // namespace lorv_updater_testing
