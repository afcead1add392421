#pragma once
// The rows of one tab's tree, flattened once and kept: a folder that opens,
// closes or gets a new listing has its own range of rows spliced, never
// the whole tree made again, and the list beside it (`list`) keeps its
// measured heights and its position through the splice. A row is a few
// numbers pointing into the listing that holds its entry, so a folder of a
// hundred thousand entries costs a couple of megabytes here, and drawing
// makes texts only for the rows in view (`row`). Interface thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lorv_app/right_panel/file_tree/tree_state.hpp"
#include "lorv_kit/list_state.hpp"

namespace lorv_app::right_panel::file_tree {

class RowIndex {
public:
    using HostId = FileTreeState::HostId;

    struct Synced {
        bool closed = false;  // a folder was closed: its listings may go
    };
    // Brings the rows in line with `roots` and `expanded` over the
    // listings of `state` for `host`. A change of tab, machine, roots or
    // the dotfile switch makes every row again; otherwise only the folders
    // whose listing or whose being open changed have their rows spliced.
    Synced sync(const FileTreeState& state, HostId host, const std::vector<std::string>& roots,
                const std::set<std::string>& expanded, const lorv_core::base::Uuid& tab = {});

    std::size_t size() const { return rows_.size(); }
    // The row as drawn; only its texts are made here.
    TreeRow row(std::size_t i) const;
    const std::string& path(std::size_t i) const;
    bool is_placeholder(std::size_t i) const;
    std::uint32_t depth(std::size_t i) const { return rows_[i].depth; }
    // The last row that is no placeholder and shows `path`.
    std::optional<std::size_t> find(const std::string& path) const;
    // The nearest row that is no placeholder before or after `i`.
    std::optional<std::size_t> step(std::size_t i, bool forward) const;
    // The folder row `i` lies in; none for a root.
    std::optional<std::size_t> parent(std::size_t i) const;

    // The list's scroll state, one item per row.
    lorv::kit::ListState list;
    // Times every row was made again, for the tests.
    std::uint64_t rebuilds = 0;

private:
    static constexpr std::uint32_t kRoots = 0xffffffffu;
    static constexpr std::uint8_t kNoPlaceholder = 0xff;
    // A row: its entry (slot of the listing and the entry's place in it, or
    // kRoots and the root's place) and how it is shown. A placeholder row
    // points at the folder it stands in.
    struct Ref {
        std::uint32_t source = 0;
        std::uint32_t entry = 0;
        std::uint32_t more = 0;
        std::uint16_t depth = 0;
        std::uint8_t placeholder = kNoPlaceholder;
        bool is_dir = false;
        bool ignored = false;
        bool expanded = false;
        bool is_root = false;
    };
    // A folder whose rows are shown, with what they were made from.
    struct Open {
        std::uint32_t slot = kRoots;
        ListingPtr listing;
        bool failed = false;
    };

    void rebuild();
    // Makes the rows inside `dir` again, when it is shown and they differ.
    void refresh(const std::string& dir);
    void flatten(const std::string& dir, std::uint16_t depth, bool ignored, std::uint32_t source, std::uint32_t entry,
                 std::vector<Ref>& out);
    void release_under(const std::string& dir);
    std::uint32_t take_slot(ListingPtr listing);
    const std::string& path_of(const Ref& r) const;

    std::vector<Ref> rows_;
    std::vector<ListingPtr> sources_;
    std::vector<std::uint32_t> free_;
    std::map<std::string, Open> open_;
    // What the rows were made for.
    const FileTreeState* state_ = nullptr;
    HostId host_ = 0;
    std::optional<lorv_core::base::Uuid> tab_;
    std::vector<std::string> roots_;
    std::set<std::string> expanded_;
    bool dotfiles_ = false;
    // A folder shown twice (a root inside another root's open folders):
    // its rows cannot be told apart by path, so every change makes all.
    bool ambiguous_ = false;
};

}  // namespace lorv_app::right_panel::file_tree
