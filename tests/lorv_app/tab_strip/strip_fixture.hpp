/*
 * Draws the tab strip and, when there is one, the sidebar from plain fields that a test fills in,
 * and records what the user's input asks for. Each draw first takes up a finished drag, then
 * builds a fresh model from the fields and lays out the area. Input reaches the ops callbacks,
 * which append lines to the log and in some cases change the fields too. A test sets its fields,
 * calls open_area, sends events, and redraws before it looks at the scene for a change it made to
 * the fields.
 */
#pragma once
// The tab area drawn from a model the test owns, on the test platform; its
// operations are written to a log, and a new order is applied to the model
// as the window would apply it.

#include <cstdio>
#include <string>
#include <vector>

#include "lorv_app/tab_strip/tab_area.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_kit/kit_fixture.hpp"

namespace tab_strip_testing {

namespace ts = lorv_app::tab_strip;
using namespace lorv::ui;

class AreaTest : public lorv::kit::testing::KitTest {
protected:
    std::vector<ts::TabInfo> tabs;
    std::size_t active = 0;
    ts::AreaSettings settings;
    std::vector<ts::HostGroup> hosts;
    std::function<std::vector<ts::HostGroup>()> hosts_when_shown;
    std::vector<ts::ShellEntry> shells;
    bool key_hints = false;
    std::vector<std::string> log;
    // The last order a drag produced, as old indices in their new places. It is not cleared
    // between drags, so a test that expects no reorder has to clear it first.
    std::vector<std::size_t> applied;
    // Assigned while drawing, so st() and the helpers built on it need open_area to have run.
    Entity<ts::AreaState> state;
    ts::AreaOps ops;
    bool sidebar = false;

    void SetUp() override {
        KitTest::SetUp();
        // Makes a callback that logs its name and the tab index, such as "close 0"; the name is
        // captured by value because the callback outlives this call.
        const auto note = [this](std::string what) { return [this, what](std::size_t i) { log.push_back(what + " " + std::to_string(i)); }; };
        ops.activate = [this](std::size_t i) {
            active = i;
            log.push_back("activate " + std::to_string(i));
        };
        ops.close_tab = note("close");
        ops.close_others = note("close_others");
        ops.close_right = note("close_right");
        ops.copy_tab = note("copy_tab");
        ops.mark_unread = note("mark_unread");
        ops.rename_tab = note("rename");
        ops.set_group = [this](std::size_t i, std::optional<ts::GroupKey> k) {
            tabs.at(i).group = k;
            log.push_back("group " + std::to_string(i) + " " + (k ? k->encode() : "-"));
        };
        ops.rename_group = [this](std::optional<ts::GroupKey> k) { log.push_back("rename_group " + (k ? k->encode() : "-")); };
        ops.new_tab = [this](std::optional<ts::ShellSpec> s, bool split) {
            log.push_back(std::string(split ? "split " : "new ") + (s ? s->program : "default"));
        };
        // Logs how many hosts were asked for, not which ones.
        ops.open_hosts = [this](std::vector<ts::Uuid> ids) { log.push_back("open " + std::to_string(ids.size())); };
        ops.title_double_click = [this] { log.push_back("double"); };
        ops.copy_text = [this](std::string t) { log.push_back("copy " + t); };
    }

    static ts::TabInfo tab(std::string label) {
        ts::TabInfo t;
        t.label = label;
        t.name = label;
        return t;
    }

    ts::AreaModel model() {
        ts::AreaModel m;
        m.tabs = tabs;
        m.active = active;
        m.settings = settings;
        m.hosts = hosts;
        m.hosts_when_shown = hosts_when_shown;
        m.shells = shells;
        m.key_hints = key_hints;
        return m;
    }

    void open_area(Size size = {1000, 400}) {
        open(
            [this](Window& w, Context<lorv::ui::testing::FnView>& cx) {
                state = ts::area_state(w, cx.app());
                // Taken before the area is built, so the frame that picks up a drop already shows
                // the new order and group.
                if (auto done = ts::take_finished_drag(state, tabs.size(), cx.app())) {
                    // The group change names its tab by id, so the index is looked up here, before
                    // the reorder below shifts the tabs.
                    if (done->group)
                        for (std::size_t i = 0; i < tabs.size(); ++i)
                            if (tabs[i].id == done->group->first) ops.set_group(i, done->group->second);
                    if (done->order) {
                        // With tabs one, two, three, the order {1, 0, 2} gives two, one, three.
                        // The tabs are gathered in a second vector because the indices refer to
                        // the old order.
                        applied = *done->order;
                        std::vector<ts::TabInfo> moved;
                        for (std::size_t i : applied) moved.push_back(tabs[i]);
                        tabs = std::move(moved);
                    }
                }
                auto area = ts::tab_area_of(model(), ops, state, w, cx.app());
                auto root = div().size_full().flex().flex_col();
                root.child(div().flex().items_center().h(px(40)).w_full().child(std::move(area.strip)));
                if (area.sidebar) root.child(div().flex().flex_1().child(std::move(area.sidebar)));
                return AnyElement(std::move(root));
            },
            size);
        redraw();
    }
    const ts::AreaState& st() { return *state.read(app); }
    Point chip(std::size_t i) { return st().tab_bounds.at(i).center(); }
    // Where the scene draws `label` (a little inside its first glyph).
    std::optional<Point> text_at(const std::string& label) {
        // The quotes make the whole text match, so "api" does not find "api-2". The first match in
        // the scene wins.
        const std::string quoted = "\"" + label + "\"";
        for (const auto& l : scene()) {
            if (!l.starts_with("text ") || l.find(quoted) == std::string::npos) continue;
            float x = 0, y = 0;
            // Shifts the drawn position 3 right and 4 up: a text at 40,100 gives the point 43,96.
            if (std::sscanf(l.c_str(), "text %f,%f", &x, &y) == 2) return Point{x + 3, y - 4};
        }
        return std::nullopt;
    }
    // A point inside the new-tab button (an icon, no text to find).
    std::optional<Point> plus_button() {
        for (const auto& l : scene())
            if (l.find("icons/plus.svg") != std::string::npos) {
                float x = 0, y = 0;
                std::sscanf(l.c_str(), "icon %f,%f", &x, &y);
                return Point{x + 6, y + 6};
            }
        return std::nullopt;
    }
    void right_click(Point p) {
        press(p, MouseButton::Right);
        release(p, MouseButton::Right);
    }
};

}  // namespace tab_strip_testing
