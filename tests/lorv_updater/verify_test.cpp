/*
 * Runs the updater's checks on real releases: each test builds an installed tree and a signed
 * release in a temporary directory, spoils one thing, and compares the error text with the one
 * expected for that fault. Most tests go through verify, which covers signature, checksum,
 * downgrade, unpacking and the contents of the build. Hand-made tar files go straight to
 * extract_archive, since they carry no signature. A stage can be unpacked into once, so a test
 * that verifies again after a successful unpack first removes stage/unpacked.
 */
#include "lorv_updater/verify.hpp"

#include <gtest/gtest.h>

#include "lorv_updater_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace lorv_updater_testing;
using lorv_testing::read_file;
using lorv_testing::write_file;

class Verify : public ::testing::Test {
protected:
    // The key comes first because both builds carry its public half. The installed build is older
    // and has the same key, so the release passes unless a test changes something. Only the stage
    // folder is made here; stage/unpacked must not exist yet.
    void SetUp() override {
        key = make_key(dir.path(), "release");
        make_build(dir / "installed", "1.0.0", key.public_key);
        make_build(dir / "build", "2.0.0", key.public_key);
        archive = make_release(dir / "release", dir / "build", "2.0.0", &key);
        fs::create_directories(dir / "stage");
    }
    // Only the version varies. The asset name stays that of 2.0.0, so asking for 2.0.1 still finds
    // the archive in the checksum list and fails later, on the version the build reports.
    lorv_updater::Staged staged(std::string version = "2.0.0") const {
        return {dir / "installed", archive, dir / "release/checksums.txt", asset_for("2.0.0"), dir / "stage", version};
    }
    // Folds success into "ok", so one string comparison covers both outcomes. Every call really
    // runs verify and may fill the stage.
    std::string error_of(const lorv_updater::Staged& s) const {
        auto r = lorv_updater::verify(s);
        return r ? std::string("ok") : r.error().to_string();
    }

    lorv_testing::TempDir dir;
    KeyPair key;
    fs::path archive;
};

TEST_F(Verify, AcceptsASignedReleaseAndUnpacksItsOneFolder) {
    EXPECT_EQ(error_of(staged()), "ok");
    auto root = dir / "stage/unpacked/lorv-2.0.0-linux-x86_64";
    EXPECT_EQ(read_file(root / "VERSION"), "2.0.0\n");
    // The mode equals itself with owner_exec added only if that bit was already set, so this
    // checks that unpacking kept the program executable.
    EXPECT_TRUE(fs::status(root / "bin/lorv-app").permissions() == (fs::status(root / "bin/lorv-app").permissions() |
                                                                    fs::perms::owner_exec));
    // A second run on the same stage stops before unpacking anything.
    EXPECT_NE(error_of(staged()).find("creating " + (dir / "stage/unpacked").string()), std::string::npos);
}

TEST_F(Verify, RefusesWhatTheSignedListDoesNotVouchFor) {
    auto other = make_key(dir.path(), "other");
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string expected_start;
    };
    // The path stays valid through the loop below, because the release is rebuilt in the same
    // place for each case.
    std::string list = (dir / "release/checksums.txt").string();
    const Case cases[] = {
        {"tampered archive", [&] { write_file(archive, read_file(archive) + "x"); },
         asset_for("2.0.0") + " failed sha256 verification: release says "},
        {"no signature", [&] { fs::remove(list + ".sig"); }, list + ".sig is missing"},
        {"bad signature", [&] { write_file(list + ".sig", std::string(64, 'x')); },
         "checksums.txt is not signed by this build's update key"},
        {"signed by another key", [&] { sign(other, list); }, "checksums.txt is not signed by this build's update key"},
        {"list edited after signing", [&] { write_file(list, read_file(list) + "# note\n"); },
         "checksums.txt is not signed by this build's update key"},
        {"asset missing from the list",
         [&] {
             // The list is signed again with the release key, so the signature passes and the
             // missing asset name is what fails.
             write_file(list, std::string(64, '0') + "  other.tar.gz\n");
             sign(key, list);
         },
         "checksums.txt has no entry for " + asset_for("2.0.0")},
    };
    for (const auto& c : cases) {
        // A spoiled file would carry over into the next case, so each one starts from a fresh
        // release.
        fs::remove_all(dir / "release");
        archive = make_release(dir / "release", dir / "build", "2.0.0", &key);
        c.spoil();
        auto err = error_of(staged());
        EXPECT_TRUE(err.starts_with(c.expected_start)) << c.what << ": " << err;
        // The stage is not emptied between cases: a folder left here would also make the next case
        // fail for the wrong reason.
        EXPECT_FALSE(fs::exists(dir / "stage/unpacked")) << c.what;
    }
}

