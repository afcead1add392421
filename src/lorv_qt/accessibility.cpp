#include "lorv_qt/accessibility.hpp"

#include "lorv_qt/convert.hpp"
#include "lorv_ui/log.hpp"

#include <QAccessibleInterface>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <mutex>

namespace lorv::qt {

namespace {

using ui::AccessRole;
namespace st = ui::access_state;

// Bridged windows by their Qt window, for the factory.
std::unordered_map<const QObject*, AccessBridge*>& bridges() {
    static std::unordered_map<const QObject*, AccessBridge*> map;
    return map;
}
AccessBridge* bridge_of(const QObject* o) {
    auto it = bridges().find(o);
    return it == bridges().end() ? nullptr : it->second;
}

struct RoleMap {
    AccessRole role;
    QAccessible::Role qt;
};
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
};
QAccessible::Role qt_role(AccessRole r) {
    for (const auto& m : kRoles)
        if (m.role == r) return m.qt;
    return QAccessible::NoRole;
}

QAccessible::State qt_state(const ui::Accessible& a) {
    QAccessible::State s;
    s.focusable = a.has(st::Focusable);
    s.focused = a.has(st::Focused);
    s.selected = a.has(st::Selected);
    s.selectable = a.role == AccessRole::ListItem || a.role == AccessRole::Tab || a.role == AccessRole::TreeItem;
    s.checkable = a.has(st::Checkable) || a.role == AccessRole::CheckBox || a.role == AccessRole::Switch ||
                  a.role == AccessRole::Radio;
    s.checked = a.has(st::Checked);
    s.expandable = a.has(st::Expandable);
    s.expanded = a.has(st::Expanded);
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
    NodeInterface(AccessBridge* bridge, std::uint64_t key) : bridge_(bridge), key_(key) {}

    const ui::AccessNode* node() const { return bridge_->node(key_); }

    bool isValid() const override { return node() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return bridge_->surface(); }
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
    template <class F>
    QVariant value(F f) const {
        const ui::AccessNode* n = node();
        return n && n->info.value ? QVariant(f(*n->info.value)) : QVariant();
    }
    std::string utf8() const {
        const ui::AccessNode* n = node();
        return n && n->info.text ? n->info.text->text() : std::string();
    }

    AccessBridge* bridge_;
    std::uint64_t key_;
};

int NodeInterface::indexOfChild(const QAccessibleInterface* child) const {
    const ui::AccessNode* n = node();
    if (!n || !child) return -1;
    for (std::size_t i = 0; i < n->children.size(); ++i)
        if (bridge_->interface_for(bridge_->tree().nodes[static_cast<std::size_t>(n->children[i])].key) == child) return int(i);
    return -1;
}

QAccessibleInterface* NodeInterface::childAt(int x, int y) const {
    for (int i = childCount() - 1; i >= 0; --i)
        if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
    return nullptr;
}

QString NodeInterface::text(QAccessible::Text t) const {
    const ui::AccessNode* n = node();
    if (!n) return {};
    switch (t) {
        case QAccessible::Name:
            return to_qstring(n->info.name);
        case QAccessible::Description:
            return to_qstring(n->info.description);
        case QAccessible::Value:
            if (n->info.value) return to_qstring(n->info.value->text);
            // A secret field's characters are never told.
            if (n->info.text && !n->info.has(st::Protected) && n->info.role != AccessRole::Terminal) return bridge_->text_of(key_);
            return {};
        default:
            return {};
    }
}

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

void NodeInterface::selection(int index, int* start, int* end) const {
    *start = *end = 0;
    const ui::AccessNode* n = node();
    if (index != 0 || !n || !n->info.text) return;
    if (auto sel = n->info.text->selection()) {
        const std::string t = utf8();
        *start = qt_offset(t, sel->first);
        *end = qt_offset(t, sel->second);
    }
}

int NodeInterface::selectionCount() const {
    const ui::AccessNode* n = node();
    return n && n->info.text && n->info.text->selection() ? 1 : 0;
}

int NodeInterface::cursorPosition() const {
    const ui::AccessNode* n = node();
    if (!n || !n->info.text) return 0;
    const int caret = n->info.text->caret();
    return caret < 0 ? 0 : qt_offset(utf8(), caret);
}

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
    if (n->focus) out << setFocusAction();
    return out;
}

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
    bridge_->run_action(key_, name.toStdString());
}

// The Qt window's own interface: the root of its tree.
class WindowInterface final : public QAccessibleInterface {
public:
    explicit WindowInterface(QWindow* w) : window_(w) {}

