#pragma once
// Records and messages of the pane channel: what a client says to the
// session server (ClientMsg) and what the server answers or streams back
// (DaemonMsg), each one frame (frame.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "lorv_core/base/json_describe.hpp"
#include "lorv_core/config/cli_agent.hpp"
#include "lorv_core/config/shells.hpp"
#include "lorv_core/wire/frame.hpp"

namespace lorv_core::wire::protocol {

// --- records ----------------------------------------------------------------

// A pane's terminal size in cells, and the cell size in pixels.
struct WinSize {
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
    std::uint16_t cell_w = 0;
    std::uint16_t cell_h = 0;

    bool operator==(const WinSize&) const = default;
};

// The shell a pane is started with: a record of its own, since layout
// records carry it too.
using config::shells::ShellSpec;

// One row of the server's pane list.
struct PaneInfo {
    std::uint64_t pane_id = 0;
    std::optional<std::string> cwd{};  // a path
    std::string title{};
    std::optional<std::string> osc_title{};
    bool alive = false;
    std::optional<std::string> owner{};

    bool operator==(const PaneInfo&) const = default;
};

// Optional abilities a server lists in its version record.
inline constexpr std::string_view kFeaturePaneOwner = "pane-owner";
inline constexpr std::string_view kFeatureResizeEcho = "resize-echo";
inline constexpr std::string_view kFeatureRestoreScrollback = "restore-scrollback";
inline constexpr std::string_view kFeatureHandoff = "handoff";
// This system's one extension of the pane protocol, listed after the
// protocol's own features: the server takes ClientMsg::ClearScrollback
// (kind 57) and forgets its copy of the scrollback. A server without it
// would end the stream on that message.
inline constexpr std::string_view kFeatureClearScrollback = "clear-scrollback";
// The second: a controller that sends ClientMsg::WatchEcho (kind 58) is
// told whether the pane's terminal reads a hidden line (echo off, canonical
// input: a program asking for a secret) with DaemonMsg::EchoState (kind 58),
// at once and on every change. Nobody else is sent that message.
inline constexpr std::string_view kFeatureEchoState = "echo-state";
// The third: the server counts the input bytes it wrote to a pane's
// terminal for each writer (a window's pane, across its links) that names
// itself in its Spawn or Attach, and answers a counted Attach (kind 59)
// with DaemonMsg::InputTaken (kind 59) ahead of the stream. A writer that
// lost its link then sends again exactly what the pane never took. A server
// without it would refuse kind 59 and ignore the Spawn's field.
inline constexpr std::string_view kFeatureInputCount = "input-count";
// The fourth: a controller says with ClientMsg::OffScreen (kind 60) whether
// it shows the pane. While nobody looks at a pane that pours output (its
// controller has it off screen and nobody observes it) the server reads it
// in batches a little apart rather than as each few bytes come: every byte
// still goes out, in order, and a program that is quiet between writes (a
// bell, a query it waits on) is read at once. A server without it would
// end the stream on that message.
inline constexpr std::string_view kFeatureOffScreen = "off-screen";

inline constexpr std::uint32_t kPaneProtocol = 6;

struct DaemonVersion {
    std::uint32_t protocol = 0;
    std::string build{};
    std::vector<std::string> features{};
    std::string instance{};

    // This process's own record.
    static DaemonVersion current();
    bool operator==(const DaemonVersion&) const = default;
};

// A random v4 UUID made once per process; a client that sees it change
// knows the server process was replaced.
const std::string& process_instance();

enum class RemoteKind : std::uint8_t { Ssh };

// The remote session a pane's foreground program holds.
struct RemoteContext {
    RemoteKind kind = RemoteKind::Ssh;
    std::vector<std::string> argv{};
    std::string target{};

    bool operator==(const RemoteContext&) const = default;
};

struct ProcEntry {
    std::uint32_t pid = 0;
    std::string name{};
    std::uint8_t depth = 0;
    bool foreground = false;

    bool operator==(const ProcEntry&) const = default;
};

struct PortEntry {
    std::uint16_t port = 0;
    std::uint32_t pid = 0;
    std::string name{};
    std::string addr{};

