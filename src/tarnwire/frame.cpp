/*
 * Writes frame headers and data subpackets into a fixed buffer and decodes headers from a byte
 * stream. Writing goes through BufferWriter, which either copies bytes as they are or escapes them
 * by table; each composite write stops at the first step that fails or runs out of room, leaving
 * the earlier bytes in place. Reading keeps its state in HeaderReader between calls: it scans for
 * a lead-in, collects a fixed count of unescaped bytes, then checks the CRC and the frame type.
 * The CRC covers the frame type and four data bytes, not the encoding byte.
 */
#include "tarnwire/frame.hpp"

#include <algorithm>
#include <charconv>

#include "lorv_core/base/text.hpp"
#include "tarnwire/crc.hpp"

namespace tarnwire {

namespace {

// Every control character of both halves of the byte range is escaped, and
// 0x7f and 0xff by their own letters: 66 values.
constexpr std::array<Escaped, 256> make_escape_table() {
    std::array<Escaped, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        auto byte = static_cast<std::uint8_t>(b);
        // Flipping bit 6 moves a control byte into a printable column: 0x11 is sent as ZDLE 0x51,
        // and the same flip restores it.
        if (b <= 0x1f || (b >= 0x80 && b <= 0x9f))
            t[b] = {true, static_cast<std::uint8_t>(byte ^ 0x40)};
        else if (b == 0x7f)
            t[b] = {true, 'l'};
        else if (b == 0xff)
            t[b] = {true, 'm'};
        else
            t[b] = {false, byte};
    }
    return t;
}

constexpr std::array<std::uint8_t, 256> make_unescape_table() {
    std::array<std::uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        auto byte = static_cast<std::uint8_t>(b);
        if ((b >= 0x40 && b <= 0x5f) || (b >= 0xc0 && b <= 0xdf))
            t[b] = static_cast<std::uint8_t>(byte ^ 0x40);
        else if (b == 'l')
            t[b] = 0x7f;
        else if (b == 'm')
            t[b] = 0xff;
        else
            t[b] = byte;
    }
    return t;
}

constexpr auto kEscape = make_escape_table();
constexpr auto kUnescape = make_unescape_table();
constexpr char kHexDigits[] = "0123456789abcdef";

// The 5 bytes a header's CRC covers.
std::array<std::uint8_t, 5> crc_body(const Header& h) {
    return {static_cast<std::uint8_t>(h.frame), h.data[0], h.data[1], h.data[2], h.data[3]};
}

}  // namespace

Escaped escape(std::uint8_t byte) { return kEscape[byte]; }
std::uint8_t unescape(std::uint8_t byte) { return kUnescape[byte]; }

// An empty result means the length is within the array; both writers call this before forming a
// position from len_.
Result<void> BufferWriter::check() const {
    if (len_ > kCapacity) return fail(ErrorKind::OutOfMemory);
    return {};
}

Result<WriteStatus> BufferWriter::write(std::span<const std::uint8_t> bytes) {
    if (auto ok = check(); !ok) return fail(ok.error());
    std::size_t n = std::min(bytes.size(), room());
    std::copy_n(bytes.begin(), n, data_.begin() + static_cast<std::ptrdiff_t>(len_));
    len_ += n;
    return n == bytes.size() ? WriteStatus::Complete : WriteStatus::OutOfRoom;
}

Result<WriteStatus> BufferWriter::write_escaped(std::span<const std::uint8_t> bytes) {
    if (auto ok = check(); !ok) return fail(ok.error());
    std::uint8_t* out = data_.data() + len_;
    // While even an all-escaped rest fits, no byte needs a bounds check.
    std::size_t i = 0;
    // Each input byte yields at most two output bytes, so with 10 bytes of room the first 5 need
    // no check.
    std::size_t safe = std::min(bytes.size(), room() / 2);
    for (; i < safe; ++i) {
        Escaped e = kEscape[bytes[i]];
        if (e.escaped) *out++ = ZDLE;
        *out++ = e.value;
    }
    std::uint8_t* end = data_.data() + kCapacity;
    // The rest is checked byte by byte; a pair that needs two places when one is left stops the
    // loop with that place unused.
    for (; i < bytes.size(); ++i) {
        Escaped e = kEscape[bytes[i]];
        std::size_t need = e.escaped ? 2 : 1;
        if (static_cast<std::size_t>(end - out) < need) break;
        if (e.escaped) *out++ = ZDLE;
        *out++ = e.value;
    }
    len_ = static_cast<std::size_t>(out - data_.data());
    return i == bytes.size() ? WriteStatus::Complete : WriteStatus::OutOfRoom;
}