TEST_F(Verify, RefusesABuildOfAnotherVersionOrKey) {
    EXPECT_EQ(error_of(staged("2.0.1")), "the staged build reports version 2.0.0, expected 2.0.1");

    // The first call may have unpacked the build to read its version, and verify stops if the
    // folder already exists.
    fs::remove_all(dir / "stage/unpacked");
    auto other = make_key(dir.path(), "other");
    // Only the key inside the build changes. The release is still signed with the original one, so
    // it gets past the signature and fails on comparing the two builds' keys.
    fs::copy_file(other.public_key, dir / "build/share/lorv/update-key.pub", fs::copy_options::overwrite_existing);
    fs::remove_all(dir / "release");
    archive = make_release(dir / "release", dir / "build", "2.0.0", &key);
    EXPECT_TRUE(error_of(staged()).starts_with("the staged build has a different update key: current sha256:"))
        << error_of(staged());
}

TEST_F(Verify, RefusesABuildWithoutItsPrograms) {
    fs::remove(dir / "build/bin/lorv-updater");
    // A directory takes the program's place, so the path exists in the archive but is no program:
    // a bare existence check would accept it.
    fs::create_directories(dir / "build/bin/lorv-updater");
    fs::remove_all(dir / "release");
    archive = make_release(dir / "release", dir / "build", "2.0.0", &key);
    EXPECT_EQ(error_of(staged()), "the staged build is missing bin/lorv-app or bin/lorv-updater");
}

// An archive made by hand: "top/VERSION", then what `python` adds to
// tarfile `t` with add(), link(), hard() and dev().
fs::path hand_made(const fs::path& at, const std::string& python) {
    // TarInfo entries are written with their names as given, whereas the tar program would strip a
    // leading slash. The output path goes in as an argument, so it needs no quoting inside the
    // script.
    std::string script = std::string(R"(import io, sys, tarfile
def add(t, name, data):
    i = tarfile.TarInfo(name); i.size = len(data); t.addfile(i, io.BytesIO(data))
def link(t, name, target):
    i = tarfile.TarInfo(name); i.type = tarfile.SYMTYPE; i.linkname = target; t.addfile(i)
def hard(t, name, target):
    i = tarfile.TarInfo(name); i.type = tarfile.LNKTYPE; i.linkname = target; t.addfile(i)
def dev(t, name):
    i = tarfile.TarInfo(name); i.type = tarfile.CHRTYPE; i.devmajor = 1; i.devminor = 3; t.addfile(i)
t = tarfile.open(sys.argv[1], 'w:gz')
add(t, 'top/VERSION', b'2.0.0')
)") + python + "\nt.close()\n";
    run_ok("python3", {"-c", script, at.string()});
    return at;
}

// Archives with entries that would land outside the stage, or that unpack
// to far more than they weigh: each is refused, and nothing of it stays.
TEST_F(Verify, RefusesEntriesThatLeaveTheStage) {
    struct Case {
        const char* what;
        const char* python;  // adds entries to tarfile `t`
        const char* reason;
    };
    // Link targets count from the link's own folder: from unpacked/top, '../../../etc' climbs past
    // unpacked and the stage. The two size cases hold 8 MiB of zeros, which deflate to roughly 8
    // KiB, so twenty times the archive is far less than they declare. In the second, one 128 KiB
    // entry would fit, and only the running total goes over.
    const Case cases[] = {
        {"dot-dot", "add(t, 'top/../../evil', b'x')", "a path that leaves the stage"},
        {"absolute", "add(t, '/tmp/lorv-updater-test-evil', b'x')", "an absolute path"},
        {"link out", "link(t, 'top/out', '../../../etc')", "a link that leaves the stage"},
        {"absolute link", "link(t, 'top/out', '/etc/passwd')", "a link that leaves the stage"},
        {"device", "dev(t, 'top/tty')", "a device, fifo or socket"},
        {"hard link out", "hard(t, 'top/h', '../../x')", "a hard link that leaves the stage"},
        {"one large entry", "add(t, 'top/zeros', bytes(8 << 20))", "entries declare too many bytes"},
        {"many entries adding up", "for i in range(64): add(t, 'top/z%d' % i, bytes(128 << 10))",
         "entries declare too many bytes"},
        // Each inside by its letters; "up" names the unpacked folder itself,
        // so "up/.." is the stage.
        {"chain of links out", "link(t, 'top/here', '.'); link(t, 'top/up', 'here/..'); link(t, 'top/out', 'up/..')",
         "a link that leaves the stage"},
        {"hard link through a link", "link(t, 'top/up', '..'); hard(t, 'top/h', 'top/up/../x')",
         "a hard link that leaves the stage"},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir / "stage");
        fs::create_directories(dir / "stage");
        auto r = lorv_updater::extract_archive(hand_made(dir / "bad.tar.gz", c.python), dir / "stage");
        // Stops the test on an unexpected success, because the next line reads the error.
        ASSERT_FALSE(r) << c.what;
        EXPECT_NE(r.error().to_string().find(c.reason), std::string::npos) << c.what << ": " << r.error().to_string();
        EXPECT_FALSE(fs::exists(dir / "evil")) << c.what;
        EXPECT_FALSE(fs::exists("/tmp/lorv-updater-test-evil")) << c.what;
        EXPECT_FALSE(fs::exists(dir / "stage/unpacked")) << c.what;
    }
}

