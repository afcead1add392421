// Colour-preset property lists (XML or binary): a dictionary of colour
// entries, each a dictionary with real "Red Component", "Green Component"
// and "Blue Component" values from 0 to 1.

#include <plist/plist.h>

#include <fmt/format.h>
#include <memory>

#include "lorv_app/theme/theme_files.hpp"
#include "lorv_app/theme/theme_read.hpp"

namespace lorv_app::theme {

namespace {

using Plist = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

// Accepts real nodes alone: a component stored as the integer 1 counts as malformed, just like a
// missing one.
std::optional<float> component(plist_t entry, const char* key) {
    plist_t node = plist_dict_get_item(entry, key);
    if (!node || plist_get_node_type(node) != PLIST_REAL) return std::nullopt;
    double v = 0;
    plist_get_real_val(node, &v);
    return static_cast<float>(v);
}

// Gives nothing for a missing entry, an entry of another type or one lacking a component; the
// caller cannot tell these apart.
std::optional<Rgb> colour_entry(plist_t dict, const std::string& key) {
    plist_t entry = plist_dict_get_item(dict, key.c_str());
    if (!entry || plist_get_node_type(entry) != PLIST_DICT) return std::nullopt;
    auto r = component(entry, "Red Component");
    auto g = component(entry, "Green Component");
    auto b = component(entry, "Blue Component");
    if (!r || !g || !b) return std::nullopt;
    return rgb_of(unit_to_byte(*r), unit_to_byte(*g), unit_to_byte(*b));
}

}  // namespace

std::expected<Theme, std::string> load_colour_preset(const std::filesystem::path& path) {
    auto bytes = read_theme_bytes(path);
    if (!bytes) return std::unexpected(bytes.error());
    plist_t raw = nullptr;
    // The parser takes a 32-bit length, so a longer buffer is not passed on. `raw` then stays null
    // and is reported as unreadable.
    if (bytes->size() <= UINT32_MAX) plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &raw);
    if (!raw) return std::unexpected(std::string("the file is not a readable property list"));
    // Owns the whole tree. The nodes fetched by key are borrowed from it and must not be freed or
    // outlive it.
    Plist root(raw, &plist_free);
    if (plist_get_node_type(root.get()) != PLIST_DICT)
        return std::unexpected(std::string("not a colour-preset property list (expected a dictionary)"));

    Theme t;
    // All sixteen entries are required, and the first bad one rejects the file.
    for (int i = 0; i < 16; ++i) {
        auto c = colour_entry(root.get(), fmt::format("Ansi {} Color", i));
        if (!c) return std::unexpected(fmt::format("missing or malformed 'Ansi {} Color'", i));
        t.ansi[static_cast<std::size_t>(i)] = ansi_of(*c);
    }
    auto background = colour_entry(root.get(), "Background Color");
    if (!background) return std::unexpected(std::string("missing 'Background Color'"));
    auto foreground = colour_entry(root.get(), "Foreground Color");
    if (!foreground) return std::unexpected(std::string("missing 'Foreground Color'"));
    // Optional: a missing or malformed cursor leaves the field empty and does not reject the file.
    t.cursor = colour_entry(root.get(), "Cursor Color");
    t.background = Solid{*background};
    t.foreground = *foreground;
    // The format has no accent here, so the cursor colour serves if it stands out from the
    // background with a contrast of at least 1.5. Otherwise it is colour 12, bright blue, which
    // the loop above has already filled.
    t.accent = t.cursor && contrast(*t.cursor, *background) >= 1.5f ? *t.cursor : rgb_of(t.ansi[12]);
    std::tie(t.id, t.name) = id_and_name(path);
    t.dark = is_dark(t.background);
    t.path = path;
    return t;
}

}  // namespace lorv_app::theme
