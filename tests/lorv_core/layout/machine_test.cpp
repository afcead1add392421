/*
 * Checks the pane split tree, the JSON forms of the machine layout and its deltas, and the helpers
 * that register panes and find orphans. The tests build trees with short builders, change or
 * encode them, and compare whole values, so a stray change elsewhere in a tree shows too. Reading
 * tests start from text, wrap it into a full machine, parse it and compare the result or the exact
 * error message. Two readers are in play: `parse_machine` takes the file form and clears `live`,
 * while `json::from_str` takes the plain codec form and keeps it.
 */
#include "lorv_core/layout/machine.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "lorv_core/base/json.hpp"

namespace json = lorv_core::base::json;
using namespace lorv_core::layout::machine;
using lorv_core::base::Uuid;

namespace {

// The default ratio equals the one a split gets when its JSON has no `ratio`, so expected trees
// for such text can leave it out.
PaneNode hsplit(PaneNode a, PaneNode b, float ratio = 0.5f) {
    return PaneNode::split(Axis::Horizontal, ratio, std::move(a), std::move(b));
}
PaneNode vsplit(PaneNode a, PaneNode b, float ratio = 0.5f) {
    return PaneNode::split(Axis::Vertical, ratio, std::move(a), std::move(b));
}
PaneNode leaf(PaneId p) { return PaneNode::leaf(p); }

// Success comes back as the word "parsed", so a case that wrongly parses shows up as a plain text
// mismatch and `error()` is not asked of a good result.
std::string read_error(std::string_view text) {
    auto m = parse_machine(text);
    return m ? std::string("parsed") : m.error().message();
}

// A tab root nested `depth` splits deep, as JSON text.
std::string nested_root(std::size_t depth) {
    // Depth 0 is a bare leaf with pane 0. Each round wraps the tree so far as `a` and adds pane
    // `i` as `b`, so depth 2 has panes 0 and 1 in the inner split and pane 2 beside it. The pane
    // ids stay distinct, and the nesting grows on the `a` side alone.
    std::string s = R"({"Leaf":{"pane":0}})";
    for (std::size_t i = 1; i <= depth; ++i)
        s = R"({"Split":{"axis":"vertical","a":)" + s + R"(,"b":{"Leaf":{"pane":)" + std::to_string(i) + "}}}}";
    return s;
}

// The tab carries no id and the machine no `panes`, so a parse draws a fresh tab id and accepts
// leaves that have no pane record.
std::string machine_with_root(const std::string& root) {
    return R"({"workspaces":[{"id":"6f1c2a9e-0000-4000-8000-000000000001","tabs":[{"root":)" + root + "}]}]}";
}

}  // namespace

// --- split trees ------------------------------------------------------------------

TEST(PaneNode, SplitLeafPutsTheNewPaneOnTheChosenSide) {
    PaneNode after = leaf(3);
    // The last argument picks the side of the new pane: false puts pane 4 in `b`, true puts it in
    // `a`. The node that held leaf 3 becomes the split itself, which is why the call works on a
    // root.
    ASSERT_TRUE(after.split_leaf(3, 4, Axis::Horizontal, 0.5f, false));
    EXPECT_EQ(after, hsplit(leaf(3), leaf(4)));

    PaneNode before = leaf(3);
    ASSERT_TRUE(before.split_leaf(3, 4, Axis::Horizontal, 0.5f, true));
    EXPECT_EQ(before, hsplit(leaf(4), leaf(3)));
}

