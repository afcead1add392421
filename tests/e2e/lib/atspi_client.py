#!/usr/bin/python3
"""A screen reader's reading path, for the sessions: what Orca asks of the
accessibility bus, through pyatspi (Debian's python3-pyatspi, for the
system's /usr/bin/python3).

  atspi_client.py tree            the lorv application's tree, a node a line:
                                  depth, role, name, the states selected,
                                  checked, focused and expanded it has (tab
                                  separated)
  atspi_client.py dump            the same with every state worth telling,
                                  the description, the value and the
                                  actions, for a person reading the tree
  atspi_client.py pane            the first terminal's text, then a line
                                  "CURRENT\t<the line at the caret>"
  atspi_client.py text ROLE NAME  the text of the first node of role ROLE
                                  whose name holds NAME
  atspi_client.py children ROLE NAME
                                  the role and name of each child of that
                                  node, a line each (tab separated)
  atspi_client.py parent ROLE NAME
                                  the role and name of that node's parent
  atspi_client.py act ROLE NAME   runs that node's first action
  atspi_client.py where ROLE NAME the middle of that node on the screen,
                                  "X Y", for a pointer to press it
  atspi_client.py listen FILE     writes every focus, text insertion and
                                  checked-state event to FILE, a line each:
                                  kind, role, name, data, description (tab
                                  separated), until it is stopped

Exit status 3 while the bus shows no application "lorv".
"""

import signal
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

APP_NAME = "lorv"


def one_line(s):
    return (s or "").replace("\t", " ").replace("\n", "\\n")


def lorv_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == APP_NAME:
            # What the tree holds changes with every frame: read it afresh.
            try:
                app.set_cache_mask(Atspi.Cache.NONE)
                app.clear_cache()
            except Exception:
                pass
            return app
    return None


def walk(node, depth=0):
    yield depth, node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield from walk(child, depth + 1)


def app_nodes():
    """The lorv application's nodes with their depths, or None without it."""
    app = lorv_app()
    return None if app is None else walk(app)


STATES = (("selected", pyatspi.STATE_SELECTED), ("checked", pyatspi.STATE_CHECKED),
          ("focused", pyatspi.STATE_FOCUSED), ("expanded", pyatspi.STATE_EXPANDED))


def states_of(node):
    try:
        have = node.getState()
    except Exception:
        return ""
    return " ".join(word for word, state in STATES if have.contains(state))


def print_tree(line_of):
    nodes = app_nodes()
    if nodes is None:
        return 3
    for depth, node in nodes:
        try:
            print(line_of(depth, node))
        except Exception:
            continue
    return 0


def tree_line(depth, node):
    return f"{depth}\t{node.getRoleName()}\t{one_line(node.name)}\t{states_of(node)}"


MORE_STATES = STATES + (("expandable", pyatspi.STATE_EXPANDABLE),
                        ("focusable", pyatspi.STATE_FOCUSABLE), ("editable", pyatspi.STATE_EDITABLE),
                        ("disabled", None))


def all_states_of(node):
    try:
        have = node.getState()
    except Exception:
        return ""
    words = [word for word, state in MORE_STATES if state is not None and have.contains(state)]
    if not have.contains(pyatspi.STATE_SENSITIVE):
        words.append("disabled")
    return " ".join(words)


def extras_of(node):
    parts = []
    try:
        value = node.queryValue()
        parts.append(f"value={value.currentValue:g} min={value.minimumValue:g} max={value.maximumValue:g}"
                     f" step={value.minimumIncrement:g}")
    except Exception:
        pass
    try:
        action = node.queryAction()
        parts.append("actions=" + ",".join(action.getName(i) for i in range(action.nActions)))
    except Exception:
        pass
    return " ".join(parts)


def dump_line(depth, node):
    return (f"{'  ' * depth}{node.getRoleName()}\t{one_line(node.name)}\t{one_line(node.description)}"
            f"\t{all_states_of(node)}\t{extras_of(node)}")


def find_node(role, name):
    nodes = app_nodes()
    if nodes is None:
        return None
    for _, node in nodes:
        try:
            if node.getRoleName() == role and name in (node.name or ""):
                return node
        except Exception:
            continue
    return None


def print_text(role, name):
    node = find_node(role, name)
    if node is None:
        return 1
    print(node.queryText().getText(0, -1))
    return 0


def print_children(role, name):
    node = find_node(role, name)
    if node is None:
        return 1
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            print(f"{child.getRoleName()}\t{one_line(child.name)}")
    return 0


def print_parent(role, name):
    node = find_node(role, name)
    parent = None if node is None else node.parent
    if parent is None:
        return 1
    print(f"{parent.getRoleName()}\t{one_line(parent.name)}")
    return 0


def act(role, name):
    node = find_node(role, name)
    if node is None:
        return 1
    node.queryAction().doAction(0)
    return 0


def where(role, name):
    node = find_node(role, name)
    if node is None:
        return 1
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if box.width <= 0 or box.height <= 0:
        return 1
    print(f"{box.x + box.width // 2} {box.y + box.height // 2}")
    return 0


def print_pane():
    nodes = app_nodes()
    if nodes is None:
        return 3
    for _, node in nodes:
        try:
            if node.getRole() != pyatspi.ROLE_TERMINAL:
                continue
            text = node.queryText()
        except Exception:
            continue
        whole = text.getText(0, -1)
        caret = text.caretOffset
        line = text.getTextAtOffset(caret, pyatspi.TEXT_BOUNDARY_LINE_START)
        print(whole)
        print("CURRENT\t" + one_line(line[0]).rstrip("\\n"))
        return 0
    return 1


def listen(path):
    out = open(path, "a", buffering=1, encoding="utf-8")

    def on_event(event):
        try:
            source = event.source
            role = source.getRoleName()
            name = source.name
            description = source.description
        except Exception:
            role, name, description = "?", "?", ""
        data = event.any_data if isinstance(event.any_data, str) else str(event.detail1)
        out.write(f"{event.type}\t{role}\t{one_line(name)}\t{one_line(data)}\t{one_line(description)}\n")

    pyatspi.Registry.registerEventListener(
        on_event, "focus:", "object:state-changed:focused", "object:state-changed:checked",
        "object:text-changed:insert")
    out.write("listening\n")
    loop = GLib.MainLoop()
    signal.signal(signal.SIGTERM, lambda *_: loop.quit())
    GLib.timeout_add(200, lambda: True)
    loop.run()
    return 0


def main(argv):
    if len(argv) >= 2 and argv[1] == "tree":
        return print_tree(tree_line)
    if len(argv) >= 2 and argv[1] == "dump":
        return print_tree(dump_line)
    if len(argv) >= 2 and argv[1] == "pane":
        return print_pane()
    if len(argv) >= 4 and argv[1] == "text":
        return print_text(argv[2], argv[3])
    if len(argv) >= 4 and argv[1] == "children":
        return print_children(argv[2], argv[3])
    if len(argv) >= 4 and argv[1] == "parent":
        return print_parent(argv[2], argv[3])
    if len(argv) >= 4 and argv[1] == "act":
        return act(argv[2], argv[3])
    if len(argv) >= 4 and argv[1] == "where":
        return where(argv[2], argv[3])
    if len(argv) >= 3 and argv[1] == "listen":
        return listen(argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
