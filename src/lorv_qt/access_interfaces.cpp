// The interfaces Qt's accessibility bridge asks: one per node of a
// window's tree, answering from the bridge's current tree by the node's
// key, and the window's own, the tree's root.

#include "lorv_qt/access_interfaces.hpp"

#include "lorv_qt/convert.hpp"

#include <QAccessibleInterface>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

namespace lorv::qt {

namespace {

using ui::AccessRole;
namespace st = ui::access_state;

// One pair of the role table: the toolkit's role and the one Qt is told.
struct RoleMap {
    AccessRole role;
    QAccessible::Role qt;
};
// Searched from the top by `qt_role`. Several roles may share a Qt role: a switch is told as a
// check box, and `qt_state` marks both as checkable to match.
constexpr RoleMap kRoles[] = {
    {AccessRole::None, QAccessible::NoRole},
    {AccessRole::Window, QAccessible::Window},
    {AccessRole::Group, QAccessible::Grouping},
    {AccessRole::Label, QAccessible::StaticText},
    {AccessRole::Button, QAccessible::Button},
    {AccessRole::Switch, QAccessible::CheckBox},
    {AccessRole::CheckBox, QAccessible::CheckBox},
    {AccessRole::Radio, QAccessible::RadioButton},
    {AccessRole::Select, QAccessible::ComboBox},
    {AccessRole::Slider, QAccessible::Slider},
    {AccessRole::TextInput, QAccessible::EditableText},
    {AccessRole::List, QAccessible::List},
    {AccessRole::ListItem, QAccessible::ListItem},
    {AccessRole::TabList, QAccessible::PageTabList},
    {AccessRole::Tab, QAccessible::PageTab},
    {AccessRole::Menu, QAccessible::PopupMenu},
    {AccessRole::MenuItem, QAccessible::MenuItem},
    {AccessRole::Dialog, QAccessible::Dialog},
    {AccessRole::Tooltip, QAccessible::ToolTip},
    {AccessRole::Alert, QAccessible::AlertMessage},
    {AccessRole::Terminal, QAccessible::Terminal},
    {AccessRole::Tree, QAccessible::Tree},
    {AccessRole::TreeItem, QAccessible::TreeItem},
    {AccessRole::Document, QAccessible::Document},
    {AccessRole::SpinButton, QAccessible::SpinBox},
};
// A role without a row in the table becomes `NoRole`, so a new `AccessRole` needs a row here
// before Qt can tell what it is.
QAccessible::Role qt_role(AccessRole r) {
    for (const auto& m : kRoles)
        if (m.role == r) return m.qt;
    return QAccessible::NoRole;
}

// Translates the state flags of a node. Most are copied one to one; selectable, checkable and
// collapsed are derived, partly from the role.
QAccessible::State qt_state(const ui::Accessible& a) {
    QAccessible::State s;
    s.focusable = a.has(st::Focusable);
    s.focused = a.has(st::Focused);
    s.selected = a.has(st::Selected);
    // There is no flag for this one: the role alone decides, whether or not the item is selected
    // now.
    s.selectable = a.role == AccessRole::ListItem || a.role == AccessRole::Tab || a.role == AccessRole::TreeItem;
    // The three two-state roles are checkable even if the element did not set the flag; other
    // roles need it.
    s.checkable = a.has(st::Checkable) || a.role == AccessRole::CheckBox || a.role == AccessRole::Switch ||
                  a.role == AccessRole::Radio;
    s.checked = a.has(st::Checked);
    s.expandable = a.has(st::Expandable);
    s.expanded = a.has(st::Expanded);
    // Told only of things that can expand. Expandable without Expanded is collapsed; a node with
    // neither flag is neither expanded nor collapsed.
    s.collapsed = a.has(st::Expandable) && !a.has(st::Expanded);
    s.disabled = a.has(st::Disabled);
    s.editable = a.has(st::Editable);
    s.passwordEdit = a.has(st::Protected);
    s.multiLine = a.has(st::Multiline);
    s.readOnly = a.has(st::ReadOnly);
    return s;
}

// The window's content rectangle `b` on the screen.
QRect screen_rect(QWindow* w, const ui::Bounds& b) {
    // Fractions are cut off, not rounded: an origin of 10.7 becomes 10 and a width of 99.9 becomes
    // 99. Only the origin is mapped to the screen; the size is taken over as it is.
    const QPoint origin = w->mapToGlobal(QPoint(int(b.origin.x), int(b.origin.y)));
    return QRect(origin, QSize(int(b.size.width), int(b.size.height)));
}

// A node of the tree. It names its node by key and reads it from the
// bridge on every call: the tree is replaced with each frame.
class NodeInterface final : public QAccessibleInterface,
                            public QAccessibleTextInterface,
                            public QAccessibleValueInterface,
                            public QAccessibleActionInterface {
public:
    // Holds the bridge without owning it, so the bridge must outlive the interface.
    NodeInterface(AccessBridge* bridge, std::uint64_t key) : bridge_(bridge), key_(key) {}

    // Null once the key is no longer in the tree. Each method that uses the result has to test it,
    // and the pointer must not be kept beyond the call, as the next tree replaces the nodes.
    const ui::AccessNode* node() const { return bridge_->node(key_); }

    bool isValid() const override { return node() != nullptr; }
    // A node has no QObject behind it; its key is its only identity.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return bridge_->surface(); }
    // Links between nodes are indices into the current tree's `nodes`, negative for no parent.
    // They are turned into a key at once, because an index means nothing in the next tree.
    QAccessibleInterface* parent() const override {
        const ui::AccessNode* n = node();
        if (!n || n->parent < 0) return nullptr;
        return bridge_->interface_for(bridge_->tree().nodes[static_cast<std::size_t>(n->parent)].key);
    }
    QAccessibleInterface* child(int index) const override {
        const ui::AccessNode* n = node();
        if (!n || index < 0 || index >= int(n->children.size())) return nullptr;
        return bridge_->interface_for(bridge_->tree().nodes[static_cast<std::size_t>(n->children[std::size_t(index)])].key);
    }
    int childCount() const override {
        const ui::AccessNode* n = node();
        return n ? int(n->children.size()) : 0;
    }
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    // A node never answers for the focus; `WindowInterface::focusChild` does that for the whole
    // tree.
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const ui::AccessNode* n = node();
        return n ? screen_rect(bridge_->surface(), n->bounds) : QRect();
    }
    QAccessible::Role role() const override {
        const ui::AccessNode* n = node();
        return n ? qt_role(n->info.role) : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        const ui::AccessNode* n = node();
        QAccessible::State s = n ? qt_state(n->info) : QAccessible::State();
        // An interface whose node is gone tells Qt so by this flag, in step with `isValid`.
        if (!n) s.invalid = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override;

    // Text: offsets as Qt counts them (UTF-16).
    void selection(int index, int* start, int* end) const override;
    int selectionCount() const override;
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override;
    void setCursorPosition(int) override {}
    // An `end` before `start` gives an empty text: without the clamp, `mid` would get a negative
    // length, and -1 means all the rest.
    QString text(int start, int end) const override { return bridge_->text_of(key_).mid(start, std::max(0, end - start)); }
    int characterCount() const override { return int(bridge_->text_of(key_).size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

    // Value.
    QVariant currentValue() const override {
        return value([](const ui::AccessValue& v) { return v.current; });
    }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override {
        return value([](const ui::AccessValue& v) { return v.max; });
    }
    QVariant minimumValue() const override {
        return value([](const ui::AccessValue& v) { return v.min; });
    }
    QVariant minimumStepSize() const override {
        return value([](const ui::AccessValue& v) { return v.step; });
    }

    // Actions.
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Shared by the four value getters: `f` picks one number and runs only when the node has a
    // value. Otherwise the result is an invalid QVariant, which differs from a value of 0.
    template <class F>
    QVariant value(F f) const {
        const ui::AccessNode* n = node();
        return n && n->info.value ? QVariant(f(*n->info.value)) : QVariant();
    }
    // The node's text in the form its own offsets refer to. `selection` and `cursorPosition` need
    // it to convert those offsets with `qt_offset`.
    std::string utf8() const {
        const ui::AccessNode* n = node();
        return n && n->info.text ? n->info.text->text() : std::string();
    }

    AccessBridge* bridge_;
    std::uint64_t key_;
};

// Compares pointers, so it relies on `interface_for` giving the same interface for a key each
// time. Null, a stranger or a vanished node gives -1.
int NodeInterface::indexOfChild(const QAccessibleInterface* child) const {
    const ui::AccessNode* n = node();
    if (!n || !child) return -1;
    for (std::size_t i = 0; i < n->children.size(); ++i)
        if (bridge_->interface_for(bridge_->tree().nodes[static_cast<std::size_t>(n->children[i])].key) == child) return int(i);
    return -1;
}

// Goes from the last child to the first, so where children overlap the later one wins. It looks at
// direct children only; a caller gets deeper by asking the child it received.
QAccessibleInterface* NodeInterface::childAt(int x, int y) const {
    for (int i = childCount() - 1; i >= 0; --i)
        if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
    return nullptr;
}

// Kinds of text other than name, description and value come back empty.
QString NodeInterface::text(QAccessible::Text t) const {
    const ui::AccessNode* n = node();
    if (!n) return {};
    switch (t) {
        case QAccessible::Name:
            return to_qstring(n->info.name);
        case QAccessible::Description:
            return to_qstring(n->info.description);
        case QAccessible::Value:
            // A value with its own text goes first, so a slider can tell its reading. Only without
            // one does the content of a text node stand in, and a terminal's content is left out
            // here.
            if (n->info.value) return to_qstring(n->info.value->text);
            // A secret field's characters are never told.
            if (n->info.text && !n->info.has(st::Protected) && n->info.role != AccessRole::Terminal) return bridge_->text_of(key_);
            return {};
        default:
            return {};
    }
}

// Offers text and value only while the node has them, so the answer for one key can change between
// trees. The casts are needed: each base class sits at its own address inside the object, and a
// plain `this` turned into `void*` would point at the wrong one. Actions are offered for any node
// that exists, even if its list is empty.
void* NodeInterface::interface_cast(QAccessible::InterfaceType type) {
    const ui::AccessNode* n = node();
    if (!n) return nullptr;
    switch (type) {
        case QAccessible::TextInterface:
            return n->info.text ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
        case QAccessible::ValueInterface:
            return n->info.value ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
        case QAccessible::ActionInterface:
            return static_cast<QAccessibleActionInterface*>(this);
        default:
            return nullptr;
    }
}

// There is at most one selection, so only index 0 can have a range. Both results are set to 0
// first, so each early return leaves an empty range and not unset numbers.
void NodeInterface::selection(int index, int* start, int* end) const {
    *start = *end = 0;
    const ui::AccessNode* n = node();
    if (index != 0 || !n || !n->info.text) return;
    // The range counts UTF-8 bytes, Qt counts UTF-16 units. In "aéb" the letter é takes two bytes
    // but one unit, so the byte offset 3 becomes 2.
    if (auto sel = n->info.text->selection()) {
        const std::string t = utf8();
        *start = qt_offset(t, sel->first);
        *end = qt_offset(t, sel->second);
    }
}

// Must agree with `selection`: 1 exactly when that one has a range to give for index 0.
int NodeInterface::selectionCount() const {
    const ui::AccessNode* n = node();
    return n && n->info.text && n->info.text->selection() ? 1 : 0;
}

int NodeInterface::cursorPosition() const {
    const ui::AccessNode* n = node();
    if (!n || !n->info.text) return 0;
    const int caret = n->info.text->caret();
    // A negative caret means there is none; Qt is told 0 then, and no conversion is tried.
    return caret < 0 ? 0 : qt_offset(utf8(), caret);
}

// Four names are replaced by Qt's own, which assistive tools know; others pass through unchanged.
// `doAction` maps the same four back, so a name added to one has to be added to the other.
QStringList NodeInterface::actionNames() const {
    QStringList out;
    const ui::AccessNode* n = node();
    if (!n) return out;
    for (const auto& a : n->info.actions) {
        if (a.name == "press")
            out << pressAction();
        else if (a.name == "toggle")
            out << toggleAction();
        else if (a.name == "increase")
            out << increaseAction();
        else if (a.name == "decrease")
            out << decreaseAction();
        else
            out << to_qstring(a.name);
    }
    // Focusing is not in the node's action list. It is offered when the node has something to
    // focus, and `doAction` handles it apart from the rest.
    if (n->focus) out << setFocusAction();
    return out;
}

// Does the reverse of `actionNames`. Focus goes to the bridge's `focus`, the rest to `run_action`
// under the toolkit's name: Qt's press action runs "press".
void NodeInterface::doAction(const QString& name) {
    if (name == setFocusAction()) {
        bridge_->focus(key_);
        return;
    }
    struct Named {
        QString qt;
        const char* ours;
    };
    const Named names[] = {{pressAction(), "press"}, {toggleAction(), "toggle"}, {increaseAction(), "increase"}, {decreaseAction(), "decrease"}};
    for (const auto& n : names)
        if (name == n.qt) {
            bridge_->run_action(key_, n.ours);
            return;
        }
    // Not one of Qt's names, so it is taken to be the toolkit's own, as `actionNames` gave it out.
    bridge_->run_action(key_, name.toStdString());
}

// The Qt window's own interface: the root of its tree.
class WindowInterface final : public QAccessibleInterface {
public:
    explicit WindowInterface(QWindow* w) : window_(w) {}

    // Looked up on each call and not kept, so the interface also works while the window has no
    // bridge; callers have to allow for null.
    AccessBridge* bridge() const { return bridge_of(window_); }
    // The first node is the root. Null without a bridge or with an empty tree, and the window then
    // has no children.
    const ui::AccessNode* root() const {
        AccessBridge* b = bridge();
        return b && !b->tree().empty() ? &b->tree().nodes[0] : nullptr;
    }
    bool isValid() const override { return window_ != nullptr; }
    QObject* object() const override { return window_; }
    QWindow* window() const override { return window_; }
    // The window hangs below the application's interface, which joins its tree to the rest of what
    // Qt reports.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
    QAccessibleInterface* child(int index) const override {
        const ui::AccessNode* r = root();
        if (!r || index < 0 || index >= int(r->children.size())) return nullptr;
        // `bridge()` needs no test here, because a root was found through it.
        return bridge()->interface_for(bridge()->tree().nodes[static_cast<std::size_t>(r->children[std::size_t(index)])].key);
    }
    int childCount() const override {
        const ui::AccessNode* r = root();
        return r ? int(r->children.size()) : 0;
    }
    int indexOfChild(const QAccessibleInterface* c) const override {
        for (int i = 0; i < childCount(); ++i)
            if (child(i) == c) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = childCount() - 1; i >= 0; --i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
        return nullptr;
    }
    // `focused` is an index into the nodes, negative when nothing has the focus. The node may lie
    // at any depth, not just among the window's direct children.
    QAccessibleInterface* focusChild() const override {
        AccessBridge* b = bridge();
        if (!b || b->tree().focused < 0) return nullptr;
        return b->interface_for(b->tree().nodes[static_cast<std::size_t>(b->tree().focused)].key);
    }
    QString text(QAccessible::Text t) const override {
        // The name is the window's title, not the name of the root node; other kinds of text are
        // empty.
        if (t == QAccessible::Name) return window_->title();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return window_->geometry(); }
    QAccessible::Role role() const override { return QAccessible::Window; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.active = window_->isActive();
        // The window counts as focused whenever it is active, even while a node inside it has the
        // focus.
        s.focused = window_->isActive();
        s.invisible = !window_->isVisible();
        return s;
    }

private:
    QWindow* window_;
};

}  // namespace

// Allocated with `new` and returned as a plain pointer: nothing here deletes it, so the caller has
// to see to its lifetime.
QAccessibleInterface* make_node_interface(AccessBridge* bridge, std::uint64_t key) { return new NodeInterface(bridge, key); }

// Needs no bridge yet, since the interface looks for one each time it is asked. Ownership passes
// to the caller as above.
QAccessibleInterface* make_window_interface(QWindow* window) { return new WindowInterface(window); }

}  // namespace lorv::qt