TEST(UnpackBound, IsTwentyTimesTheArchiveUpToOneGibibyte) {
    constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
    struct Case {
        std::uint64_t archive;
        std::uint64_t bytes;
    };
    // kGiB / 20 rounds down to 53687091. One less gives 53687090 * 20 = 1073741800, 24 bytes under
    // the cap; one more gives 1073741840, 16 over, so the cap applies. Twenty times UINT64_MAX
    // does not fit in 64 bits, yet the answer must still be the cap.
    const Case cases[] = {{0, 0}, {1000, 20000}, {kGiB / 20 - 1, (kGiB / 20 - 1) * 20}, {kGiB / 20 + 1, kGiB}, {std::uint64_t(200) << 20, kGiB}, {UINT64_MAX, kGiB}};
    for (const auto& c : cases) {
        EXPECT_EQ(lorv_updater::unpack_bound(c.archive).bytes, c.bytes) << c.archive;
        EXPECT_EQ(lorv_updater::unpack_bound(c.archive).entries, 100000u) << c.archive;
    }
}

TEST_F(Verify, RefusesAnArchiveOfTooManyEntries) {
    // With top/VERSION this makes four entries. They hold 5 bytes in all, so the 1 MiB allowance
    // plays no part and only the count decides.
    auto many = hand_made(dir / "many.tar.gz", "for i in range(3): add(t, 'top/e%d' % i, b'')");
    auto r = lorv_updater::extract_archive(many, dir / "stage", lorv_updater::UnpackBound{1 << 20, 3});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().to_string().find("entries are too many"), std::string::npos) << r.error().to_string();
    EXPECT_FALSE(fs::exists(dir / "stage/unpacked"));
    // The limit is inclusive: four entries pass a bound of 4. This reuses the stage, which works
    // only because the refusal left nothing behind.
    EXPECT_TRUE(lorv_updater::extract_archive(many, dir / "stage", lorv_updater::UnpackBound{1 << 20, 4}));
}

TEST_F(Verify, RefusesASignedReleaseThatUnpacksPastItsBound) {
    // Zeros compress to a few KiB, so the archive stays small while the build grows by 4 MiB.
    // Checksum and signature are both valid: a signed release is held to the bound too.
    write_file(dir / "build/share/lorv/padding", std::string(std::size_t(4) << 20, '\0'));
    fs::remove_all(dir / "release");
    archive = make_release(dir / "release", dir / "build", "2.0.0", &key);
    auto err = error_of(staged());
    EXPECT_TRUE(err.starts_with("extracting the update archive: refusing a ")) << err;
    EXPECT_NE(err.find("entries declare too many bytes"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "stage/unpacked"));
}

TEST_F(Verify, RefusesAnOlderVersionUnlessADowngradeIsAllowed) {
    make_build(dir / "old", "0.9.0", key.public_key);
    auto old = make_release(dir / "old-release", dir / "old", "0.9.0", &key);
    // Written out in full because staged() always names the 2.0.0 archive and list.
    lorv_updater::Staged s{dir / "installed", old, dir / "old-release/checksums.txt", asset_for("0.9.0"),
                           dir / "stage", "0.9.0"};
    auto refused = lorv_updater::verify(s);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(),
              "version 0.9.0 is older than the installed 1.0.0; refusing to downgrade without --allow-downgrade");
    EXPECT_FALSE(fs::exists(dir / "stage/unpacked"));
    // The same stage serves again, since the downgrade was refused before anything was unpacked.
    auto allowed = lorv_updater::verify(s, true);
    EXPECT_TRUE(allowed) << allowed.error().to_string();

    // The same version again is no downgrade.
    fs::remove_all(dir / "stage/unpacked");
    // Writes over the first installed build, so the installed and staged versions are now both
    // 2.0.0.
    make_build(dir / "installed", "2.0.0", key.public_key);
    EXPECT_EQ(error_of(staged()), "ok");
}

TEST_F(Verify, TheProgramTakesTheDowngradeOption) {
    make_build(dir / "installed", "3.0.0", key.public_key);
    // After the command word, the arguments follow the order of the values in Staged; the option
    // is added after them.
    std::vector<std::string> args = {"verify", (dir / "installed").string(), archive.string(),
                                     (dir / "release/checksums.txt").string(), asset_for("2.0.0"),
                                     (dir / "stage").string(), "2.0.0"};
    auto updater = lorv_testing::program("lorv-updater").string();
    auto refused = lorv_core::platform::process::run({updater, args});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, 1);
    EXPECT_EQ(refused->err, "lorv-updater: version 2.0.0 is older than the installed 3.0.0; refusing to downgrade "
                            "without --allow-downgrade\n");
    args.push_back("--allow-downgrade");
    auto allowed = lorv_core::platform::process::run({updater, args});
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->code, 0) << allowed->err;
}

// "apply" without its arguments yields the usage text, on stderr only, so stdout stays empty.
TEST(UpdaterProgram, PrintsItsErrorsAfterItsNameAndExitsOne) {
    auto out = lorv_core::platform::process::run({lorv_testing::program("lorv-updater").string(), {"apply"}});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->code, 1);
    EXPECT_EQ(out->out, "");
    EXPECT_EQ(out->err, "lorv-updater: " + std::string(lorv_updater::kUsage) + "\n");
}

}  // namespace
