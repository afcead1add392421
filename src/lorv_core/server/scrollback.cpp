/*
 * Stores each pane's output segments, with an optional text tail, in one binary file per pane id
 * under the configuration directory. save encodes everything in memory, writes a staging file and
 * renames it into place; load reads the file back through decode, which must mirror encode field
 * by field. forget removes one pane's file, and sweep removes those whose id is not in the given
 * set. Filesystem errors come back as false or nullopt, or are ignored on removal, so a pane can
 * go on without its stored output.
 */
#include "lorv_core/server/scrollback.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_core::server::scrollback {

namespace fs = std::filesystem;
using wire::protocol::Bytes;

namespace {

constexpr std::string_view kTarget = "lorv_core::server";
// Exactly six bytes with no terminating zero; decode compares the same six.
constexpr char kMagic[6] = {'L', 'O', 'R', 'V', 'S', 'B'};
// Limits only what decode reserves up front. A file may claim billions of segments in its count,
// and memory should grow with the data really present; higher counts are still decoded.
constexpr std::size_t kReserveCap = 1024;

// Low byte first, whatever the host's byte order: 0x0102 is stored as 02 01. get16 and get32
// reverse this.
void put16(Bytes& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
std::uint16_t get16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift; a plain int shifted by 24 could reach the sign bit.
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

fs::path dir_of(const fs::path& config) { return config / "scrollback"; }

}  // namespace

// Accepts one optional '+' and then decimal digits up to the end. "+7" gives 7, while "7x", "++7",
// "-7", an empty string and values beyond 64 bits give nullopt.
std::optional<std::uint64_t> parse_id(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}


// The header takes 12 bytes: magic, a 16-bit 1 and the segment count. Each segment adds four
// 16-bit size fields and a 32-bit length before its data; the tail adds only a length. One 5-byte
// segment with a 3-byte tail makes 12 + 17 + 7 = 36. A present but empty tail still writes its
// length, so the file differs from one without a tail.
Bytes encode(const std::vector<Segment>& segments, const std::optional<std::string>& tail) {
    std::size_t size = 12;
    for (const auto& s : segments) size += 12 + s.bytes.size();
    if (tail) size += 4 + tail->size();
    Bytes out;
    out.reserve(size);
    for (char c : kMagic) out.push_back(std::uint8_t(c));
    put16(out, 1);
    put32(out, std::uint32_t(segments.size()));
    for (const auto& s : segments) {
        put16(out, s.size.cols);
        put16(out, s.size.rows);
        put16(out, s.size.cell_w);
        put16(out, s.size.cell_h);
        put32(out, std::uint32_t(s.bytes.size()));
        out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    }
    if (tail) {
        put32(out, std::uint32_t(tail->size()));
        out.insert(out.end(), tail->begin(), tail->end());
    }
    return out;
}

std::optional<Stored> decode(const Bytes& bytes) {
    // The length test has to come first, as the others index into the header.
    if (bytes.size() < 12 || !std::equal(kMagic, kMagic + 6, bytes.begin()) || get16(&bytes[6]) != 1)
        return std::nullopt;
    std::uint32_t count = get32(&bytes[8]);
    Stored out;
    out.segments.reserve(std::min<std::size_t>(count, kReserveCap));
    std::size_t at = 12;
    for (std::uint32_t i = 0; i < count; ++i) {
        // at never passes the end, so the subtraction cannot wrap. Comparing what remains also
        // avoids adding a length read from the file to at. A segment cut short rejects the whole
        // file.
        if (bytes.size() - at < 12) return std::nullopt;
        Segment s;
        s.size = {get16(&bytes[at]), get16(&bytes[at + 2]), get16(&bytes[at + 4]), get16(&bytes[at + 6])};
        std::uint32_t len = get32(&bytes[at + 8]);
        at += 12;
        if (bytes.size() - at < len) return std::nullopt;
        s.bytes.assign(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + len));
        at += len;
        out.segments.push_back(std::move(s));
    }
    // The tail is optional: if it is missing, cut short or not valid UTF-8, it is left out and the
    // segments are still returned.
    if (bytes.size() - at >= 4) {
        std::uint32_t len = get32(&bytes[at]);
        at += 4;
        if (bytes.size() - at >= len) {
            std::string text(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + len));
            if (base::text::is_valid_utf8(text)) out.tail = std::move(text);
        }
    }
    return out;
}

