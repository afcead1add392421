#pragma once
// A list over a delegate: sections with optional headers, a query input
// that hands every change to the delegate's search, keyboard navigation,
// confirm and cancel, and the selection kept in view. Rows are laid out
// only while in view.
//
// It emits `ListEvent`s: the selection moved, a row was confirmed (Enter,
// or a click which first selects), the list was cancelled (Escape).

#include "lorv_kit/list_state.hpp"
#include "lorv_kit/text_input.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lorv::kit {

struct IndexPath {
    std::size_t section = 0;
    std::size_t row = 0;
    bool operator==(const IndexPath&) const = default;
};

class ListDelegate {
public:
    virtual ~ListDelegate() = default;
    virtual std::size_t sections_count() const { return 1; }
    virtual std::size_t items_count(std::size_t section) const = 0;
    virtual ui::AnyElement render_item(IndexPath ix, bool selected, ui::Window& window, ui::App& app) = 0;
    // Nothing (a null element) for a section without a header.
    virtual ui::AnyElement render_section_header(std::size_t, ui::Window&, ui::App&) { return {}; }
    virtual ui::AnyElement render_empty(ui::Window& window, ui::App& app);
    // Called on every change of the query; may change the rows and the
    // selected row.
    virtual void perform_search(const std::string&) {}
    virtual std::optional<IndexPath> selected_index() const { return selected_; }
    virtual void set_selected_index(std::optional<IndexPath> ix) { selected_ = ix; }
    // What a screen reader reads of a row: its name (none: the texts it
    // draws) and a description (its keys).
    virtual std::string item_access_name(IndexPath) const { return {}; }
    virtual std::string item_access_description(IndexPath) const { return {}; }

private:
    std::optional<IndexPath> selected_;
};

struct ListEvent {
    enum class Kind : std::uint8_t { Select,
                                     Confirm,
                                     Cancel };
    Kind kind = Kind::Select;
    std::optional<IndexPath> index;
    bool secondary = false;
};

struct ListOptions {
    bool searchable = true;
    std::string placeholder = "Search…";
    float max_height = 360;
};

class SearchableList {
public:
    SearchableList(ui::Context<SearchableList>& cx, std::unique_ptr<ListDelegate> delegate, ListOptions options = {});

    ListDelegate& delegate() { return *delegate_; }
    const ListDelegate& delegate() const { return *delegate_; }
    std::optional<IndexPath> selected() const { return delegate_->selected_index(); }
    const ui::Entity<TextInput>& query_input() const { return query_; }
    const ListState& scroll_state() const { return state_; }
    // Focuses the query input (or the list when it has none).
    void focus(ui::Window& window, ui::App& app) const;

    void select(std::optional<IndexPath> ix, ui::Context<SearchableList>& cx);
    // Moves the selection by `delta` items (wrapping), skipping headers.
    void step(int delta, ui::Context<SearchableList>& cx);
    void confirm(bool secondary, ui::Context<SearchableList>& cx);
    void cancel(ui::Context<SearchableList>& cx);
    // Runs the delegate's search and reports the selection it chose.
    void search(const std::string& query, ui::Context<SearchableList>& cx);

    ui::AnyElement render(ui::Window& window, ui::Context<SearchableList>& cx);

private:
    struct Row {
        bool header = false;
        IndexPath ix;
    };
    void rebuild_rows(ui::Window& window, ui::App& app);
    std::optional<std::size_t> flat_of(IndexPath ix) const;

    std::unique_ptr<ListDelegate> delegate_;
    ListOptions options_;
    ui::Entity<TextInput> query_;
    ui::Subscription query_events_;
    ui::FocusHandle focus_ = ui::FocusHandle::make();
    ListState state_{0, 28};
    std::vector<Row> rows_;
    // A selection made before the rows were built (as when the list opens
    // on the current choice), to scroll into view once they are.
    std::optional<IndexPath> reveal_;
};

}  // namespace lorv::kit