TEST(PaneNode, RemoveLeafLetsTheSiblingTakeTheSplitsPlace) {
    PaneNode two = hsplit(leaf(3), leaf(4), 0.3f);
    // The 0.3 ratio goes with the split, and the root turns into its surviving child.
    EXPECT_EQ(two.remove_leaf(4), LeafRemoval::Removed);
    EXPECT_EQ(two, leaf(3));

    PaneNode one = leaf(3);
    // A tree has at least one leaf, so the last one is refused and left in place. The caller
    // learns this from `OnlyLeaf`, which is distinct from `NotFound` for a pane that isn't there.
    EXPECT_EQ(one.remove_leaf(3), LeafRemoval::OnlyLeaf);
    EXPECT_EQ(one, leaf(3));
    EXPECT_EQ(one.remove_leaf(9), LeafRemoval::NotFound);

    // The inner split goes; the outer keeps its own axis and ratio.
    PaneNode tree = hsplit(vsplit(leaf(1), leaf(2)), leaf(3), 0.7f);
    // Ids come out with the whole of `a` before `b`, which is reading order here: 1, 2, 3.
    EXPECT_EQ(tree.pane_ids(), (std::vector<PaneId>{1, 2, 3}));
    EXPECT_EQ(tree.remove_leaf(1), LeafRemoval::Removed);
    EXPECT_EQ(tree, hsplit(leaf(2), leaf(3), 0.7f));

    // A leaf deep in `b` is found after all of `a` was searched.
    PaneNode deep = hsplit(leaf(1), vsplit(leaf(2), hsplit(leaf(3), leaf(4))));
    // Pane 3 moves up into the place of the innermost split, while the two splits above it keep
    // their shape.
    EXPECT_EQ(deep.remove_leaf(4), LeafRemoval::Removed);
    EXPECT_EQ(deep, hsplit(leaf(1), vsplit(leaf(2), leaf(3))));
    EXPECT_EQ(deep.remove_leaf(7), LeafRemoval::NotFound);
}

TEST(PaneNode, MissingTargetsLeaveTheTreeAlone) {
    // A const copy is kept as the yardstick, so a failed call that changed half the tree before
    // giving up would be seen.
    const PaneNode original = hsplit(leaf(1), vsplit(leaf(2), leaf(3)));
    PaneNode t = original;
    EXPECT_FALSE(t.split_leaf(9, 10, Axis::Vertical, 0.5f, false));
    EXPECT_FALSE(t.replace_leaf(9, 10));
    EXPECT_EQ(t, original);
    EXPECT_TRUE(t.replace_leaf(2, 20));
    // Replacing swaps the pane id in the leaf and leaves axis, ratio and position as they were.
    EXPECT_EQ(t, hsplit(leaf(1), vsplit(leaf(20), leaf(3))));
    EXPECT_TRUE(t.contains(20));
    EXPECT_FALSE(t.contains(2));
}

TEST(PaneNode, CopiesAreDeepAndRatiosCount) {
    PaneNode a = hsplit(leaf(1), leaf(2), 0.5f);
    PaneNode b = a;
    // The change goes through a child of `b`, one level below the root. If copies shared their
    // children, `a` would lose pane 1 here too.
    b.as_split()->a->replace_leaf(1, 9);
    EXPECT_TRUE(a.contains(1));
    // Same panes and axis, but 0.5 against 0.25: the ratio is part of equality, so the other
    // comparisons in these tests check it as well.
    EXPECT_NE(a, hsplit(leaf(1), leaf(2), 0.25f));
    // Depth counts the splits on the longest way down, so a lone leaf is 0, one split is 1, and
    // the three nested splits in the next check give 3.
    EXPECT_EQ(a.depth(), 1u);
    EXPECT_EQ(hsplit(vsplit(leaf(1), hsplit(leaf(2), leaf(3))), leaf(4)).depth(), 3u);
}

// --- JSON ---------------------------------------------------------------------------

