// The control vocabulary in frames: every request, reply, wire error kind and
// event round-trips, the written forms are the compact tagged ones, and the
// decoders refuse what they must with the texts peers rely on.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "lorv_core/base/uuid.hpp"
#include "lorv_core/wire/control_frames.hpp"

namespace {

using namespace lorv_core::wire::control;
using lorv_core::base::ErrorKind;
using lorv_core::base::Uuid;
namespace machine = lorv_core::layout::machine;

// The literal must parse, because the result is dereferenced unchecked while the program starts
// up. The lenient-reading test spells the same id in upper case by hand, so a change here has to
// be made there as well.
const WorkspaceId kWs{*Uuid::parse("6f1c2a9e-1d7b-4c52-9a0e-3b8f5d2c7e41")};
const Uuid kTab = *Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");

// Copies by range rather than up to a terminator, so a NUL inside the view would be kept. `text`
// below is the reverse.
Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Builds a numbered control payload by hand, so that the decoder tests can send bytes the encoder
// would refuse. The layout is an eight-byte id, a four-byte JSON length, the JSON and then the
// blob. For id 1 and the JSON `"ping"` (six characters with its quotes) that is 01, seven zero
// bytes, 06, three zero bytes and the six characters, 18 bytes in all.
Bytes numbered(std::uint64_t id, std::string_view json, std::string_view blob = {}) {
    Bytes out(12);
    // Shifting out the lowest byte first gives little-endian order whatever the byte order of the
    // host.
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(id >> (8 * i));
    // Only the JSON is counted here. The decoder takes whatever follows it as the blob, which is
    // how the trailing-bytes cases are made.
    auto n = static_cast<std::uint32_t>(json.size());
    for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    out.insert(out.end(), json.begin(), json.end());
    out.insert(out.end(), blob.begin(), blob.end());
    return out;
}

// Only the pane id varies; the other members are fixed and partly filled, so a seed exercises a
// nested object, a list and an empty optional at once.
PaneSeed seed(std::uint64_t pane) {
    return PaneSeed{pane, "/w", std::nullopt, lorv_core::wire::protocol::ShellSpec{"/bin/zsh", {"-l"}, true}};
}

// One value for each request form, with Git and GitStream listed twice to cover their last member
// both empty and set. The WatchClose id is the largest 64-bit value, which a JSON number read
// through a double would lose. The ratios 0.25 and 0.5 are exact in binary, so comparing them
// after the trip needs no tolerance. The round-trip test asserts the length of this list, so an
// entry added here must be counted there.
std::vector<ControlRequest> every_request() {
    return {
        req::Ping{},
        req::ReadDir{"/tmp", std::nullopt},
        req::Stat{"/a"},
        req::Exists{"/a"},
        req::Canonicalize{"/a/../b"},
        req::ReadFile{"/f", 1024},
        req::Search{{"/r1", "/r2"}, "Main", 50, 1000, true},
        req::WriteFile{"/w"},
        req::CreateFileNew{"/n"},
        req::CreateDir{"/d", true},
        req::Rename{"/a", "/b"},
        req::Remove{"/d", false},
        req::RepoRoot{"/repo/src"},
        req::Git{"/repo", {"status", "--porcelain"}, std::nullopt},
        req::Git{"/repo", {"status", "--porcelain"}, 10000},
        req::GitStream{7, "/repo", {"log"}, std::nullopt},
        req::GitStream{8, "/repo", {"log"}, 10000},
        req::Shells{},
        req::WatchOpen{{"/a", "/b"}},
        req::WatchSet{3, {"/c"}},
        req::WatchClose{18446744073709551615ull},
        req::WorkspaceAttach{"x"},
        req::WorkspaceDetach{kWs.to_string()},
        req::GuiOpen{"/p", kWs},
        req::MachineGet{},
        req::WorkspaceTree{kWs},
        req::WorkspaceCreate{"api", std::nullopt},
        req::WorkspaceRename{kWs, std::nullopt},
        req::WorkspaceRemove{kWs},
        req::WorkspaceTouch{kWs},
        req::WorkspaceSetActiveTab{kWs, kTab},
        req::TabCreate{kWs, 2, seed(7), kTab},
        req::TabClose{kWs, kTab},
        req::TabRename{kWs, kTab, "logs"},
        req::TabMove{kWs, kTab, 0},
        req::TabSetGroup{kWs, kTab, std::nullopt},
        req::PaneSplit{kWs, 7, machine::Axis::Vertical, 0.25f, seed(8), true},
        req::PaneClose{kWs, 8},
        req::PaneSetRatio{kWs, kTab, {machine::Side::B, machine::Side::A}, 0.5f},
        req::PaneMove{kWs, 7, 9, machine::Axis::Horizontal, false},
        req::PaneReplace{kWs, 7, seed(10)},
        req::AgentStates{},
        req::PaneProcs{7},
        req::Routes{},
        req::Status{},
    };
}

// Replies with values picked for their edges: negative numbers, empty optionals, and Status both
// with and without its last member.
std::vector<ReplyOk> every_reply() {
    lorv_core::wire::files::Meta meta{false, true, 42, lorv_core::wire::files::MTime{-5, 7}, true};
    // The 0xff byte makes this invalid as UTF-8, so it survives only because output bytes are not
    // written as plain JSON text; the written-forms test shows them in base64.
    lorv_core::wire::files::Output out{-1, "out\x01\xff", ""};
    lorv_core::config::shells::ShellInventory inv;
    inv.default_name = "zsh";
    // The tree is filled from the inside out, since `push_back` stores a copy: the tab goes into
    // the workspace before the workspace goes into the machine. A tab added to `ws` after that
    // would not appear in `m`.
    machine::Workspace ws;
    ws.id = kWs;
    machine::Tab tab;
    tab.id = kTab;
    ws.tabs.push_back(tab);
    machine::Machine m;
    m.workspaces.push_back(ws);
    PaneAgentState st;
    st.pane_id = 3;
    st.agent = lorv_core::config::cli_agent::CLIAgent::Claude;
    return {
        reply::Unit{},
        reply::Pong{},
        reply::Entries{{lorv_core::wire::files::Entry{"a", true, false, true}}},
        reply::Meta{meta},
        reply::Bool{true},
        reply::Path{"/canon"},
        reply::OptPath{std::nullopt},
        reply::FileMeta{meta},
        reply::Hits{{lorv_core::wire::files::SearchHit{"main.rs", "/r/main.rs", false, false}}},
        reply::Output{out},
        reply::WatchId{9},
        reply::Shells{inv},
        reply::Attached{"laptop"},
        reply::MachineTree{machine::Box<machine::Machine>(m)},
        reply::WorkspaceTree{machine::Box<machine::Workspace>(ws)},
        reply::TabTree{machine::Box<machine::Tab>(tab)},
        reply::Panes{{1, 2, 3}},
        reply::AgentStates{{st}},
        reply::PaneProcs{},
        reply::Routes{{RouteInfo{"ssh:box", "ssh", true, lorv_core::config::session::RemoteTarget{lorv_core::config::session::RemoteTarget::Alias{"box"}}}}},
        reply::Status{ServerStatus{77, 5, 2, 9, 6, "1.2.3", "/run/control.sock", std::nullopt}},
        reply::Status{ServerStatus{77, 5, 2, 9, 6, "1.2.3", "/run/control.sock", "No space left on device"}},
    };
}

// The GitChunk text is built with an explicit length of 5, because a plain literal would end at
// its NUL and drop the last two bytes. The AgentStatus entry carries nested JSON that has to come
// back equal without being modelled as fields.
std::vector<ControlEvent> every_event() {
    return {
        event::Watch{3, {"/a/b"}},
        event::WatchOverflow{3},
        event::GitChunk{4, std::string("bin\0\xff", 5)},
        event::GitEnd{4, std::nullopt, true},
        event::PaneExited{5, -9},
        event::AgentStatus{5, RawJson{R"({"status":"working","nested":{"a":[1,2]}})"}},
        event::Preempted{kWs.to_string(), "desk"},
        event::GuiOpen{std::nullopt, kWs},
        event::Layout{kWs.to_string(), machine::delta::WorkspaceRenamed{"api"}},
        event::LayoutResync{},
    };
}

// Encodes and decodes one message and returns what came back. A message that does not decode is
// reported here and yields a default one, so the caller's loop goes on to the others. EXPECT is
// used since a fatal gtest assertion returns without a value and would not compile in a function
// that returns one.
template <class Msg>
Msg round_trip(const Msg& msg) {
    auto frame = msg.to_frame();
    EXPECT_TRUE(frame) << frame.error().to_string();
    auto back = Msg::from_frame(frame->kind, frame->payload);
    EXPECT_TRUE(back) << back.error().to_string() << " for " << msg.debug();
    return back ? *back : Msg{};
}

TEST(ControlWire, EveryMessageRoundTrips) {
    // Ids start at 1 because 0 is refused for requests, and the same counter runs on through the
    // replies and errors, so each numbered message has its own id.
    std::uint64_t id = 1;
    for (auto& r : every_request()) {
        ControlClientMsg m{cmsg::Request{id++, r}};
        EXPECT_EQ(round_trip(m), m) << m.debug();
    }
    // 45 requests counted up from 1 leave the counter at 46. An entry dropped from the list would
    // otherwise go unnoticed, as the loop would simply test less.
    ASSERT_EQ(id, 46u);
    for (auto& r : every_reply()) {
        ControlServerMsg m{smsg::Response{id++, ReplyOkBody{r}}};
        EXPECT_EQ(round_trip(m), m) << m.debug();
    }
    // Kinds are made from their underlying values 0 to 11, so a kind added with the value 12 is
    // not covered until this bound is raised.
    for (int k = 0; k < 12; ++k) {
        ControlServerMsg m{smsg::Response{id++, ReplyErrBody{WireError{static_cast<WireErrorKind>(k), "why"}}}};
        EXPECT_EQ(round_trip(m), m) << m.debug();
    }
    // Events take no id from the counter; they are pushes and travel with id 0.
    for (auto& e : every_event()) {
        ControlServerMsg m{smsg::Event{e}};
        EXPECT_EQ(round_trip(m), m) << m.debug();
    }
    ControlClientMsg hello{cmsg::Hello{ControlHello{CONTROL_VERSION, kWs.to_string(), "tok", "host", true}}};
    EXPECT_EQ(round_trip(hello), hello);
    ControlServerMsg ok{smsg::HelloOk{ControlHelloOk{9, 6, "b", "/", "/home/u", {"control"}, server_instance()}}};
    EXPECT_EQ(round_trip(ok), ok);
    // The blob is empty on purpose: the message must still come back as a RequestBlob and not as a
    // plain Request, so the frame kind has to tell them apart and not the blob's size.
    ControlClientMsg blob{cmsg::RequestBlob{5, req::WriteFile{"/x"}, {}}};
    EXPECT_EQ(round_trip(blob), blob);
    ControlServerMsg rblob{smsg::ResponseBlob{6, ReplyOkBody{reply::Unit{}}, bytes("data")}};
    EXPECT_EQ(round_trip(rblob), rblob);
}

TEST(ControlWire, WrittenForms) {
    // Both sides are owned strings, since several expected texts are joined from pieces at run
    // time and a view would outlive them.
    struct Case {
        std::string got;
        std::string want;
    };
    auto req_json = [](const ControlRequest& r) { return text(*to_json(r)); };
    auto reply_json = [](const ControlReply& r) { return text(*to_json(r)); };
    auto event_json = [](const ControlEvent& e) { return text(*to_json(e)); };
    const std::string ws = kWs.to_string();
    // A variant without fields is a bare string, one with fields is an object with a single key,
    // and an empty optional is written as null instead of being left out. Output bytes are base64:
    // "hi" is 68 69 in hex, which splits into the six-bit groups 26, 6 and 36 and gives `aGk=`.
    // JSON has no NaN, so such a ratio is written as null; that case only searches for the
    // fragment and reduces the answer to one word.
    Case cases[] = {
        {req_json(req::Ping{}), R"("ping")"},
        {req_json(req::ReadDir{"/tmp", std::nullopt}), R"({"read_dir":{"dir":"/tmp","root":null}})"},
        {req_json(req::WatchOpen{{"/a", "/b"}}), R"({"watch_open":{"dirs":["/a","/b"]}})"},
        {req_json(req::PaneSetRatio{kWs, kTab, {}, 0.5f}),
         R"({"pane_set_ratio":{"workspace":")" + ws + R"(","tab":")" + kTab.to_string() +
             R"(","path":[],"ratio":0.5}})"},
        {req_json(req::PaneSetRatio{kWs, kTab, {}, NAN}).find(R"("ratio":null)") != std::string::npos ? "null"
                                                                                                      : "number",
         "null"},
        {reply_json(ReplyOkBody{reply::Unit{}}), R"({"ok":"unit"})"},
        {reply_json(ReplyOkBody{reply::Entries{}}), R"({"ok":{"entries":[]}})"},
        {reply_json(ReplyOkBody{reply::Attached{}}), R"({"ok":{"attached":{"took_over_from":null}}})"},
        {reply_json(ReplyOkBody{reply::Output{{std::nullopt, "hi", ""}}}),
         R"({"ok":{"output":{"status":null,"stdout":"aGk=","stderr":""}}})"},
        {reply_json(ReplyErrBody{WireError{WireErrorKind::NotADirectory, "m"}}),
         R"({"err":{"kind":"not_a_directory","msg":"m"}})"},
        {event_json(event::LayoutResync{}), R"("layout_resync")"},
        {event_json(event::GitEnd{1, std::nullopt, false}), R"({"git_end":{"id":1,"code":null,"failed":false}})"},
        {event_json(event::Layout{ws, machine::delta::WorkspaceRenamed{"api"}}),
         R"({"layout":{"workspace":")" + ws + R"(","delta":{"workspace_renamed":{"name":"api"}}}})"},
    };
    // These are exact comparisons, so key order and the absence of spaces are part of what is
    // fixed.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);

    auto cancel = ControlClientMsg{cmsg::Cancel{7}}.to_frame();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->kind, CONTROL_CANCEL);
    // Id 7 in eight little-endian bytes, then a JSON length of 0: a cancel is the 12-byte header
    // and nothing else.
    EXPECT_EQ(cancel->payload, (Bytes{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    auto ev = ControlServerMsg{smsg::Event{event::WatchOverflow{1}}}.to_frame();
    ASSERT_TRUE(ev);
    // A push answers no request, so the encoder itself fills in the reserved id 0.
    EXPECT_EQ(decode_body(ev->payload)->req_id, 0u);
}

// Reading is wider than writing: each form here is accepted although the encoder would write it
// differently. The refusal table further down marks where this leniency ends.
TEST(ControlWire, ReadingAcceptsTheLenientForms) {
    auto req = [](std::string_view j) { return from_json<ControlRequest>(bytes(j)); };
    // A variant without fields may also come as a key with null. An empty object in place of the
    // null is refused.
    EXPECT_EQ(*req(R"({"ping":null})"), ControlRequest(req::Ping{}));
    // An absent optional reads like an explicit null.
    EXPECT_EQ(*req(R"({"read_dir":{"dir":"/a"}})"), ControlRequest(req::ReadDir{"/a", std::nullopt}));
    // Unknown keys are skipped together with their whole nested value, so a peer may send fields
    // this build does not know.
    EXPECT_EQ(*req(R"({"stat":{"path":"/a","extra":[1,{"b":2}]}})"), ControlRequest(req::Stat{"/a"}));
    // Fields are matched by name, not by position; swapped keys must not swap the two paths.
    EXPECT_EQ(*req(R"({"rename":{"to":"/b","from":"/a"}})"), ControlRequest(req::Rename{"/a", "/b"}));
    // Whitespace after the value is allowed, while any other trailing text is an error.
    EXPECT_EQ(*req("\"status\" \n"), ControlRequest(req::Status{}));
    // Hex digits in an id may be upper case; the parsed id equals the one from the lower-case
    // text.
    auto upper = req(R"({"workspace_tree":{"workspace":"6F1C2A9E-1D7B-4C52-9A0E-3B8F5D2C7E41"}})");
    ASSERT_TRUE(upper);
    EXPECT_EQ(*upper, ControlRequest(req::WorkspaceTree{kWs}));
    // Only the workspace and the pane id are given. The rest of the seed must take the same
    // defaults as `PaneSeed{7}`.
    auto tc = req(R"({"tab_create":{"workspace":")" + kWs.to_string() + R"(","pane":{"pane":7}}})");
    ASSERT_TRUE(tc) << tc.error().message();
    EXPECT_EQ(std::get<req::TabCreate>(*tc).pane, PaneSeed{7});

    auto reply = [](std::string_view j) { return from_json<ControlReply>(bytes(j)); };
    EXPECT_EQ(*reply(R"({"ok":{"unit":null}})"), ControlReply(ReplyOkBody{reply::Unit{}}));
    EXPECT_EQ(*reply(R"({"ok":{"attached":{}}})"), ControlReply(ReplyOkBody{reply::Attached{}}));
    // The `build` key is left out and reads as an empty string. Not every key is optional: the
    // same object without `panes` is refused.
    auto status = reply(R"({"ok":{"status":{"pid":1,"uptime_secs":2,"panes":3,"control_version":9,"protocol_version":6}}})");
    ASSERT_TRUE(status);
    EXPECT_EQ(std::get<reply::Status>(std::get<ReplyOkBody>(*status).value).status.build, "");

    auto event = [](std::string_view j) { return from_json<ControlEvent>(bytes(j)); };
    EXPECT_EQ(*event(R"({"layout_resync":null})"), ControlEvent(event::LayoutResync{}));
    // `code` may be left out, but `failed` may not.
    EXPECT_EQ(*event(R"({"git_end":{"id":1,"failed":true}})"), ControlEvent(event::GitEnd{1, std::nullopt, true}));
    EXPECT_EQ(*event(R"({"gui_open":{}})"), ControlEvent(event::GuiOpen{}));
}

// The mapping loses detail on purpose in both directions, so a local kind sent to a peer need not
// come back as the same kind.
TEST(ControlWire, WireErrorsMapBothWays) {
    using lorv_core::base::Error;
    struct Case {
        ErrorKind local;
        WireErrorKind wire;
    };
    // Two different local kinds share ConnectionReset and two others fall back to Other, while the
    // last two rows keep their own names.
    Case cases[] = {{ErrorKind::BrokenPipe, WireErrorKind::ConnectionReset},
                    {ErrorKind::UnexpectedEof, WireErrorKind::ConnectionReset},
                    {ErrorKind::InvalidData, WireErrorKind::Other},
                    {ErrorKind::Unsupported, WireErrorKind::Other},
                    {ErrorKind::NotADirectory, WireErrorKind::NotADirectory},
                    {ErrorKind::FileTooLarge, WireErrorKind::FileTooLarge}};
    for (auto c : cases) EXPECT_EQ(WireError::from_io(Error(c.local, "m")).kind, c.wire);
    // Only the end is compared, because the words before it come from the system and may differ;
    // ENOENT is number 2.
    EXPECT_TRUE(WireError::from_io(Error::os(ENOENT)).msg.ends_with("(os error 2)"));
    // GitUnavailable has no local kind of the same name here and becomes NotFound, so after this
    // step only the message tells it from an absent file.
    auto e = WireError{WireErrorKind::GitUnavailable, "no git"}.into_io();
    EXPECT_EQ(e.kind(), ErrorKind::NotFound);
    EXPECT_EQ(e.message(), "no git");
}

// Each row is one malformed payload and the start of the text its decoder must answer with. Most
// rows break a single rule and keep the rest valid, so the expected message points at that rule.
TEST(ControlWire, DecodersRefuse) {
    struct Case {
        bool server_side;  // decoded as ControlClientMsg
        // A kind number has a meaning only together with a direction: 63 is a cancel from the
        // client but an event from the server. That is why each row also names its decoder.
        std::uint8_t kind;
        Bytes payload;
        std::string want;  // start of the error message
    };
    const std::string ping = R"("ping")";
    // The row with json_len 9 builds 12 + 9 = 21 bytes and cuts them to 20, so the announced
    // length runs one byte past the end. Kinds are written as plain numbers, which makes the table
    // fail if a constant changes its value on the wire.
    Case cases[] = {
        {true, 61, numbered(0, ping), "CONTROL_REQUEST used req_id 0, which is reserved for server pushes"},
        {true, 63, numbered(0, ""), "CONTROL_CANCEL used req_id 0, which is reserved for server pushes"},
        {true, 61, numbered(1, ping, "xyz"), "CONTROL_REQUEST carries 3 trailing bytes; only the *_BLOB kinds may"},
        {true, 63, numbered(1, "", "abc"), "CONTROL_CANCEL carries 3 trailing bytes; only the *_BLOB kinds may"},
        {true, 63, numbered(1, "{}"), "CONTROL_CANCEL must carry an empty JSON head"},
        {true, 61, Bytes(11), "control payload is 11 bytes, shorter than the 12-byte header"},
        {true, 61, [] { auto b = numbered(1, "123456789"); b.resize(20); return b; }(),
         "control json_len 9 runs past the 20-byte payload"},
        {true, 64, numbered(1, ping), "unknown ControlClientMsg kind 64"},
        {true, 61, numbered(1, R"({"stst":{"path":"/a"}})"), "unknown variant `stst`, expected one of `ping`, "},
        {true, 61, numbered(1, R"({"read_dir":{"root":"/a"}})"), "missing field `dir`"},
        {true, 61, numbered(1, R"({"stat":{"path":"/a","path":"/b"}})"), "duplicate field `path`"},
        {true, 61, numbered(1, R"("read_dir")"), "invalid type: unit variant, expected struct variant"},
        {true, 61, numbered(1, R"({"ping":{}})"), "invalid type"},
        {true, 61, numbered(1, R"({"watch_close":{"id":-1}})"), "invalid value"},
        {true, 61, numbered(1, R"({"pane_set_ratio":{"workspace":"6f1c2a9e-1d7b-4c52-9a0e-3b8f5d2c7e41","tab":"6f1c2a9e-1d7b-4c52-9a0e-3b8f5d2c7e41","path":[],"ratio":null}})"),
         "invalid type: null"},
        {true, 61, numbered(1, R"("ping" x)"), ""},
        {true, 60, bytes(R"({"control_version":9,"client_hostname":"h"})"), "missing field `client_token`"},
        {false, 61, numbered(1, R"({"ok":"unit"})", "z"), "CONTROL_RESPONSE carries 1 trailing bytes; only the *_BLOB kinds may"},
        {false, 62, numbered(0, R"({"ok":"unit"})"), "CONTROL_RESPONSE_BLOB used req_id 0"},
        {false, 63, numbered(5, R"("layout_resync")"), "CONTROL_EVENT carried req_id 5; pushes must use 0"},
        {false, 63, numbered(0, R"("watch")"), "invalid type: unit variant, expected struct variant"},
        {false, 63, numbered(0, R"({"git_end":{"id":1}})"), "missing field `failed`"},
        {false, 63, numbered(0, R"({"git_chunk":{"id":1,"bytes":"a"}})"), ""},
        {false, 61, numbered(1, R"({"ok":"entries"})"), "invalid type: unit variant"},
        {false, 61, numbered(1, R"({"err":{"kind":"gone","msg":"m"}})"), "unknown variant `gone`"},
        {false, 61, numbered(1, R"({"ok":"unit","err":{}})"), "invalid length 2"},
        {false, 61, numbered(1, R"({"ok":{"status":{"pid":1,"uptime_secs":2,"control_version":9,"protocol_version":6}}})"),
         "missing field `panes`"},
        {false, 61, numbered(1, R"({"ok":{"output":{"status":0,"stdout":"***","stderr":""}}})"), ""},
        {false, 60, bytes(R"({"control_version":9,"protocol_version":6,"build":"b","separator":"/"})"),
         "missing field `home`"},
        {false, 64, Bytes{}, "unknown ControlServerMsg kind 64"},
    };
    for (const auto& c : cases) {
        // The two decoders return different message types but the same error type, so the choice
        // is made between the errors. `auto` keeps its own copy, since the result that held the
        // error is gone after this statement.
        auto err = c.server_side ? ControlClientMsg::from_frame(c.kind, c.payload).error()
                                 : ControlServerMsg::from_frame(c.kind, c.payload).error();
        // Whatever the cause, a refused payload is reported under this one kind; callers can tell
        // the causes apart only by the text.
        EXPECT_EQ(err.kind(), ErrorKind::InvalidData);
        // Only the start is compared, so a message may go on with details such as the list of
        // variants. An empty `want` matches any text, and such a row checks just the refusal and
        // its kind.
        EXPECT_TRUE(err.message().starts_with(c.want)) << err.message() << "\n wanted: " << c.want;
    }
    // Refused on both sides of the wire: id 0 and a second hello are checked
    // by the encoder too.
    EXPECT_EQ(ControlClientMsg{cmsg::Cancel{0}}.to_frame().error().message(),
              "CONTROL_CANCEL used req_id 0, which is reserved for server pushes");
}

TEST(ControlWire, HelloDefaultsAndFrameLimit) {
    // The hello's JSON fills the whole payload, with no id or length header before it. `workspace`
    // and `gui` are left out to test their defaults, and `x` is an unknown key.
    auto hello = ControlClientMsg::from_frame(60, bytes(R"({"control_version":9,"client_token":"t","client_hostname":"h","x":1})"));
    ASSERT_TRUE(hello);
    // This reference points into `hello`, which must stay alive and unchanged while it is used.
    auto& h = std::get<cmsg::Hello>(hello->msg).hello;
    EXPECT_FALSE(h.workspace);
    EXPECT_FALSE(h.gui);
    // `features` may be absent. `home` may be empty but must be there, as the refusal table shows.
    auto ok = ControlServerMsg::from_frame(
        60, bytes(R"({"control_version":9,"protocol_version":6,"build":"b","separator":"/","home":""})"));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(std::get<smsg::HelloOk>(ok->msg).hello_ok.features.empty());

    // This must be exactly what the encoder writes for the request, because its length decides the
    // blob size. It is 28 characters, so the blob gets 67108864 - 12 - 28 = 67108824 bytes.
    const std::string head = R"({"write_file":{"path":"/x"}})";
    Bytes blob(lorv_core::wire::protocol::MAX_FRAME - 12 - head.size());
    auto fits = ControlClientMsg{cmsg::RequestBlob{1, req::WriteFile{"/x"}, blob}}.to_frame();
    ASSERT_TRUE(fits);
    // The limit covers header, JSON and blob together, and a payload that reaches it exactly is
    // still accepted.
    EXPECT_EQ(fits->payload.size(), lorv_core::wire::protocol::MAX_FRAME);
    // One more byte makes the payload 67108865 bytes, the number quoted in the message.
    blob.push_back(0);
    auto over = ControlClientMsg{cmsg::RequestBlob{1, req::WriteFile{"/x"}, blob}}.to_frame();
    EXPECT_EQ(over.error().message(),
              "control frame of 67108865 bytes exceeds the 67108864-byte limit");
}

TEST(ControlWire, DialectRefusalParses) {
    auto text = dialect_refusal("B", 8, 9);
    EXPECT_EQ(text, "control peer (build B) speaks control v8, this build speaks v9");
    // The sentence is found inside a longer text, so an error that was wrapped on its way can
    // still be recognised.
    EXPECT_EQ(parse_dialect_refusal("remote box: " + text + " (retry later)"), (DialectRefusal{"B", 8, 9}));
    // The looser side of the parser: an empty build name, a plus sign before a number, and text
    // directly after the last digit are all accepted.
    EXPECT_EQ(parse_dialect_refusal("control peer (build ) speaks control v+8, this build speaks v9x"),
              (DialectRefusal{"", 8, 9}));
    // In turn: a changed word, a letter where digits belong, no digits at all, a number too large
    // for 32 bits, and a closing parenthesis inside the build name.
    for (std::string_view no : {"control peer (build B) speaks control version 8, this build speaks v9",
                                "control peer (build B) speaks control vX, this build speaks v9",
                                "control peer (build B) speaks control v8, this build speaks v",
                                "control peer (build B) speaks control v99999999999, this build speaks v9",
                                "control peer (build a) b) speaks control v8, this build speaks v9"})
        EXPECT_FALSE(is_dialect_refusal(no)) << no;
}

TEST(ControlWire, ServerInstanceIsStable) {
    // The text form of a UUID is 32 hex digits and 4 hyphens.
    EXPECT_EQ(server_instance().size(), 36u);
    // Comparing addresses checks that each call returns the same stored string, not merely an
    // equal one.
    EXPECT_EQ(&server_instance(), &server_instance());
    EXPECT_NE(server_instance(), lorv_core::wire::protocol::process_instance());
}

}  // namespace
