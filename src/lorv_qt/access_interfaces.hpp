#pragma once
// The accessibility interfaces of a bridged window's tree, made by the
// bridge: Qt owns each once it is registered.

#include "lorv_qt/accessibility.hpp"

#include <cstdint>

class QAccessibleInterface;
class QObject;
class QWindow;

namespace lorv::qt {

// Node `key` of `bridge`'s tree, read afresh from the bridge on every call.
QAccessibleInterface* make_node_interface(AccessBridge* bridge, std::uint64_t key);
// The window's own interface: the root of its tree.
QAccessibleInterface* make_window_interface(QWindow* window);
// The bridge of Qt window `window`, or null while it has none.
AccessBridge* bridge_of(const QObject* window);

}  // namespace lorv::qt
