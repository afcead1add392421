// Colour texts, and the id and display name of a theme file.

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <fmt/format.h>

#include "lorv_app/theme/theme_files.hpp"
#include "lorv_app/theme/theme_read.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_app::theme {

namespace {

bool unicode_space(UChar32 c) { return u_isUWhiteSpace(c); }

// `text` without Unicode white space at either end (UTF-8 in, UTF-8 out).
std::string trim_unicode(std::string_view text) {
    // Works on code points rather than bytes, because white space such as U+00A0 takes several
    // bytes in UTF-8.
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    int32_t start = 0, end = u.length();
    while (start < end && unicode_space(u.char32At(start))) start = u.moveIndex32(start, 1);
    while (end > start) {
        int32_t prev = u.moveIndex32(end, -1);
        if (!unicode_space(u.char32At(prev))) break;
        end = prev;
    }
    std::string out;
    u.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

}  // namespace

std::expected<Rgb, std::string> parse_hex(std::string_view text) {
    std::string s = trim_unicode(text);
    std::size_t hashes = s.find_first_not_of('#');
    // A text of nothing but "#" has no first other character, so it is erased whole and fails the
    // length check below.
    s.erase(0, hashes == std::string::npos ? s.size() : hashes);
    if (s.size() != 6) return std::unexpected(fmt::format("'{}' is not a 6-digit hex color", text));
    Rgb v = 0;
    for (char c : s) {
        int d = lorv_core::base::text::hex_value(c);
        if (d < 0) return std::unexpected(fmt::format("'{}' is not a hex color", text));
        // Each digit shifts the earlier ones up by four bits: "1a2b3c" runs through 0x1, 0x1a,
        // 0x1a2 and ends as 0x1a2b3c. Six digits fill 24 bits.
        v = (v << 4) | static_cast<Rgb>(d);
    }
    return v;
}

std::optional<std::string> theme_extension(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    std::size_t dot = name.rfind('.');
    // ".yaml" has no extension here, while "a." has an empty one, which is not the same as none.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    std::string ext = name.substr(dot + 1);
    if (!is_utf8(ext)) return std::nullopt;
    return ext;
}

// Both results come from the same stem: "solar_dark-2.yaml" gives the id "solar_dark-2" and the
// name "Solar Dark 2".
std::pair<std::string, std::string> id_and_name(const std::filesystem::path& path) {
    std::string file = path.filename().string();
    std::size_t dot = file.rfind('.');
    std::string stem = (dot == std::string::npos || dot == 0) ? file : file.substr(0, dot);
    std::string id = is_utf8(stem) ? stem : "theme";

    std::string name;
    std::size_t i = 0;
    while (i < id.size()) {
        std::size_t j = id.find_first_of(" -_", i);
        if (j == std::string::npos) j = id.size();
        // Neighbouring separators enclose an empty piece, which is skipped so that the name gets
        // no double spaces.
        if (j > i) {
            icu::UnicodeString piece = icu::UnicodeString::fromUTF8(icu::StringPiece(id.data() + i, static_cast<int32_t>(j - i)));
            // The end of the first code point, not code unit, so a surrogate pair is not cut in
            // half. The head is upper-cased apart from the rest because it may grow: "ß" becomes
            // "SS".
            int32_t first_end = piece.moveIndex32(0, 1);
            icu::UnicodeString head = piece.tempSubString(0, first_end);
            head.toUpper();
            std::string out;
            (head + piece.tempSubString(first_end)).toUTF8String(out);
            if (!name.empty()) name += ' ';
            name += out;
        }
        // Steps over the separator. After the last piece this is one past the size, which ends the
        // loop.
        i = j + 1;
    }
    if (name.empty()) name = "Theme";
    return {id, name};
}

bool is_utf8(std::string_view text) { return lorv_core::base::text::is_valid_utf8(text); }

// Shared by both theme readers. The size limit is handed to the read itself, and its error is
// flattened to the text shown for a rejected file.
std::expected<std::string, std::string> read_theme_bytes(const std::filesystem::path& path) {
    auto bytes = lorv_core::platform::read_regular_file(path.c_str(), kMaxThemeFileBytes);
    if (!bytes) return std::unexpected(bytes.error().to_string());
    return std::move(*bytes);
}

}  // namespace lorv_app::theme