TEST(MachineJson, EmptyObjectAndKeylessRecordsTakeTheirDefaults) {
    auto m = parse_machine("{}");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->workspaces.empty());
    EXPECT_TRUE(m->panes.empty());

    // The same text is parsed twice because the missing workspace id can't be compared with a
    // fixed value; two readings must differ instead.
    const std::string text = R"({"workspaces":[{}],"panes":[{"id":7}]})";
    auto one = parse_machine(text);
    auto two = parse_machine(text);
    ASSERT_TRUE(one && two);
    const Workspace& ws = one->workspaces.at(0);
    EXPECT_EQ(ws.id.uuid.version(), 4u);
    EXPECT_NE(ws.id, two->workspaces.at(0).id);  // drawn afresh at every reading
    EXPECT_FALSE(ws.name);
    EXPECT_EQ(ws.last_active, 0u);
    EXPECT_TRUE(ws.tabs.empty());
    EXPECT_FALSE(ws.active_tab);
    EXPECT_FALSE(ws.attachment);

    const PaneRecord& r = one->panes.at(0);
    // Apart from `id`, which is required, a record read without its keys equals a default one.
    EXPECT_EQ(r, PaneRecord{.id = 7});
    // Empty optional fields of a record are written as null and keep their keys, unlike a
    // workspace's `attachment`, whose key is dropped when unset.
    EXPECT_EQ(json::to_string(r), R"({"id":7,"cwd":null,"title":"","osc_title":null,"agent":null,"shell":null,"live":false})");
}

TEST(MachineJson, RecordsRoundTripInTheirWrittenForm) {
    Machine m;
    Workspace ws;
    ws.id.uuid = *Uuid::parse("6f1c2a9e-1d7b-4c52-9a0e-3b8f5d2c7e41");
    ws.name = "api";
    ws.last_active = 1700000000;
    Tab tab;
    tab.id = *Uuid::parse("0d9e8f7a-6b5c-4d3e-8f2a-1b0c9d8e7f6a");
    tab.sidebar_group = "custom:Work";
    // 0.25 is exact in binary and 0.3 is not. Together they show whether a ratio is printed from
    // the float itself or from a widened double, which would bring a tail of extra digits.
    tab.root = hsplit(leaf(1), vsplit(leaf(2), leaf(3), 0.3f), 0.25f);
    ws.tabs.push_back(tab);
    ws.active_tab = tab.id;
    m.workspaces.push_back(ws);
    m.panes.push_back(PaneRecord{
        .id = 1,
        .cwd = "/src",
        .title = "vim",
        .osc_title = "edit",
        .agent = AgentFacts{.agent = CLIAgent::OpenCode, .session_id = "s1", .launch_argv = std::vector<std::string>{"opencode"}, .status = AgentStatus::Waiting},
        .shell = ShellSpec{"/bin/zsh", {"-l"}, true},
        .live = true});

    std::string text = json::to_string(m);
    // The search text also fixes the key order: `axis`, `ratio`, `a`, then `b`.
    EXPECT_NE(text.find(R"("root":{"Split":{"axis":"horizontal","ratio":0.25,"a":{"Leaf":{"pane":1}})"),
              std::string::npos);
    EXPECT_NE(text.find(R"("ratio":0.3,)"), std::string::npos) << "floats in their shortest form";
    EXPECT_NE(text.find(R"("agent":{"agent":"OpenCode","session_id":"s1","launch_argv":["opencode"],"status":"waiting"})"),
              std::string::npos);
    // The plain codec is used because pane 1 is live. `parse_machine` would clear that flag and
    // the comparison with `m` would fail.
    auto back = json::from_str<Machine>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, m);
}

TEST(MachineJson, AttachmentsStayOutOfTheFileAndTokensOutOfJson) {
    Machine m;
    Workspace ws;
    ws.attachment = Attachment{.token = "secret-token", .hostname = "mac", .since = 12};
    m.workspaces.push_back(ws);

    // A workspace encoded on its own keeps its attachment, with hostname and time but without the
    // token. The file text further down drops the attachment altogether.
    std::string wire = json::to_string(m.workspaces[0]);
    EXPECT_NE(wire.find(R"("attachment":{"hostname":"mac","since":12})"), std::string::npos);
    EXPECT_EQ(wire.find("secret-token"), std::string::npos);
    m.workspaces[0].attachment.reset();
    // Without an attachment the key itself is missing, not written as null.
    EXPECT_EQ(json::to_string(m.workspaces[0]).find("attachment"), std::string::npos);

    m.workspaces[0].attachment = Attachment{.token = "t", .hostname = "mac", .since = 12};
    std::string file = machine_file_text(m);
    EXPECT_EQ(file.find("attachment"), std::string::npos);
    auto back = parse_machine(file);
    ASSERT_TRUE(back);
    EXPECT_NE(*back, m);  // the live workspace had an attachment
}

