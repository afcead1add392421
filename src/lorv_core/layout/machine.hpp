#pragma once
// The layout tree of one machine (its workspaces, their tabs, each tab's
// split-pane tree and one record of facts per pane), its JSON form and the
// deltas that describe each change of it. `MachineStore`, the server's owner
// of the live tree and of machine.json, is in machine_store.hpp.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/base/json_describe.hpp"
#include "lorv_core/base/uuid.hpp"
#include "lorv_core/config/cli_agent.hpp"
#include "lorv_core/config/shells.hpp"
#include "lorv_core/config/views.hpp"

namespace lorv_core::layout::machine {

using config::cli_agent::AgentStatus;
using config::cli_agent::CLIAgent;
using config::shells::ShellSpec;

using PaneId = std::uint64_t;
using TabId = base::Uuid;
using WorkspaceId = config::session::WorkspaceId;

inline constexpr std::size_t kMaxWorkspaces = 1024;
inline constexpr std::size_t kMaxPaneRecords = 16384;
// Every split adds two levels of JSON nesting; beyond this a tab could no
// longer be read back from replies, events or machine.json.
inline constexpr std::size_t kMaxSplitDepth = 32;
inline constexpr float kMinRatio = 0.05f;
// How long the server lets structural edits wait before machine.json holds
// them: a burst of edits costs one write, and a crash loses at most the
// edits of the last window (plus the one write under way). Facts (titles,
// directories, touches) wait for the longer fact period.
inline constexpr std::chrono::milliseconds kWriteBehindWindow{100};
inline constexpr std::chrono::milliseconds kFactPeriod{2000};
inline constexpr float kMaxRatio = 0.95f;

// An owned, deep-copied, never-null child of a split.
template <class T>
class Box {
public:
    Box() : p_(std::make_unique<T>()) {}
    explicit Box(T value) : p_(std::make_unique<T>(std::move(value))) {}
    Box(const Box& o) : p_(std::make_unique<T>(*o.p_)) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& o) {
        if (this != &o) p_ = std::make_unique<T>(*o.p_);
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }

private:
    std::unique_ptr<T> p_;
};

enum class Axis : std::uint8_t {
    Horizontal,  // a on the left, b on the right
    Vertical,    // a above, b below
};

enum class LeafRemoval : std::uint8_t { NotFound,
                                        Removed,
                                        OnlyLeaf };

// Which child of a split; a list of them is a path from a tab's root.
enum class Side : std::uint8_t { A,
                                 B };

// A node of a tab's split tree: a leaf holding a pane, or a split of two
// children. Searches go depth first, `a` before `b` (reading order).
class PaneNode {
public:
    struct Leaf {
        PaneId pane = 0;
        bool operator==(const Leaf&) const = default;
    };
    struct Split {
        Axis axis = Axis::Horizontal;
        float ratio = 0.5f;  // share of the extent given to `a`
        Box<PaneNode> a;
        Box<PaneNode> b;
        bool operator==(const Split& o) const;
    };

    PaneNode() : node(Leaf{0}) {}
    static PaneNode leaf(PaneId pane);
    static PaneNode split(Axis axis, float ratio, PaneNode a, PaneNode b);

    const Leaf* as_leaf() const { return std::get_if<Leaf>(&node); }
    const Split* as_split() const { return std::get_if<Split>(&node); }
    Split* as_split() { return std::get_if<Split>(&node); }

    // Replaces the first leaf holding `target` by a split of it and
    // `new_pane` (the new pane as `a` when `new_first`); false when no leaf
    // holds `target`.
    bool split_leaf(PaneId target, PaneId new_pane, Axis axis, float ratio, bool new_first);
    // Takes the pane's leaf out; its sibling subtree takes the split's place.
    LeafRemoval remove_leaf(PaneId pane);
    bool replace_leaf(PaneId old_pane, PaneId new_pane);
    bool contains(PaneId pane) const;
    void collect_panes(std::vector<PaneId>& out) const;
    std::vector<PaneId> pane_ids() const;
    // The most splits on any path from this node to a leaf.
    std::size_t depth() const;