std::optional<fs::path> path_for(std::uint64_t pane_id) {
    auto dir = config::config_dir();
    if (!dir) return std::nullopt;
    return dir_of(*dir) / (std::to_string(pane_id) + ".bin");
}

bool save(std::uint64_t pane_id, const std::vector<Segment>& segments, const std::optional<std::string>& tail) {
    auto config = config::config_dir();
    if (!config) return false;
    fs::path dir = dir_of(*config);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        base::log::debug(kTarget, "no scrollback directory ({}); pane {} is not persisted", ec.message(), pane_id);
        return false;
    }
    // The directory holds terminal output: private to the user. Changed
    // only when it is not: every chmod is an event for whoever watches the
    // configuration directory (the interface's reload watch), and each
    // pane's save would wake it.
    struct stat st {};
    // The mask includes the setuid, setgid and sticky bits, so 02700 also counts as different from
    // 0700.
    if (::stat(dir.c_str(), &st) != 0 || (st.st_mode & 07777) != 0700) ::chmod(dir.c_str(), 0700);
    // The process id keeps two processes saving the same pane out of each other's staging file,
    // and sweep passes over the .tmp ending. Staging in the target's own directory keeps the
    // rename within one filesystem, where it replaces the old file in one step.
    fs::path staging = dir / (std::to_string(pane_id) + "." + std::to_string(::getpid()) + ".tmp");
    fs::path final_path = dir / (std::to_string(pane_id) + ".bin");
    Bytes data = encode(segments, tail);
    platform::UniqueFd fd(::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    base::Result<void> wrote = fd ? platform::write_all(fd.get(), std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))
                                  : std::unexpected(base::Error::last_os());
    // Closed by hand because close can still report a failed write, which must stop the rename.
    // release() gives up ownership first, so the descriptor is not closed twice.
    if (fd && wrote && ::close(fd.release()) != 0) wrote = std::unexpected(base::Error::last_os());
    if (!wrote) {
        base::log::debug(kTarget, "could not stage pane {}'s scrollback: {}", pane_id, wrote.error().to_string());
        fs::remove(staging, ec);
        return false;
    }
    fs::rename(staging, final_path, ec);
    if (ec) {
        // Logged before the removal, which reuses ec and would overwrite the rename's error.
        base::log::debug(kTarget, "could not store pane {}'s scrollback: {}", pane_id, ec.message());
        fs::remove(staging, ec);
        return false;
    }
    return true;
}

std::optional<Stored> load(std::uint64_t pane_id) {
    auto path = path_for(pane_id);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    // The {} is a default-constructed iterator, which marks the end of the stream.
    Bytes data((std::istreambuf_iterator<char>(in)), {});
    if (in.bad()) return std::nullopt;
    auto out = decode(data);
    if (!out) base::log::debug(kTarget, "pane {}'s stored scrollback is not readable by this build", pane_id);
    return out;
}

// A file that does not exist is no error for fs::remove, so this can be called for a pane that was
// never saved.
void forget(std::uint64_t pane_id) {
    if (auto path = path_for(pane_id)) {
        std::error_code ec;
        fs::remove(*path, ec);
    }
}

void sweep(const std::set<std::uint64_t>& keep) {
    auto config = config::config_dir();
    if (!config) return;
    std::error_code ec;
    fs::directory_iterator it(dir_of(*config), ec);
    // Also the way out when nothing was ever saved and the directory does not exist.
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = base::text::lossy(it->path().filename().native());
        // More than four characters means there is something before ".bin": "12.bin" yields "12".
        // Names that do not parse as an id are left alone, whatever keep holds.
        if (name.size() <= 4 || !name.ends_with(".bin")) continue;
        auto id = parse_id(std::string_view(name).substr(0, name.size() - 4));
        if (!id || keep.contains(*id)) continue;
        // Kept apart from ec, which the loop tests, so one file that cannot be removed does not
        // end the sweep.
        std::error_code rm;
        fs::remove(it->path(), rm);
    }
}

}  // namespace lorv_core::server::scrollback
