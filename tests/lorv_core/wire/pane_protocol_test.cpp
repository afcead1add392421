/*
 * Pins the JSON records and the framed client and daemon messages of the pane protocol down to
 * their exact text. Records go through to_json and from_json; messages are encoded into a byte
 * vector, split into kind and payload, and handed back to from_frame, so one table row checks
 * writing and reading together. Further tables hold the looser forms a reader accepts and the
 * malformed ones it refuses as InvalidData, matched by a fragment of the message. The tests share
 * constants and small helpers but no changing state, so they can run in any order.
 */
#include "lorv_core/wire/pane_protocol.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "lorv_core/wire/json_payload.hpp"

namespace {

using namespace lorv_core::wire::protocol;
using lorv_core::base::ErrorKind;
using lorv_core::config::cli_agent::AgentSessionState;
using lorv_core::config::cli_agent::AgentStatus;
using lorv_core::config::cli_agent::CLIAgent;

// The length comes from the string_view, so a payload given as a plain literal ends at its first
// NUL, while a std::string passes whole.
Bytes b(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string protocol_text(const Bytes& v) { return std::string(v.begin(), v.end()); }

// A failed write is reported here and gives an empty string, so the caller's comparison fails too
// and the rest of the test still runs.
template <class T>
std::string json_text(const T& v) {
    auto r = to_json(v);
    EXPECT_TRUE(r) << r.error().to_string();
    return r ? protocol_text(*r) : "";
}

// The four values differ from one another, so two swapped fields would show up in the text.
// kSizeJson spells out this same size and has to change with it.
const WinSize kSize{80, 24, 8, 16};
constexpr const char* kSizeJson = R"({"cols":80,"rows":24,"cell_w":8,"cell_h":16})";

// --- records ------------------------------------------------------------------

TEST(PaneRecords, OptionalFieldsAreLeftOutOrWrittenAsNullAsEachRecordSays) {
    // An absent cwd is written as null, while an absent osc_title or owner drops its key
    // altogether. The title is not optional, so it stays as an empty string.
    EXPECT_EQ(json_text(PaneInfo{.pane_id = 3, .alive = true}), R"({"pane_id":3,"cwd":null,"title":"","alive":true})");
    // Filled by position, in the order pane_id, cwd, title, osc_title, alive, owner; reordering
    // the struct's fields would break this line.
    EXPECT_EQ(json_text(PaneInfo{3, "/w", "zsh", "t", false, "gui"}),
              R"({"pane_id":3,"cwd":"/w","title":"zsh","osc_title":"t","alive":false,"owner":"gui"})");
    // The unset remote and at_prompt leave no key behind, but remote_prompt_seen is written even
    // when false.
    EXPECT_EQ(json_text(PaneContext{.local_pty = true}), R"({"local_pty":true,"remote_prompt_seen":false})");
    EXPECT_EQ(json_text(ShellSpec{"zsh", {}, false}), R"({"program":"zsh","args":[],"args_are_lorv_defaults":false})");
    // The detail key belongs to the unavailable state alone; the other two states write nothing
    // but their name.
    EXPECT_EQ(json_text(PortProbe::ok()), R"({"state":"ok"})");
    EXPECT_EQ(json_text(PortProbe::restricted()), R"({"state":"restricted"})");
    EXPECT_EQ(json_text(PortProbe::unavailable("no lsof")), R"({"state":"unavailable","detail":"no lsof"})");
}

TEST(PaneRecords, ReadersApplyDefaultsAndRequireTheRequiredKeys) {
    // The missing cwd and title take their defaults, and the unknown key is skipped together with
    // its array value. The alive key has to be there even though false is also the struct's
    // default.
    auto info = from_json<PaneInfo>(b(R"({"pane_id":3,"alive":false,"extra":[1]})"));
    ASSERT_TRUE(info) << info.error().to_string();
    EXPECT_EQ(*info, (PaneInfo{.pane_id = 3}));

    // Only the protocol number is required, so a version record without build, features or
    // instance still reads, with those left at their defaults.
    auto version = from_json<DaemonVersion>(b(R"({"protocol":6})"));
    ASSERT_TRUE(version);
    EXPECT_EQ(*version, (DaemonVersion{.protocol = 6}));

    // A record with no probe key reads as a probe that succeeded, not as one that was unavailable.
    auto procs = from_json<PaneProcs>(b(R"({"procs":[],"ports":[]})"));
    ASSERT_TRUE(procs);
    EXPECT_EQ(procs->probe, PortProbe::ok());

    // The port is at the top of its range: 65535 reads, and 65536 is among the refusals below. The
    // entry has no addr, which reads as an empty string, and reaches_loopback counts that as
    // reachable.
    auto entries = from_json<PaneProcs>(b(
        R"({"procs":[{"pid":1,"name":"zsh","depth":255}],"ports":[{"port":65535,"pid":1,"name":"zsh"}]})"));
    ASSERT_TRUE(entries) << entries.error().to_string();
    EXPECT_EQ(entries->procs[0].depth, 255);
    EXPECT_EQ(entries->ports[0].port, 65535);
    EXPECT_EQ(entries->ports[0].addr, "");
}

// Each payload is broken in one way, and the reader has to name that fault in its message. The
// row's reader returns Result<int> because from_json has a different result type for each record,
// and the table needs a single one.
TEST(PaneRecords, RefusalsCarryTheReadersMessage) {
    struct Case {
        std::string what;
        lorv_core::base::Result<int> (*read)(const Bytes&);
        std::string payload;
        std::string message;
    };
    // The pointer argument serves only to deduce T and is never dereferenced, so the rows can pass
    // null. The unary plus turns the captureless lambda into a plain function pointer, which lets
    // readers of different records share one column.
    auto as = []<class T>(T*) {
        return +[](const Bytes& p) -> lorv_core::base::Result<int> {
            auto r = from_json<T>(p);
            if (!r) return std::unexpected(r.error());
            return 0;
        };
    };
    // The expected text is a fragment of the message, so positions and other details may surround
    // it. The numeric rows step just outside what a field holds: 65536 for a port, -1 for a pid,
    // and 1.5 where an integer is wanted.
    const std::vector<Case> cases = {
        {"alive missing", as((PaneInfo*)nullptr), R"({"pane_id":3})", "missing field `alive`"},
        {"key twice", as((PaneInfo*)nullptr), R"({"pane_id":3,"pane_id":4,"alive":true})", "duplicate field `pane_id`"},
        {"port too big", as((PortEntry*)nullptr), R"({"port":65536,"pid":1,"name":"x"})", "invalid value: integer `65536`"},
        {"negative pid", as((ProcEntry*)nullptr), R"({"pid":-1,"name":"x","depth":0})", "invalid value: integer `-1`"},
        {"fraction", as((ProcEntry*)nullptr), R"({"pid":1.5,"name":"x","depth":0})", "invalid type: floating point"},
        {"record of wrong kind", as((ShellSpec*)nullptr), R"("zsh")", "expected struct ShellSpec"},
        {"probe of wrong kind", as((PortProbe*)nullptr), R"("ok")", "expected adjacently tagged enum PortProbe"},
        {"unknown probe state", as((PortProbe*)nullptr), R"({"state":"maybe"})", "unknown variant `maybe`"},
        {"probe without state", as((PortProbe*)nullptr), R"({})", "missing field `state`"},
        {"unavailable without detail", as((PortProbe*)nullptr), R"({"state":"unavailable"})", "missing field `detail`"},
        {"unknown remote kind", as((RemoteContext*)nullptr), R"({"kind":"mosh","argv":[],"target":"h"})",
         "unknown variant `mosh`"},
        {"trailing characters", as((WinSize*)nullptr), R"({"cols":1,"rows":1,"cell_w":1,"cell_h":1} x)",
         "trailing characters at line 1 column"},
        {"empty payload", as((WinSize*)nullptr), "", "EOF while parsing a value"},
        {"invalid UTF-8", as((ShellSpec*)nullptr), "{\"program\":\"\xff\"}", "at line 1 column"},
    };
    // The assertion ends the test at the first payload that is wrongly accepted, since a result
    // holding a value has no error to look at.
    for (const auto& c : cases) {
        auto r = c.read(b(c.payload));
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData) << c.what;
        EXPECT_NE(r.error().to_string().find(c.message), std::string::npos)
            << c.what << ": " << r.error().to_string();
    }
}

// The byte 0xff never occurs in UTF-8, so this path has no exact form as a JSON string. Writing
// fails instead of replacing the byte, which would name a different path.
TEST(PaneRecords, APathThatIsNotUtf8CannotBeWritten) {
    auto r = to_json(PaneInfo{.pane_id = 1, .cwd = "/tmp/\xff"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData);
    EXPECT_EQ(r.error().to_string(), "path contains invalid UTF-8 characters");
}

TEST(PaneRecords, ReachesLoopbackIsAnExactLookup) {
    for (std::string_view yes : {"", "*", "::", "::1", "[::]", "[::1]", "0.0.0.0", "127.0.0.1", "localhost"})
        EXPECT_TRUE(PortEntry::reaches_loopback(yes)) << yes;
    for (std::string_view no : {"127.0.0.2", "LOCALHOST", " 127.0.0.1", "192.168.1.5"})
        EXPECT_FALSE(PortEntry::reaches_loopback(no)) << no;
}

// The order of the arguments counts: the same two flags swapped make a different shell.
TEST(PaneRecords, ShellSpecEqualityIsFieldByField) {
    ShellSpec a{"zsh", {"-l", "-i"}, true};
    EXPECT_EQ(a, (ShellSpec{"zsh", {"-l", "-i"}, true}));
    EXPECT_NE(a, (ShellSpec{"zsh", {"-l", "-i"}, false}));
    EXPECT_NE(a, (ShellSpec{"zsh", {"-i", "-l"}, true}));
}

// The feature list is compared whole and in order, so adding, removing or moving a feature in
// DaemonVersion::current has to be matched here.
TEST(PaneRecords, VersionRecordCarriesProtocolFeaturesAndOneInstance) {
    auto v = DaemonVersion::current();
    EXPECT_EQ(v.protocol, 6u);
    EXPECT_FALSE(v.build.empty());
    EXPECT_EQ(v.features, (std::vector<std::string>{"pane-owner", "resize-echo", "restore-scrollback", "handoff", "clear-scrollback", "echo-state", "input-count", "off-screen"}));
    EXPECT_EQ(v.instance, process_instance());
    // Comparing addresses shows that both calls return the same object, so the id is made once and
    // stays the same for the life of the process.
    EXPECT_EQ(&process_instance(), &process_instance());
    // The form of a random UUID in lower case: the third group starts with the version digit 4,
    // and the fourth with 8, 9, a or b for the variant.
    EXPECT_TRUE(std::regex_match(v.instance, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
}

// Unlike a pane's osc_title, absent values here are written as null, so the writer puts out all
// eight keys. The reader requires none of them, and an empty object gives the default state.
TEST(PaneRecords, AgentSessionStateWritesEveryKeyAndReadsFromNothing) {
    constexpr const char* kDefault =
        R"({"status":"idle","message":null,"session_id":null,"launch_argv":null,"rich":false,"cwd":null,"activity":0,"turns":0})";
    EXPECT_EQ(json_text(AgentSessionState{}), kDefault);
    auto r = from_json<AgentSessionState>(b("{}"));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, AgentSessionState{});
}

// --- messages -----------------------------------------------------------------

struct Encoded {
    std::uint8_t kind;
    // What follows the frame header, so a message without content has an empty payload.
    Bytes payload;
};

// The kind is byte 4 of the frame, and the payload starts after kFrameHeader bytes. A frame too
// short for its header comes back as kind 0 with no payload, which matches no row, so the caller's
// check fails without reading past the end.
template <class Msg>
Encoded encode(const Msg& m) {
    Bytes wire;
    VecWriter w(wire);
    auto r = m.encode(w);
    EXPECT_TRUE(r) << r.error().to_string();
    if (wire.size() < kFrameHeader) return {};
    return {wire[4], Bytes(wire.begin() + kFrameHeader, wire.end())};
}

// The fields that are set choose the form of a Spawn. Directory and size alone go out as the array
// of kind 1, a shell makes it kind 9, and an owner, a restore, clipboard permission or an input
// writer needs the object of kind 53.
TEST(ClientMessages, EveryVariantEncodesToItsKindAndPayloadAndBack) {
    using M = ClientMsg;
    M::Spawn plain{.size = kSize};
    M::Spawn with_shell{.cwd = "/w", .size = kSize, .shell = ShellSpec{"fish", {"-l"}, true}};
    M::Spawn owned{.size = kSize, .owner = "gui", .restore = RestoreFrom{4, std::nullopt}};
    M::Spawn clipboard{.size = kSize, .allow_remote_clipboard_write = true};
    // The largest 64-bit value. A double would round it to 18446744073709551616, so this row fails
    // if the number passes through floating point on the way out or back.
    M::Spawn counted{.size = kSize, .input_writer = 18446744073709551615ull};
    const std::string size = kSizeJson;
    struct Case {
        ClientMsg msg;
        std::uint8_t kind;
        std::string payload;
    };
    // Input sends its bytes raw, while SendInput also carries a pane id and so writes them as a
    // JSON array of numbers: "hi" becomes [104,105]. WatchEcho shows its flag by an empty payload
    // or "1", whereas OffScreen writes a digit for both values.
    const std::vector<Case> cases = {
        {plain, 1, "[null," + size + "]"},
        {with_shell, 9, R"(["/w",)" + size + R"(,{"program":"fish","args":["-l"],"args_are_lorv_defaults":true}])"},
        {owned, 53,
         R"({"cwd":null,"size":)" + size +
             R"(,"shell":null,"owner":"gui","workspace":null,"restore":{"pane_id":4,"banner":null},"allow_remote_clipboard_write":false})"},
        {clipboard, 53,
         R"({"cwd":null,"size":)" + size +
             R"(,"shell":null,"owner":null,"workspace":null,"restore":null,"allow_remote_clipboard_write":true})"},
        {counted, 53,
         R"({"cwd":null,"size":)" + size +
             R"(,"shell":null,"owner":null,"workspace":null,"restore":null,"allow_remote_clipboard_write":false,"input_writer":18446744073709551615})"},
        {M::Attach{7, kSize, true}, 2, "[7," + size + ",true]"},
        // Only a server that counts input is sent the counted form.
        {M::Attach{7, kSize, false, 18446744073709551615ull}, 59, "[7," + size + ",false,18446744073709551615]"},
        {M::Observe{7, kSize}, 54, "[7," + size + "]"},
        {M::Input{b("ls\r")}, 3, "ls\r"},
        {M::Input{}, 3, ""},
        {M::SendInput{7, b("hi")}, 55, "[7,[104,105]]"},
        {M::SendInput{7, {}}, 55, "[7,[]]"},
        {M::Resize{kSize}, 4, size},
        {M::Detach{}, 5, ""},
        {M::Kill{42}, 6, "42"},
        {M::List{}, 7, ""},
        {M::Shutdown{}, 8, ""},
        {M::Handoff{"/opt/lorv-server"}, 56, R"("/opt/lorv-server")"},
        {M::EnsureLoopbackForward{{7, "localhost", 5432}}, 10, R"({"pane_id":7,"remote_host":"localhost","remote_port":5432})"},
        {M::QueryProcs{18446744073709551615ull}, 50, "18446744073709551615"},
        {M::Version{}, 40, ""},
        {M::ClearScrollback{}, 57, ""},
        {M::WatchEcho{}, 58, ""},
        {M::WatchEcho{true}, 58, "1"},
        {M::OffScreen{true}, 60, "1"},
        {M::OffScreen{false}, 60, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg.debug());
        auto e = encode(c.msg);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(protocol_text(e.payload), c.payload);
        // Reading gets the kind that was just written, so a message with several forms is read
        // back through the form its fields chose.
        auto back = ClientMsg::from_frame(e.kind, e.payload);
        ASSERT_TRUE(back) << back.error().to_string();
        EXPECT_EQ(*back, c.msg);
    }
}

TEST(ClientMessages, LenientFormsDecode) {
    using M = ClientMsg;
    struct Case {
        std::uint8_t kind;
        std::string payload;
        ClientMsg expected;
    };
    // Kind 53 also reads as an array whose tail may be missing. In the row ending in [9] the slots
    // are cwd, size, shell, owner, workspace and restore; the sixth is an array itself, giving
    // pane 9 and no banner. List and Version ignore whatever payload they get.
    const std::vector<Case> cases = {
        {6, " 42 \n", M::Kill{42}},
        {53, R"({"size":)" + std::string(kSizeJson) + R"(,"unknown":1})", M::Spawn{.size = kSize}},
        {53, R"([null,)" + std::string(kSizeJson) + "]", M::Spawn{.size = kSize}},
        {53, R"([null,)" + std::string(kSizeJson) + R"(,null,null,null,[9]])",
         M::Spawn{.size = kSize, .restore = RestoreFrom{9, std::nullopt}}},
        {9, R"([null,)" + std::string(kSizeJson) + ",null]", M::Spawn{.size = kSize}},
        {7, "ignored", M::List{}},
        {40, "ignored", M::Version{}},
        {10, R"([7,"h",80])", M::EnsureLoopbackForward{{7, "h", 80}}},
    };
    for (const auto& c : cases) {
        auto r = ClientMsg::from_frame(c.kind, b(c.payload));
        ASSERT_TRUE(r) << c.payload << ": " << r.error().to_string();
        EXPECT_EQ(*r, c.expected) << c.payload;
    }
    // An owned spawn that needs nothing of the full form goes out short again.
    auto owned = ClientMsg::from_frame(53, b(R"({"size":)" + std::string(kSizeJson) + "}"));
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->kind(), 1);
}

// Used for both directions; the message is a fragment to be found in the error's text.
struct Refusal {
    std::uint8_t kind;
    std::string payload;
    std::string message;
};

// An array that is too short reports how many elements it had, and one too long reports trailing
// characters: Attach takes three, so two give "invalid length 2" and four leave something over.
// For kind 53 an eighth element is refused, so input_writer can be given only in the object form.
// A repeated cwd is reported before the empty size after it is looked at.
const std::vector<Refusal> kClientRefusals = {
    {0, "", "unknown ClientMsg kind 0"},
    {11, "", "unknown ClientMsg kind 11"},
    {61, "", "unknown ClientMsg kind 61"},
    {60, "", "OffScreen takes"},
    {60, "yes", "OffScreen takes"},
    {2, "[7," + std::string(kSizeJson) + "]", "invalid length 2"},
    {2, "[7," + std::string(kSizeJson) + ",true,1]", "trailing characters"},
    {1, "[null]", "invalid length 1"},
    {6, "-1", "invalid value: integer `-1`"},
    {6, "1.5", "invalid type: floating point"},
    {6, "", "EOF while parsing a value"},
    {6, "42x", "at line 1 column"},
    {55, "[7,[256]]", "invalid value: integer `256`"},
    {53, R"({"cwd":null})", "missing field `size`"},
    {53, R"({"cwd":null,"cwd":"/","size":{}})", "duplicate field `cwd`"},
    {53, "[null]", "invalid length 1"},
    {53, "[null," + std::string(kSizeJson) + ",null,null,null,null,false,1]", "trailing characters"},
    {53, "[null," + std::string(kSizeJson) + ",null,null,null,[]]", "invalid length 0"},
    {10, R"({"pane_id":7,"remote_host":"h"})", "missing field `remote_port`"},
    {59, "[7," + std::string(kSizeJson) + ",false]", "invalid length 3"},
    {56, "7", "invalid type: integer `7`, expected a string"},
};

TEST(ClientMessages, MalformedFramesAreRefusedAsInvalidData) {
    for (const auto& c : kClientRefusals) {
        auto r = ClientMsg::from_frame(c.kind, b(c.payload));
        ASSERT_FALSE(r) << int(c.kind) << " " << c.payload;
        EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData);
        EXPECT_NE(r.error().to_string().find(c.message), std::string::npos)
            << int(c.kind) << " " << c.payload << ": " << r.error().to_string();
    }
}

// Both attempts share one buffer, which has to stay empty throughout. A frame begun and then
// abandoned would leave bytes that a reader takes for the start of the next message.
TEST(ClientMessages, EncodingFailuresWriteNothing) {
    Bytes wire;
    auto r = ClientMsg(ClientMsg::Handoff{"/tmp/\xfe"}).encode(wire);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "path contains invalid UTF-8 characters");
    EXPECT_TRUE(wire.empty());

