/*
 * Keeps a copy of a window's latest access tree and turns the differences between frames into Qt
 * accessibility events. listen_accessibility installs the factory that gives Qt the interface of a
 * tracked window, while interface_for makes and registers those of its nodes. update sends
 * removals out of the old tree, swaps in the new one and then passes the changes to tell; the
 * order matters, as nodes are looked up in tree_. Live texts also have a path of their own:
 * presented starts a timer, and compare_texts reports what differs from told_. The ids_ map is
 * both the interface cache and the record of which nodes clients have seen.
 */
#include "lorv_qt/accessibility.hpp"

#include "lorv_qt/access_interfaces.hpp"
#include "lorv_qt/convert.hpp"
#include "lorv_ui/log.hpp"

#include <QAccessibleInterface>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <mutex>

namespace lorv::qt {

namespace {

namespace st = ui::access_state;

// Bridged windows by their Qt window, for the window interfaces.
std::unordered_map<const QObject*, AccessBridge*>& bridges() {
    static std::unordered_map<const QObject*, AccessBridge*> map;
    return map;
}

std::function<void(QAccessibleEvent*)>& sink() {
    static std::function<void(QAccessibleEvent*)> fn;
    return fn;
}

// The callers build the event on their stack, so it is valid only during this call: a sink has to
// read what it needs before returning.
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
    // Without a listener a switch is only logged.
    void accessibilityActiveChanged(bool active) override {
        ui::log_message(ui::LogLevel::Info, active ? "an assistive client listens: windows describe themselves"
                                                   : "no assistive client listens any more");
        if (listener()) listener()(active);
    }
};

// Only membership counts: track_window stores true or erases the entry, so no window is ever held
// with false.
std::unordered_map<const QObject*, bool>& windows() {
    static std::unordered_map<const QObject*, bool> map;
    return map;
}

// The class name Qt passes is ignored. Null means this factory has nothing for the object, as for
// a window track_window was not told of.
QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* w = qobject_cast<QWindow*>(object);
    if (!w || !windows().contains(w)) return nullptr;
    return make_window_interface(w);
}

}  // namespace

AccessBridge* bridge_of(const QObject* o) {
    auto it = bridges().find(o);
    return it == bridges().end() ? nullptr : it->second;
}

void track_window(QWindow* window, bool shown) {
    if (shown)
        windows()[window] = true;
    else
        windows().erase(window);
}

void set_accessibility_sink(std::function<void(QAccessibleEvent*)> fn) { sink() = std::move(fn); }

// Decodes the text up to the offset and counts its UTF-16 units: in "aéb" the byte offset 3
// becomes 2, as é takes two bytes but one unit. Offsets below zero or past the end are clamped.
int qt_offset(std::string_view text, int bytes) {
    bytes = std::clamp(bytes, 0, int(text.size()));
    return int(QString::fromUtf8(text.data(), bytes).size());
}

