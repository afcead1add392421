/*
 * Decides whether a downloaded release may replace the installed build, and unpacks it into the
 * stage. Trust runs in a chain: the installed build's key vouches for the checksum list, the list
 * for the archive, and only then does verify let extract_archive write anything. unpack checks
 * each entry's name and links against what is already on disk and keeps running totals against a
 * size bound. The unpacked folder is then located by staged_root and compared with the installed
 * build by verify_update. The checks stop at the first failure and return it as an error that says
 * what was refused.
 */
#include "lorv_updater/verify.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "lorv_core/base/text.hpp"
#include "lorv_core/install/checksums.hpp"
#include "lorv_core/install/version.hpp"
#include "lorv_core/platform/fd.hpp"
#include "lorv_core/platform/text_file.hpp"

namespace lorv_updater {

namespace {

namespace fs = std::filesystem;
namespace text = lorv_core::base::text;
namespace versions = lorv_core::install::version;
using lorv_core::base::ErrorKind;
using lorv_core::base::fail;
using lorv_core::base::Result;

std::string shown_path(const fs::path& p) { return text::lossy(p.string()); }

Result<std::string> read_bytes(const fs::path& p) {
    auto bytes = lorv_core::platform::read_file(p.c_str());
    if (!bytes) return fail(ErrorKind::Other, fmt::format("reading {}: {}", shown_path(p), bytes.error().to_string()));
    return std::move(*bytes);
}

// Reading and writing handles share the type archive but are released by different calls, hence
// two deleters.
struct ReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

// Calls `step` with each part of a relative name but empty ones and ".",
// until it answers false; whether it went through them all.
template <class F>
bool each_part(std::string_view name, F step) {
    std::string_view rest = name;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        auto part = rest.substr(0, slash);
        // The last part has no slash after it. npos + 1 wraps to 0, so substr would return the
        // same text again and the loop would never end; the rest is emptied instead.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (!step(part)) return false;
    }
    return true;
}

// A name inside the archive that stays inside the folder it unpacks into.
bool contained(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    int depth = 0;
    // The depth is tested after each part, not just at the end. "a/../b" goes 1, 0, 1 and passes;
    // "a/../../b" goes 1, 0, -1 and stops there, although one more step would bring it back to 0.
    return each_part(name, [&](std::string_view part) { return part == ".." ? --depth >= 0 : (++depth, true); });
}

// What a link at `name` pointing at (relative) `target` names, from the
// unpacked folder.
std::string link_path(std::string_view name, std::string_view target) {
    // A symlink's target counts from the folder the link is in: "app/lib/x" pointing at "../y"
    // gives "app/lib/../y". The ".." is left in place because climbs_past_a_link has to see it. A
    // name without a slash gives the target unchanged.
    auto slash = name.rfind('/');
    std::string dir = slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash + 1));
    return dir + std::string(target);
}

// A link at `name` pointing at `target` stays inside the unpacked folder by
// the letters of its names.
bool link_contained(std::string_view name, std::string_view target) {
    // Has to come before the join: behind "a/", the target "/etc" would become "a//etc", which
    // contained would accept as a relative name.
    if (target.empty() || target.front() == '/') return false;
    return contained(link_path(name, target));
}

