#pragma once
// A window over a real server with the right panel installed, and what
// the Files tab tests look for in its frames: the point a text was drawn
// at, the notices shown.

#include <fstream>

#include "lorv_app/right_panel/panel_view.hpp"

#include "../window/view/root_fixture.hpp"

namespace files_testing {

using namespace root_testing;

inline void write(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

class FilesWindowTest : public RootServerTest {
protected:
    std::filesystem::path home = std::getenv("HOME");
    void SetUp() override {
        RootServerTest::SetUp();
        lorv_app::right_panel::install(app);
    }
    std::vector<std::string> scene() {
        window().refresh();
        frame();
        return record(window().last_scene());
    }
    // Where the text was drawn (its first run), if it was.
    std::optional<Point> drawn(const std::string& text) {
        const std::string quoted = "\"" + text + "\"";
        for (const auto& l : scene()) {
            if (l.find(quoted) == std::string::npos) continue;
            float x = 0, y = 0;
            if (std::sscanf(l.c_str(), "text %f,%f", &x, &y) == 2) return Point{x, y};
        }
        return std::nullopt;
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        if (auto kit_root = lorv::kit::Root::of(window()))
            for (const auto& n : kit_root->read(app)->notifications()) out.push_back(n.n.text);
        return out;
    }
};

}  // namespace files_testing