    bool operator==(const PaneNode&) const = default;

    std::variant<Leaf, Split> node;
};

inline bool PaneNode::Split::operator==(const Split& o) const {
    return axis == o.axis && ratio == o.ratio && *a == *o.a && *b == *o.b;
}

// The client that holds a workspace open. In memory only: never persisted.
struct Attachment {
    std::string token{};  // the control connection's client token; never in JSON
    std::string hostname{};
    std::uint64_t since = 0;
    bool operator==(const Attachment&) const = default;
};

struct AgentFacts {
    CLIAgent agent = CLIAgent::Claude;
    std::optional<std::string> session_id{};
    std::optional<std::vector<std::string>> launch_argv{};
    std::optional<AgentStatus> status{};
    bool operator==(const AgentFacts&) const = default;
};

struct PaneRecord {
    PaneId id = 0;
    std::optional<std::string> cwd{};
    std::string title{};
    std::optional<std::string> osc_title{};
    std::optional<AgentFacts> agent{};
    std::optional<ShellSpec> shell{};
    bool live = false;
    bool operator==(const PaneRecord&) const = default;
};

// The facts a new pane enters the tree with.
struct PaneSeed {
    PaneId pane = 0;
    std::optional<std::string> cwd{};
    std::optional<AgentFacts> agent{};
    std::optional<ShellSpec> shell{};
    bool operator==(const PaneSeed&) const = default;
};

struct Tab {
    TabId id = base::Uuid::new_v4();  // a record read without "id" gets a fresh one
    std::optional<std::string> name{};
    std::optional<std::string> sidebar_group{};  // text form of a group key
    PaneNode root{};
    bool operator==(const Tab&) const = default;
};

struct Workspace {
    WorkspaceId id = WorkspaceId::new_v4();  // a record read without "id" gets a fresh one
    std::optional<std::string> name{};
    std::uint64_t last_active = 0;
    std::vector<Tab> tabs{};
    std::optional<TabId> active_tab{};
    std::optional<Attachment> attachment{};
    bool operator==(const Workspace&) const = default;

    // A new workspace as a mirror starts it: fresh id, last used now.
    static Workspace fresh();
};

struct Machine {
    std::vector<Workspace> workspaces{};
    std::vector<PaneRecord> panes{};
    bool operator==(const Machine&) const = default;
};

// --- deltas -------------------------------------------------------------------

namespace delta {
struct WorkspaceCreated {
    Workspace workspace{};
    bool operator==(const WorkspaceCreated&) const = default;
};
struct WorkspaceRenamed {
    std::optional<std::string> name{};
    bool operator==(const WorkspaceRenamed&) const = default;
};
struct WorkspaceDeleted {
    bool operator==(const WorkspaceDeleted&) const = default;
};
struct WorkspaceTouched {
    std::uint64_t last_active = 0;
    bool operator==(const WorkspaceTouched&) const = default;
};
struct ActiveTabChanged {
    TabId tab{};
    bool operator==(const ActiveTabChanged&) const = default;
};
struct TabCreated {
    std::size_t at = 0;
    Tab tab{};
    bool operator==(const TabCreated&) const = default;
};
struct TabClosed {
    TabId tab{};
    bool operator==(const TabClosed&) const = default;
};
struct TabRenamed {
    TabId tab{};
    std::optional<std::string> name{};
    bool operator==(const TabRenamed&) const = default;
};
struct TabMoved {
    TabId tab{};
    std::size_t to = 0;
    bool operator==(const TabMoved&) const = default;
};
struct TabRegrouped {
    TabId tab{};
    std::optional<std::string> group{};
    bool operator==(const TabRegrouped&) const = default;
};
struct TabRestructured {
    Tab tab{};                         // the whole tab after the change
    std::optional<PaneRecord> pane{};  // the record of a pane the change brought in
    bool operator==(const TabRestructured&) const = default;
};
struct RatioChanged {
    TabId tab{};
    std::vector<Side> path{};
    float ratio = 0.5f;
    bool operator==(const RatioChanged&) const = default;
};
struct PaneFacts {
    PaneRecord pane{};
    bool operator==(const PaneFacts&) const = default;
};
}  // namespace delta

