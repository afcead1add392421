#pragma once
// The kit's stock icons: monochrome SVG drawings served under "stock/"
// paths by `StockAssets`, drawn tinted by the framework's icon element
// (the backend rasterises them through the platform's asset source).

#include "lorv_kit/component.hpp"
#include "lorv_ui/platform.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorv::kit {

enum class IconName : std::uint8_t {
    Search,
    Plus,
    Minus,
    Close,
    Ellipsis,
    ChevronUp,
    ChevronDown,
    ChevronLeft,
    ChevronRight,
    Globe,
    Copy,
    Check,
    Folder,
    File,
    GitBranch,
    PanelLeft,
    PanelRight,
    Spinner,
    Info,
    CircleCheck,
    TriangleAlert,
    CircleX,
};

// "stock/search.svg"
std::string icon_path(IconName name);
// Every stock icon, in declaration order.
std::vector<IconName> all_icons();

// Serves the stock icons and hands every other path to the application's
// own source (which may be null).
class StockAssets : public ui::AssetSource {
public:
    explicit StockAssets(const ui::AssetSource* fallback = nullptr) : fallback_(fallback) {}
    std::optional<std::vector<std::uint8_t>> load(const std::string& path) const override;

private:
    const ui::AssetSource* fallback_;
};

// An icon element: a stock icon or an asset path, 16 px, in the inherited
// text colour unless given one.
class Icon : public Component<Icon> {
public:
    explicit Icon(IconName name) : path_(icon_path(name)) {}
    explicit Icon(std::string path) : path_(std::move(path)) {}
    Icon&& size(float px) {
        size_ = px;
        return std::move(*this);
    }
    Icon&& color(ui::Hsla c) {
        color_ = c;
        return std::move(*this);
    }
    Icon&& rotate(float radians) {
        rotation_ = radians;
        return std::move(*this);
    }
    ui::AnyElement render(ui::Window& window, ui::App& app);

private:
    std::string path_;
    float size_ = 16;
    std::optional<ui::Hsla> color_;
    float rotation_ = 0;
};
inline Icon icon(IconName name) { return Icon(name); }
inline Icon icon(std::string path) { return Icon(std::move(path)); }

}  // namespace lorv::kit