    // One byte over the limit, so the size is refused before any of the frame is written.
    auto big = ClientMsg(ClientMsg::Input{Bytes(MAX_FRAME + 1, 0)}).encode(wire);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().to_string(), "frame payload exceeds MAX_FRAME");
    EXPECT_TRUE(wire.empty());
}

TEST(DaemonMessages, EveryVariantEncodesToItsKindAndPayloadAndBack) {
    using M = DaemonMsg;
    // The fields not set here still appear in the expected payload, as nulls and a zero turns
    // count.
    AgentSessionState working{.status = AgentStatus::Working, .rich = true, .activity = 2};
    PaneProcs procs{{{10, "zsh", 0, true}}, {{8080, 11, "node", "*"}}, PortProbe::unavailable("no lsof"), PaneContext{RemoteContext{RemoteKind::Ssh, {"ssh", "h"}, "h"}, true, true, false}};
    struct Case {
        DaemonMsg msg;
        std::uint8_t kind;
        std::string payload;
    };
    // Null and zero stay apart: Exited without a code writes null, and a code of 0 writes 0.
    // EchoState is a bare boolean without a count and a pair with one, even when the count is 0,
    // so the count's presence decides the form and not its value. The exit code -2147483648 is the
    // lowest a signed 32-bit integer holds.
    const std::vector<Case> cases = {
        {M::Spawned{0}, 1, "0"},
        {M::Spawned{7}, 1, "7"},
        {M::Size{kSize}, 9, kSizeJson},
        {M::Snapshot{b("\x1b[?25h")}, 2, "\x1b[?25h"},
        {M::Output{}, 3, ""},
        {M::Output{b("hi")}, 3, "hi"},
        {M::Image{b("img")}, 60, "img"},
        {M::DeleteImage{b("a12345678")}, 61, "a12345678"},
        {M::ClipboardWrite{b("clip")}, 62, "clip"},
        {M::Cwd{"/home/u"}, 4, R"("/home/u")"},
        {M::Prompt{true, false, std::nullopt}, 5, "[true,false,null]"},
        {M::Prompt{true, true, 127}, 5, "[true,true,127]"},
        {M::Exited{}, 6, "null"},
        {M::Exited{0}, 6, "0"},
        {M::Exited{-1}, 6, "-1"},
        {M::Exited{-2147483648}, 6, "-2147483648"},
        {M::PaneList{}, 7, "[]"},
        {M::PaneList{{PaneInfo{.pane_id = 1, .alive = true}}}, 7, R"([{"pane_id":1,"cwd":null,"title":"","alive":true}])"},
        {M::InputAck{9}, 51, "9"},
        {M::RemoteContext{}, 10, "null"},
        {M::RemoteContext{RemoteContext{RemoteKind::Ssh, {"ssh", "box"}, "box"}}, 10,
         R"({"kind":"ssh","argv":["ssh","box"],"target":"box"})"},
        {M::Agent{}, 21, "null"},
        {M::Agent{CLIAgent::Claude}, 21, R"("Claude")"},
        {M::AgentStatus{}, 22, "null"},
        {M::AgentStatus{working}, 22,
         R"({"status":"working","message":null,"session_id":null,"launch_argv":null,"rich":true,"cwd":null,"activity":2,"turns":0})"},
        {M::LoopbackForward{{5432}}, 11, R"({"local_port":5432})"},
        {M::Procs{procs}, 50,
         R"({"procs":[{"pid":10,"name":"zsh","depth":0,"foreground":true}],"ports":[{"port":8080,"pid":11,"name":"node","addr":"*"}],"probe":{"state":"unavailable","detail":"no lsof"},"context":{"remote":{"kind":"ssh","argv":["ssh","h"],"target":"h"},"local_pty":true,"at_prompt":true,"remote_prompt_seen":false}})"},
        {M::Version{DaemonVersion{6, "1.2.3", {"handoff"}, "id"}}, 40,
         R"({"protocol":6,"build":"1.2.3","features":["handoff"],"instance":"id"})"},
        {M::Error{"bad \"pane\"\nnext"}, 8, R"("bad \"pane\"\nnext")"},
        {M::EchoState{true}, 58, "true"},
        {M::EchoState{false}, 58, "false"},
        {M::EchoState{true, 4242}, 58, "[true,4242]"},
        {M::EchoState{false, 0}, 58, "[false,0]"},
        {M::InputTaken{12}, 59, "12"},
        {M::InputTaken{}, 59, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg.debug());
        auto e = encode(c.msg);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(protocol_text(e.payload), c.payload);
        // Kinds are numbered separately for each direction: 1 is a Spawn from a client but Spawned
        // from the daemon. A frame therefore has to be read by the type that matches its sender.
        auto back = DaemonMsg::from_frame(e.kind, e.payload);
        ASSERT_TRUE(back) << back.error().to_string();
        EXPECT_EQ(*back, c.msg);
    }
}

