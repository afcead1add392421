// The searchable list over a delegate: sections and headers, the query
// running the delegate's search, keyboard selection through the query
// input, confirm and cancel, the selection scrolled into view.

#include "kit_fixture.hpp"
#include "lorv_kit/searchable_list.hpp"

namespace lorv::kit {
namespace {

// Fruits in two sections; the search keeps the names containing the query,
// in one section, and selects the first.
class Fruits : public ListDelegate {
public:
    std::vector<std::vector<std::string>> sections{{"apple", "apricot", "banana"}, {"cherry", "date", "fig", "grape"}};
    // Copied from sections, so it has to be declared after it. It stays untouched as the source
    // for each search, which lets an empty query bring both sections back.
    std::vector<std::vector<std::string>> all = sections;
    std::size_t sections_count() const override { return sections.size(); }
    std::size_t items_count(std::size_t s) const override { return sections[s].size(); }
    ui::AnyElement render_item(IndexPath ix, bool, ui::Window&, ui::App&) override { return ui::text(sections[ix.section][ix.row]); }
    ui::AnyElement render_section_header(std::size_t s, ui::Window&, ui::App&) override {
        return ui::div().h(ui::px(24)).child(ui::text(s == 0 ? "Recent" : "Fruit"));
    }
    // An empty query restores the two sections. Otherwise the hits of both are gathered in order
    // into one: "ap" gives apple, apricot and grape, because the match may sit anywhere in the
    // name.
    void perform_search(const std::string& q) override {
        if (q.empty()) {
            sections = all;
        } else {
            std::vector<std::string> hits;
            for (const auto& s : all)
                for (const auto& f : s)
                    if (f.find(q) != std::string::npos) hits.push_back(f);
            // One section even when nothing matched, so sections[0] below exists and an empty
            // result is a section of no rows.
            sections = {hits};
        }
        set_selected_index(sections[0].empty() ? std::nullopt : std::optional<IndexPath>(IndexPath{0, 0}));
    }
};

class ListTest : public testing::KitTest {
protected:
    ui::Entity<SearchableList> list;
    std::vector<std::string> events;
    ui::Subscription sub;

