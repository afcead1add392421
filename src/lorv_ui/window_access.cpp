// The window's side of its accessibility tree: nodes opened while painting,
// the focused node found after the frame, changes handed to the platform,
// and the actions a client runs.

#include "lorv_ui/window.hpp"

namespace lorv::ui {

namespace {

bool holds_current(const AccessTree& tree, int index) {
    const AccessNode& n = tree.nodes[static_cast<std::size_t>(index)];
    if (n.info.has(access_state::Current)) return true;
    for (int c : n.children)
        if (holds_current(tree, c)) return true;
    return false;
}

int find_current(const AccessTree& tree, int index) {
    const AccessNode& n = tree.nodes[static_cast<std::size_t>(index)];
    if (n.info.has(access_state::Current)) return index;
    for (int c : n.children)
        if (int f = find_current(tree, c); f >= 0) return f;
    return -1;
}

// The item the keys of the focused node act on: the current item inside
// it, else inside the nearest node around it up to its dialog or menu (a
// palette's field and its list of rows); the focused node itself when none.
int current_item_around(const AccessTree& tree, int focused) {
    if (focused < 0) return focused;
    for (int at = focused; at > 0; at = tree.nodes[static_cast<std::size_t>(at)].parent) {
        if (holds_current(tree, at)) return find_current(tree, at);
        const AccessRole role = tree.nodes[static_cast<std::size_t>(at)].info.role;
        if (role == AccessRole::Menu) {
            // An open submenu is drawn beside its menu, a sibling after it,
            // and takes the keys while it holds the current item.
            const auto& around = tree.nodes[static_cast<std::size_t>(tree.nodes[static_cast<std::size_t>(at)].parent)].children;
            for (auto it = around.rbegin(); it != around.rend() && *it != at; ++it)
                if (tree.nodes[static_cast<std::size_t>(*it)].info.role == AccessRole::Menu && holds_current(tree, *it))
                    return find_current(tree, *it);
        }
        if (role == AccessRole::Dialog || role == AccessRole::Menu) break;
    }
    return focused;
}

bool labelled_by_row(AccessRole role) {
    switch (role) {
        case AccessRole::Switch:
        case AccessRole::CheckBox:
        case AccessRole::Radio:
        case AccessRole::Select:
        case AccessRole::Slider:
        case AccessRole::SpinButton:
        case AccessRole::TextInput:
            return true;
        default:
            return false;
    }
}

}  // namespace

int Window::branch_node(const AccessBranch& branch, Bounds bounds) {
    if (!branch.key) return access_stack_.back();
    if (const int at = next_access_.index_of(branch.key); at >= 0)
        return next_access_.nodes[static_cast<std::size_t>(at)].info.branch == branch.key ? at : access_stack_.back();
    // The heading is not drawn: the branch (and the branches it is in) is
    // made where its first row is.
    AccessNode node;
    node.key = branch.key;
    node.bounds = bounds;
    int parent = access_stack_.back();
    if (branch.info) {
        node.info = *branch.info;
        node.info.within.reset();
        if (branch.info->within) parent = branch_node(*branch.info->within, bounds);
    }
    node.info.branch = branch.key;
    return next_access_.add(std::move(node), parent);
}

bool Window::push_access(Accessible info, Bounds bounds, FocusId focus) {
    if (access_stack_.empty()) return false;
    AccessNode node;
    node.key = info.branch ? info.branch : current_global_id();
    if (focus) {
        info.states |= access_state::Focusable;
        // One element may both track a handle and carry an id: the handle
        // names the node when the id is shared with its siblings' paths.
        if (!node.key) node.key = focus * 0x9e3779b97f4a7c15ull;
    }
    const int parent = info.within ? branch_node(*info.within, bounds) : access_stack_.back();
    if (info.branch) {
        // Its rows came first (a heading drawn after them, as one being
        // dragged is): the node they made is the heading's.
        if (const int made = next_access_.index_of(info.branch); made >= 0 && next_access_.nodes[static_cast<std::size_t>(made)].info.branch == info.branch) {
            AccessNode& n = next_access_.nodes[static_cast<std::size_t>(made)];
            n.info = std::move(info);
            n.bounds = bounds;
            n.focus = focus;
            access_stack_.push_back(made);
            return true;
        }
    }
    node.info = std::move(info);
    node.bounds = bounds;
    node.focus = focus;
    access_stack_.push_back(next_access_.add(std::move(node), parent));
    return true;
}

void Window::note_access_text(std::string_view text) {
    if (access_stack_.size() < 2) return;
    AccessNode& node = next_access_.nodes[static_cast<std::size_t>(access_stack_.back())];
    if (node.info.role == AccessRole::Terminal) return;
    if (!node.inner_text.empty()) node.inner_text += ' ';
    node.inner_text += text;
}

void Window::publish_access_tree() {
    if (next_access_.empty()) {
        if (access_.empty()) return;
        // The client went away: the old tree is dropped, and the platform told.
        access_.clear();
        platform_->accessibility_changed(access_, {});
        return;
    }
    // The focused node: the focused element's own, else the innermost node
    // around it along the focus path.
    int focused = -1;
    if (focus_) {
        const std::vector<FocusId> path = focus_path(rendered_, focus_);
        for (auto it = path.rbegin(); it != path.rend() && focused < 0; ++it) {
            const FocusId id = *it;
            focused = next_access_.find_if([id](const AccessNode& n) { return n.focus == id; });
        }
        if (focused < 0) focused = next_access_.find_if([this](const AccessNode& n) { return n.focus == focus_; });
    }
    focused = current_item_around(next_access_, focused);
    next_access_.focused = focused;
    // Parents come before their children: a control the row's label names
    // (a switch beside "Wrap lines") takes the name of the row around it.
    for (AccessNode& n : next_access_.nodes) {
        if (!n.info.name.empty()) continue;
        // A control in a labelled row is called by the label, not by the
        // choices it draws.
        if (labelled_by_row(n.info.role))
            for (int at = n.parent; at > 0; at = next_access_.nodes[static_cast<std::size_t>(at)].parent) {
                const AccessNode& row = next_access_.nodes[static_cast<std::size_t>(at)];
                if (row.info.role != AccessRole::Group && row.info.role != AccessRole::ListItem) continue;
                n.info.name = row.info.name;
                if (n.info.description.empty()) n.info.description = row.info.description;
                break;
            }
        if (n.info.name.empty()) n.info.name = n.inner_text;
    }
    if (focused >= 0) next_access_.nodes[static_cast<std::size_t>(focused)].info.states |= access_state::Focused;
    const std::vector<AccessEvent> changes = access_changes(access_, next_access_);
    std::swap(access_, next_access_);
    next_access_.clear();
    access_stack_.clear();
    platform_->accessibility_changed(access_, changes);
}

bool Window::run_access_action(std::uint64_t key, std::string_view name) {
    const AccessNode* node = access_.find(key);
    if (!node) return false;
    for (const AccessAction& a : node->info.actions) {
        if (a.name != name || !a.run) continue;
        // The frame after may replace the tree: the action runs from a copy.
        auto run = a.run;
        app_.begin_update();
        run(*this, app_);
        app_.end_update();
        return true;
    }
    return false;
}

bool Window::focus_access_node(std::uint64_t key) {
    const AccessNode* node = access_.find(key);
    if (!node || !node->focus) return false;
    auto it = rendered_.focus_handles.find(node->focus);
    if (it == rendered_.focus_handles.end()) return false;
    focus(it->second);
    return true;
}

}  // namespace lorv::ui
