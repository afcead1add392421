/*
 * Turns a frame's glyph runs into lines of text and writes them to one file per window when they
 * differ from what was last written for that window. The folder is looked up once, and an empty
 * one turns writing off.
 */
#include "lorv_ui/scene_text.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

#include <fmt/format.h>

namespace lorv::ui::scene_text {

namespace {

const std::string& folder() {
    static const std::string f = [] {
        const char* path = std::getenv("LORV_SCENE_TEXT");
        return std::string(path && *path ? path : "");
    }();
    return f;
}

std::string words_of(const Scene& scene) {
    std::string out;
    for (const auto& prim : scene.primitives()) {
        const auto* run = std::get_if<GlyphRun>(&prim);
        if (!run || run->text.empty()) continue;
        // A line break inside a run becomes a space, so "a\nb" stays one line, "a b".
        for (char c : run->text) out += c == '\n' || c == '\r' ? ' ' : c;
        out += '\n';
    }
    return out;
}

}  // namespace

bool enabled() { return !folder().empty(); }

void write(const Scene& scene, std::uint64_t window, std::optional<bool> focus_whole) {
    if (!enabled()) return;
    // Frames come from the interface thread alone.
    static std::map<std::uint64_t, std::string> last;
    std::string words = words_of(scene);
    if (focus_whole) words += *focus_whole ? "focus: whole\n" : "focus: cut\n";
    // A new window starts with an empty entry, so a first frame without any words writes no file.
    auto& before = last[window];
    if (words == before) return;
    const std::string path = fmt::format("{}/{}.txt", folder(), window);
    const std::string part = path + ".part";
    std::FILE* f = std::fopen(part.c_str(), "w");
    if (!f) return;
    const bool whole = std::fwrite(words.data(), 1, words.size(), f) == words.size();
    // Closing flushes the buffer, so it can fail too. `before` then keeps the old words and the
    // next frame tries again.
    if (std::fclose(f) != 0 || !whole) return;
    std::error_code ec;
    std::filesystem::rename(part, path, ec);
    if (!ec) before = std::move(words);
}

}  // namespace lorv::ui::scene_text
