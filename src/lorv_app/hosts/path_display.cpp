#include "lorv_app/hosts/path_display.hpp"

#include <unicode/unistr.h>

#include <algorithm>

namespace lorv_app::hosts {

std::string normalized(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    while (!out.empty() && out.back() == '/') out.pop_back();
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string abbreviate_home(std::string_view path, std::optional<std::string_view> home) {
    if (!home) return std::string(path);
    std::string home_text;
    icu::UnicodeString::fromUTF8(icu::StringPiece(home->data(), static_cast<int32_t>(home->size()))).toUTF8String(home_text);
    const std::string h = normalized(home_text);
    if (h.empty()) return std::string(path);
    const std::string p = normalized(path);
    if (p == h) return "~";
    // Normalising changes no lengths before the trailing separators, so the
    // home's form lines up with the start of the given path.
    if (p.starts_with(h) && p.size() > h.size() && p[h.size()] == '/') {
        std::string rest(path.substr(h.size() + 1));
        std::replace(rest.begin(), rest.end(), '\\', '/');
        return "~/" + rest;
    }
    return std::string(path);
}

std::pair<std::string, std::string> split_path_leaf(std::string_view path) {
    std::size_t slash = path.rfind('/'), back = path.rfind('\\');
    std::size_t at = slash == std::string_view::npos  ? back
                     : back == std::string_view::npos ? slash
                                                      : std::max(slash, back);
    if (at == std::string_view::npos || at + 1 == path.size()) return {std::string(), std::string(path)};
    return {std::string(path.substr(0, at + 1)), std::string(path.substr(at + 1))};
}

}  // namespace lorv_app::hosts
