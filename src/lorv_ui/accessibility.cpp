/*
 * Turns the accessibility trees of successive frames into the events a client hears, and text
 * edits into small byte ranges. AccessTree::add fills a tree and its key index together;
 * access_changes then pairs the nodes of two trees by key, since an index means something only
 * within its own tree. Texts are compared there by revision, not content, while text_delta and
 * line_text_changes work on the strings themselves and share no state with the tree.
 */
#include "lorv_ui/accessibility.hpp"

#include <algorithm>
#include <functional>

namespace lorv::ui {

namespace {

class FixedText final : public AccessText {
public:
    // The hash reads the member text_, because the parameter has been moved from by then. A caret
    // of -1 contributes 0, so the revision is then the plain hash of the text.
    FixedText(std::string text, int caret, std::optional<std::pair<int, int>> selection)
        : text_(std::move(text)), caret_(caret), selection_(selection), revision_(std::hash<std::string>{}(text_) ^ (static_cast<std::uint64_t>(caret + 1) * 0x9e3779b97f4a7c15ull)) {}
    std::string text() const override { return text_; }
    int caret() const override { return caret_; }
    std::optional<std::pair<int, int>> selection() const override { return selection_; }
    std::uint64_t revision() const override { return revision_; }

private:
    std::string text_;
    int caret_;
    std::optional<std::pair<int, int>> selection_;
    // Must stay declared after text_: members are initialised in declaration order and this one
    // hashes text_.
    std::uint64_t revision_;
};

// UTF-8 continuation bytes have the form 10xxxxxx: 0xA9 & 0xC0 gives 0x80, while the lead byte
// 0xC3 gives 0xC0.
bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

struct RoleName {
    AccessRole role;
    const char* name;
};
// access_role_name searches this table, so a role without a row here reads as "none".
constexpr RoleName kRoleNames[] = {
    {AccessRole::None, "none"},
    {AccessRole::Window, "window"},
    {AccessRole::Group, "group"},
    {AccessRole::Label, "label"},
    {AccessRole::Button, "button"},
    {AccessRole::Switch, "switch"},
    {AccessRole::CheckBox, "check box"},
    {AccessRole::Radio, "radio button"},
    {AccessRole::Select, "select"},
    {AccessRole::Slider, "slider"},
    {AccessRole::TextInput, "text input"},
    {AccessRole::List, "list"},
    {AccessRole::ListItem, "list item"},
    {AccessRole::TabList, "tab list"},
    {AccessRole::Tab, "tab"},
    {AccessRole::Menu, "menu"},
    {AccessRole::MenuItem, "menu item"},
    {AccessRole::Dialog, "dialog"},
    {AccessRole::Tooltip, "tooltip"},
    {AccessRole::Alert, "alert"},
    {AccessRole::Terminal, "terminal"},
    {AccessRole::Tree, "tree"},
    {AccessRole::TreeItem, "tree item"},
    {AccessRole::Document, "document"},
    {AccessRole::SpinButton, "spin button"},
};

// The focus state is the window's to tell (a Focus event), not a node's change.
constexpr std::uint32_t kOwnStates = ~access_state::Focused;

// Compares keys in order, so two children that swapped places count as a change.
bool same_children(const AccessTree& a, const AccessNode& na, const AccessTree& b, const AccessNode& nb) {
    if (na.children.size() != nb.children.size()) return false;
    for (std::size_t i = 0; i < na.children.size(); ++i)
        if (a.nodes[static_cast<std::size_t>(na.children[i])].key != b.nodes[static_cast<std::size_t>(nb.children[i])].key)
            return false;
    return true;
}

}  // namespace

std::shared_ptr<const AccessText> fixed_access_text(std::string text, int caret, std::optional<std::pair<int, int>> selection) {
    return std::make_shared<FixedText>(std::move(text), caret, selection);
}

// Trims the common start, then the common end, and reports what lies between. From "é" (C3 A9) to
// "è" (C3 A8) one byte matches, but start steps back to 0, giving 2 bytes removed and the whole
// "è" inserted.
std::optional<TextDelta> text_delta(std::string_view before, std::string_view after) {
    if (before == after) return std::nullopt;
    std::size_t start = 0;
    const std::size_t shorter = std::min(before.size(), after.size());
    while (start < shorter && before[start] == after[start]) ++start;
    auto inside = [](std::string_view t, std::size_t at) { return at < t.size() && continuation_byte(t[at]); };
    while (start > 0 && (inside(before, start) || inside(after, start))) --start;
    // The end may use only bytes the start has not claimed, or the two would overlap in the
    // shorter text: "aa" to "aaa" has start 2, so tail stays 0 and "a" is inserted at 2.
    std::size_t tail = 0;
    while (tail < shorter - start && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
    // The common end starts on a character boundary of both.
    while (tail > 0 && continuation_byte(before[before.size() - tail])) --tail;
    TextDelta d;
    d.position = static_cast<int>(start);
    d.removed = static_cast<int>(before.size() - tail - start);
    d.inserted = std::string(after.substr(start, after.size() - tail - start));
    return d;
}

std::vector<TextDelta> line_text_changes(std::string_view before, std::string_view after) {
    std::vector<TextDelta> out;
    auto d = text_delta(before, after);
    if (!d) return out;
    if (d->position == 0 && !before.empty() && !after.empty()) {
        // Where `after` begins inside `before`, at a line's start: what is
        // above was dropped when the rest of `before` (its last line may
        // have grown since) leads `after`.
        const std::string_view first = after.substr(0, after.find('\n'));
        // Tries the fewest dropped lines first. From "a\nb\nc" to "b\nc\nd" the cut at 1 leaves
        // "b\nc", so the result is 2 bytes removed at 0, then "\nd" inserted at 3.
        for (std::size_t cut = before.find('\n'); cut != std::string_view::npos; cut = before.find('\n', cut + 1)) {
            const std::string_view rest = before.substr(cut + 1);
            if (!rest.starts_with(first)) continue;
            const std::size_t last_line = rest.rfind('\n');
            // Length of the complete lines in `rest`, which have to match exactly; the unfinished
            // last line is left for text_delta. With no line feed it is 0, and the first-line test
            // above decides alone.
            const std::size_t must = last_line == std::string_view::npos ? 0 : last_line + 1;
            if (after.substr(0, must) != rest.substr(0, must)) continue;
            out.push_back(TextDelta{0, static_cast<int>(cut + 1), {}});
            if (auto more = text_delta(rest, after)) out.push_back(std::move(*more));
            return out;
        }
    }
    out.push_back(std::move(*d));
    return out;
}

// by_key_ is filled by add alone, so a node pushed straight into `nodes` is not found here.
int AccessTree::index_of(std::uint64_t key) const {
    auto it = by_key_.find(key);
    return it == by_key_.end() ? -1 : it->second;
}

// The result points into `nodes`, so a later add or clear can leave it dangling.
const AccessNode* AccessTree::find(std::uint64_t key) const {
    int i = index_of(key);
    return i < 0 ? nullptr : &nodes[static_cast<std::size_t>(i)];
}

int AccessTree::add(AccessNode node, int parent) {
    // Only the first node becomes a root; a later one given no parent hangs under node 0.
    if (parent < 0 && !nodes.empty()) parent = 0;
    const int index = static_cast<int>(nodes.size());
    node.parent = parent;
    if (by_key_.contains(node.key) || node.key == 0) {
        // Drawn twice under one id, or with none: its place names it.
        const std::uint64_t base = parent < 0 ? 0 : nodes[static_cast<std::size_t>(parent)].key;
        // The count of siblings so far tells apart nodes that share an id under one parent, and
        // gives the same key next frame if the order holds.
        const std::size_t order = parent < 0 ? 0 : nodes[static_cast<std::size_t>(parent)].children.size();
        std::uint64_t key = (base ^ 0x61636365ull) * 1099511628211ull + order * 0x9e3779b97f4a7c15ull +
                            static_cast<std::uint64_t>(node.info.role);
        while (by_key_.contains(key) || key == 0) key = key * 1099511628211ull + 1;
        node.key = key;
    }
    by_key_.emplace(node.key, index);
    nodes.push_back(std::move(node));
    // The parent is looked up by index again, as push_back may have moved every node.
    if (parent >= 0) nodes[static_cast<std::size_t>(parent)].children.push_back(index);
    return index;
}

int AccessTree::find_if(const std::function<bool(const AccessNode&)>& pred) const {
    if (nodes.empty()) return -1;
    std::vector<int> stack{0};
    while (!stack.empty()) {
        int i = stack.back();
        stack.pop_back();
        const AccessNode& n = nodes[static_cast<std::size_t>(i)];
        if (pred(n)) return i;
        // Pushed in reverse so that the first child is popped first, which keeps the visit in tree
        // order.
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) stack.push_back(*it);
    }
    return -1;
}

std::vector<AccessEvent> access_changes(const AccessTree& before, const AccessTree& after) {
    std::vector<AccessEvent> out;
    if (after.empty()) return out;
    // Key 0 stands for no focus, which works because add never leaves a node with that key. Losing
    // the focus altogether therefore raises no event.
    const std::uint64_t focus_before = before.focused >= 0 ? before.nodes[static_cast<std::size_t>(before.focused)].key : 0;
    const std::uint64_t focus_after = after.focused >= 0 ? after.nodes[static_cast<std::size_t>(after.focused)].key : 0;
    // A list that draws its rows anew keeps their places: the focused row
    // that now reads otherwise is another row, and the focus news again.
    bool refocus = false;
    if (focus_after && focus_after == focus_before) {
        const AccessNode* was = before.find(focus_after);
        refocus = was && was->info.name != after.nodes[static_cast<std::size_t>(after.focused)].info.name;
    }
    if (focus_after && (focus_after != focus_before || refocus)) out.push_back({AccessEventKind::Focus, focus_after});
    // Walks the new tree only: a node that is gone has no event of its own and shows as a change
    // in its surviving parent's children.
    for (const AccessNode& n : after.nodes) {
        const AccessNode* old = before.find(n.key);
        if (!old) {
            // A new notice is spoken as it appears; other new nodes are
            // announced through their parent's children.
            if (n.info.role == AccessRole::Alert) out.push_back({AccessEventKind::Alert, n.key});
            continue;
        }
        if (old->info.name != n.info.name) out.push_back({AccessEventKind::NameChanged, n.key});
        if (old->info.description != n.info.description) out.push_back({AccessEventKind::DescriptionChanged, n.key});
        if (old->info.value != n.info.value) out.push_back({AccessEventKind::ValueChanged, n.key});
        if ((old->info.states & kOwnStates) != (n.info.states & kOwnStates))
            out.push_back({AccessEventKind::StateChanged, n.key});
        // A live source shared by both trees is the same object and is skipped. A field's text
        // made anew each frame is another object, but equal text and caret give an equal revision,
        // so no event follows.
        if (n.info.text && old->info.text && n.info.text != old->info.text &&
            n.info.text->revision() != old->info.text->revision())
            out.push_back({AccessEventKind::TextChanged, n.key});
        if (!same_children(before, *old, after, n)) out.push_back({AccessEventKind::ChildrenChanged, n.key});
    }
    return out;
}

const char* access_role_name(AccessRole role) {
    for (const auto& r : kRoleNames)
        if (r.role == role) return r.name;
    return "none";
}

}  // namespace lorv::ui
