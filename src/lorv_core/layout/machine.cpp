/*
 * Implements the split-pane trees, the bookkeeping between tabs and pane records, and the JSON
 * form of both. Tree edits recurse from a node, `a` before `b`, and rewrite the matching node in
 * place. Pane records live in a flat list beside the trees, linked only by pane id: register_pane
 * adds to it and collect_orphan_panes finds records that no tree shows. Reading goes through
 * read_node and read_split, which call each other and carry the depth along;
 * Codec<PaneNode>::write produces the same shape.
 */
#include "lorv_core/layout/machine.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "lorv_core/base/json.hpp"
#include "lorv_core/config/config.hpp"

namespace lorv_core::layout::machine {

// --- split trees --------------------------------------------------------------

PaneNode PaneNode::leaf(PaneId pane) {
    PaneNode n;
    n.node = Leaf{pane};
    return n;
}

// Stores the ratio as given; clamping to kMinRatio and kMaxRatio happens in read_split.
PaneNode PaneNode::split(Axis axis, float ratio, PaneNode a, PaneNode b) {
    PaneNode n;
    n.node = Split{axis, ratio, Box<PaneNode>(std::move(a)), Box<PaneNode>(std::move(b))};
    return n;
}

namespace {
bool holds(const PaneNode& n, PaneId pane) {
    const auto* l = n.as_leaf();
    return l && l->pane == pane;
}
}  // namespace

// The || stops at the first match, so one leaf at most is split even if `target` occurs twice.
// Callers must keep depth() within kMaxSplitDepth, because read_split refuses deeper trees.
bool PaneNode::split_leaf(PaneId target, PaneId new_pane, Axis axis, float ratio, bool new_first) {
    if (auto* s = as_split())
        return s->a->split_leaf(target, new_pane, axis, ratio, new_first) ||
               s->b->split_leaf(target, new_pane, axis, ratio, new_first);
    if (!holds(*this, target)) return false;
    PaneNode mine = leaf(target);
    PaneNode fresh = leaf(new_pane);
    *this = new_first ? split(axis, ratio, std::move(fresh), std::move(mine))
                      : split(axis, ratio, std::move(mine), std::move(fresh));
    return true;
}

// A lone leaf cannot remove itself, so it reports OnlyLeaf and stays unchanged. Removing 2 from
// split(1, split(2, 3)) finds it one level down, where leaf 3 replaces the inner split, leaving
// split(1, 3).
LeafRemoval PaneNode::remove_leaf(PaneId pane) {
    auto* s = as_split();
    if (!s) return holds(*this, pane) ? LeafRemoval::OnlyLeaf : LeafRemoval::NotFound;
    // The sibling is moved to a local first because it lives inside the split that the assignment
    // to *this destroys.
    if (holds(*s->a, pane) || holds(*s->b, pane)) {
        // The sibling takes the split's place, with its own axis and ratio.
        PaneNode sibling = std::move(holds(*s->a, pane) ? *s->b : *s->a);
        *this = std::move(sibling);
        return LeafRemoval::Removed;
    }
    // Neither child is the pane's leaf, so only a split below can hold it.
    if (s->a->remove_leaf(pane) == LeafRemoval::Removed) return LeafRemoval::Removed;
    return s->b->remove_leaf(pane) == LeafRemoval::Removed ? LeafRemoval::Removed : LeafRemoval::NotFound;
}

// Changes the first match only; the leaf keeps its place, and the axes and ratios around it stay
// as they were.
bool PaneNode::replace_leaf(PaneId old_pane, PaneId new_pane) {
    if (auto* s = as_split()) return s->a->replace_leaf(old_pane, new_pane) || s->b->replace_leaf(old_pane, new_pane);
    auto& l = std::get<Leaf>(node);
    if (l.pane != old_pane) return false;
    l.pane = new_pane;
    return true;
}

bool PaneNode::contains(PaneId pane) const {
    if (const auto* s = as_split()) return s->a->contains(pane) || s->b->contains(pane);
    return as_leaf()->pane == pane;
}

// Appends without clearing `out`, which lets collect_orphan_panes gather the panes of many tabs in
// one vector.
void PaneNode::collect_panes(std::vector<PaneId>& out) const {
    if (const auto* s = as_split()) {
        s->a->collect_panes(out);
        s->b->collect_panes(out);
    } else {
        out.push_back(as_leaf()->pane);
    }
}

std::vector<PaneId> PaneNode::pane_ids() const {
    std::vector<PaneId> out;
    collect_panes(out);
    return out;
}

// Counts splits, not nodes: a leaf is 0, and split(1, split(2, 3)) is 1 + max(0, 1) = 2.
std::size_t PaneNode::depth() const {
    const auto* s = as_split();
    return s ? 1 + std::max(s->a->depth(), s->b->depth()) : 0;
}

Workspace Workspace::fresh() {
    Workspace ws;
    ws.last_active = config::unix_now();
    return ws;
}

// --- tree helpers ---------------------------------------------------------------

base::Result<Tab*> find_tab(std::vector<Workspace>& workspaces, const WorkspaceId& workspace, const TabId& tab) {
    auto ws = std::find_if(workspaces.begin(), workspaces.end(), [&](const Workspace& w) { return w.id == workspace; });
    if (ws == workspaces.end())
        return base::fail(base::ErrorKind::NotFound, fmt::format("no workspace {} on this machine", workspace.to_string()));
    // The pointer returned refers into the workspace's own tab vector, so adding or removing tabs
    // can invalidate it.
    for (auto& t : ws->tabs)
        if (t.id == tab) return &t;
    return base::fail(base::ErrorKind::NotFound,
                      fmt::format("workspace {} has no tab {}", workspace.to_string(), tab.to_string()));
}

// Must run before the pane is placed in a tab, since a pane already shown is refused. Both
// refusals come before the first change, so a failed call leaves the machine as it was.
base::Result<void> register_pane(Machine& machine, PaneSeed seed, bool live) {
    auto taken = [&] {
        for (const auto& ws : machine.workspaces)
            for (const auto& tab : ws.tabs)
                if (tab.root.contains(seed.pane)) return true;
        return std::any_of(machine.panes.begin(), machine.panes.end(),
                           [&](const PaneRecord& r) { return r.id == seed.pane; });
    };
    if (taken())
        return base::fail(base::ErrorKind::InvalidInput, fmt::format("pane {} is already part of this machine's tree", seed.pane));
    if (machine.panes.size() >= kMaxPaneRecords)
        return base::fail(base::ErrorKind::InvalidInput,
                          fmt::format("this machine's tree already references {} panes", kMaxPaneRecords));
    PaneRecord r;
    r.id = seed.pane;
    r.cwd = std::move(seed.cwd);
    r.agent = std::move(seed.agent);
    r.shell = std::move(seed.shell);
    r.live = live;
    machine.panes.push_back(std::move(r));
    return {};
}

std::vector<PaneId> collect_orphan_panes(const Machine& machine) {
    // One sorted list of the shown panes keeps this linear-logarithmic; a
    // walk of every tree per record would be quadratic at the record limit.
    std::vector<PaneId> shown;
    for (const auto& ws : machine.workspaces)
        for (const auto& tab : ws.tabs) tab.root.collect_panes(shown);
    // binary_search below needs this order. With tabs showing 9 and 3 and records 7, 3, 9, the
    // sorted list is {3, 9} and the result is {7}.
    std::sort(shown.begin(), shown.end());
    std::vector<PaneId> out;
    for (const auto& r : machine.panes)
        if (!std::binary_search(shown.begin(), shown.end(), r.id)) out.push_back(r.id);
    return out;
}

// --- JSON ---------------------------------------------------------------------------

namespace {

constexpr std::string_view kNodeTags[] = {"Leaf", "Split"};

// Declared ahead because read_split and read_node call each other.
base::Result<PaneNode> read_node(const base::json::Value& v, std::size_t depth);

base::Result<const base::json::Value*> variant_body(const base::json::Value& v, std::string_view what) {
    if (!v.is_object()) return std::unexpected(base::json::invalid_type(v, what));
    return &v;
}

// Returns null only for an absent key; a key whose value is JSON null still gives a pointer. The
// pointer refers into `obj`.
const base::json::Value* find_key(const base::json::Value& obj, std::string_view key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

base::Result<PaneNode> read_leaf(const base::json::Value& body) {
    LORV_TRY(variant_body(body, "struct variant PaneNode::Leaf"));
    const auto* pane = find_key(body, "pane");
    if (!pane) return std::unexpected(base::json::missing_field("pane"));
    return PaneNode::leaf(LORV_TRY(base::json::from_value<PaneId>(*pane)));
}

base::Result<PaneNode> read_split(const base::json::Value& body, std::size_t depth) {
    LORV_TRY(variant_body(body, "struct variant PaneNode::Split"));
    // `depth` is the number of splits above this one, so levels 0 to 31 pass and a split at 32
    // fails. Testing before the children are read also bounds the recursion. Leaves are not
    // tested, so they may sit at level 32.
    if (depth >= kMaxSplitDepth)
        return std::unexpected(base::json::custom(fmt::format("split tree nested deeper than {} levels", kMaxSplitDepth)));
    const auto* axis = find_key(body, "axis");
    if (!axis) return std::unexpected(base::json::missing_field("axis"));
    Axis ax = LORV_TRY(base::json::from_value<Axis>(*axis));
    float ratio = 0.5f;
    // A missing ratio keeps 0.5, and a present one is pulled into range below: 0.01 becomes 0.05.
    if (const auto* r = find_key(body, "ratio")) ratio = LORV_TRY(base::json::from_value<float>(*r));
    // A number too large for a float reads as infinite, which JSON cannot
    // write back: the file saved next would not load.
    ratio = std::isfinite(ratio) ? std::clamp(ratio, kMinRatio, kMaxRatio) : 0.5f;
    // Both children are looked up before either is read, so a missing "b" is reported ahead of any
    // error inside "a".
    const auto* a = find_key(body, "a");
    if (!a) return std::unexpected(base::json::missing_field("a"));
    const auto* b = find_key(body, "b");
    if (!b) return std::unexpected(base::json::missing_field("b"));
    PaneNode na = LORV_TRY(read_node(*a, depth + 1));
    PaneNode nb = LORV_TRY(read_node(*b, depth + 1));
    return PaneNode::split(ax, ratio, std::move(na), std::move(nb));
}

// Expects an object with a single key naming the kind, such as {"Leaf":{"pane":3}}. A bare string
// always fails; the known tags just get a more exact message than unknown ones.
base::Result<PaneNode> read_node(const base::json::Value& v, std::size_t depth) {
    if (v.is_string()) {
        const auto& tag = v.get_ref<const std::string&>();
        if (tag == "Leaf" || tag == "Split")
            return std::unexpected(
                base::json::custom(fmt::format("invalid type: unit variant, expected struct variant PaneNode::{}", tag)));
        return std::unexpected(base::json::unknown_variant(tag, kNodeTags, 2));
    }
    if (!v.is_object()) return std::unexpected(base::json::invalid_type(v, "enum PaneNode"));
    // Also turns away the empty object, for which begin() below would have no element.
    if (v.size() != 1) return std::unexpected(base::json::invalid_length(v.size(), "map with a single key"));
    const auto& tag = v.begin().key();
    if (tag == "Leaf") return read_leaf(v.begin().value());
    if (tag == "Split") return read_split(v.begin().value(), depth);
    return std::unexpected(base::json::unknown_variant(tag, kNodeTags, 2));
}

}  // namespace

std::string debug_string(const LayoutDelta& d) {
    // The generic lambda is instantiated for each delta type, so a new alternative in LayoutDelta
    // needs its own Describe entry.
    return std::visit([](const auto& alt) { return base::json::debug_record(alt); }, d);
}

std::string debug_string(const Machine& m) { return base::json::debug_record(m); }
std::string debug_string(const Workspace& w) { return base::json::debug_record(w); }
std::string debug_string(const Tab& t) { return base::json::debug_record(t); }
// A node has a hand-written Codec and no field description, so its log form is its JSON.
std::string debug_string(const PaneNode& n) { return "PaneNode " + base::json::dump(base::json::to_value(n)); }
std::string debug_string(const PaneRecord& r) { return base::json::debug_record(r); }
std::string debug_string(const PaneSeed& s) { return base::json::debug_record(s); }
std::string debug_string(const AgentFacts& a) { return base::json::debug_record(a); }
std::string debug_string(const Attachment& a) { return base::json::debug_record(a); }

base::Result<Machine> parse_machine(std::string_view text) {
    Machine m = LORV_TRY(base::json::from_str<Machine>(text, {.skip_bom = true}));
    // "live" is one of the described fields, so the text may say true; the processes it spoke of
    // are not assumed to run after a load.
    for (auto& r : m.panes) r.live = false;
    return m;
}

}  // namespace lorv_core::layout::machine

namespace lorv_core::base::json {

using layout::machine::Axis;
using layout::machine::PaneNode;

// The root starts at depth 0; the limit in read_split counts from here.
Result<PaneNode> Codec<PaneNode>::read(const Value& v) { return layout::machine::read_node(v, 0); }

// Keys and tags must match what read_split and read_leaf look up. Each split nests its children
// two objects deeper: the tag's object, then the body.
Value Codec<PaneNode>::write(const PaneNode& n) {
    Value body = Value::object();
    if (const auto* s = n.as_split()) {
        body["axis"] = Codec<Axis>::write(s->axis);
        body["ratio"] = Codec<float>::write(s->ratio);
        body["a"] = write(*s->a);
        body["b"] = write(*s->b);
        Value out = Value::object();
        out["Split"] = std::move(body);
        return out;
    }
    body["pane"] = n.as_leaf()->pane;
    Value out = Value::object();
    out["Leaf"] = std::move(body);
    return out;
}

Result<Axis> Codec<Axis>::read(const Value& v) {
    // Matched exactly, including case; the spellings must stay the same as those in write below,
    // or saved trees would no longer load.
    static constexpr std::string_view names[] = {"horizontal", "vertical"};
    if (!v.is_string()) return std::unexpected(invalid_type(v, "variant identifier"));
    const auto& s = v.get_ref<const std::string&>();
    if (s == names[0]) return Axis::Horizontal;
    if (s == names[1]) return Axis::Vertical;
    return std::unexpected(unknown_variant(s, names, 2));
}

Value Codec<Axis>::write(Axis a) { return a == Axis::Horizontal ? "horizontal" : "vertical"; }

}  // namespace lorv_core::base::json
