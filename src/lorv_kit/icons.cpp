/*
 * Keeps the stock icons as SVG fragments in a table and serves them under paths of the form
 * "stock/name.svg". icon_path makes such a path from an enumerator, Icon hands its path to the SVG
 * element, and StockAssets::load takes the path apart again and assembles the document. Paths of
 * another form go to the fallback source, if there is one. Both directions read the same table, so
 * a new icon needs an entry there.
 */
#include "lorv_kit/icons.hpp"

#include <array>

namespace lorv::kit {

namespace {

// The views point at string literals, so entries own nothing and stay valid for the whole run.
struct StockIcon {
    IconName name;
    std::string_view file;
    // The drawing inside a 16 x 16 view box; strokes in black, 1.5 px.
    std::string_view body;
};

// Begins with a space and has no closing bracket because load pastes it straight after "<g" and
// adds the ">" itself.
constexpr std::string_view kStroke = R"( fill="none" stroke="black" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round")";

// Both lookups take the first match, so names and file names need to be unique. Shapes inherit the
// group's stroke and lack of fill; the ellipsis dots set their own fill to appear solid.
constexpr StockIcon kIcons[] = {
    {IconName::Search, "search", R"(<circle cx="7" cy="7" r="4.5"/><path d="M10.5 10.5L14 14"/>)"},
    {IconName::Plus, "plus", R"(<path d="M8 3V13M3 8H13"/>)"},
    {IconName::Minus, "minus", R"(<path d="M3 8H13"/>)"},
    {IconName::Close, "close", R"(<path d="M4 4L12 12M12 4L4 12"/>)"},
    {IconName::Ellipsis, "ellipsis",
     R"(<circle cx="3" cy="8" r="1.2" fill="black"/><circle cx="8" cy="8" r="1.2" fill="black"/><circle cx="13" cy="8" r="1.2" fill="black"/>)"},
    {IconName::ChevronUp, "chevron-up", R"(<path d="M4 10L8 6L12 10"/>)"},
    {IconName::ChevronDown, "chevron-down", R"(<path d="M4 6L8 10L12 6"/>)"},
    {IconName::ChevronLeft, "chevron-left", R"(<path d="M10 4L6 8L10 12"/>)"},
    {IconName::ChevronRight, "chevron-right", R"(<path d="M6 4L10 8L6 12"/>)"},
    {IconName::Globe, "globe",
     R"(<circle cx="8" cy="8" r="6"/><path d="M2 8H14M8 2C6 4 6 12 8 14M8 2C10 4 10 12 8 14"/>)"},
    {IconName::Copy, "copy", R"(<rect x="5.5" y="5.5" width="8" height="8" rx="1.5"/><path d="M3.5 10.5H3A1 1 0 0 1 2 9.5V3A1 1 0 0 1 3 2H9.5A1 1 0 0 1 10.5 3V3.5"/>)"},
    {IconName::Check, "check", R"(<path d="M3 8.5L6.5 12L13 4.5"/>)"},
    {IconName::Folder, "folder", R"(<path d="M2 4.5A1 1 0 0 1 3 3.5H6.5L8 5H13A1 1 0 0 1 14 6V12A1 1 0 0 1 13 13H3A1 1 0 0 1 2 12Z"/>)"},
    {IconName::File, "file", R"(<path d="M4 2H9.5L12.5 5V14H4Z"/><path d="M9.5 2V5H12.5"/>)"},
    {IconName::GitBranch, "git-branch",
     R"(<circle cx="4.5" cy="3.5" r="1.5"/><circle cx="4.5" cy="12.5" r="1.5"/><circle cx="11.5" cy="5" r="1.5"/><path d="M4.5 5V11M11.5 6.5C11.5 9.5 4.5 8.5 4.5 11"/>)"},
    {IconName::PanelLeft, "panel-left", R"(<rect x="2" y="3" width="12" height="10" rx="1.5"/><path d="M6 3V13"/>)"},
    {IconName::PanelRight, "panel-right", R"(<rect x="2" y="3" width="12" height="10" rx="1.5"/><path d="M10 3V13"/>)"},
    {IconName::Spinner, "spinner", R"(<path d="M8 2A6 6 0 1 1 2 8"/>)"},
    {IconName::Info, "info", R"(<circle cx="8" cy="8" r="6"/><path d="M8 7.5V11M8 5V5.2"/>)"},
    {IconName::CircleCheck, "circle-check", R"(<circle cx="8" cy="8" r="6"/><path d="M5.5 8.2L7.2 10L10.5 6.2"/>)"},
    {IconName::TriangleAlert, "triangle-alert", R"(<path d="M8 2.5L14 13H2Z"/><path d="M8 6.5V9.5M8 11.3V11.5"/>)"},
    {IconName::CircleX, "circle-x", R"(<circle cx="8" cy="8" r="6"/><path d="M6 6L10 10M10 6L6 10"/>)"},
};

// The result points into the static table, so callers may keep it; null means that the name has no
// entry.
const StockIcon* find(IconName name) {
    for (const auto& i : kIcons)
        if (i.name == name) return &i;
    return nullptr;
}

}  // namespace

std::string icon_path(IconName name) {
    const StockIcon* i = find(name);
    // A name without an entry gives an empty path, which Button treats as having no icon.
    return i ? "stock/" + std::string(i->file) + ".svg" : std::string();
}

std::vector<IconName> all_icons() {
    std::vector<IconName> out;
    for (const auto& i : kIcons) out.push_back(i.name);
    return out;
}

std::optional<std::vector<std::uint8_t>> StockAssets::load(const std::string& path) const {
    constexpr std::string_view prefix = "stock/", suffix = ".svg";
    std::string_view p = path;
    if (p.starts_with(prefix) && p.ends_with(suffix)) {
        // "stock/plus.svg" has 14 characters, less 6 and 4 leaves "plus". The subtraction cannot
        // wrap: the prefix ends in a slash and the suffix starts with a dot, so the two cannot
        // overlap in a short path.
        std::string_view file = p.substr(prefix.size(), p.size() - prefix.size() - suffix.size());
        for (const auto& i : kIcons) {
            if (i.file != file) continue;
            std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16"><g)" +
                              std::string(kStroke) + ">" + std::string(i.body) + "</g></svg>";
            return std::vector<std::uint8_t>(svg.begin(), svg.end());
        }
        // An unknown name under the stock prefix fails here and is not offered to the fallback.
        return std::nullopt;
    }
    return fallback_ ? fallback_->load(path) : std::nullopt;
}

ui::AnyElement Icon::render(ui::Window&, ui::App&) {
    auto s = ui::svg().path(path_).size(ui::px(size_)).flex_none().rotate(rotation_);
    // Button sets no icon colour here; it puts its text colour on the surrounding box instead.
    if (color_) s.text_color(*color_);
    return s;
}

}  // namespace lorv::kit