Result<void> Buffer::append(std::span<const std::uint8_t> bytes) {
    // Since len_ never exceeds kCapacity, the subtraction cannot wrap, whereas adding the sizes
    // first could.
    if (bytes.size() > kCapacity - len_) return fail(ErrorKind::OutOfMemory);
    std::copy(bytes.begin(), bytes.end(), data_.begin() + static_cast<std::ptrdiff_t>(len_));
    len_ += bytes.size();
    return {};
}

Result<void> Buffer::append_number(std::uint64_t value, int base) {
    // The longest 64-bit value takes 20 digits in base 10 and 22 in base 8, so to_chars cannot run
    // out of space for those bases.
    char text[24];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, base);
    (void)ec;
    return append({reinterpret_cast<const std::uint8_t*>(text), static_cast<std::size_t>(end - text)});
}

Header Header::with_offset(std::uint8_t encoding, Frame frame, std::uint32_t offset) {
    // Lowest byte first: offset 0x12345678 is stored as 78 56 34 12.
    return Header{encoding,
                  frame,
                  {static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8),
                   static_cast<std::uint8_t>(offset >> 16), static_cast<std::uint8_t>(offset >> 24)}};
}

std::uint32_t Header::offset() const {
    // Each byte is widened to 32 unsigned bits before shifting, so a data[3] of 0x80 or more does
    // not shift into an int's sign bit.
    return static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
           static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
}

Result<WriteStatus> write_slice_escaped(BufferWriter& writer, std::span<const std::uint8_t> bytes) {
    return writer.write_escaped(bytes);
}

Result<WriteStatus> write_header_end_hex(BufferWriter& writer, Frame frame) {
    static constexpr std::uint8_t with_xon[] = {'\r', '\n', XON};
    bool no_xon = frame == Frame::ZACK || frame == Frame::ZFIN;
    return writer.write(std::span(with_xon, no_xon ? 2 : 3));
}

Result<WriteStatus> Header::write(BufferWriter& writer) const {
    auto body = crc_body(*this);
    if (encoding == ZHEX) {
        static constexpr std::uint8_t lead[] = {ZPAD, ZPAD, ZDLE, ZHEX};
        auto st = writer.write(lead);
        if (!st || *st != WriteStatus::Complete) return st;
        std::uint16_t c = crc::crc16(body);
        // The CRC-16 goes high byte first, and the seven raw bytes then become fourteen lowercase
        // hex digits.
        std::array<std::uint8_t, 7> raw{body[0], body[1], body[2], body[3], body[4], static_cast<std::uint8_t>(c >> 8),
                                        static_cast<std::uint8_t>(c)};
        std::array<std::uint8_t, 14> digits{};
        for (std::size_t i = 0; i < raw.size(); ++i) {
            digits[2 * i] = static_cast<std::uint8_t>(kHexDigits[raw[i] >> 4]);
            digits[2 * i + 1] = static_cast<std::uint8_t>(kHexDigits[raw[i] & 0xf]);
        }
        st = write_slice_escaped(writer, digits);
        if (!st || *st != WriteStatus::Complete) return st;
        return write_header_end_hex(writer, frame);
    }
    // The lead-in is written raw: escaping would turn its ZDLE into ZDLE 0x58, and the reader
    // would not recognise the header.
    const std::uint8_t lead[] = {ZPAD, ZDLE, encoding};
    auto st = writer.write(lead);
    if (!st || *st != WriteStatus::Complete) return st;
    std::array<std::uint8_t, 9> raw{body[0], body[1], body[2], body[3], body[4]};
    std::size_t n = 7;
    if (encoding == ZBIN32) {
        std::uint32_t c = crc::crc32(body);
        // The CRC-32 goes lowest byte first, the opposite of the CRC-16 below, so this header has
        // nine raw bytes instead of seven.
        for (int i = 0; i < 4; ++i) raw[5 + i] = static_cast<std::uint8_t>(c >> (8 * i));
        n = 9;
    } else {
        std::uint16_t c = crc::crc16(body);
        raw[5] = static_cast<std::uint8_t>(c >> 8);
        raw[6] = static_cast<std::uint8_t>(c);
    }
    return writer.write_escaped(std::span(raw.data(), n));
}

Result<WriteStatus> write_subpacket(BufferWriter& writer, std::uint8_t end, std::span<const std::uint8_t> data) {
    auto st = writer.write_escaped(data);
    if (!st || *st != WriteStatus::Complete) return st;
    // These two bytes must stay unescaped, since ZDLE followed by an end code is what marks the
    // end of the data. The codes 'h' to 'k' are never produced by escaping a byte.
    const std::uint8_t tail[] = {ZDLE, end};
    st = writer.write(tail);
    if (!st || *st != WriteStatus::Complete) return st;
    // The CRC runs over the unescaped data and then the end code, but not the ZDLE between them.
    std::uint32_t c = crc::crc32_update(crc::crc32_update(0xffffffffu, data), end) ^ 0xffffffffu;
    const std::uint8_t crc_bytes[] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                                      static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 24)};
    return writer.write_escaped(crc_bytes);
}

