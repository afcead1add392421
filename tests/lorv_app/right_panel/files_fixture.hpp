#pragma once
// A window over a real server with the right panel installed, and the
// notices the Files tab tests look for in its frames (where a text was
// drawn comes from the root window's fixture).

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
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        if (auto kit_root = lorv::kit::Root::of(window()))
            for (const auto& n : kit_root->read(app)->notifications()) out.push_back(n.n.text);
        return out;
    }
};

}  // namespace files_testing
