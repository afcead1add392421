// Arbitrary bytes at arbitrary sizes, with resizes, selections, text
// extraction and searches mixed in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "lorv_vt/processor.hpp"
#include "lorv_vt/search.hpp"
#include "lorv_vt/terminal.hpp"

namespace {

struct Sink : lorv_vt::EventListener {
    // get_if gives null for every alternative but the one held, so at most one of the three blocks
    // runs per event.
    void send_event(lorv_vt::Event ev) override {
        // Run the reply formatters the way the pane view does.
        if (auto* c = std::get_if<lorv_vt::event::ClipboardLoad>(&ev)) (void)c->format("x");
        if (auto* c = std::get_if<lorv_vt::event::ColorRequest>(&ev)) (void)c->format({1, 2, 3});
        if (auto* c = std::get_if<lorv_vt::event::TextAreaSizeRequest>(&ev)) (void)c->format({24, 80, 8, 16});
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first three bytes set up the terminal, and anything shorter is skipped.
    if (size < 3) return 0;
    lorv_vt::Config cfg;
    cfg.scrollback = data[2] % 64;
    // The added 1 keeps both dimensions above zero: 1 to 40 and 1 to 100. Leading bytes 40 and 100
    // wrap to 1 by 1.
    lorv_vt::Terminal term(1 + data[0] % 40, 1 + data[1] % 100, cfg, std::make_shared<Sink>());
    lorv_vt::Processor proc;
    // Static, so the pattern is compiled once per process, not once per input.
    static const auto re = lorv_vt::RegexSearch::compile("[a-z]+\\d");
    size_t i = 3;
    while (i < size) {
        uint8_t op = data[i++];
        // A marker needs two operand bytes. With fewer left it counts as plain output, which keeps
        // the reads of a and b inside the input. For op 0x45, 69 % 64 is 5, so up to 6 bytes
        // follow.
        if (op < 0xf0 || i + 2 > size) {
            // Plain output: a run of bytes up to the next op marker.
            size_t n = std::min<size_t>(size - i, 1 + op % 64);
            proc.advance(term, std::span(data + i, n));
            i += n;
            continue;
        }
        uint8_t a = data[i++], b = data[i++];
        switch (op & 0x0f) {
            case 0: term.resize(1 + a % 40, 1 + b % 100); break;
            case 1: proc.stop_sync(term); break;
            // The cast makes the amount signed: 0xff scrolls by -1.
            case 2: term.scroll_display(int(int8_t(a))); break;
            case 3: {
                auto type = lorv_vt::SelectionType(a % 4);
                // Lines run from -24 to 23 and columns up to 255 whatever the width, so points off
                // the grid are tried too.
                int line = int(b % 48) - 24;
                term.selection = lorv_vt::Selection(type, {line, a}, lorv_vt::Side(b & 1));
                term.selection->update({line + b % 8, b}, lorv_vt::Side(a & 1));
                (void)term.selection_to_string();
                break;
            }
            case 4: (void)term.full_text(); break;
            case 5:
                if (re) (void)re->next_right(term, {int(a % 48) - 24, b});
                break;
            case 6: term.reset(); break;
            case 7: term.clear_screen(lorv_vt::ClearMode(a % 4)); break;
            case 8: (void)term.take_damage(); break;
            // 0xf9 to 0xff end here, having used up their operands.
            default: break;
        }
    }
    (void)term.full_text();
    return 0;
}