    AccessBridge* bridge() const { return bridge_of(window_); }
    const ui::AccessNode* root() const {
        AccessBridge* b = bridge();
        return b && !b->tree().empty() ? &b->tree().nodes[0] : nullptr;
    }
    bool isValid() const override { return window_ != nullptr; }
    QObject* object() const override { return window_; }
    QWindow* window() const override { return window_; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
    QAccessibleInterface* child(int index) const override {
        const ui::AccessNode* r = root();
        if (!r || index < 0 || index >= int(r->children.size())) return nullptr;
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
    QAccessibleInterface* focusChild() const override {
        AccessBridge* b = bridge();
        if (!b || b->tree().focused < 0) return nullptr;
        return b->interface_for(b->tree().nodes[static_cast<std::size_t>(b->tree().focused)].key);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return window_->title();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return window_->geometry(); }
    QAccessible::Role role() const override { return QAccessible::Window; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.active = window_->isActive();
        s.focused = window_->isActive();
        s.invisible = !window_->isVisible();
        return s;
    }

private:
    QWindow* window_;
};


std::function<void(QAccessibleEvent*)>& sink() {
    static std::function<void(QAccessibleEvent*)> fn;
    return fn;
}

void send(QAccessibleEvent* ev) {
    if (sink())
        sink()(ev);
    else
        QAccessible::updateAccessibility(ev);
}

std::function<void(bool)>& listener() {
    static std::function<void(bool)> fn;
    return fn;
}

class Observer final : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override {
        ui::log_message(ui::LogLevel::Info, active ? "an assistive client listens: windows describe themselves"
                                                   : "no assistive client listens any more");
        if (listener()) listener()(active);
    }
};

std::unordered_map<const QObject*, bool>& windows() {
    static std::unordered_map<const QObject*, bool> map;
    return map;
}

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* w = qobject_cast<QWindow*>(object);
    if (!w || !windows().contains(w)) return nullptr;
    return new WindowInterface(w);
}

}  // namespace

void track_window(QWindow* window, bool shown) {
    if (shown)
        windows()[window] = true;
    else
        windows().erase(window);
}

void set_accessibility_sink(std::function<void(QAccessibleEvent*)> fn) { sink() = std::move(fn); }

int qt_offset(std::string_view text, int bytes) {
    bytes = std::clamp(bytes, 0, int(text.size()));
    return int(QString::fromUtf8(text.data(), bytes).size());
}

AccessBridge::AccessBridge(QWindow* surface) : surface_(surface) {
    bridges()[surface_] = this;
    // Clients keep the application's children they were told of: the
    // window is news to them now that it describes itself.
    if (QAccessibleInterface* w = window_interface()) {
        QAccessibleEvent ev(w, QAccessible::ObjectCreated);
        send(&ev);
    }
    text_timer_.setSingleShot(true);
    text_timer_.setInterval(250);
    QObject::connect(&text_timer_, &QTimer::timeout, [this] { compare_texts(); });
}