// One change of one workspace.
using LayoutDelta =
    std::variant<delta::WorkspaceCreated, delta::WorkspaceRenamed, delta::WorkspaceDeleted, delta::WorkspaceTouched,
                 delta::ActiveTabChanged, delta::TabCreated, delta::TabClosed, delta::TabRenamed, delta::TabMoved,
                 delta::TabRegrouped, delta::TabRestructured, delta::RatioChanged, delta::PaneFacts>;

using Deltas = std::vector<std::pair<WorkspaceId, LayoutDelta>>;

// Log forms naming the record and its fields: `TabMoved { tab: "…", to: 2 }`,
// `WorkspaceDeleted`. An attachment's token is left out.
std::string debug_string(const LayoutDelta& d);
std::string debug_string(const Machine& m);
std::string debug_string(const Workspace& w);
std::string debug_string(const Tab& t);
std::string debug_string(const PaneNode& n);
std::string debug_string(const PaneRecord& r);
std::string debug_string(const PaneSeed& s);
std::string debug_string(const AgentFacts& a);
std::string debug_string(const Attachment& a);

// What a pane's reader in the server last saw of its pane.
struct ObservedFacts {
    std::optional<std::string> cwd{};
    std::optional<std::string> osc_title{};
    std::optional<ShellSpec> shell{};
    std::optional<AgentFacts> agent{};
    bool operator==(const ObservedFacts&) const = default;
};

// --- tree helpers ---------------------------------------------------------------

// The first tab `tab` of the first workspace `workspace`.
base::Result<Tab*> find_tab(std::vector<Workspace>& workspaces, const WorkspaceId& workspace, const TabId& tab);

// Adds the record of a new pane; refuses a pane the tree already shows or
// records, and a tree already at the record limit.
base::Result<void> register_pane(Machine& machine, PaneSeed seed, bool live);
// Ids of the records no tab shows, in record order.
std::vector<PaneId> collect_orphan_panes(const Machine& machine);

// Reads a tree (BOM skipped); every loaded pane counts as not running.
base::Result<Machine> parse_machine(std::string_view text);
// The tree as machine.json holds it: pretty, without attachments.
std::string machine_file_text(const Machine& machine);

}  // namespace lorv_core::layout::machine

// --- JSON descriptions ------------------------------------------------------------------