TEST(DaemonMessages, MalformedFramesAreRefusedAsInvalidData) {
    // 2147483648 is one more than a signed 32-bit exit code can hold. A fault deep inside refuses
    // the whole message: one pane without alive fails the list, and an unknown probe state fails
    // the Procs record around it.
    const std::vector<Refusal> cases = {
        {12, "", "unknown DaemonMsg kind 12"},
        {0, "", "unknown DaemonMsg kind 0"},
        {63, "", "unknown DaemonMsg kind 63"},
        {1, "7x", "at line 1 column"},
        {1, "-1", "invalid value: integer `-1`"},
        {1, "", "EOF while parsing a value"},
        {6, "2147483648", "invalid value: integer `2147483648`"},
        {5, "[true,false]", "invalid length 2"},
        {5, "[true,false,0,1]", "trailing characters"},
        {7, R"([{"pane_id":1}])", "missing field `alive`"},
        {9, R"({"cols":1,"rows":1,"cell_w":1,"cell_h":70000})", "invalid value: integer `70000`"},
        {21, R"("Nobody")", "unknown variant `Nobody`"},
        {22, R"({"status":"busy"})", "unknown variant `busy`"},
        {50, R"({"procs":[],"ports":[],"probe":{"state":"x"}})", "unknown variant `x`"},
    };
    for (const auto& c : cases) {
        auto r = DaemonMsg::from_frame(c.kind, b(c.payload));
        ASSERT_FALSE(r) << int(c.kind) << " " << c.payload;
        EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData);
        EXPECT_NE(r.error().to_string().find(c.message), std::string::npos)
            << int(c.kind) << " " << c.payload << ": " << r.error().to_string();
    }
}

