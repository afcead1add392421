/*
 * Runs Qt's event loop in short turns from inside a test and supplies what the tests put around
 * the code they exercise. wait_until() and pump_for() do the turning, and present_frame() is built
 * on both: it asks for a frame, waits for the count of presented frames to rise, then lets the
 * loop run on. PrivateBus works through the process environment, so start() has to come before the
 * first connection to the session bus.
 */
#include "lorv_qt/qt_test_support.hpp"

#include "lorv_qt/window.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lorv::qt::testing {

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > deadline.count()) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() outside an exec() loop leaves deleteLater() objects waiting, so they are
        // deleted here; a condition on such an object's end would otherwise not come true.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        usleep(1000);
    }
    return true;
}

void pump_for(std::chrono::milliseconds span) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < span.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        usleep(1000);
    }
}

bool PrivateBus::available() { return std::system("command -v dbus-daemon >/dev/null 2>&1") == 0; }

bool PrivateBus::start() {
    if (!available()) return false;
    FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (!out) return false;
    char address[512] = {0}, pid[64] = {0};
    // The daemon prints its address first and its pid second, one line each, and --fork lets the
    // pipe's command end while the daemon goes on.
    bool ok = fgets(address, sizeof address, out) && fgets(pid, sizeof pid, out);
    pclose(out);
    if (!ok) return false;
    std::string a(address);
    while (!a.empty() && (a.back() == '\n' || a.back() == '\r')) a.pop_back();
    pid_ = std::atoi(pid);
    setenv("DBUS_SESSION_BUS_ADDRESS", a.c_str(), 1);
    return pid_ > 0;
}

PrivateBus::~PrivateBus() {
    // Pid 0 would signal the test's own process group, so nothing is sent unless a pid was read.
    if (pid_ > 0) kill(pid_, SIGTERM);
}

QColor pixel(const QImage& image, int x, int y) {
    return QColor::fromRgba(image.convertToFormat(QImage::Format_ARGB32).pixel(x, y));
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

std::string describe(const QColor& c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,%d)", c.red(), c.green(), c.blue(), c.alpha());
    return buf;
}

void keep_screenshot(const QImage& image, const std::string& name) {
    const char* dir = std::getenv("LORV_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    std::string base = std::string(dir) + "/" + name;
    image.save(QString::fromStdString(base + ".png"), "png");
    // Small test images are hard to judge at their size: an enlarged copy.
    if (image.width() < 200)
        image.scaled(image.size() * 6, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .save(QString::fromStdString(base + "@6x.png"), "png");
}

std::uint32_t FakeAtlas::add(text::AtlasFormat format, int width, int height, std::vector<std::uint8_t> pixels) {
    text::AtlasTexture t;
    t.id = std::uint32_t(textures_.size());
    t.format = format;
    t.width = width;
    t.height = height;
    t.generation = 1;
    t.pixels = std::move(pixels);
    // Ids are positions in this vector. Growing it may move the textures, so pointers from
    // texture() must not be kept across an add().
    textures_.push_back(std::move(t));
    return textures_.back().id;
}

const text::AtlasTexture* FakeAtlas::texture(std::uint32_t id) const {
    return id < textures_.size() ? &textures_[id] : nullptr;
}

std::size_t FakeAtlas::memory_bytes() const {
    std::size_t n = 0;
    for (const auto& t : textures_) n += t.pixels.size();
    return n;
}

std::optional<std::vector<std::uint8_t>> MapAssets::load(const std::string& path) const {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
}

bool present_frame(ui::Window& window, std::chrono::milliseconds after) {
    auto& qt = static_cast<QtWindow&>(window.platform_window());
    // Read before refresh(), or a frame presented at once would be counted as old and the wait
    // would run out.
    const auto before = qt.frames_presented();
    window.refresh();
    if (!wait_until([&] { return qt.frames_presented() > before; })) return false;
    pump_for(after);
    return true;
}

}  // namespace lorv::qt::testing