    // Whether a socket listening on `addr`, as the port listing prints it,
    // is reachable through the loopback interface.
    static bool reaches_loopback(std::string_view addr);
    bool operator==(const PortEntry&) const = default;
};

// How the port listing went.
struct PortProbe {
    enum class State : std::uint8_t { Ok,
                                      Restricted,
                                      Unavailable };
    State state = State::Ok;
    std::string detail{};  // only for Unavailable

    static PortProbe ok() { return {}; }
    static PortProbe restricted() { return {State::Restricted, {}}; }
    static PortProbe unavailable(std::string why) { return {State::Unavailable, std::move(why)}; }
    bool operator==(const PortProbe&) const = default;
};

struct PaneContext {
    std::optional<RemoteContext> remote{};
    bool local_pty = false;
    std::optional<bool> at_prompt{};
    bool remote_prompt_seen = false;

    bool operator==(const PaneContext&) const = default;
};

struct PaneProcs {
    std::vector<ProcEntry> procs{};
    std::vector<PortEntry> ports{};
    PortProbe probe;
    std::optional<PaneContext> context{};

    bool operator==(const PaneProcs&) const = default;
};

struct LoopbackForward {
    std::uint16_t local_port = 0;

    bool operator==(const LoopbackForward&) const = default;
};

// The spawn request's ask to start from an earlier pane's saved scrollback.
struct RestoreFrom {
    std::uint64_t pane_id = 0;
    std::optional<std::string> banner{};

    bool operator==(const RestoreFrom&) const = default;
};

struct LoopbackForwardRequest {
    std::uint64_t pane_id = 0;
    std::string remote_host{};
    std::uint16_t remote_port = 0;

    bool operator==(const LoopbackForwardRequest&) const = default;
};

// The full spawn request (the owned form of Spawn on the wire).
struct OwnedSpawn {
    std::optional<std::string> cwd{};  // a path
    WinSize size{};
    std::optional<ShellSpec> shell{};
    std::optional<std::string> owner{};
    std::optional<std::string> workspace{};
    std::optional<RestoreFrom> restore{};
    bool allow_remote_clipboard_write = false;
    // The writer whose input the server counts from the pane's start.
    std::optional<std::uint64_t> input_writer{};

    bool operator==(const OwnedSpawn&) const = default;
};

// --- client to server -------------------------------------------------------

struct ClientMsg {
    // Its fields are exactly those of the full spawn request.
    using Spawn = OwnedSpawn;
    // With `input_writer` it goes out as the counted Attach (kind 59): the
    // server answers InputTaken first, then the stream, and counts that
    // writer's input on it.
    struct Attach {
        std::uint64_t pane_id = 0;
        WinSize size{};
        bool allow_remote_clipboard_write = false;
        std::optional<std::uint64_t> input_writer{};
        bool operator==(const Attach&) const = default;
    };
    struct Observe {
        std::uint64_t pane_id = 0;
        WinSize size{};
        bool operator==(const Observe&) const = default;
    };
    struct Input {
        Bytes bytes{};
        bool operator==(const Input&) const = default;
    };
    struct SendInput {
        std::uint64_t pane_id = 0;
        Bytes bytes{};
        bool operator==(const SendInput&) const = default;
    };
    struct Resize {
        WinSize size{};
        bool operator==(const Resize&) const = default;
    };
    struct Detach {
        bool operator==(const Detach&) const = default;
    };
    struct Kill {
        std::uint64_t pane_id = 0;
        bool operator==(const Kill&) const = default;
    };
    struct List {
        bool operator==(const List&) const = default;
    };
    struct Shutdown {
        bool operator==(const Shutdown&) const = default;
    };
    struct Handoff {
        std::string exe{};  // a path
        bool operator==(const Handoff&) const = default;
    };
    struct EnsureLoopbackForward {
        LoopbackForwardRequest request{};
        bool operator==(const EnsureLoopbackForward&) const = default;
    };
    struct QueryProcs {
        std::uint64_t pane_id = 0;
        bool operator==(const QueryProcs&) const = default;
    };
    struct Version {
        bool operator==(const Version&) const = default;
    };
    // The controller cleared its scrollback: the pane's replay and its
    // other subscribers drop the lines above the screen too.
    struct ClearScrollback {
        bool operator==(const ClearScrollback&) const = default;
    };
    // The controller decodes EchoState: the server sends it the pane's echo
    // state now and whenever it changes. `foreground`: it also decodes the
    // foreground's group in it (a payload older servers ignore).
    struct WatchEcho {
        bool foreground = false;
        bool operator==(const WatchEcho&) const = default;
    };