// Whether `path` (inside the unpacked folder `into` by its letters) steps
// back through a link unpacked before it: past a link, ".." leaves the
// link's target, not its name, so a chain of links that each stay inside by
// their letters can still lead out of the folder.
bool climbs_past_a_link(const fs::path& into, std::string_view path) {
    fs::path at = into;
    bool past_link = false;
    return !each_part(path, [&](std::string_view part) {
        // Cutting the last name off is correct only while no link has been passed. With "a/l"
        // unpacked as a link, "a/l/../x" is caught at its "..", while "a/../l" is not, as its ".."
        // comes before the link.
        if (part == "..") {
            at = at.parent_path();
            return !past_link;
        }
        at /= std::string(part);
        struct stat st {};
        // Stays set for the rest of the path once a link is met. A part not on disk fails lstat
        // and does not count as a link, so the answer reflects only the entries unpacked so far.
        past_link = past_link || (::lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
        return true;
    });
}

Result<void> refuse(std::string_view name, std::string_view why) {
    return fail(ErrorKind::InvalidData, fmt::format("extracting the update archive: refusing {} ({})",
                                                    text::quoted(name), why));
}

// Works on the names as the archive spells them, so it must run before unpack puts the stage
// folder in front of them, and for each entry just before that entry is written.
Result<void> check_entry(archive_entry* e, const fs::path& into) {
    const char* raw = archive_entry_pathname(e);
    std::string_view name = raw ? raw : "";
    if (name.empty()) return refuse(name, "an entry without a name");
    if (name.front() == '/') return refuse(name, "an absolute path");
    if (!contained(name)) return refuse(name, "a path that leaves the stage");
    // A hard link is known by having a link target, not by its file type, so it is handled before
    // the switch. Its target counts from the archive's top, unlike a symlink's, and is checked
    // without link_path.
    if (const char* hard = archive_entry_hardlink(e)) {
        if (!contained(hard) || climbs_past_a_link(into, hard))
            return refuse(name, "a hard link that leaves the stage");
        return {};
    }
    switch (archive_entry_filetype(e)) {
        case AE_IFREG:
        case AE_IFDIR:
            return {};
        case AE_IFLNK: {
            const char* target = archive_entry_symlink(e);
            if (!target || !link_contained(name, target) || climbs_past_a_link(into, link_path(name, target)))
                return refuse(name, "a link that leaves the stage");
            return {};
        }
        default:
            return refuse(name, "a device, fifo or socket");
    }
}

Result<void> too_large(std::string_view what, std::uint64_t archive_size, const UnpackBound& bound) {
    return fail(ErrorKind::InvalidData,
                fmt::format("extracting the update archive: refusing a {}-byte archive whose {} (at most {} bytes and "
                            "{} entries are unpacked from it)",
                            archive_size, what, bound.bytes, bound.entries));
}

Result<void> unpack(const fs::path& archive_path, const fs::path& into, std::optional<UnpackBound> given) {
    std::error_code ec;
    std::uint64_t archive_size = fs::file_size(archive_path, ec);
    if (ec) return fail(lorv_core::base::Error::os(ec.value()).context(fmt::format("reading {}", shown_path(archive_path))));
    // A bound given by the caller replaces the one derived from the archive's size.
    const UnpackBound bound = given.value_or(unpack_bound(archive_size));
    std::unique_ptr<archive, ReadDeleter> in(archive_read_new());
    std::unique_ptr<archive, WriteDeleter> out(archive_write_disk_new());
    archive_read_support_filter_gzip(in.get());
    archive_read_support_format_tar(in.get());
    // Names are made absolute below the stage after their checks, so the
    // library's own refusal of absolute names cannot be used.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                  ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                  ARCHIVE_EXTRACT_NO_OVERWRITE);
    // The library may have no message for a failure, and a null string must not reach the
    // formatter.
    auto failed = [&](archive* a) {
        const char* msg = archive_error_string(a);
        return fail(ErrorKind::InvalidData,
                    fmt::format("extracting the update archive: {}", msg ? msg : "unreadable archive"));
    };
    if (archive_read_open_filename(in.get(), archive_path.c_str(), 65536) != ARCHIVE_OK) return failed(in.get());
    // What the headers promise is checked before an entry is written, and
    // what is actually written is counted as well, as a header can lie.
    std::uint64_t declared = 0, written = 0, entries = 0;
    for (;;) {
        archive_entry* e = nullptr;
        int r = archive_read_next_header(in.get(), &e);
        if (r == ARCHIVE_EOF) break;
        // Anything but ARCHIVE_OK ends the unpacking, warnings included; the calls below are held
        // to the same rule.
        if (r != ARCHIVE_OK) return failed(in.get());
        LORV_TRY_VOID(check_entry(e, into));
        if (++entries > bound.entries) return too_large("entries are too many", archive_size, bound);
        // An entry without a stated size declares nothing here; its bytes are still counted as
        // they are written.
        la_int64_t size = archive_entry_size_is_set(e) ? archive_entry_size(e) : 0;
        // declared never exceeds bound.bytes, so the subtraction cannot wrap, while adding size to
        // declared first could. With a bound of 100 and 90 declared, a size of 10 passes and 11 is
        // refused.
        if (size < 0 || std::uint64_t(size) > bound.bytes - declared)
            return too_large("entries declare too many bytes", archive_size, bound);
        declared += std::uint64_t(size);
        // Set-id bits never come along with a file.
        archive_entry_set_perm(e, archive_entry_perm(e) & 0777);
        std::string name = archive_entry_pathname(e);
        archive_entry_set_pathname(e, (into / name).c_str());
        // A hard link's target needs the same folder in front as the entry's name, or it would be
        // looked up from the working directory. Symlink targets stay as they are, since they count
        // from the link's own folder.
        if (const char* hard = archive_entry_hardlink(e))
            archive_entry_set_hardlink(e, (into / std::string(hard)).c_str());
        if (archive_write_header(out.get(), e) != ARCHIVE_OK) return failed(out.get());
        for (;;) {
            const void* buf = nullptr;
            std::size_t got = 0;
            la_int64_t offset = 0;
            // Each block brings its own offset, so a sparse file keeps its holes and only the
            // bytes the archive really holds are counted.
            int rb = archive_read_data_block(in.get(), &buf, &got, &offset);
            if (rb == ARCHIVE_EOF) break;
            if (rb != ARCHIVE_OK) return failed(in.get());
            if (got > bound.bytes - written) return too_large("entries hold too many bytes", archive_size, bound);
            written += got;
            if (archive_write_data_block(out.get(), buf, got, offset) != ARCHIVE_OK) return failed(out.get());
        }
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) return failed(out.get());
    }
    // Closing is when the library applies postponed work such as folder permissions and times, so
    // it can still fail after the last entry.
    if (archive_write_close(out.get()) != ARCHIVE_OK) return failed(out.get());
    return {};
}