// The cancel run is deliberately absent here: CAN bytes keep counting across a header that fails
// or is dropped.
void HeaderReader::reset() {
    scan_ = Scan::None;
    collecting_ = false;
    count_ = 0;
    escape_ = false;
}

Result<std::optional<Header>> HeaderReader::read(Input& input) {
    while (!input.done()) {
        std::uint8_t b = input.bytes[input.pos++];
        // Sees each raw byte before the header logic, so an abort is noticed even in the middle of
        // a header.
        if (cancel_.push(b)) {
            reset();
            return Header{ZHEX, Frame::ZCAN, {}};
        }
        if (!collecting_) {
            switch (scan_) {
                case Scan::None:
                    if (b == ZPAD) scan_ = Scan::Pad;
                    break;
                case Scan::Pad:
                case Scan::Pads:
                    // Any number of pad bytes may precede ZDLE, so the single pad of binary
                    // headers and the double pad of hex ones both lead on.
                    scan_ = b == ZPAD ? Scan::Pads : b == ZDLE ? Scan::Dle
                                                               : Scan::None;
                    break;
                case Scan::Dle:
                    // Set before the checks so that an unknown encoding byte returns its error
                    // with scanning already restarted.
                    scan_ = Scan::None;
                    if (b == CAN) break;  // maybe the start of an abort run
                    if (b != ZBIN && b != ZHEX && b != ZBIN32) return fail(Error(ErrorKind::MalformedEncoding, b));
                    collecting_ = true;
                    encoding_ = b;
                    // Counts are taken after unescaping: five body bytes plus a CRC of two or
                    // four, or fourteen digits for the seven bytes in hex.
                    expected_ = b == ZBIN ? 7 : b == ZHEX ? 14
                                                          : 9;
                    count_ = 0;
                    escape_ = false;
                    break;
            }
            continue;
        }
        if (escape_) {
            escape_ = false;
            b = unescape(b);
        } else if (b == ZDLE) {
            // The flag outlives the call, so an escape pair may be split between two inputs.
            escape_ = true;
            continue;
        }
        if (count_ >= collected_.size()) {
            reset();
            return fail(ErrorKind::OutOfMemory);
        }
        collected_[count_++] = b;
        if (count_ == expected_) {
            // Decoding must come before the reset, which zeroes the count it reads. Resetting on
            // both outcomes lets the next read scan for a new header.
            auto h = decode();
            reset();
            if (!h) return fail(h.error());
            return *h;
        }
    }
    return std::nullopt;
}

// Rebuilds the raw bytes, from digit pairs if the encoding is hex, and accepts them only after the
// CRC and then the frame type pass.
Result<Header> HeaderReader::decode() {
    std::array<std::uint8_t, 9> raw{};
    std::size_t n = 0;
    if (encoding_ == ZHEX) {
        if (count_ % 2 != 0) return fail(ErrorKind::MalformedHeader);
        for (std::size_t i = 0; i + 1 < count_ && n < raw.size(); i += 2) {
            int hi = lorv_core::base::text::hex_value(static_cast<char>(collected_[i]));
            int lo = lorv_core::base::text::hex_value(static_cast<char>(collected_[i + 1]));
            if (hi < 0 || lo < 0) return fail(ErrorKind::MalformedHeader);
            // Two digits make one byte: '1' and '8' give 1 << 4 | 8 = 0x18.
            raw[n++] = static_cast<std::uint8_t>(hi << 4 | lo);
        }
    } else {
        n = std::min(count_, raw.size());
        std::copy_n(collected_.begin(), n, raw.begin());
    }
    if (n < (encoding_ == ZBIN32 ? 9u : 7u)) return fail(ErrorKind::MalformedHeader);
    Header h{encoding_, static_cast<Frame>(raw[0]), {raw[1], raw[2], raw[3], raw[4]}};
    auto body = std::span(raw.data(), 5);
    if (encoding_ == ZBIN32) {
        std::uint32_t got = static_cast<std::uint32_t>(raw[5]) | static_cast<std::uint32_t>(raw[6]) << 8 |
                            static_cast<std::uint32_t>(raw[7]) << 16 | static_cast<std::uint32_t>(raw[8]) << 24;
        if (crc::crc32(body) != got) return fail(ErrorKind::UnexpectedCrc32);
    } else {
        std::uint16_t got = static_cast<std::uint16_t>(raw[5] << 8 | raw[6]);
        if (crc::crc16(body) != got) return fail(ErrorKind::UnexpectedCrc16);
    }
    // Tested after the CRC, so a type damaged in transit is reported as a CRC error and
    // MalformedFrame means an intact header of unknown type.
    if (raw[0] > kLastFrame) return fail(Error(ErrorKind::MalformedFrame, raw[0]));
    return h;
}

}  // namespace tarnwire