    // Whether the controller has the pane off screen now.
    struct OffScreen {
        bool off = false;
        bool operator==(const OffScreen&) const = default;
    };

    using Variant = std::variant<Spawn, Attach, Observe, Input, SendInput, Resize, Detach, Kill, List, Shutdown,
                                 Handoff, EnsureLoopbackForward, QueryProcs, Version, ClearScrollback, WatchEcho,
                                 OffScreen>;
    Variant msg;

    template <class M>
    requires std::is_constructible_v<Variant, M&&>
    ClientMsg(M&& m) : msg(std::forward<M>(m)) {}  // NOLINT: implicit on purpose
    // Copied, moved and compared once, in its codec's unit: the variant's
    // own members, instantiated in every unit that passes a message on, are
    // as many functions as the square of its alternatives.
    ClientMsg(const ClientMsg& o);
    ClientMsg(ClientMsg&& o) noexcept;
    ClientMsg& operator=(const ClientMsg& o);
    ClientMsg& operator=(ClientMsg&& o) noexcept;
    ~ClientMsg();

    // The kind byte this message goes out with (Spawn picks its form from
    // its fields).
    std::uint8_t kind() const;
    // Writes the message as one frame.
    Result<void> encode(ByteWriter& out) const;
    Result<void> encode(Bytes& out) const;
    // Decodes a frame's kind and payload; the payload buffer is taken over.
    static Result<ClientMsg> from_frame(std::uint8_t kind, Bytes payload);
    // The variant name and its fields, for logs and error texts.
    std::string debug() const;

    bool operator==(const ClientMsg& o) const;
};

// --- server to client -------------------------------------------------------

struct DaemonMsg {
    struct Spawned {
        std::uint64_t pane_id = 0;
        bool operator==(const Spawned&) const = default;
    };
    struct Size {
        WinSize size{};
        bool operator==(const Size&) const = default;
    };
    struct Snapshot {
        Bytes bytes{};
        bool operator==(const Snapshot&) const = default;
    };
    struct Output {
        Bytes bytes{};
        bool operator==(const Output&) const = default;
    };
    struct Image {
        Bytes bytes{};
        bool operator==(const Image&) const = default;
    };
    struct DeleteImage {
        Bytes bytes{};
        bool operator==(const DeleteImage&) const = default;
    };
    struct ClipboardWrite {
        Bytes bytes{};
        bool operator==(const ClipboardWrite&) const = default;
    };
    struct Cwd {
        std::string path{};
        bool operator==(const Cwd&) const = default;
    };
    struct Prompt {
        bool active = false;
        bool at_prompt = false;
        std::optional<std::int32_t> last_exit{};
        bool operator==(const Prompt&) const = default;
    };
    struct Exited {
        std::optional<std::int32_t> code{};
        bool operator==(const Exited&) const = default;
    };
    struct PaneList {
        std::vector<PaneInfo> panes{};
        bool operator==(const PaneList&) const = default;
    };
    struct InputAck {
        std::uint64_t pane_id = 0;
        bool operator==(const InputAck&) const = default;
    };
    struct RemoteContext {
        std::optional<protocol::RemoteContext> context{};
        bool operator==(const RemoteContext&) const = default;
    };
    struct Agent {
        std::optional<config::cli_agent::CLIAgent> agent{};
        bool operator==(const Agent&) const = default;
    };
    struct AgentStatus {
        std::optional<config::cli_agent::AgentSessionState> state{};
        bool operator==(const AgentStatus&) const = default;
    };
    struct LoopbackForward {
        protocol::LoopbackForward forward{};
        bool operator==(const LoopbackForward&) const = default;
    };
    struct Procs {
        PaneProcs procs{};
        bool operator==(const Procs&) const = default;
    };
    struct Version {
        DaemonVersion version{};
        bool operator==(const Version&) const = default;
    };
    struct Error {
        std::string message{};
        bool operator==(const Error&) const = default;
    };
    // Whether the pane's foreground program reads a hidden line now: the
    // terminal's echo is off for canonical input and the program waits in
    // a read of it. `foreground`: the terminal's foreground group while
    // echo is off (0 otherwise), for a controller that asked for it; none
    // from a server that only looks at the echo flags.
    struct EchoState {
        bool hidden = false;
        std::optional<std::int64_t> foreground{};
        bool operator==(const EchoState&) const = default;
    };

