#pragma once
// The wire layer: frame headers in their three encodings, ZDLE escaping,
// data subpackets and the incremental header decoder. Everything writes into
// fixed buffers and stops, never grows, when a buffer is full.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tarnwire/error.hpp"

namespace tarnwire {

inline constexpr std::uint8_t ZPAD = '*';
inline constexpr std::uint8_t ZDLE = 0x18;
inline constexpr std::uint8_t ZBIN = 'A';
inline constexpr std::uint8_t ZHEX = 'B';
inline constexpr std::uint8_t ZBIN32 = 'C';
inline constexpr std::uint8_t ZCRCE = 'h';
inline constexpr std::uint8_t ZCRCG = 'i';
inline constexpr std::uint8_t ZCRCQ = 'j';
inline constexpr std::uint8_t ZCRCW = 'k';
inline constexpr std::uint8_t XON = 0x11;
// The abort byte; the same value as ZDLE.
inline constexpr std::uint8_t CAN = 0x18;

enum class Frame : std::uint8_t {
    ZRQINIT,
    ZRINIT,
    ZSINIT,
    ZACK,
    ZFILE,
    ZSKIP,
    ZNAK,
    ZABORT,
    ZFIN,
    ZRPOS,
    ZDATA,
    ZEOF,
    ZFERR,
    ZCRC,
    ZCHALLENGE,
    ZCOMPL,
    ZCAN,
    ZFREECNT,
    ZCOMMAND,
    ZSTDERR,
};
inline constexpr std::uint8_t kLastFrame = static_cast<std::uint8_t>(Frame::ZSTDERR);

// ZRINIT flags (ZF0).
inline constexpr std::uint8_t CANFDX = 0x01;
inline constexpr std::uint8_t CANOVIO = 0x02;
inline constexpr std::uint8_t CANFC32 = 0x20;
inline constexpr std::uint8_t ESCCTL = 0x40;

// What escaping a byte produces: the byte itself, or ZDLE and `value`.
struct Escaped {
    bool escaped;
    std::uint8_t value;
};
Escaped escape(std::uint8_t byte);
// The byte that a ZDLE followed by `byte` stands for.
std::uint8_t unescape(std::uint8_t byte);

enum class WriteStatus : std::uint8_t { Complete,
                                        OutOfRoom };

// The outgoing buffer of a sender or a receiver.
class BufferWriter {
public:
    static constexpr std::size_t kCapacity = 2186;

    std::span<const std::uint8_t> bytes() const { return {data_.data(), len_}; }
    std::size_t size() const { return len_; }
    std::size_t room() const { return len_ <= kCapacity ? kCapacity - len_ : 0; }
    void clear() { len_ = 0; }

    // Appends the bytes that fit; Complete when all did.
    Result<WriteStatus> write(std::span<const std::uint8_t> bytes);
    // Appends each byte escaped, stopping before the first that does not
    // fit (an escaped pair is never split).
    Result<WriteStatus> write_escaped(std::span<const std::uint8_t> bytes);

private:
    Result<void> check() const;
    std::array<std::uint8_t, kCapacity> data_{};
    std::size_t len_ = 0;
};

// Fixed text of at most 1024 bytes (the ZFILE information subpacket).
class Buffer {
public:
    static constexpr std::size_t kCapacity = 1024;
    std::span<const std::uint8_t> bytes() const { return {data_.data(), len_}; }
    void clear() { len_ = 0; }
    // OutOfMemory, with nothing appended, when the write would pass 1024.
    Result<void> append(std::span<const std::uint8_t> bytes);
    // The number's digits in `base` (10 or 8).
    Result<void> append_number(std::uint64_t value, int base);

private:
    std::array<std::uint8_t, kCapacity> data_{};
    std::size_t len_ = 0;
};

struct Header {
    std::uint8_t encoding = ZHEX;
    Frame frame = Frame::ZRQINIT;
    std::array<std::uint8_t, 4> data{};

    // A header whose data is a little-endian offset (ZRPOS, ZDATA, ZEOF,
    // ZACK); also data 0 for the rest.
    static Header with_offset(std::uint8_t encoding, Frame frame, std::uint32_t offset);
    std::uint32_t offset() const;

    Result<WriteStatus> write(BufferWriter& writer) const;
    bool operator==(const Header&) const = default;
};

// Two steps of a hex header: its hex digits go through write_slice_escaped
// (digits never need escaping); write_header_end_hex ends it with CR, LF
// and, except after ZACK and ZFIN, XON.
Result<WriteStatus> write_slice_escaped(BufferWriter& writer, std::span<const std::uint8_t> bytes);
Result<WriteStatus> write_header_end_hex(BufferWriter& writer, Frame frame);

// Data bytes escaped, ZDLE and `end` unescaped, then the CRC-32 over data and
// end, lowest byte first, escaped.
Result<WriteStatus> write_subpacket(BufferWriter& writer, std::uint8_t end, std::span<const std::uint8_t> data);

// Input with a read position that the readers advance over what they used.
struct Input {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
    bool done() const { return pos >= bytes.size(); }
};

// Five CAN bytes in a row end a session: valid frames never hold two in a
// row, since ZDLE itself is always escaped.
class CancelRun {
public:
    static constexpr std::uint8_t kAbortRun = 5;
    // True when `byte` completes the run.
    bool push(std::uint8_t byte) {
        run_ = byte == CAN ? static_cast<std::uint8_t>(run_ + 1) : 0;
        if (run_ < kAbortRun) return false;
        run_ = 0;
        return true;
    }
    void reset() { run_ = 0; }

private:
    std::uint8_t run_ = 0;
};

// Incremental decoder of headers from a byte stream.
class HeaderReader {
public:
    // A complete header; nullopt when all input was consumed without one
    // (the partial state is kept for the next call); or an error, after
    // which scanning starts over. A run of five CAN bytes reads as a ZCAN
    // header.
    Result<std::optional<Header>> read(Input& input);
    void reset();

private:
    enum class Scan : std::uint8_t { None,
                                     Pad,
                                     Pads,
                                     Dle };
    Result<Header> decode();

    Scan scan_ = Scan::None;
    bool collecting_ = false;
    std::uint8_t encoding_ = 0;
    std::size_t expected_ = 0;
    std::array<std::uint8_t, 32> collected_{};
    std::size_t count_ = 0;
    bool escape_ = false;
    CancelRun cancel_{};
};

}  // namespace tarnwire
