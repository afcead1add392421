#pragma once
// What an assistive client (a screen reader, a braille display) is told
// about a window: a tree of the elements that act or inform, each with a
// role, a name, a description, states, a value, its text and its actions.
//
// The tree is rebuilt with every frame, but only while the platform says
// an assistive client listens (`App::set_accessibility_active`): otherwise
// no node is made and nothing is compared. After each frame the window
// compares the new tree with the one before and hands both to the platform
// with what changed (the focus, a name, a value, a state, children), which
// the platform turns into its own events.

#include "lorv_ui/focus.hpp"
#include "lorv_ui/geometry.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lorv::ui {

class App;
class Window;

enum class AccessRole : std::uint8_t {
    None,
    Window,
    Group,
    Label,
    Button,
    Switch,
    CheckBox,
    Radio,
    Select,
    Slider,
    TextInput,
    List,
    ListItem,
    TabList,
    Tab,
    Menu,
    MenuItem,
    Dialog,
    Tooltip,
    Alert,
    Terminal,
    Tree,
    TreeItem,
    Document,
    // A number stepped by increase and decrease (a font size's − and +).
    SpinButton,
};

// A node's states, as bits.
namespace access_state {
inline constexpr std::uint32_t Focusable = 1u << 0;
inline constexpr std::uint32_t Focused = 1u << 1;
inline constexpr std::uint32_t Selected = 1u << 2;
inline constexpr std::uint32_t Checkable = 1u << 3;
inline constexpr std::uint32_t Checked = 1u << 4;
inline constexpr std::uint32_t Expandable = 1u << 5;
inline constexpr std::uint32_t Expanded = 1u << 6;
inline constexpr std::uint32_t Disabled = 1u << 7;
inline constexpr std::uint32_t Editable = 1u << 8;
// A field whose text is secret: its characters are never told.
inline constexpr std::uint32_t Protected = 1u << 9;
inline constexpr std::uint32_t Multiline = 1u << 10;
inline constexpr std::uint32_t ReadOnly = 1u << 11;
// The item the keys act on inside a focused control (the highlighted row
// of a list whose field keeps the keyboard): the client's focus goes to it.
inline constexpr std::uint32_t Current = 1u << 12;
}  // namespace access_state

// A slider's (or a progress's) value; `text` is how it reads ("14 pt").
struct AccessValue {
    double current = 0;
    double min = 0;
    double max = 0;
    double step = 0;
    std::string text;
    bool operator==(const AccessValue&) const = default;
};

// A node's text, read when the client asks (a terminal's screen changes
// without a frame). Offsets are bytes of the UTF-8 text, on character
// boundaries; lines end with '\n'.
class AccessText {
public:
    virtual ~AccessText() = default;
    virtual std::string text() const = 0;
    // The caret's offset, or -1 where there is none.
    virtual int caret() const { return -1; }
    // The selected range [start, end), or nothing.
    virtual std::optional<std::pair<int, int>> selection() const { return std::nullopt; }
    // Changes whenever `text()` may have changed: a client compares it
    // before reading the text again.
    virtual std::uint64_t revision() const = 0;
};

// Text that does not change while the frame that made it is shown (a
// field's content): its revision is a digest of the text and caret.
std::shared_ptr<const AccessText> fixed_access_text(std::string text, int caret = -1,
                                                    std::optional<std::pair<int, int>> selection = std::nullopt);

// Where a text changed: `removed` bytes at `position` gave way to
// `inserted` (the two texts' common start and end, on character boundaries).
struct TextDelta {
    int position = 0;
    int removed = 0;
    std::string inserted;
    bool operator==(const TextDelta&) const = default;
};
std::optional<TextDelta> text_delta(std::string_view before, std::string_view after);
// The same for a text of lines that may also have lost lines at its top (a
// terminal's screen scrolled, its oldest history dropped): those lines'
// removal first, then what changed in the rest, so new output at the end
// reads as an insertion. Each change applies to the text the one before
// left.
std::vector<TextDelta> line_text_changes(std::string_view before, std::string_view after);

struct AccessAction {
    // "press", "toggle", "increase", "decrease", "activate".
    std::string name;
    std::function<void(Window&, App&)> run;
};

struct Accessible;