    // The first answer to a counted Attach: how many input bytes of its
    // writer the pane's terminal was given; none when the pane does not
    // know the writer (it starts counting it from here).
    struct InputTaken {
        std::optional<std::uint64_t> taken{};
        bool operator==(const InputTaken&) const = default;
    };

    using Variant = std::variant<Spawned, Size, Snapshot, Output, Image, DeleteImage, ClipboardWrite, Cwd, Prompt,
                                 Exited, PaneList, InputAck, RemoteContext, Agent, AgentStatus, LoopbackForward,
                                 Procs, Version, Error, EchoState, InputTaken>;
    Variant msg;

    template <class M>
    requires std::is_constructible_v<Variant, M&&>
    DaemonMsg(M&& m) : msg(std::forward<M>(m)) {}  // NOLINT: implicit on purpose
    // Copied, moved and compared once, in its codec's unit: the variant's
    // own members, instantiated in every unit that passes a message on, are
    // as many functions as the square of its alternatives.
    DaemonMsg(const DaemonMsg& o);
    DaemonMsg(DaemonMsg&& o) noexcept;
    DaemonMsg& operator=(const DaemonMsg& o);
    DaemonMsg& operator=(DaemonMsg&& o) noexcept;
    ~DaemonMsg();

    std::uint8_t kind() const;
    // Writes the message as one frame; byte variants go out as they are.
    Result<void> encode(ByteWriter& out) const;
    // Decodes a frame's kind and payload; the payload buffer is taken over.
    static Result<DaemonMsg> from_frame(std::uint8_t kind, Bytes payload);
    // Reads and decodes the next frame.
    static Result<DaemonMsg> read(ByteReader& in);
    std::string debug() const;

    template <class M>
    const M* get() const {
        return std::get_if<M>(&msg);
    }

    bool operator==(const DaemonMsg& o) const;
};

// Debug renderings of the records ("WinSize { cols: 80, ... }").
std::string debug(const WinSize& v);
std::string debug(const ShellSpec& v);
std::string debug(const PaneInfo& v);
std::string debug(const DaemonVersion& v);
std::string debug(const PaneProcs& v);

}  // namespace lorv_core::wire::protocol

// --- JSON forms -------------------------------------------------------------