TEST(MachineJson, FileTextIsIndentedAndParsedTreesAreNotLive) {
    Machine m;
    m.panes.push_back(PaneRecord{.id = 5, .live = true});
    std::string text = machine_file_text(m);
    // The 22 characters cover the opening brace, a two-space indent and an empty list kept on one
    // line.
    EXPECT_EQ(text.substr(0, 22), "{\n  \"workspaces\": [],\n");
    // The text ends at the closing brace, with no newline after it.
    EXPECT_EQ(text.back(), '}');
    // A UTF-8 byte order mark and blanks around the value are accepted, but a second JSON value
    // after it is an error, as the last check shows.
    auto back = parse_machine("\xEF\xBB\xBF  " + text + "\n ");
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->panes.at(0).live);
    EXPECT_FALSE(parse_machine(text + " {}"));
}

TEST(MachineJson, FileTextIsTheCodecsPrettyFormWithoutAttachments) {
    Machine m;
    for (int w = 0; w < 3; ++w) {
        Workspace ws;
        // The first workspace has no name. The others carry a quote, a backslash, non-ASCII
        // letters and control characters, so the escaping must match the codec's byte for byte.
        ws.name = w == 0 ? std::optional<std::string>() : "w\"s\\ \u00e9\u4e2d\x01\x1f\t\n";
        // The largest 64-bit unsigned value; going through a double on the way out would change
        // its last digits.
        ws.last_active = 18446744073709551615ULL;
        ws.attachment = Attachment{"tok", "mac", 3};
        // The third workspace stays without tabs and active tab, so empty lists and nulls are
        // compared along with filled ones.
        if (w < 2) {
            Tab t;
            t.name = "tab";
            t.sidebar_group = "custom:Work";
            t.root = hsplit(vsplit(leaf(1), leaf(2), 0.05f), leaf(3), 0.95f);
            ws.tabs.push_back(t);
            ws.tabs.push_back(Tab{});
            ws.active_tab = t.id;
        }
        m.workspaces.push_back(ws);
    }
    m.panes.push_back(PaneRecord{.id = 1});
    // Empty is not the same as absent: `osc_title` is an empty string and `launch_argv` an empty
    // list here, while the record before leaves its optional fields unset.
    m.panes.push_back(PaneRecord{
        .id = 2,
        .cwd = "/tmp/\u00fc",
        .title = "t",
        .osc_title = "",
        .agent = AgentFacts{.agent = CLIAgent::QoderCLI, .launch_argv = std::vector<std::string>{}},
        .shell = ShellSpec{"/bin/fish", {"-l", "-i"}, false},
        .live = true});
    m.panes.push_back(PaneRecord{.id = 3, .agent = AgentFacts{CLIAgent::Claude, "s", std::vector<std::string>{"claude", "--resume"}, AgentStatus::Done}});

    json::Value v = json::to_value(m);
    // The file text must equal what the generic codec gives once attachments are taken out.
    // Removing them from the value tree keeps the expected side independent of
    // `machine_file_text`, so a field added to one of the two writers alone makes this fail.
    for (auto& ws : v["workspaces"]) ws.erase("attachment");
    EXPECT_EQ(machine_file_text(m), json::dump(v, true));
    EXPECT_EQ(machine_file_text(Machine{}), json::dump(json::to_value(Machine{}), true));
}

