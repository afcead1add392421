#include "lorv_core/server/sniff/kitty_graphics.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "lorv_core/base/base64.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/server/sniff/introducer.hpp"

namespace lorv_core::server::sniff::kitty_graphics {

namespace {

using stream_segments::pass;

constexpr std::string_view kTarget = "lorv_core::server::sniff";

std::uint32_t parse_u32(std::string_view v) {
    std::uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        if (n > UINT32_MAX) n = UINT32_MAX;
    }
    return static_cast<std::uint32_t>(n);
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::uint32_t get_u32(std::string_view s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

std::string reply(const Control& c, std::string_view status) {
    std::string out = "\x1b_G";
    bool by_number = c.image_id == 0 && c.image_number != 0;
    out += by_number ? "I=" : "i=";
    out += std::to_string(by_number ? c.image_number : c.image_id);
    out += ';';
    out += status;
    out += "\x1b\\";
    return out;
}

// Bytes O..O+S of what is available, by the protocol's range rule.
std::optional<std::string> take_range(std::string_view all, std::uint32_t offset, std::uint32_t size) {
    if (offset > all.size()) return std::nullopt;
    std::size_t end = all.size();
    if (size != 0 && std::size_t{offset} + size <= all.size()) end = std::size_t{offset} + size;
    return std::string(all.substr(offset, end - offset));
}

std::optional<std::filesystem::path> real_path(const std::filesystem::path& p) {
    char buf[PATH_MAX];
    if (!::realpath(p.c_str(), buf)) return std::nullopt;
    return std::filesystem::path(buf);
}

bool strictly_inside(const std::filesystem::path& path, const std::filesystem::path& dir) {
    auto rel = path.lexically_relative(dir);
    return !rel.empty() && rel != "." && *rel.begin() != "..";
}

bool inside_or_equal(const std::filesystem::path& path, const std::filesystem::path& dir) {
    return path == dir || strictly_inside(path, dir);
}

// Kernel and device trees are never read as pixel data, except the
// shared-memory directory.
bool refused_tree(const std::filesystem::path& real) {
    if (inside_or_equal(real, "/dev/shm")) return false;
    return inside_or_equal(real, "/proc") || inside_or_equal(real, "/sys") || inside_or_equal(real, "/dev");
}

// Reads a whole regular file of at most kMaxMedium bytes. The open cannot
// follow a link swapped in after the path was resolved, and cannot block on
// a FIFO.
std::optional<std::string> read_regular(const std::filesystem::path& real) {
    int fd = ::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> result;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kMaxMedium) {
        std::string data;
        data.resize(static_cast<std::size_t>(st.st_size) + 1);
        std::size_t got = 0;
        bool ok = true;
        while (got < data.size()) {
            ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (ok && got <= kMaxMedium) {
            data.resize(got);
            result = std::move(data);
        }
    }
    ::close(fd);
    return result;
}

bool temp_deletable(const std::filesystem::path& real) {
    if (real.filename().string().find("tty-graphics-protocol") == std::string::npos) return false;
    std::error_code ec;
    std::vector<std::filesystem::path> dirs;
    if (auto t = std::filesystem::temp_directory_path(ec); !ec) {
        if (auto c = real_path(t)) dirs.push_back(*c);
    }
    for (const char* d : {"/tmp", "/dev/shm"}) {
        if (auto c = real_path(d)) dirs.push_back(*c);
    }
    for (const auto& d : dirs) {
        if (strictly_inside(real, d)) return true;
    }
    return false;
}

std::optional<std::string> read_file_medium(const std::string& name, bool temporary) {
    if (name.empty() || name.find('\0') != std::string::npos || name[0] != '/') return std::nullopt;
    auto real = real_path(name);
    if (!real || refused_tree(*real)) return std::nullopt;
    auto data = read_regular(*real);
    if (data && temporary && temp_deletable(*real)) ::unlink(real->c_str());
    return data;
}

bool valid_shm_name(std::string_view name) {
    return name.size() >= 2 && name.size() <= 255 && name[0] == '/' && name.find('/', 1) == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && name != "/." && name != "/..";
}

std::optional<std::string> read_shm_medium(const std::string& name, std::uint32_t offset, std::uint32_t size) {
    if (!valid_shm_name(name)) return std::nullopt;
    int fd = ::shm_open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    ::shm_unlink(name.c_str());
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 1 ||
        static_cast<std::uint64_t>(st.st_size) > kMaxMedium) {
        ::close(fd);
        return std::nullopt;
    }
    std::size_t len = static_cast<std::size_t>(st.st_size);
    void* map = ::mmap(nullptr, len, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return std::nullopt;
    auto out = take_range(std::string_view(static_cast<const char*>(map), len), offset, size);
    ::munmap(map, len);
    return out;
}

}  // namespace

// --- control keys ---------------------------------------------------------

std::optional<Control> Control::parse(std::string_view body) {
    if (!body.starts_with('G')) return std::nullopt;
    std::string_view keys = body.substr(1);
    keys = keys.substr(0, keys.find(';'));
    Control c;
    while (true) {
        std::size_t comma = keys.find(',');
        std::string_view entry = keys.substr(0, comma);
        if (entry.size() == 1 || (entry.size() >= 2 && entry[1] == '=')) {
            char key = entry[0];
            std::string_view v = entry.size() >= 2 ? entry.substr(2) : std::string_view{};
            switch (key) {
                case 'a':
                    c.action = v == "q"   ? Action::Query
                               : v == "t" ? Action::Transmit
                               : v == "T" ? Action::TransmitDisplay
                               : v == "p" ? Action::Put
                               : v == "d" ? Action::Delete
                                          : Action::Unknown;
                    break;
                case 't':
                    c.medium = v == "f" ? Medium::File : v == "t" ? Medium::TempFile
                                                     : v == "s"   ? Medium::SharedMemory
                                                                  : Medium::Direct;
                    break;
                case 'f':
                    c.format = v == "24" ? Format::Rgb : v == "100" ? Format::Png
                                                                    : Format::Rgba;
                    break;
                case 'o': c.compressed = v == "z"; break;
                case 'm': c.more = v == "1"; break;
                case 'i': c.image_id = parse_u32(v); break;
                case 'I': c.image_number = parse_u32(v); break;
                case 'p': c.placement_id = parse_u32(v); break;
                case 's': c.width = parse_u32(v); break;
                case 'v': c.height = parse_u32(v); break;
                case 'c': c.columns = parse_u32(v); break;
                case 'r': c.rows = parse_u32(v); break;
                case 'O': c.offset = parse_u32(v); break;
                case 'S': c.size = parse_u32(v); break;
                case 'q': c.quiet = static_cast<std::uint8_t>(std::min<std::uint32_t>(parse_u32(v), 255)); break;
                case 'd': c.delete_spec = v.empty() ? std::nullopt : std::optional<char>(v[0]); break;
                default: break;
            }
        }
        if (comma == std::string_view::npos) break;
        keys.remove_prefix(comma + 1);
    }
    return c;
}

// --- images -----------------------------------------------------------------

std::string Image::encode_frame() const {
    std::string out;
    out.reserve(kFrameHeader + data.size());
    for (std::uint32_t v : {image_id, image_number, placement_id, width, height, columns, rows}) put_u32(out, v);
    out.push_back(static_cast<char>(format));
    out.push_back(compressed ? 1 : 0);
    out += data;
    return out;
}

std::optional<Image> Image::decode_frame_owned(std::string frame) {
    if (frame.size() < kFrameHeader) return std::nullopt;
    Image img;
    img.image_id = get_u32(frame, 0);
    img.image_number = get_u32(frame, 4);
    img.placement_id = get_u32(frame, 8);
    img.width = get_u32(frame, 12);
    img.height = get_u32(frame, 16);
    img.columns = get_u32(frame, 20);
    img.rows = get_u32(frame, 24);
    auto code = static_cast<unsigned char>(frame[28]);
    img.format = code == 24 ? Format::Rgb : code == 100 ? Format::Png
                                                        : Format::Rgba;
    img.compressed = frame[29] != 0;
    frame.erase(0, kFrameHeader);
    img.data = std::move(frame);
    return img;
}

std::string rgb_to_rgba(std::string_view rgb) {
    std::string out;
    out.reserve(rgb.size() / 3 * 4);
    for (std::size_t i = 0; i + 3 <= rgb.size(); i += 3) {
        out.append(rgb.substr(i, 3));
        out.push_back('\xff');
    }
    return out;
}

std::optional<std::string> Image::take_rgba8() {
    if (format == Format::Png) return std::nullopt;
    std::string pixels = std::move(data);
    data.clear();
    if (compressed) {
        std::uint64_t per = format == Format::Rgba ? 4 : 3;
        std::uint64_t limit = std::uint64_t{width} * height * per;
        if (limit == 0) return std::nullopt;
        limit = std::min<std::uint64_t>(limit, kMaxMedium);
        std::string out(static_cast<std::size_t>(limit), '\0');
        z_stream zs{};
        if (inflateInit(&zs) != Z_OK) return std::nullopt;
        zs.next_in = reinterpret_cast<Bytef*>(pixels.data());
        zs.avail_in = static_cast<uInt>(pixels.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        int rc = inflate(&zs, Z_FINISH);
        std::size_t produced = out.size() - zs.avail_out;
        inflateEnd(&zs);
        // Output that stops at the limit is cut there, anything else that is
        // not a clean end of the stream is an error.
        if (rc != Z_STREAM_END && !((rc == Z_OK || rc == Z_BUF_ERROR) && zs.avail_out == 0)) return std::nullopt;
        out.resize(produced);
        pixels = std::move(out);
    }
    if (format == Format::Rgb) return rgb_to_rgba(pixels);
    return pixels;
}

std::string DeleteRequest::encode_frame() const {
    std::string out(1, spec.value_or('a'));
    put_u32(out, image_id);
    put_u32(out, placement_id);
    return out;
}

std::optional<Image> MediumTransfer::resolve() const {
    std::optional<std::string> bytes;
    switch (medium) {
        case Medium::Direct: return std::nullopt;
        case Medium::File:
        case Medium::TempFile: {
            auto all = read_file_medium(name, medium == Medium::TempFile);
            if (all) bytes = take_range(*all, offset, size);
            break;
        }
        case Medium::SharedMemory: bytes = read_shm_medium(name, offset, size); break;
    }
    if (!bytes) return std::nullopt;
    Image img = fields;
    img.data = std::move(*bytes);
    return img;
}

// --- parser -----------------------------------------------------------------

std::optional<Event> GraphicsParser::accept_chunk(const Control& c, std::string_view payload) {
    if (!transmission_) {
        transmission_.emplace();
        first_ = c;
    }
    transmission_->append(payload);
    if (transmission_->size() > kMaxCommand) {
        base::log::debug(kTarget, "kitty graphics: abandoning a transmission past {} base64 bytes", kMaxCommand);
        transmission_.reset();
        return std::nullopt;
    }
    if (c.more) return std::nullopt;
    std::string text = std::move(*transmission_);
    transmission_.reset();
    auto decoded = base::base64::decode_strict(text);
    if (!decoded) return std::nullopt;
    Image fields;
    fields.image_id = first_.image_id;
    fields.image_number = first_.image_number;
    fields.placement_id = first_.placement_id;
    fields.width = first_.width;
    fields.height = first_.height;
    fields.columns = first_.columns;
    fields.rows = first_.rows;
    fields.compressed = first_.compressed;
    fields.format = first_.format;
    if (first_.medium == Medium::Direct) {
        fields.data = std::move(*decoded);
        return fields;
    }
    if (!allow_file_media) return std::nullopt;
    return MediumTransfer{std::move(*decoded), first_.medium, first_.offset, first_.size, std::move(fields)};
}

std::optional<Event> GraphicsParser::feed(std::string_view body) {
    auto control = Control::parse(body);
    if (!control) return std::nullopt;
    std::size_t semi = body.find(';');
    std::string_view payload = semi == std::string_view::npos ? std::string_view{} : body.substr(semi + 1);
    if (transmission_) return accept_chunk(*control, payload);
    const Control& c = *control;
    switch (c.action) {
        case Action::Query:
            if (c.medium == Medium::Direct) {
                if (c.quiet >= 1) return std::nullopt;
                return Reply{reply(c, "OK")};
            }
            if (c.quiet >= 2) return std::nullopt;
            if (allow_file_media) {
                if (c.quiet == 1) return std::nullopt;
                return Reply{reply(c, "OK")};
            }
            return Reply{reply(c, "ENOTSUPPORTED")};
        case Action::Transmit:
        case Action::TransmitDisplay: return accept_chunk(c, payload);
        case Action::Delete: return DeleteRequest{c.image_id, c.placement_id, c.delete_spec};
        case Action::Put:
        case Action::Unknown: return std::nullopt;
    }
    return std::nullopt;
}

// --- sniffer ----------------------------------------------------------------

bool GraphicsSniffer::push_graphics(std::string_view bytes) {
    if (command_.size() + bytes.size() > kMaxCommand) {
        command_.clear();
        command_.shrink_to_fit();
        base::log::debug(kTarget, "kitty graphics: dropping a command whose payload passed {} bytes", kMaxCommand);
        return false;
    }
    command_.append(bytes);
    return true;
}

std::optional<std::vector<Segment>> GraphicsSniffer::sniff(std::string_view chunk) {
    if (state_ == State::Ground && !chunk.ends_with('\x1b') && introducer::find(chunk, '_') == std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<Segment> out;
    std::size_t i = 0;
    auto next_esc = [&](std::size_t from) {
        std::size_t e = chunk.find('\x1b', from);
        return e == std::string_view::npos ? chunk.size() : e;
    };
    // Bytes up to the next ESC are passed on (or dropped); the ESC itself is
    // taken and leads to `on_esc`.
    auto run_to_esc = [&](bool keep, State on_esc) {
        std::size_t e = next_esc(i);
        if (keep) pass(out, chunk.substr(i, e - i));
        i = e;
        if (e < chunk.size()) {
            state_ = on_esc;
            ++i;
        }
    };
    // The byte after an ESC, as every state reads it but for "\": another ESC
    // keeps the state, "_" opens a new APC, any other byte gives the ESC back
    // to the output and is read again in `fallback`. False for "\".
    auto after_esc = [&](char c, bool echo_repeated_esc, State fallback) {
        if (c == '\x1b') {
            if (echo_repeated_esc) pass(out, "\x1b");
            ++i;
        } else if (c == '_') {
            command_.clear();
            state_ = State::Introducer;
            ++i;
        } else if (c != '\\') {
            command_.clear();
            pass(out, "\x1b");
            state_ = fallback;
        } else {
            return false;
        }
        return true;
    };
    while (i < chunk.size()) {
        char c = chunk[i];
        switch (state_) {
            case State::Ground: run_to_esc(true, State::Escape); break;
            case State::Foreign: run_to_esc(true, State::ForeignEscape); break;
            case State::Discard: run_to_esc(false, State::DiscardEscape); break;
            case State::Escape:
                if (!after_esc(c, true, State::Ground)) {
                    pass(out, "\x1b");
                    state_ = State::Ground;
                }
                break;
            case State::Introducer:
                if (c == 'G') {
                    command_.assign(1, 'G');
                    state_ = State::Command;
                    ++i;
                } else {
                    pass(out, "\x1b_");
                    state_ = State::Foreign;
                }
                break;
            case State::Command: {
                std::size_t e = next_esc(i);
                bool fits = push_graphics(chunk.substr(i, e - i));
                i = e;
                if (!fits) {
                    state_ = State::Discard;
                } else if (e < chunk.size()) {
                    state_ = State::CommandEscape;
                    ++i;
                }
                break;
            }
            case State::CommandEscape:
                if (!after_esc(c, false, State::Ground)) {
                    ++i;
                    if (auto ev = parser_.feed(command_)) {
                        std::visit([&](auto&& e) { out.emplace_back(std::move(e)); }, std::move(*ev));
                    }
                    command_.clear();
                    state_ = State::Ground;
                }
                break;
            case State::ForeignEscape:
                if (!after_esc(c, true, State::Foreign)) {
                    pass(out, "\x1b\\");
                    state_ = State::Ground;
                    ++i;
                }
                break;
            case State::DiscardEscape:
                if (!after_esc(c, false, State::Ground)) {
                    state_ = State::Ground;
                    ++i;
                }
                break;
        }
    }
    return out;
}

}  // namespace lorv_core::server::sniff::kitty_graphics