bool regular_file(const fs::path& p) {
    // With ec passed, a missing or unreadable path answers false instead of throwing.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

fs::path signature_path(const fs::path& checksums) {
    fs::path sig = checksums;
    // += extends the file name, so "checksums.txt" becomes "checksums.txt.sig"; the / operator
    // would add a folder level.
    sig += ".sig";
    return sig;
}

Result<void> verify_signature(std::string_view public_key_pem, std::string_view message, std::string_view signature) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(public_key_pem.data(), int(public_key_pem.size())),
                                                  BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    // A file that does not parse as a public key and a key of another type get the same answer.
    // Fixing the type here also allows the null digest below, as Ed25519 does its own hashing.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return fail(ErrorKind::InvalidData, "the installed build's update key is not an Ed25519 public key");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 is verified in one call over the whole message. The results are compared with 1
    // because OpenSSL can report errors as negative numbers, which would count as true in a plain
    // test.
    bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
              EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                               reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    if (!ok)
        return fail(ErrorKind::InvalidData,
                    "checksums.txt is not signed by this build's update key; refusing to install an unverified binary");
    return {};
}

Result<void> verify_archive(const Staged& s) {
    std::string archive = LORV_TRY(read_bytes(s.archive));
    auto list = lorv_core::platform::read_utf8_file(s.checksums);
    if (!list) return fail(ErrorKind::InvalidData, fmt::format("reading {}: {}", shown_path(s.checksums), list.error().to_string()));
    fs::path sig_path = signature_path(s.checksums);
    std::error_code ec;
    // Tested separately so that an unsigned release gets its own message instead of a plain read
    // error.
    if (!fs::exists(sig_path, ec))
        return fail(ErrorKind::NotFound,
                    fmt::format("{} is missing; refusing to install an unsigned release", shown_path(sig_path)));
    std::string sig = LORV_TRY(read_bytes(sig_path));
    // The key comes from the installed build, never from the stage, so a release cannot vouch for
    // itself with a key it brought along.
    std::string key = LORV_TRY(read_bytes(s.current_root / kKeyFile));
    LORV_TRY_VOID(verify_signature(key, *list, sig));
    // The list is used only after its signature held, as its checksum for asset_name means nothing
    // before that.
    if (auto v = lorv_core::install::checksums::verify(*list, s.asset_name, archive); !v)
        return fail(ErrorKind::InvalidData, v.error().message());
    return {};
}

UnpackBound unpack_bound(std::uint64_t archive_size) {
    constexpr std::uint64_t kMaxBytes = std::uint64_t(1) << 30;
    constexpr std::uint64_t kMaxRatio = 20;
    constexpr std::uint64_t kMaxEntries = 100000;
    // An archive of 10000000 bytes may unpack to 200000000. From 53687091 bytes on (1073741824 /
    // 20, rounded down) the flat limit of 1073741824 applies. Comparing before multiplying keeps a
    // huge size from overflowing.
    return {archive_size >= kMaxBytes / kMaxRatio ? kMaxBytes : archive_size * kMaxRatio, kMaxEntries};
}

Result<fs::path> extract_archive(const fs::path& archive, const fs::path& stage_dir, std::optional<UnpackBound> bound) {
    fs::path into = stage_dir / kUnpacked;
    // mkdir makes one level and fails if the folder exists, so stage_dir must already be there and
    // an earlier unpacking is never mixed with this one.
    if (::mkdir(into.c_str(), 0777) != 0)
        return fail(lorv_core::base::Error::os(errno).context(fmt::format("creating {}", shown_path(into))));
    if (auto unpacked = unpack(archive, into, bound); !unpacked) {
        // Nothing of a refused archive stays behind.
        std::error_code ec;
        fs::remove_all(into, ec);
        return fail(std::move(unpacked.error()));
    }
    return staged_root(stage_dir);
}

