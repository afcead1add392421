#include <algorithm>
#include <cmath>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/config/config_saver.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/window/model/lorv_app.hpp"
#include "lorv_core/config/config.hpp"

namespace lorv_app::window::model {

namespace {

constexpr float kMinFontSize = 4;
constexpr float kMaxFontSize = 256;

}  // namespace

void LorvApp::set_font_size(float size, Context<LorvApp>& cx) {
    if (!std::isfinite(size)) return;
    size = std::clamp(size, kMinFontSize, kMaxFontSize);
    font_size = size;
    for (const Tab& tab : tabs)
        for (const auto& view : tab.pane.terminals())
            view.update(cx.app(), [size](terminal::view::TerminalView& v, Context<terminal::view::TerminalView>& vcx) {
                v.paint_state.font_size = size;
                vcx.notify();
            });
    // Saved even when unchanged: the window's size is the one to keep.
    // Taken for writing, so every other window follows it too.
    lorv_app::config::change(cx.app(), [size](lorv_core::config::Config& c) { c.font_size = size; });
    cx.notify();
}

void LorvApp::reset_font_size(Context<LorvApp>& cx) { set_font_size(lorv_core::config::Config{}.font_size, cx); }

}  // namespace lorv_app::window::model