TEST(MachineJson, ReadingIsLenientWhereItMayBe) {
    // Unknown keys sit at several levels, from the machine down to a leaf, and are passed over.
    // The ids come in braces with capitals and with a `urn:uuid:` prefix, yet both print in the
    // plain lower-case form.
    auto m = parse_machine(R"({"extra":1,"workspaces":[{"id":"{6F1C2A9E-1D7B-4C52-9A0E-3B8F5D2C7E41}","x":[],
        "active_tab":"urn:uuid:0d9e8f7a-6b5c-4d3e-8f2a-1b0c9d8e7f6a","name":null,
        "tabs":[{"root":{"Split":{"axis":"vertical","a":{"Leaf":{"pane":1,"z":0}},"b":{"Leaf":{"pane":2}},"q":1}}}]}],
        "panes":[{"id":1,"agent":{"agent":"Claude","more":true}}]})");
    ASSERT_TRUE(m) << m.error().message();
    const Workspace& ws = m->workspaces.at(0);
    EXPECT_EQ(ws.id.to_string(), "6f1c2a9e-1d7b-4c52-9a0e-3b8f5d2c7e41");
    EXPECT_EQ(ws.active_tab->to_string(), "0d9e8f7a-6b5c-4d3e-8f2a-1b0c9d8e7f6a");
    EXPECT_EQ(ws.tabs.at(0).root, vsplit(leaf(1), leaf(2), 0.5f));  // missing ratio reads as 0.5
    // The tab has no id in the text, so it gets a random one, as a workspace does.
    EXPECT_EQ(ws.tabs.at(0).id.version(), 4u);
    EXPECT_EQ(m->panes.at(0).agent->agent, CLIAgent::Claude);
}

TEST(MachineJson, ReadingFailsWithTheProblemNamed) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Leaves the tab list open; the case that uses it has to close the list, the workspace and the
    // machine itself.
    const std::string tab_prefix = R"({"workspaces":[{"tabs":[)";
    // Messages are compared whole. Two possible variants are joined with "or", while longer sets
    // follow "one of". Leniency has limits: an unknown key is ignored but a repeated one is an
    // error, and a missing `live` takes its default but a null one is refused.
    const std::vector<Case> cases = {
        {tab_prefix + R"({"id":"0d9e8f7a-6b5c-4d3e-8f2a-1b0c9d8e7f6a"}]}]})", "missing field `root`"},
        {machine_with_root(R"({"Leaf":{}})"), "missing field `pane`"},
        {machine_with_root(R"({"Split":{"a":{"Leaf":{"pane":1}},"b":{"Leaf":{"pane":2}}}})"), "missing field `axis`"},
        {machine_with_root(R"({"Split":{"axis":"vertical","b":{"Leaf":{"pane":2}}}})"), "missing field `a`"},
        {machine_with_root(R"({"Split":{"axis":"vertical","a":{"Leaf":{"pane":2}}}})"), "missing field `b`"},
        {machine_with_root(R"({"Split":{"axis":"diagonal","a":{"Leaf":{"pane":1}},"b":{"Leaf":{"pane":2}}}})"),
         "unknown variant `diagonal`, expected `horizontal` or `vertical`"},
        {machine_with_root(R"({"Split":{"axis":1,"a":{"Leaf":{"pane":1}},"b":{"Leaf":{"pane":2}}}})"),
         "invalid type: integer `1`, expected variant identifier"},
        {machine_with_root(R"({"Pane":{"pane":1}})"), "unknown variant `Pane`, expected `Leaf` or `Split`"},
        {machine_with_root(R"("Leaf")"), "invalid type: unit variant, expected struct variant PaneNode::Leaf"},
        {machine_with_root(R"({"Leaf":5})"), "invalid type: integer `5`, expected struct variant PaneNode::Leaf"},
        {R"({"workspaces":[{"tabs":[],"tabs":[]}]})", "duplicate field `tabs`"},
        {R"({"workspaces":[3]})", "invalid type: integer `3`, expected struct Workspace"},
        {R"({"panes":[{"cwd":"/"}]})", "missing field `id`"},
        {R"({"panes":[{"id":1,"agent":{"status":"idle"}}]})", "missing field `agent`"},
        {R"({"panes":[{"id":1,"agent":{"agent":"Claude","status":"busy"}}]})",
         "unknown variant `busy`, expected one of `idle`, `working`, `waiting`, `done`"},
        {R"({"panes":[{"id":1,"shell":{"args":[]}}]})", "missing field `program`"},
        {R"({"panes":[{"id":1,"live":null}]})", "invalid type: null, expected a boolean"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.message) << c.text;
    // For a malformed id the wording is left open and just the refusal is checked.
    EXPECT_NE(read_error(R"({"workspaces":[{"id":"not-a-uuid"}]})"), "parsed");
}