// A branch of a tree whose items are drawn as a flat list (a group's
// heading, then its rows): each row names the branch it hangs under, and
// the heading says it is that branch. A row drawn while its heading is not
// (scrolled out of the list) makes the branch's node from `info`, so a
// client still hears which branch the row is in; a heading drawn after
// its rows fills that node in.
struct AccessBranch {
    // The same for the heading and every row under it, unique in the window.
    std::uint64_t key = 0;
    std::shared_ptr<const Accessible> info;
};

struct Accessible {
    AccessRole role = AccessRole::None;
    std::string name;
    std::string description;
    std::uint32_t states = 0;
    std::optional<AccessValue> value;
    std::shared_ptr<const AccessText> text;
    std::vector<AccessAction> actions;
    // The branch this node is the heading of (its node takes the branch's
    // key), or 0.
    std::uint64_t branch = 0;
    // The branch this node hangs under instead of the element around it.
    std::shared_ptr<const AccessBranch> within;

    Accessible() = default;
    Accessible(AccessRole r, std::string n = {}) : role(r), name(std::move(n)) {}
    Accessible&& describe(std::string d) && {
        description = std::move(d);
        return std::move(*this);
    }
    Accessible&& state(std::uint32_t bits, bool on = true) && {
        states = on ? (states | bits) : (states & ~bits);
        return std::move(*this);
    }
    // A value that reads as text ("14 pt") is the node's text as well: a
    // client reading the text hears it as it is drawn.
    Accessible&& with_value(AccessValue v) && {
        if (!v.text.empty() && !text) text = fixed_access_text(v.text);
        value = std::move(v);
        return std::move(*this);
    }
    Accessible&& with_text(std::shared_ptr<const AccessText> t) && {
        text = std::move(t);
        return std::move(*this);
    }
    Accessible&& action(std::string n, std::function<void(Window&, App&)> run) && {
        actions.push_back({std::move(n), std::move(run)});
        return std::move(*this);
    }
    Accessible&& heads(std::uint64_t key) && {
        branch = key;
        return std::move(*this);
    }
    Accessible&& under(std::shared_ptr<const AccessBranch> b) && {
        within = std::move(b);
        return std::move(*this);
    }
    bool has(std::uint32_t bits) const { return (states & bits) == bits; }
};

struct AccessNode {
    // Stays the same across frames while the element is drawn.
    std::uint64_t key = 0;
    Accessible info;
    Bounds bounds;
    // The focus handle the element tracks, or 0.
    FocusId focus = 0;
    int parent = -1;
    std::vector<int> children;
    // The texts drawn inside it (not inside a node within it), in paint order.
    std::string inner_text;
};

// The window's own node, node 0 of every tree.
inline constexpr std::uint64_t kWindowAccessKey = 1;

// One frame's tree; node 0 is the window.
class AccessTree {
public:
    std::vector<AccessNode> nodes;
    // The node that has the keyboard focus, or -1.
    int focused = -1;

    bool empty() const { return nodes.empty(); }
    int index_of(std::uint64_t key) const;
    const AccessNode* find(std::uint64_t key) const;
    void clear() {
        nodes.clear();
        focused = -1;
        by_key_.clear();
    }
    // Adds a node under `parent` (-1: the root); returns its index. A key
    // already used this frame is made unique from its parent and order.
    int add(AccessNode node, int parent);
    // The first node, depth first, for which `pred` holds; -1 when none.
    int find_if(const std::function<bool(const AccessNode&)>& pred) const;

private:
    std::unordered_map<std::uint64_t, int> by_key_;
};

enum class AccessEventKind : std::uint8_t {
    Focus,
    NameChanged,
    DescriptionChanged,
    ValueChanged,
    StateChanged,
    // A node's children came, went or moved.
    ChildrenChanged,
    // An alert (a notice) was shown.
    Alert,
    // A text without a live source changed (a field's content).
    TextChanged,
};

struct AccessEvent {
    AccessEventKind kind;
    std::uint64_t key;
    bool operator==(const AccessEvent&) const = default;
};

// What changed from `before` to `after`: the focus first, then per node.
std::vector<AccessEvent> access_changes(const AccessTree& before, const AccessTree& after);

const char* access_role_name(AccessRole role);

}  // namespace lorv::ui
