/*
 * Writes test files whose lines depend only on their index, so the same arguments give the same
 * bytes on every run. Both writers build one line at a time, append it whole, and return false as
 * soon as opening, writing or closing fails, which can leave a partial file behind.
 */
#include "text_files.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace gui_probe {

namespace {

std::string plain_line(std::size_t i) {
    static constexpr std::string_view words = "the quick brown fox jumps over the lazy dog while the terminal keeps up ";
    std::string l = fmt::format("{:08} ", i);
    while (l.size() < 79) l += words[(l.size() + i) % words.size()];
    return l + "\n";
}

// Ten words of seven columns and a space, 79 columns with the last space
// dropped; every word sets its own colours and attributes.
std::string colour_line(std::size_t i) {
    std::string l;
    for (std::size_t w = 0; w < 10; ++w) {
        std::size_t n = i * 10 + w;
        if (n % 3 == 0)
            l += fmt::format("\x1b[38;2;{};{};{};48;2;{};{};{}m", n * 37 % 256, n * 91 % 256, n * 53 % 256,
                             n * 13 % 256, n * 71 % 256, n * 29 % 256);
        else
            l += fmt::format("\x1b[38;5;{};48;5;{}m", n * 7 % 256, (n * 11 + 128) % 256);
        static constexpr std::string_view attrs[] = {"", "\x1b[1m", "\x1b[3m", "\x1b[4m", ""};
        l += attrs[n % 5];
        l += fmt::format("w{:06}", n % 1000000);
        l += "\x1b[0m";
        if (w < 9) l += ' ';
    }
    return l + "\n";
}

// 39 wide characters (78 columns) of the CJK Unified Ideographs block, three
// bytes each, a different run on every line.
std::string cjk_line(std::size_t i) {
    std::string l;
    for (std::size_t c = 0; c < 39; ++c) {
        const auto cp = static_cast<std::uint32_t>(0x4E00 + (i * 39 + c) * 7 % 0x5000);
        l += static_cast<char>(0xE0 | cp >> 12);
        l += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        l += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return l + "\n";
}

struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool write_text_bytes(const std::string& path, TextKind kind, std::size_t bytes) {
    std::unique_ptr<std::FILE, CloseFile> f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    std::size_t written = 0;
    // Lines are never cut, so 100 plain bytes asked for become two lines of 80, and 0 gives an
    // empty file.
    for (std::size_t i = 0; written < bytes; ++i) {
        std::string l = kind == TextKind::Plain ? plain_line(i) : kind == TextKind::Colour ? colour_line(i)
                                                                                           : cjk_line(i);
        if (std::fwrite(l.data(), 1, l.size(), f.get()) != l.size()) return false;
        written += l.size();
    }
    // Closing writes out what is still buffered, so a full disk may show only here; release()
    // keeps the deleter from closing the file a second time.
    return std::fclose(f.release()) == 0;
}

bool write_text_lines(const std::string& path, std::size_t lines) {
    std::unique_ptr<std::FILE, CloseFile> f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    for (std::size_t i = 0; i < lines; ++i) {
        std::string l = plain_line(i);
        if (std::fwrite(l.data(), 1, l.size(), f.get()) != l.size()) return false;
    }
    return std::fclose(f.release()) == 0;
}

}  // namespace gui_probe
