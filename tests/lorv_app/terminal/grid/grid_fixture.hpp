/*
 * Turns bytes into resolved cells without a window: feed runs them through the processor into the
 * terminal, snap resolves the screen into the cache, and at reads one cell from there. Text fed
 * after a snap shows only after the next one. The colour table and the colour context are plain
 * members, so a test can change them between the two steps.
 */
#pragma once
// A terminal emulator fed bytes and the painter's inputs around it, for
// the grid painter's tests.

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "lorv_app/terminal/grid/colours.hpp"
#include "lorv_app/terminal/grid/snapshot.hpp"
#include "lorv_vt/fair_mutex.hpp"
#include "lorv_vt/processor.hpp"
#include "lorv_vt/terminal.hpp"

namespace grid_testing {

namespace el = lorv_app::terminal::grid;

struct NoEvents final : lorv_vt::EventListener {
    void send_event(lorv_vt::Event) override {}
};

inline el::ColourTable grey_table() {
    el::ColourTable t{};
    for (std::size_t i = 0; i < 256; ++i) t[i] = std::uint32_t(i) * 0x010101u;
    t[1] = 0xCC0000;
    t[4] = 0x0000CC;
    return t;
}

// White text on black, unless a test says otherwise.
inline el::ThemeInputs dark_theme() {
    el::ThemeInputs in;
    in.foreground = el::painting(0xFFFFFF);
    in.background = el::painting(0x000000);
    in.cursor = el::painting(0x00FF00);
    return in;
}

struct Grid {
    lorv_vt::Fair<lorv_vt::Terminal> term;
    lorv_vt::Processor proc;
    el::ColourTable table = grey_table();
    // Must stay declared above colours, whose initialiser writes the fade target here; members are
    // initialised in order of declaration.
    el::RgbF target;
    el::ColourContext colours;
    el::SnapshotCache cache;

    Grid(int lines, int cols)
        : term(lines, cols, lorv_vt::Config{}, std::make_shared<NoEvents>()),
          colours(el::colour_context(dark_theme(), 1, target)) {}

    void feed(std::string_view bytes) {
        auto t = term.lock();
        proc.advance(*t, bytes);
    }
    // The result points at this grid's table and colours, so it must not outlive the grid.
    el::SnapshotInputs inputs(std::size_t cols, std::size_t rows, float fraction = 0) const {
        return {cols, rows, &table, &colours, 1, target, fraction};
    }
    el::GridSnapshot snap(std::size_t cols, std::size_t rows, float fraction = 0) {
        return el::take_snapshot(term, inputs(cols, rows, fraction), cache);
    }
    // Cells lie row by row, so cols has to be the width given to the last snap; nothing checks the
    // bounds.
    const el::RenderCell& at(std::size_t cols, std::size_t col, std::size_t row) const {
        return cache.cells[row * cols + col];
    }
};

}  // namespace grid_testing