AccessBridge::AccessBridge(QWindow* surface) : surface_(surface) {
    // Entered before the interface is asked for, so that bridge_of already finds this bridge when
    // the creation event goes out.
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

// Node interfaces read from this bridge, so they must not outlive it. The window's own interface
// is not in ids_ and stays with Qt; bridge_of answers null for the window from here on.
AccessBridge::~AccessBridge() {
    bridges().erase(surface_);
    for (auto& [key, id] : ids_) QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* AccessBridge::window_interface() const { return QAccessible::queryAccessibleInterface(surface_); }

QAccessibleInterface* AccessBridge::interface_for(std::uint64_t key) {
    if (key == ui::kWindowAccessKey) return window_interface();
    if (!tree_.find(key)) return nullptr;
    if (auto it = ids_.find(key); it != ids_.end()) return QAccessible::accessibleInterface(it->second);
    // Registering has a side effect: the entry in ids_ marks the node as seen, so tell reports its
    // later name, value and state changes.
    auto* iface = make_node_interface(this, key);
    ids_[key] = QAccessible::registerAccessibleInterface(iface);
    return iface;
}

void AccessBridge::drop_interface(std::uint64_t key) {
    if (auto it = ids_.find(key); it != ids_.end()) {
        QAccessible::deleteAccessibleInterface(it->second);
        ids_.erase(it);
    }
    // A key that comes back in a later frame must start afresh: update seeds told_ only for keys
    // it does not hold.
    texts_.erase(key);
    told_.erase(key);
}

const QString& AccessBridge::text_of(std::uint64_t key) {
    static const QString none;
    const ui::AccessNode* n = tree_.find(key);
    if (!n || !n->info.text) return none;
    TextCache& c = texts_[key];
    const std::uint64_t rev = n->info.text->revision();
    // The read flag covers the first call, when a text at revision 0 would match the new entry and
    // come back empty. The returned reference holds its text until the key is read again at
    // another revision or its entry is dropped.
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
        // When a list goes with its three rows, the list's parent is in the new tree and one event
        // is sent; the rows' parent is not, so they go silently.
        const ui::AccessNode* n = tree_.find(key);
        // Only the top of a removed subtree is told.
        if (n && n->parent >= 0 && tree.find(tree_.nodes[static_cast<std::size_t>(n->parent)].key)) {
            QAccessibleEvent ev(QAccessible::accessibleInterface(it->second), QAccessible::ObjectDestroyed);
            send(&ev);
        }
    }
    // The states each changed node had: only the states that changed are told.
    old_states_.clear();
    // Has to run before tree_ is replaced, as the old states are gone afterwards.
    for (const auto& change : changes)
        if (change.kind == ui::AccessEventKind::StateChanged)
            if (const ui::AccessNode* n = tree_.find(change.key)) old_states_[change.key] = n->info.states;
    tree_ = tree;
    // Dropped only now, because the destruction events above still carried these interfaces.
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
        // Focus and alerts go out even for a node no client has seen; interface_for then registers
        // it, and it counts as seen from here on.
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
                // The XOR keeps the bits that differ: Checked before and Checked with Disabled now
                // leaves Disabled. A node without an old entry counts as having had no states.
                const std::uint32_t flipped = was ^ n->info.states;
                QAccessible::State changed;
                changed.checked = (flipped & st::Checked) != 0;
                changed.selected = (flipped & st::Selected) != 0;
                changed.expanded = (flipped & st::Expanded) != 0;
                // Expanded and collapsed both follow the one Expanded bit, since a flip changes
                // the two together.
                changed.collapsed = (flipped & st::Expanded) != 0;
                changed.disabled = (flipped & st::Disabled) != 0;
                // Only states outside those mapped above flipped, so there is nothing to send.
                if (changed == QAccessible::State()) return;
                QAccessibleStateChangeEvent ev(interface_for(change.key), changed);
                send(&ev);
            }
            return;
        case K::TextChanged:
            if (seen) compare_texts();
            return;
        case K::ChildrenChanged: {
            // The window's interface is never entered in ids_, so its key needs this exception, or
            // new top-level nodes would go unannounced.
            if (!seen && change.key != ui::kWindowAccessKey) return;
            // The new children are announced; the old ones were above.
            for (int c : n->children) {
                const std::uint64_t key = tree_.nodes[static_cast<std::size_t>(c)].key;
                // A child with an interface is known already. The others get one just below, so a
                // repeated change does not announce them twice.
                if (ids_.contains(key)) continue;
                QAccessibleEvent ev(interface_for(key), QAccessible::ObjectCreated);
                send(&ev);
            }
            return;
        }
    }
}

void AccessBridge::activated() {
    if (tree_.focused < 0) return;
    tell({ui::AccessEventKind::Focus, tree_.nodes[static_cast<std::size_t>(tree_.focused)].key});
}

void AccessBridge::presented() {
    // A running timer is not restarted: with a frame every 16 ms, each restart would push the 250
    // ms deadline back and the comparison would never run.
    if (!tree_.empty() && !text_timer_.isActive()) text_timer_.start();
}

void AccessBridge::compare_texts() {
    for (const auto& n : tree_.nodes) {
        if (!n.info.text) continue;
        Told& told = told_[n.key];
        const std::uint64_t rev = n.info.text->revision();
        // An equal revision ends the work before the text is copied; the caret too is compared
        // only past this point.
        if (rev == told.revision) continue;
        const bool secret = n.info.has(ui::access_state::Protected);
        std::string now = secret ? std::string() : n.info.text->text();
        const int caret = n.info.text->caret();
        QAccessibleInterface* iface = interface_for(n.key);
        // Applied one after the other to what clients were told.
        std::string was = told.text;
        // Positions are byte offsets into the text as the earlier changes left it. The replace at
        // the end of each pass keeps `was` in step, so that the offset and the removed text are
        // taken from the right place.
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
            // For a protected text `now` is empty, so the clamp in qt_offset turns every caret
            // into 0.
            QAccessibleTextCursorEvent ev(iface, qt_offset(now, caret));
            send(&ev);
        }
        // Recorded even when there was no interface to send through, so the same revision is not
        // compared again.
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
    // A later call replaces the listener, though the factory and observer are installed only once.
    listener() = std::move(changed);
    if (QAccessible::isActive() && listener()) {
        ui::log_message(ui::LogLevel::Info, "an assistive client listens: windows describe themselves");
        listener()(true);
    }
}

}  // namespace lorv::qt