namespace lorv_core::base::json {

#define LORV_P lorv_core::wire::protocol

template <>
struct Describe<LORV_P::WinSize> {
    using T = LORV_P::WinSize;
    static constexpr std::string_view name = "WinSize";
    static constexpr auto fields = std::make_tuple(field("cols", &T::cols).required(), field("rows", &T::rows).required(),
                                                   field("cell_w", &T::cell_w).required(),
                                                   field("cell_h", &T::cell_h).required());
};

template <>
struct Describe<LORV_P::PaneInfo> {
    using T = LORV_P::PaneInfo;
    static constexpr std::string_view name = "PaneInfo";
    static constexpr auto fields =
        std::make_tuple(field("pane_id", &T::pane_id).required(), field("cwd", &T::cwd), field("title", &T::title),
                        field("osc_title", &T::osc_title).skip_if_none(), field("alive", &T::alive).required(),
                        field("owner", &T::owner).skip_if_none());
};

template <>
struct Describe<LORV_P::DaemonVersion> {
    using T = LORV_P::DaemonVersion;
    static constexpr std::string_view name = "DaemonVersion";
    static constexpr auto fields = std::make_tuple(field("protocol", &T::protocol).required(),
                                                   field("build", &T::build), field("features", &T::features),
                                                   field("instance", &T::instance));
};

template <>
struct EnumNames<LORV_P::RemoteKind> {
    using E = LORV_P::RemoteKind;
    static constexpr std::string_view name = "RemoteKind";
    static constexpr std::array<std::pair<E, std::string_view>, 1> values{{{E::Ssh, "ssh"}}};
};

template <>
struct Describe<LORV_P::RemoteContext> {
    using T = LORV_P::RemoteContext;
    static constexpr std::string_view name = "RemoteContext";
    static constexpr auto fields = std::make_tuple(field("kind", &T::kind).required(),
                                                   field("argv", &T::argv).required(),
                                                   field("target", &T::target).required());
};

template <>
struct Describe<LORV_P::ProcEntry> {
    using T = LORV_P::ProcEntry;
    static constexpr std::string_view name = "ProcEntry";
    static constexpr auto fields = std::make_tuple(field("pid", &T::pid).required(), field("name", &T::name).required(),
                                                   field("depth", &T::depth).required(),
                                                   field("foreground", &T::foreground));
};

template <>
struct Describe<LORV_P::PortEntry> {
    using T = LORV_P::PortEntry;
    static constexpr std::string_view name = "PortEntry";
    static constexpr auto fields = std::make_tuple(field("port", &T::port).required(), field("pid", &T::pid).required(),
                                                   field("name", &T::name).required(), field("addr", &T::addr));
};

// {"state":"ok"}, {"state":"restricted"}, {"state":"unavailable","detail":"…"}
template <>
struct Codec<LORV_P::PortProbe> {
    static Result<LORV_P::PortProbe> read(const Value& v);
    static Value write(const LORV_P::PortProbe& p);
};

template <>
struct Describe<LORV_P::PaneContext> {
    using T = LORV_P::PaneContext;
    static constexpr std::string_view name = "PaneContext";
    static constexpr auto fields = std::make_tuple(
        field("remote", &T::remote).skip_if_none(), field("local_pty", &T::local_pty).required(),
        field("at_prompt", &T::at_prompt).skip_if_none(), field("remote_prompt_seen", &T::remote_prompt_seen).required());
};

template <>
struct Describe<LORV_P::PaneProcs> {
    using T = LORV_P::PaneProcs;
    static constexpr std::string_view name = "PaneProcs";
    static constexpr auto fields =
        std::make_tuple(field("procs", &T::procs).required(), field("ports", &T::ports).required(),
                        field("probe", &T::probe), field("context", &T::context).skip_if_none());
};

template <>
struct Describe<LORV_P::LoopbackForward> {
    using T = LORV_P::LoopbackForward;
    static constexpr std::string_view name = "LoopbackForward";
    static constexpr auto fields = std::make_tuple(field("local_port", &T::local_port).required());
};

template <>
struct Describe<LORV_P::RestoreFrom> {
    using T = LORV_P::RestoreFrom;
    static constexpr std::string_view name = "RestoreFrom";
    static constexpr auto fields = std::make_tuple(field("pane_id", &T::pane_id).required(), field("banner", &T::banner));
};

template <>
struct Describe<LORV_P::LoopbackForwardRequest> {
    using T = LORV_P::LoopbackForwardRequest;
    static constexpr std::string_view name = "LoopbackForwardRequest";
    static constexpr auto fields =
        std::make_tuple(field("pane_id", &T::pane_id).required(), field("remote_host", &T::remote_host).required(),
                        field("remote_port", &T::remote_port).required());
};

template <>
struct Describe<LORV_P::OwnedSpawn> {
    using T = LORV_P::OwnedSpawn;
    static constexpr std::string_view name = "OwnedSpawn";
    static constexpr auto fields =
        std::make_tuple(field("cwd", &T::cwd), field("size", &T::size).required(), field("shell", &T::shell),
                        field("owner", &T::owner), field("workspace", &T::workspace), field("restore", &T::restore),
                        field("allow_remote_clipboard_write", &T::allow_remote_clipboard_write),
                        field("input_writer", &T::input_writer).skip_if_none());
};

#undef LORV_P

}  // namespace lorv_core::base::json