TEST(MachineJson, SplitTreesDeeperThanTheCapAreRefused) {
    // The cap is inclusive: a tree of exactly `kMaxSplitDepth` splits loads, and one more level is
    // refused with the message below.
    auto at_cap = parse_machine(machine_with_root(nested_root(kMaxSplitDepth)));
    ASSERT_TRUE(at_cap) << at_cap.error().message();
    EXPECT_EQ(at_cap->workspaces[0].tabs[0].root.depth(), kMaxSplitDepth);
    // What is written at the cap reads back.
    EXPECT_TRUE(parse_machine(machine_file_text(*at_cap)));
    EXPECT_EQ(read_error(machine_with_root(nested_root(kMaxSplitDepth + 1))),
              "split tree nested deeper than 32 levels");
}

// A ratio a float cannot hold would be written as no number at all, and the
// file would not load again; one outside the draggable range is pulled in.
TEST(MachineJson, SplitRatiosReadIntoRangeAndWriteBackReadably) {
    struct Case {
        const char* ratio;
        // 1e300 is a valid number but too large for a float, so it reads as the 0.5 default and
        // not as the nearest limit. 7 fits a float and is merely out of range, so it is pulled to
        // `kMaxRatio`; 0 goes up to `kMinRatio`.
        float want;
    } cases[] = {{"0.3", 0.3f}, {"1e300", 0.5f}, {"-1e300", 0.5f}, {"0", kMinRatio}, {"1", kMaxRatio}, {"7", kMaxRatio}};
    for (const auto& c : cases) {
        auto m = parse_machine(machine_with_root(std::string(R"({"Split":{"axis":"vertical","ratio":)") + c.ratio +
                                                 R"(,"a":{"Leaf":{"pane":1}},"b":{"Leaf":{"pane":2}}}})"));
        ASSERT_TRUE(m) << c.ratio << ": " << m.error().message();
        EXPECT_EQ(m->workspaces[0].tabs[0].root.as_split()->ratio, c.want) << c.ratio;
        // The second reading must equal the first, so a ratio once pulled into range has to stay
        // put. The ids match because the file text now holds those drawn at the first reading.
        auto again = parse_machine(machine_file_text(*m));
        ASSERT_TRUE(again) << c.ratio << ": " << again.error().message();
        EXPECT_EQ(*again, *m) << c.ratio;
    }
}

// --- deltas -----------------------------------------------------------------------------

TEST(LayoutDeltaJson, EveryVariantRoundTrips) {
    Tab tab;
    tab.root = hsplit(leaf(1), leaf(2), 0.1f);
    Workspace ws = Workspace::fresh();
    ws.tabs.push_back(tab);
    // Variants with an optional part appear with and without it where null is a form of its own.
    // Nothing ties this list to the variant type, so a new delta has to be added here by hand to
    // be covered.
    const std::vector<LayoutDelta> all = {
        delta::WorkspaceCreated{ws},
        delta::WorkspaceRenamed{"api"},
        delta::WorkspaceRenamed{std::nullopt},
        delta::WorkspaceDeleted{},
        delta::WorkspaceTouched{1700000000},
        delta::ActiveTabChanged{tab.id},
        delta::TabCreated{3, tab},
        delta::TabClosed{tab.id},
        delta::TabRenamed{tab.id, "logs"},
        delta::TabMoved{tab.id, 2},
        delta::TabRegrouped{tab.id, "custom:Work"},
        delta::TabRestructured{tab, std::nullopt},
        delta::TabRestructured{tab, PaneRecord{.id = 2, .live = true}},
        delta::RatioChanged{tab.id, {Side::A, Side::B}, 0.35f},
        delta::PaneFacts{PaneRecord{.id = 2, .cwd = "/tmp"}},
    };
    for (const auto& d : all) {
        // `live` is kept by this reader, so the `TabRestructured` record with `live` set compares
        // equal.
        auto back = json::from_str<LayoutDelta>(json::to_string(d));
        ASSERT_TRUE(back) << json::to_string(d);
        EXPECT_EQ(*back, d) << json::to_string(d);
    }
}

