#pragma once
// What the pane's scroll bar reads and moves: the emulator's scrollback in
// pixels. The view refreshes the metrics as it renders and applies the
// offset the bar asks for on its next render, under the emulator's lock.

#include <memory>
#include <mutex>
#include <optional>

#include "lorv_kit/scrollbar.hpp"

namespace lorv_app::terminal::view {

struct ScrollMetrics {
    int history = 0;         // lines above the screen
    int display_offset = 0;  // lines scrolled back from the live screen
    int screen_lines = 0;
    float line_height = 0;
    bool operator==(const ScrollMetrics&) const = default;
};

class TerminalScrollHandle final : public lorv::kit::ScrollbarHandle {
public:
    lorv::ui::Point offset() const override;
    lorv::ui::Size content_size() const override;
    void set_offset(lorv::ui::Point offset) override;

    ScrollMetrics metrics() const;
    // True when the metrics changed.
    bool set_metrics(const ScrollMetrics& m);
    // The display offset the bar asked for since the last take.
    std::optional<int> take_requested_offset();

private:
    float line_height() const { return std::max(metrics_.line_height, 1.0f); }

    mutable std::mutex mu_;
    ScrollMetrics metrics_;
    std::optional<int> requested_;
};

}  // namespace lorv_app::terminal::view