// Two frames lie back to back, so the first read has to take exactly its own bytes. Taking one
// more or one fewer would make the second read start in the wrong place.
TEST(DaemonMessages, ReadDecodesOneFrameFromAStream) {
    Bytes wire;
    VecWriter w(wire);
    ASSERT_TRUE(DaemonMsg(DaemonMsg::Spawned{5}).encode(w));
    ASSERT_TRUE(DaemonMsg(DaemonMsg::Output{b("x")}).encode(w));
    // Hands out the bytes in order and gives 0 once they are used up, as a stream does at its end.
    struct MemReader final : ByteReader {
        Bytes data;
        std::size_t pos = 0;
        Result<std::size_t> read_some(std::span<std::uint8_t> out) override {
            // Limited by both the space offered and the bytes left, so the copy stays within
            // either buffer.
            std::size_t n = std::min(out.size(), data.size() - pos);
            std::copy_n(data.begin() + static_cast<long>(pos), n, out.begin());
            pos += n;
            return n;
        }
    } in;
    in.data = wire;
    auto first = DaemonMsg::read(in);
    auto second = DaemonMsg::read(in);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, DaemonMsg(DaemonMsg::Spawned{5}));
    EXPECT_EQ(*second, DaemonMsg(DaemonMsg::Output{b("x")}));
}