TEST(LayoutDeltaJson, WrittenForms) {
    auto tab = *Uuid::parse("0d9e8f7a-6b5c-4d3e-8f2a-1b0c9d8e7f6a");
    // A delta without data is a bare string; the others are an object whose single key is the
    // variant's tag.
    EXPECT_EQ(json::to_string(LayoutDelta{delta::WorkspaceDeleted{}}), R"("workspace_deleted")");
    EXPECT_EQ(json::to_string(LayoutDelta{delta::TabMoved{tab, 2}}),
              R"({"tab_moved":{"tab":"0d9e8f7a-6b5c-4d3e-8f2a-1b0c9d8e7f6a","to":2}})");
    // The path is written from the root down: here first into `a`, then into its `b`, where the
    // split with the new ratio sits.
    EXPECT_EQ(json::to_string(LayoutDelta{delta::RatioChanged{tab, {Side::A, Side::B}, 0.3f}}),
              R"({"ratio_changed":{"tab":"0d9e8f7a-6b5c-4d3e-8f2a-1b0c9d8e7f6a","path":["a","b"],"ratio":0.3}})");
    Tab t;
    t.id = tab;
    t.root = leaf(4);
    EXPECT_EQ(json::to_string(LayoutDelta{delta::TabRestructured{t, std::nullopt}}),
              R"({"tab_restructured":{"tab":{"id":"0d9e8f7a-6b5c-4d3e-8f2a-1b0c9d8e7f6a","name":null,)"
              R"("sidebar_group":null,"root":{"Leaf":{"pane":4}}},"pane":null}})");
    EXPECT_EQ(debug_string(LayoutDelta{delta::TabMoved{tab, 2}}),
              R"(TabMoved { tab: "0d9e8f7a-6b5c-4d3e-8f2a-1b0c9d8e7f6a", to: 2 })");
    EXPECT_EQ(debug_string(LayoutDelta{delta::WorkspaceDeleted{}}), "WorkspaceDeleted");
    // The token is left out of the debug text just as it is left out of JSON, so printing an
    // attachment doesn't reveal it.
    EXPECT_EQ(debug_string(Attachment{"secret", "mac", 3}), R"(Attachment { hostname: "mac", since: 3 })");
}

