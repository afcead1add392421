/*
 * Bundles a terminal, the processor that parses bytes into it and a listener that stores each
 * event it is sent. Tests feed bytes, then read the terminal's state or search the stored events,
 * which pile up over the life of the object.
 */
#pragma once
// A terminal with a recording listener, fed through the pane's processor.

#include <memory>
#include <string>
#include <vector>

#include "lorv_vt/processor.hpp"
#include "lorv_vt/terminal.hpp"

namespace lorv_vt_testing {

struct Recorder : lorv_vt::EventListener {
    std::vector<lorv_vt::Event> events;
    void send_event(lorv_vt::Event ev) override { events.push_back(std::move(ev)); }
    std::string writes() const {
        std::string s;
        for (const auto& e : events) {
            if (auto* w = std::get_if<lorv_vt::event::PtyWrite>(&e)) s += w->text;
        }
        return s;
    }
    template <class T>
    const T* first() const {
        for (const auto& e : events) {
            if (auto* v = std::get_if<T>(&e)) return v;
        }
        return nullptr;
    }
};

struct Vt {
    explicit Vt(int lines = 24, int cols = 80, lorv_vt::Config cfg = {})
        : rec(std::make_shared<Recorder>()), term(lines, cols, std::move(cfg), rec) {}

    Vt& feed(std::string_view bytes) {
        proc.advance(term, bytes);
        return *this;
    }
    // Visible screen rows, trailing blanks dropped, joined with "\n"; blank
    // rows at the bottom left out.
    std::string screen() const {
        std::vector<std::string> rows;
        for (int l = 0; l < term.screen_lines(); ++l) {
            rows.push_back(term.bounds_to_string({l, 0}, {l, term.columns() - 1}));
        }
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        std::string s;
        for (size_t i = 0; i < rows.size(); ++i) s += (i ? "\n" : "") + rows[i];
        return s;
    }
    lorv_vt::Cell cell(int line, int col) const { return term.grid().line(line).cell(col); }

    // Declared before term because members are initialised in this order and the terminal's
    // constructor is given the recorder.
    std::shared_ptr<Recorder> rec;
    lorv_vt::Terminal term;
    lorv_vt::Processor proc;
};

}  // namespace lorv_vt_testing