// Finds the build again from the stage folder alone, which lets install use it without unpacking
// the archive a second time.
Result<fs::path> staged_root(const fs::path& stage_dir) {
    fs::path into = stage_dir / kUnpacked;
    std::error_code ec;
    std::optional<fs::path> found;
    int count = 0;
    // If the folder cannot be opened, the iterator starts at its end and the loop is skipped; ec
    // is what tells that apart from an empty folder.
    for (const auto& entry : fs::directory_iterator(into, ec)) {
        ++count;
        found = entry.path();
    }
    if (ec) return fail(lorv_core::base::Error::os(ec.value()).context(fmt::format("reading {}", shown_path(into))));
    // count is tested first because found is empty when there were no entries. symlink_status
    // keeps a link to a folder from passing as the folder.
    if (count != 1 || !fs::is_directory(fs::symlink_status(*found, ec)))
        return fail(ErrorKind::InvalidData, "the update archive does not hold exactly one top-level folder");
    return *found;
}

Result<void> verify_update(const fs::path& current_root, const fs::path& staged, std::string_view version) {
    std::error_code ec;
    if (!fs::is_directory(staged, ec) || !regular_file(staged / kAppExe) || !regular_file(staged / kUpdaterExe))
        return fail(ErrorKind::NotFound, "the staged build is missing bin/lorv-app or bin/lorv-updater");
    auto reported = lorv_core::platform::read_utf8_file(staged / kVersionFile);
    if (!reported)
        return fail(ErrorKind::InvalidData, fmt::format("reading the staged build version: {}", reported.error().to_string()));
    auto got = text::trim(*reported);
    // Compared as text once surrounding whitespace is trimmed, so "1.2" does not match "1.2.0".
    if (got != version)
        return fail(ErrorKind::InvalidData, fmt::format("the staged build reports version {}, expected {}", got, version));
    auto current_key = lorv_core::platform::read_file((current_root / kKeyFile).c_str());
    auto staged_key = lorv_core::platform::read_file((staged / kKeyFile).c_str());
    // After the exchange the staged key becomes the installed one and decides which signatures
    // later updates need, so it must match byte for byte. A key that cannot be read on either side
    // counts as a mismatch.
    if (!current_key || !staged_key || *current_key != *staged_key) {
        // Shows a digest in place of the key, or "none" when the file could not be read.
        auto print = [](const auto& key) {
            if (!key) return std::string("none");
            auto d = lorv_core::install::checksums::sha256(*key);
            return d ? "sha256:" + text::hex(*d) : std::string("unreadable");
        };
        return fail(ErrorKind::InvalidData,
                    fmt::format("the staged build has a different update key: current {}, staged {}",
                                print(current_key), print(staged_key)));
    }
    return {};
}

Result<void> verify_not_older(const fs::path& current_root, std::string_view version) {
    auto installed = lorv_core::platform::read_utf8_file(current_root / kVersionFile);
    if (!installed)
        return fail(ErrorKind::InvalidData,
                    fmt::format("reading the installed build version: {}", installed.error().to_string()));
    auto have = text::trim(*installed);
    auto want = versions::parse_version(version), current = versions::parse_version(have);
    // A bad version argument is the caller's mistake and InvalidInput; an unreadable version in
    // the installed build is InvalidData.
    if (!want) return fail(ErrorKind::InvalidInput, fmt::format("{} is not a version", text::quoted(version)));
    if (!current)
        return fail(ErrorKind::InvalidData, fmt::format("the installed build reports {}, which is not a version",
                                                        text::quoted(have)));
    // Only a strictly older version is refused, so installing the same version again passes.
    if (*want < *current)
        return fail(ErrorKind::InvalidInput,
                    fmt::format("version {} is older than the installed {}; refusing to downgrade without "
                                "--allow-downgrade",
                                version, have));
    return {};
}

Result<void> verify(const Staged& s, bool allow_downgrade) {
    // Runs first as it needs just the version file, before the archive is read. The remaining
    // order is fixed: signature and checksum come before unpacking, and verify_update needs the
    // unpacked folder.
    if (!allow_downgrade) LORV_TRY_VOID(verify_not_older(s.current_root, s.version));
    LORV_TRY_VOID(verify_archive(s));
    auto root = LORV_TRY(extract_archive(s.archive, s.stage_dir));
    return verify_update(s.current_root, root, s.version);
}

}  // namespace lorv_updater