TEST(LayoutDeltaJson, ReadingAcceptsAndRefuses) {
    auto read = [](std::string_view text) { return json::from_str<LayoutDelta>(text); };
    const std::string tab = R"("0d9e8f7a-6b5c-4d3e-8f2a-1b0c9d8e7f6a")";

    // A variant without data may come as a bare string or with null. One that carries data accepts
    // neither, as the next two checks show.
    EXPECT_EQ(*read(R"({"workspace_deleted":null})"), LayoutDelta{delta::WorkspaceDeleted{}});
    EXPECT_FALSE(read(R"({"workspace_created":null})"));
    EXPECT_FALSE(read(R"("tab_closed")"));
    // A missing `name` reads as none, the same as the null that is written for it.
    auto renamed = read(R"({"tab_renamed":{"tab":)" + tab + "}}");
    ASSERT_TRUE(renamed);
    EXPECT_FALSE(std::get<delta::TabRenamed>(*renamed).name);
    auto moved = read(R"({"tab_moved":{"extra":[1],"to":1,"tab":)" + tab + "}}");
    ASSERT_TRUE(moved);
    EXPECT_EQ(std::get<delta::TabMoved>(*moved).to, 1u);
    // An empty path is valid and stops at the root split.
    auto root_ratio = read(R"({"ratio_changed":{"tab":)" + tab + R"(,"path":[],"ratio":0.5}})");
    ASSERT_TRUE(root_ratio);
    EXPECT_TRUE(std::get<delta::RatioChanged>(*root_ratio).path.empty());

    EXPECT_EQ(read(R"({"tab_closed":{}})").error().message(), "missing field `tab`");
    EXPECT_FALSE(read(R"({"ratio_changed":{"tab":)" + tab + R"(,"path":["c"],"ratio":0.5}})"));
    EXPECT_EQ(read(R"({"tab_moved":{"tab":)" + tab + R"(,"to":1,"to":2}})").error().message(),
              "duplicate field `to`");
    // The message lists the tags in a fixed order, so adding or moving a variant changes this
    // text.
    EXPECT_EQ(read(R"({"tab_grown":{}})").error().message(),
              "unknown variant `tab_grown`, expected one of `workspace_created`, `workspace_renamed`, "
              "`workspace_deleted`, `workspace_touched`, `active_tab_changed`, `tab_created`, `tab_closed`, "
              "`tab_renamed`, `tab_moved`, `tab_regrouped`, `tab_restructured`, `ratio_changed`, `pane_facts`");
}

// --- tree helpers ------------------------------------------------------------------------

TEST(MachineTree, RegisterPaneRefusesTakenIdsAndTheLimit) {
    Machine m;
    Workspace ws;
    Tab t;
    // Pane 1 exists just as a leaf and pane 2 just as a record. Both must count as taken, so a
    // check of one place alone would let the other through.
    t.root = leaf(1);
    ws.tabs.push_back(t);
    m.workspaces.push_back(ws);
    m.panes.push_back(PaneRecord{.id = 2});

    for (PaneId taken : {PaneId{1}, PaneId{2}}) {
        auto r = register_pane(m, PaneSeed{.pane = taken}, true);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), lorv_core::base::ErrorKind::InvalidInput);
        EXPECT_EQ(r.error().message(), fmt::format("pane {} is already part of this machine's tree", taken));
    }
    ASSERT_TRUE(register_pane(m, PaneSeed{.pane = 3, .cwd = "/w", .shell = ShellSpec{"sh", {}, false}}, false));
    // The last argument of `register_pane` becomes the record's `live` flag, and the new record
    // goes to the end of the list.
    EXPECT_EQ(m.panes.back(), (PaneRecord{.id = 3, .cwd = "/w", .shell = ShellSpec{"sh", {}, false}, .live = false}));

    while (m.panes.size() < kMaxPaneRecords - 1) m.panes.push_back(PaneRecord{.id = 1000 + m.panes.size()});
    // The loop stops one record short of `kMaxPaneRecords`, so pane 99 takes the last place and
    // pane 100 is refused although its id is free.
    ASSERT_TRUE(register_pane(m, PaneSeed{.pane = 99}, true));
    auto full = register_pane(m, PaneSeed{.pane = 100}, true);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().message(), "this machine's tree already references 16384 panes");
}

TEST(MachineTree, OrphansKeepRecordOrder) {
    Machine m;
    Workspace ws;
    Tab t;
    t.root = hsplit(leaf(5), leaf(3));
    ws.tabs.push_back(t);
    m.workspaces.push_back(ws);
    for (PaneId id : {9, 5, 8, 3, 1}) m.panes.push_back(PaneRecord{.id = id});
    // Panes 5 and 3 are leaves of the tab and drop out. The rest keep the order of the records, 9,
    // 8, 1, and are not sorted.
    EXPECT_EQ(collect_orphan_panes(m), (std::vector<PaneId>{9, 8, 1}));
}
