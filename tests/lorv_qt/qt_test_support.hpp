#pragma once
// Helpers of the Qt layer's tests: waiting on the event loop, a private
// session bus, pixels of rendered images, a hand-made glyph atlas.

#include "lorv_text/atlas.hpp"
#include "lorv_ui/platform.hpp"
#include "lorv_ui/window.hpp"

#include <QColor>
#include <QImage>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lorv::qt::testing {

// Runs the Qt event loop until `done` holds or the deadline passes.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(20));
// Runs the event loop for `span` (for checks that something does NOT happen).
void pump_for(std::chrono::milliseconds span);

// Asks the window for a frame, waits until it is on screen, then runs the
// event loop for `after`; false when no frame came.
bool present_frame(ui::Window& window, std::chrono::milliseconds after = std::chrono::milliseconds(80));

// A dbus-daemon of our own, stopped (by its process id) on destruction.
class PrivateBus {
public:
    ~PrivateBus();
    // Starts the daemon and points DBUS_SESSION_BUS_ADDRESS at it; false when
    // there is no dbus-daemon.
    bool start();
    static bool available();

private:
    int pid_ = 0;
};

// The colour of a pixel in device coordinates, unpremultiplied.
QColor pixel(const QImage& image, int x, int y);
// Whether two colours differ by at most `tolerance` per channel.
bool near(const QColor& a, const QColor& b, int tolerance = 3);
std::string describe(const QColor& c);

// Saves the image to $LORV_SCREENSHOT_DIR/<name>.png when that is set, so
// that a person can look at what the tests drew.
void keep_screenshot(const QImage& image, const std::string& name);

// A glyph atlas made by hand: textures of given pixels.
class FakeAtlas : public text::AtlasView {
public:
    std::uint32_t add(text::AtlasFormat format, int width, int height, std::vector<std::uint8_t> pixels);
    text::AtlasTexture& at(std::uint32_t id) { return textures_.at(id); }

    const text::AtlasTexture* texture(std::uint32_t id) const override;
    std::size_t texture_count() const override { return textures_.size(); }
    std::size_t memory_bytes() const override;
    std::size_t glyph_count() const override { return 0; }

private:
    std::vector<text::AtlasTexture> textures_;
};

// Assets from a map of names to bytes.
class MapAssets : public ui::AssetSource {
public:
    std::map<std::string, std::string> files;
    std::optional<std::vector<std::uint8_t>> load(const std::string& path) const override;
};

}  // namespace lorv::qt::testing
