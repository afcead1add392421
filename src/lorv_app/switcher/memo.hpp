#pragma once
// What the switcher works out of one mirrored workspace (its name, the
// directory it is about, its tabs' labels and paths with the lower-cased
// texts a search compares), kept from paint to paint and worked out again
// only when what it is made of changed: the workspace's name, tabs and
// active tab, its panes' records, the home its paths are shown under, the
// label settings. A search that matches no workspace by name therefore
// compares stored texts instead of labelling every tab of every machine.
// Interface thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "lorv_app/switcher/model.hpp"
#include "lorv_app/tab_strip/labels.hpp"

namespace lorv_app::switcher {

// A tab's row without its git status (that changes without the tree), and
// the texts the search compares.
struct TabFacts {
    TabRow row;
    std::string label_key;  // lower-cased
    std::string path_key;   // lower-cased
    std::optional<std::string> cwd;
};

struct WorkspaceFacts {
    std::string name;
    std::optional<std::string> subject;   // the directory, as its machine names it
    std::string path;                     // the subject shown under the machine's home
    std::vector<std::uint64_t> pane_ids;  // every leaf, in tab order
    bool any_live = false;                // some pane record is live
    std::vector<TabFacts> tabs;
};

// What facts are made under besides the workspace itself.
struct FactsContext {
    std::optional<std::string> home;  // the machine's home directory
    tab_strip::LabelOptions options;
    bool with_view = true;  // a workspace without a stored view shows its tabs without the home
};

// A machine's pane record by id; none when the tree holds no such record.
class PaneFinder {
public:
    explicit PaneFinder(const lorv_core::layout::machine::Machine& tree) : tree_(tree) {}
    // Tries `slot` (where the record was last seen) before the index.
    const lorv_core::layout::machine::PaneRecord* find(std::uint64_t id, std::size_t& slot);

private:
    const lorv_core::layout::machine::Machine& tree_;
    std::optional<std::unordered_map<std::uint64_t, std::size_t>> index_;
};

class WorkspaceMemo {
public:
    static WorkspaceMemo& of(App& app);

    // The facts of `ws` of `host`'s tree: the kept ones when nothing they
    // are made of changed, else made anew (and kept).
    std::shared_ptr<const WorkspaceFacts> facts(HostId host, const lorv_core::layout::machine::Workspace& ws, PaneFinder& panes,
                                                const FactsContext& cx);
    // Ends one use of the memo: entries no recent use asked for are dropped.
    void sweep();
    std::size_t size() const { return entries_.size(); }
    // How many facts were made anew since the memo began.
    std::uint64_t made() const { return made_; }

private:
    struct Entry {
        std::optional<std::string> name;
        std::optional<lorv_core::layout::machine::TabId> active;
        std::vector<lorv_core::layout::machine::Tab> tabs;
        std::vector<std::optional<lorv_core::layout::machine::PaneRecord>> records;  // per leaf, in tab order
        std::vector<std::size_t> slots;                                              // where each record was in the tree
        std::optional<std::string> home;
        tab_strip::LabelOptions options;
        std::shared_ptr<const WorkspaceFacts> facts;
        std::uint64_t used = 0;
    };
    bool still_holds(Entry& e, const lorv_core::layout::machine::Workspace& ws, PaneFinder& panes, const FactsContext& cx);
    void make(Entry& e, const lorv_core::layout::machine::Workspace& ws, PaneFinder& panes, const FactsContext& cx);

    std::map<std::tuple<HostId, WorkspaceId, bool>, Entry> entries_;
    std::vector<std::uint64_t> leaves_;  // scratch
    std::uint64_t uses_ = 0;
    std::uint64_t made_ = 0;
};

}  // namespace lorv_app::switcher