AccessBridge::~AccessBridge() {
    bridges().erase(surface_);
    for (auto& [key, id] : ids_) QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* AccessBridge::window_interface() const { return QAccessible::queryAccessibleInterface(surface_); }

QAccessibleInterface* AccessBridge::interface_for(std::uint64_t key) {
    if (key == ui::kWindowAccessKey) return window_interface();
    if (!tree_.find(key)) return nullptr;
    if (auto it = ids_.find(key); it != ids_.end()) return QAccessible::accessibleInterface(it->second);
    auto* iface = new NodeInterface(this, key);
    ids_[key] = QAccessible::registerAccessibleInterface(iface);
    return iface;
}

void AccessBridge::drop_interface(std::uint64_t key) {
    if (auto it = ids_.find(key); it != ids_.end()) {
        QAccessible::deleteAccessibleInterface(it->second);
        ids_.erase(it);
    }
    texts_.erase(key);
    told_.erase(key);
}

const QString& AccessBridge::text_of(std::uint64_t key) {
    static const QString none;
    const ui::AccessNode* n = tree_.find(key);
    if (!n || !n->info.text) return none;
    TextCache& c = texts_[key];
    const std::uint64_t rev = n->info.text->revision();
    if (c.revision != rev || !c.read) {
        c.revision = rev;
        c.read = true;
        c.text = n->info.has(ui::access_state::Protected) ? QString() : to_qstring(n->info.text->text());
    }
    return c.text;
}

void AccessBridge::update(const ui::AccessTree& tree, const std::vector<ui::AccessEvent>& changes) {
    // Nodes that go: their parents (still in the old tree) are told while
    // the clients can still ask about them.
    std::vector<std::uint64_t> gone;
    for (const auto& n : tree_.nodes)
        if (!tree.find(n.key)) gone.push_back(n.key);
    for (std::uint64_t key : gone) {
        auto it = ids_.find(key);
        if (it == ids_.end()) continue;
        const ui::AccessNode* n = tree_.find(key);
        // Only the top of a removed subtree is told.
        if (n && n->parent >= 0 && tree.find(tree_.nodes[static_cast<std::size_t>(n->parent)].key)) {
            QAccessibleEvent ev(QAccessible::accessibleInterface(it->second), QAccessible::ObjectDestroyed);
            send(&ev);
        }
    }
    // The states each changed node had: only the states that changed are told.
    old_states_.clear();
    for (const auto& change : changes)
        if (change.kind == ui::AccessEventKind::StateChanged)
            if (const ui::AccessNode* n = tree_.find(change.key)) old_states_[change.key] = n->info.states;
    tree_ = tree;
    for (std::uint64_t key : gone) drop_interface(key);
    if (tree_.empty()) {
        texts_.clear();
        told_.clear();
        return;
    }
    for (const auto& change : changes) tell(change);
    // New live texts start as told: only what they gain later is news.
    for (const auto& n : tree_.nodes)
        if (n.info.text && !told_.contains(n.key))
            told_[n.key] = Told{n.info.text->revision(), n.info.has(ui::access_state::Protected) ? std::string() : n.info.text->text(),
                                n.info.text->caret()};
}

void AccessBridge::tell(const ui::AccessEvent& change) {
    const ui::AccessNode* n = tree_.find(change.key);
    if (!n) return;
    using K = ui::AccessEventKind;
    // A client learns of a node through an event only once it has seen the
    // node's parent; changes of nodes nobody asked about are not news.
    const bool seen = ids_.contains(change.key);
    switch (change.kind) {
        case K::Focus: {
            QAccessibleEvent ev(interface_for(change.key), QAccessible::Focus);
            send(&ev);
            return;
        }
        case K::Alert: {
            QAccessibleEvent ev(interface_for(change.key), QAccessible::Alert);
            send(&ev);
            return;
        }
        case K::NameChanged:
        case K::DescriptionChanged:
            if (seen) {
                QAccessibleEvent ev(interface_for(change.key),
                                    change.kind == K::NameChanged ? QAccessible::NameChanged : QAccessible::DescriptionChanged);
                send(&ev);
            }
            return;
        case K::ValueChanged:
            if (seen && n->info.value) {
                QAccessibleValueChangeEvent ev(interface_for(change.key), n->info.value->current);
                send(&ev);
            }
            return;
        case K::StateChanged:
            if (seen) {
                const std::uint32_t was = old_states_.contains(change.key) ? old_states_[change.key] : 0;
                const std::uint32_t flipped = was ^ n->info.states;
                QAccessible::State changed;
                changed.checked = (flipped & st::Checked) != 0;
                changed.selected = (flipped & st::Selected) != 0;
                changed.expanded = (flipped & st::Expanded) != 0;
                changed.collapsed = (flipped & st::Expanded) != 0;
                changed.disabled = (flipped & st::Disabled) != 0;
                if (changed == QAccessible::State()) return;
                QAccessibleStateChangeEvent ev(interface_for(change.key), changed);
                send(&ev);
            }
            return;
        case K::TextChanged:
            if (seen) compare_texts();
            return;
        case K::ChildrenChanged: {
            if (!seen && change.key != ui::kWindowAccessKey) return;
            // The new children are announced; the old ones were above.
            for (int c : n->children) {
                const std::uint64_t key = tree_.nodes[static_cast<std::size_t>(c)].key;
                if (ids_.contains(key)) continue;
                QAccessibleEvent ev(interface_for(key), QAccessible::ObjectCreated);
                send(&ev);
            }
            return;
        }
    }
}

void AccessBridge::presented() {
    if (!tree_.empty() && !text_timer_.isActive()) text_timer_.start();
}

void AccessBridge::compare_texts() {
    for (const auto& n : tree_.nodes) {
        if (!n.info.text) continue;
        Told& told = told_[n.key];
        const std::uint64_t rev = n.info.text->revision();
        if (rev == told.revision) continue;
        const bool secret = n.info.has(ui::access_state::Protected);
        std::string now = secret ? std::string() : n.info.text->text();
        const int caret = n.info.text->caret();
        QAccessibleInterface* iface = interface_for(n.key);
        // Applied one after the other to what clients were told.
        std::string was = told.text;
        for (const ui::TextDelta& d : ui::line_text_changes(told.text, now)) {
            if (!iface) break;
            const int at = qt_offset(was, d.position);
            const QString removed = QString::fromUtf8(was.data() + d.position, d.removed);
            const QString inserted = to_qstring(d.inserted);
            if (!removed.isEmpty() && !inserted.isEmpty()) {
                QAccessibleTextUpdateEvent ev(iface, at, removed, inserted);
                send(&ev);
            } else if (!inserted.isEmpty()) {
                QAccessibleTextInsertEvent ev(iface, at, inserted);
                send(&ev);
            } else {
                QAccessibleTextRemoveEvent ev(iface, at, removed);
                send(&ev);
            }
            was.replace(static_cast<std::size_t>(d.position), static_cast<std::size_t>(d.removed), d.inserted);
        }
        if (caret != told.caret && caret >= 0 && iface) {
            QAccessibleTextCursorEvent ev(iface, qt_offset(now, caret));
            send(&ev);
        }
        told = Told{rev, std::move(now), caret};
    }
}

void listen_accessibility(std::function<void(bool)> changed) {
    static std::once_flag once;
    std::call_once(once, [] {
        QAccessible::installFactory(&factory);
        // The observer lives as long as the process: Qt keeps the pointer.
        static Observer observer;
        QAccessible::installActivationObserver(&observer);
    });
    listener() = std::move(changed);
    if (QAccessible::isActive() && listener()) {
        ui::log_message(ui::LogLevel::Info, "an assistive client listens: windows describe themselves");
        listener()(true);
    }
}

}  // namespace lorv::qt