namespace lorv_core::base::json {

template <>
struct Codec<layout::machine::PaneNode> {
    static Result<layout::machine::PaneNode> read(const Value& v);
    static Value write(const layout::machine::PaneNode& n);
};

template <>
struct Codec<layout::machine::Axis> {
    static Result<layout::machine::Axis> read(const Value& v);
    static Value write(layout::machine::Axis a);
};

template <>
struct EnumNames<layout::machine::Side> {
    using E = layout::machine::Side;
    static constexpr std::string_view name = "Side";
    static constexpr std::array<std::pair<E, std::string_view>, 2> values{{{E::A, "a"}, {E::B, "b"}}};
};

template <>
struct Describe<layout::machine::Attachment> {
    using T = layout::machine::Attachment;
    static constexpr std::string_view name = "Attachment";
    static constexpr auto fields = std::make_tuple(field("hostname", &T::hostname), field("since", &T::since));
};

template <>
struct Describe<layout::machine::AgentFacts> {
    using T = layout::machine::AgentFacts;
    static constexpr std::string_view name = "AgentFacts";
    static constexpr auto fields =
        std::make_tuple(field("agent", &T::agent).required(), field("session_id", &T::session_id),
                        field("launch_argv", &T::launch_argv), field("status", &T::status));
};

template <>
struct Describe<layout::machine::PaneRecord> {
    using T = layout::machine::PaneRecord;
    static constexpr std::string_view name = "PaneRecord";
    static constexpr auto fields =
        std::make_tuple(field("id", &T::id).required(), field("cwd", &T::cwd), field("title", &T::title),
                        field("osc_title", &T::osc_title), field("agent", &T::agent), field("shell", &T::shell),
                        field("live", &T::live));
};

template <>
struct Describe<layout::machine::PaneSeed> {
    using T = layout::machine::PaneSeed;
    static constexpr std::string_view name = "PaneSeed";
    static constexpr auto fields = std::make_tuple(field("pane", &T::pane).required(), field("cwd", &T::cwd),
                                                   field("agent", &T::agent), field("shell", &T::shell));
};

template <>
struct Describe<layout::machine::Tab> {
    using T = layout::machine::Tab;
    static constexpr std::string_view name = "Tab";
    static constexpr auto fields = std::make_tuple(field("id", &T::id), field("name", &T::name),
                                                   field("sidebar_group", &T::sidebar_group),
                                                   field("root", &T::root).required());
};

template <>
struct Describe<layout::machine::Workspace> {
    using T = layout::machine::Workspace;
    static constexpr std::string_view name = "Workspace";
    static constexpr auto fields =
        std::make_tuple(field("id", &T::id), field("name", &T::name), field("last_active", &T::last_active),
                        field("tabs", &T::tabs), field("active_tab", &T::active_tab),
                        field("attachment", &T::attachment).skip_if_none());
};

template <>
struct Describe<layout::machine::Machine> {
    using T = layout::machine::Machine;
    static constexpr std::string_view name = "Machine";
    static constexpr auto fields = std::make_tuple(field("workspaces", &T::workspaces), field("panes", &T::panes));
};

template <>
struct Describe<layout::machine::ObservedFacts> {
    using T = layout::machine::ObservedFacts;
    static constexpr std::string_view name = "ObservedFacts";
    static constexpr auto fields = std::make_tuple(field("cwd", &T::cwd), field("osc_title", &T::osc_title),
                                                   field("shell", &T::shell), field("agent", &T::agent));
};

template <>
struct Describe<layout::machine::LayoutDelta> {
    static constexpr std::string_view name = "LayoutDelta";
};

#define LORV_MACHINE_DELTA(Type, Tag, ...)                           \
    template <>                                                      \
    struct Describe<layout::machine::delta::Type> {                  \
        using T = layout::machine::delta::Type;                      \
        static constexpr std::string_view name = #Type;              \
        static constexpr std::string_view tag = Tag;                 \
        static constexpr auto fields = std::make_tuple(__VA_ARGS__); \
    };

LORV_MACHINE_DELTA(WorkspaceCreated, "workspace_created", field("workspace", &T::workspace).required())
LORV_MACHINE_DELTA(WorkspaceRenamed, "workspace_renamed", field("name", &T::name))
LORV_MACHINE_DELTA(WorkspaceDeleted, "workspace_deleted")
LORV_MACHINE_DELTA(WorkspaceTouched, "workspace_touched", field("last_active", &T::last_active).required())
LORV_MACHINE_DELTA(ActiveTabChanged, "active_tab_changed", field("tab", &T::tab).required())
LORV_MACHINE_DELTA(TabCreated, "tab_created", field("at", &T::at).required(), field("tab", &T::tab).required())
LORV_MACHINE_DELTA(TabClosed, "tab_closed", field("tab", &T::tab).required())
LORV_MACHINE_DELTA(TabRenamed, "tab_renamed", field("tab", &T::tab).required(), field("name", &T::name))
LORV_MACHINE_DELTA(TabMoved, "tab_moved", field("tab", &T::tab).required(), field("to", &T::to).required())
LORV_MACHINE_DELTA(TabRegrouped, "tab_regrouped", field("tab", &T::tab).required(), field("group", &T::group))
LORV_MACHINE_DELTA(TabRestructured, "tab_restructured", field("tab", &T::tab).required(), field("pane", &T::pane))
LORV_MACHINE_DELTA(RatioChanged, "ratio_changed", field("tab", &T::tab).required(),
                   field("path", &T::path).required(), field("ratio", &T::ratio).required())
LORV_MACHINE_DELTA(PaneFacts, "pane_facts", field("pane", &T::pane).required())

#undef LORV_MACHINE_DELTA

}  // namespace lorv_core::base::json
