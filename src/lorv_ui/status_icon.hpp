#pragma once
// The desktop's status icon (a tray item): an image, a tooltip and a menu
// whose chosen entries come back by id. The platform makes it; the
// interface decides what it shows.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lorv::ui {

// Straight (not premultiplied) RGBA pixels, row by row.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    bool valid() const {
        return width > 0 && height > 0 && pixels.size() == static_cast<std::size_t>(width) * height * 4;
    }
    bool operator==(const RgbaImage&) const = default;
};

struct StatusMenuItem {
    enum class Kind : std::uint8_t { Plain,
                                     Check,
                                     Separator,
                                     Submenu };
    Kind kind = Kind::Plain;
    std::string id;
    std::string label;
    bool checked = false;
    RgbaImage icon;                     // shown beside a plain entry when valid
    std::vector<StatusMenuItem> items;  // a submenu's entries

    bool operator==(const StatusMenuItem&) const = default;
};

class StatusIcon {
public:
    virtual ~StatusIcon() = default;
    // Replaces the whole menu.
    virtual void set_menu(const std::vector<StatusMenuItem>& menu) = 0;
    virtual void set_tooltip(const std::string& text) = 0;
    virtual void set_image(const RgbaImage& image) = 0;
};

// Runs on the interface thread with the id of the chosen entry.
using StatusMenuChosen = std::function<void(const std::string& id)>;

}  // namespace lorv::ui