    // The order matters: the list has to exist before the subscription and the view that shows it,
    // and focusing needs the window that open makes. Subscribing before the window opens lets
    // events hold whatever the list emits from then on.
    void SetUp() override {
        KitTest::SetUp();
        list = app.new_entity<SearchableList>([](ui::Context<SearchableList>& cx) {
            auto d = std::make_unique<Fruits>();
            d->set_selected_index(IndexPath{0, 0});
            return SearchableList(cx, std::move(d), ListOptions{true, "Search fruit…", 120});
        });
        sub = app.subscribe<ListEvent, SearchableList>(list, [this](const ui::Entity<SearchableList>&, const ListEvent& e, ui::App&) {
            // Indexed by the numeric value of the event's kind, so the names have to stay in the
            // order of that enum.
            static constexpr const char* kinds[] = {"select", "confirm", "cancel"};
            std::string s = kinds[static_cast<int>(e.kind)];
            // The index is optional. With one the record reads like "select:1,3"; without one it
            // is the bare kind, like "cancel".
            if (e.index) s += ":" + std::to_string(e.index->section) + "," + std::to_string(e.index->row);
            events.push_back(s);
        });
        open([this](ui::Window&, ui::Context<FnView>&) { return ui::AnyElement(ui::div().flex().w(ui::px(300)).child(list)); });
        list.read(app)->focus(window(), app);
        platform.run_until_parked();
    }
    std::optional<IndexPath> selected() { return list.read(app)->selected(); }
};

// A list opened on a choice far down (the palette's theme list on the
// theme in force) shows it, though the choice came before any layout.
class ListOpeningTest : public testing::KitTest {};

// The choice is {1, 3}, grape, the last of seven rows. Two headers of 24 px already take 48 of the
// 120 px, so the first and last rows can't both be in view: apple being gone shows that the list
// opened scrolled.
TEST_F(ListOpeningTest, ShowsAChoiceMadeBeforeItWasLaidOut) {
    auto list = app.new_entity<SearchableList>([](ui::Context<SearchableList>& cx) {
        return SearchableList(cx, std::make_unique<Fruits>(), ListOptions{true, "Search fruit…", 120});
    });
    list.update(app, [](SearchableList& l, ui::Context<SearchableList>& cx) { l.select(IndexPath{1, 3}, cx); });
    open([&](ui::Window&, ui::Context<FnView>&) { return ui::AnyElement(ui::div().flex().w(ui::px(300)).child(list)); });
    EXPECT_TRUE(has("\"grape\""));
    EXPECT_FALSE(has("\"apple\""));
}

TEST_F(ListTest, ShowsSectionsWithHeadersAndThePlaceholder) {
    EXPECT_TRUE(has("\"Recent\""));
    EXPECT_TRUE(has("\"apple\""));
    EXPECT_TRUE(has("\"Search fruit…\""));
}

// From {0, 0} three downs go through {0, 1} and {0, 2} to {1, 0}, skipping the header. One up
// returns to {0, 2}; three more pass {0, 1} and {0, 0} and wrap to {1, 3}.
TEST_F(ListTest, ArrowsInTheQueryMoveTheSelectionAcrossSectionsAndWrap) {
    key("down");
    key("down");
    key("down");
    EXPECT_EQ(selected(), (IndexPath{1, 0}));
    key("up");
    EXPECT_EQ(selected(), (IndexPath{0, 2}));
    key("up");
    key("up");
    key("up");
    EXPECT_EQ(selected(), (IndexPath{1, 3}));  // wrapped to the last row
    EXPECT_EQ(events.back(), "select:1,3");
    // The last row was scrolled into the 120 px of the list.
    const auto& state = list.read(app)->scroll_state();
    EXPECT_GT(state.scroll_offset(), 0);
}

// "ap" leaves apple, apricot and grape in one section, so two downs from the first row reach grape
// at {0, 2}, an index banana had before the search.
TEST_F(ListTest, TypingSearchesAndEnterConfirmsEscapeCancels) {
    type("ap");
    EXPECT_EQ(selected(), (IndexPath{0, 0}));
    EXPECT_TRUE(has("\"grape\""));
    EXPECT_FALSE(has("\"banana\""));
    key("down");
    key("down");
    EXPECT_EQ(selected(), (IndexPath{0, 2}));
    key("enter");
    EXPECT_EQ(events.back(), "confirm:0,2");
    key("ctrl-shift-enter");
    EXPECT_EQ(events.back(), "confirm:0,2");
    key("escape");
    EXPECT_EQ(events.back(), "cancel");
    // No fruit contains "zz", whether or not the earlier query is still in the input. The delegate
    // then clears the selection, and the list shows its own text for no results.
    type("zz");
    EXPECT_FALSE(selected());
    EXPECT_TRUE(has("\"No results\""));
}

TEST_F(ListTest, AClickSelectsThenConfirms) {
    std::string s = scene_text();
    auto at = s.find("\"banana\"");
    ASSERT_NE(at, std::string::npos);
    // Each text in the scene dump begins with "text x,y", so searching backwards from the name
    // finds the start of its own entry and with it the position. The small offsets below move the
    // click from that point onto the letters.
    auto line = s.rfind("text ", at);
    float x = 0, y = 0;
    std::sscanf(s.c_str() + line, "text %f,%f", &x, &y);
    click({x + 5, y - 4});
    EXPECT_EQ(selected(), (IndexPath{0, 2}));
    // Checked with ASSERT because size() - 2 on the next line would wrap round for a shorter
    // vector.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "select:0,2");
    EXPECT_EQ(events.back(), "confirm:0,2");
}

}  // namespace
}  // namespace lorv::kit
