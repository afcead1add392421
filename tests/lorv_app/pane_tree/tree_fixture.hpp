/*
 * Turns short strings into split trees and trees back into strings, so that a test can state a
 * shape before and after an operation as text. Leaves come from slot(), which makes one pending
 * pane per letter and records it in two maps, letter to slot and entity id to letter. parse()
 * takes its leaves from the first map and show() names them from the second, so a tree built by
 * hand must also use slot() to be printable.
 */
#pragma once
// Split trees of placeholder leaves on the test platform, written and read
// back in a compact form: "A", "h(A,B)", "v(A,h(B,C))"; ratios separately.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "lorv_app/pane_tree/pending_pane.hpp"
#include "lorv_app/pane_tree/tree.hpp"
#include "lorv_ui/test_platform.hpp"

namespace pane_tree_testing {

namespace pt = lorv_app::pane_tree;
using pt::Axis;
using pt::Pane;
using pt::PaneSlot;

class TreeTest : public ::testing::Test {
protected:
    lorv::ui::TestPlatform platform;
    lorv::ui::App app{platform};
    std::map<char, PaneSlot> slots;
    std::map<lorv::ui::EntityId, char> names;

    // Asking twice for a letter gives the same leaf, so separately parsed trees share entity ids
    // and can be compared.
    PaneSlot slot(char name) {
        if (auto it = slots.find(name); it != slots.end()) return it->second;
        auto e = app.new_entity<pt::PendingPane>([&](lorv::ui::Context<pt::PendingPane>&) {
            return pt::PendingPane(pt::PendingSpawn{std::uint64_t(name)}, "test");
        });
        auto s = PaneSlot::pending(e);
        slots.emplace(name, s);
        names[s.id()] = name;
        return s;
    }
    // Creates the leaf if the letter is new, so id('Z') is a real id that a tree without Z does
    // not contain.
    lorv::ui::EntityId id(char name) { return slot(name).id(); }

    // "h(A,B)" with every split at `ratio`.
    Pane parse(const std::string& text, float ratio = 0.5f) {
        std::size_t i = 0;
        return parse_at(text, i, ratio);
    }
    std::string show(const Pane& p) {
        if (const auto* l = p.as_leaf()) return std::string(1, names[l->slot.id()]);
        if (const auto* s = p.as_split())
            return std::string(s->axis == Axis::Horizontal ? "h(" : "v(") + show(*s->first) + "," + show(*s->second) + ")";
        return "-";
    }
    // The splits' stored ratios in pre-order.
    static void ratios(const Pane& p, std::vector<float>& out) {
        if (const auto* s = p.as_split()) {
            out.push_back(*s->ratio);
            ratios(*s->first, out);
            ratios(*s->second, out);
        }
    }
    static std::vector<float> ratios(const Pane& p) {
        std::vector<float> out;
        ratios(p, out);
        return out;
    }

private:
    // Checks no syntax: the text must be well formed, and 'h' and 'v' cannot name leaves. For
    // "h(A,B)" i goes 0, 2 (A), 3, 4 (B), 5, and ends at 6, just past the bracket, where an
    // enclosing split goes on.
    Pane parse_at(const std::string& t, std::size_t& i, float ratio) {
        if (t[i] == 'h' || t[i] == 'v') {
            const Axis axis = t[i] == 'h' ? Axis::Horizontal : Axis::Vertical;
            i += 2;  // "h("
            Pane a = parse_at(t, i, ratio);
            ++i;  // ","
            Pane b = parse_at(t, i, ratio);
            ++i;  // ")"
            return Pane::split_node(axis, std::move(a), std::move(b), ratio);
        }
        return Pane(slot(t[i++]));
    }
};

}  // namespace pane_tree_testing