// Changing the copy's first byte makes it "zbc" while the original has to stay "abc", which would
// fail if the two shared a buffer.
TEST(DaemonMessages, CopiesShareNothing) {
    DaemonMsg original(DaemonMsg::Output{b("abc")});
    DaemonMsg copy = original;
    std::get<DaemonMsg::Output>(copy.msg).bytes[0] = 'z';
    EXPECT_EQ(std::get<DaemonMsg::Output>(original.msg).bytes, b("abc"));
}

// Optional values show as Some(...) or None, bytes as decimal numbers, and strings in quotes with
// their escapes. A Spawn without an input writer shows no such field, although its other absent
// fields show as None.
TEST(MessageDebug, RenderingsNameTheVariantAndItsFields) {
    using C = ClientMsg;
    using D = DaemonMsg;
    // The text is rendered while the table is built, so messages of both directions fit in one
    // list.
    struct Case {
        std::string got;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {D(D::Spawned{7}).debug(), "Spawned { pane_id: 7 }"},
        {D(D::Exited{0}).debug(), "Exited { code: Some(0) }"},
        {D(D::Exited{}).debug(), "Exited { code: None }"},
        {D(D::Output{b("hi")}).debug(), "Output([104, 105])"},
        {D(D::Size{kSize}).debug(), "Size(WinSize { cols: 80, rows: 24, cell_w: 8, cell_h: 16 })"},
        {D(D::Error{"say \"no\"\n"}).debug(), R"(Error("say \"no\"\n"))"},
        {D(D::Cwd{"/w"}).debug(), R"(Cwd("/w"))"},
        {D(D::Agent{CLIAgent::Codex}).debug(), "Agent(Some(Codex))"},
        {D(D::RemoteContext{}).debug(), "RemoteContext(None)"},
        {D(D::PaneList{{PaneInfo{.pane_id = 2, .title = "zsh", .alive = true}}}).debug(),
         R"(PaneList([PaneInfo { pane_id: 2, cwd: None, title: "zsh", osc_title: None, alive: true, owner: None }]))"},
        {D(D::Procs{PaneProcs{{}, {{22, 1, "sshd", ""}}, PortProbe::unavailable("x"), std::nullopt}}).debug(),
         R"(Procs(PaneProcs { procs: [], ports: [PortEntry { port: 22, pid: 1, name: "sshd", addr: "" }], probe: Unavailable("x"), context: None }))"},
        {D(D::AgentStatus{AgentSessionState{}}).debug(),
         "AgentStatus(Some(AgentSessionState { status: Idle, message: None, session_id: None, launch_argv: None, "
         "rich: false, cwd: None, activity: 0, turns: 0 }))"},
        {C(C::Detach{}).debug(), "Detach"},
        {C(C::Input{b("\x01")}).debug(), "Input([1])"},
        {C(C::Kill{3}).debug(), "Kill { pane_id: 3 }"},
        {C(C::Spawn{.size = kSize, .shell = ShellSpec{"sh", {"-c"}, false}}).debug(),
         "Spawn { cwd: None, size: WinSize { cols: 80, rows: 24, cell_w: 8, cell_h: 16 }, shell: Some(ShellSpec { "
         "program: \"sh\", args: [\"-c\"], args_are_lorv_defaults: false }), owner: None, workspace: None, restore: "
         "None, allow_remote_clipboard_write: false }"},
        {C(C::EnsureLoopbackForward{{1, "h", 2}}).debug(),
         R"(EnsureLoopbackForward(LoopbackForwardRequest { pane_id: 1, remote_host: "h", remote_port: 2 }))"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

}  // namespace
