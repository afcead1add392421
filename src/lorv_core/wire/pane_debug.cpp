// Debug renderings of pane-channel records and messages: the variant name,
// then its fields by name ("Spawned { pane_id: 7 }") or its single value in
// parentheses ("Output([104, 105])"). Clients quote them in error texts.

#include <fmt/format.h>

#include <concepts>

#include "lorv_core/base/json.hpp"
#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_core::wire::protocol {

namespace {

using config::cli_agent::AgentSessionState;
using config::cli_agent::AgentStatus;
using config::cli_agent::CLIAgent;

// Every rendering is declared first so that records and containers find
// each other whatever the order of the definitions below.
std::string d(bool b);
// bool counts as an integral type, so it is excluded here to keep it rendered as a word instead of
// a number.
template <class I>
requires(std::integral<I> && !std::same_as<I, bool>)
    std::string d(I i);
// A bare character pointer would convert to bool in preference to string_view, so text has to
// arrive as a std::string or a string_view.
std::string d(std::string_view s);
std::string d(const std::string& s);
std::string d(const Bytes& b);
std::string d(CLIAgent a);
std::string d(AgentStatus s);
std::string d(RemoteKind);
std::string d(const PortProbe& p);
std::string d(const WinSize& v);
std::string d(const ShellSpec& v);
std::string d(const PaneInfo& v);
std::string d(const DaemonVersion& v);
std::string d(const PaneProcs& v);
std::string d(const RemoteContext& v);
std::string d(const ProcEntry& v);
std::string d(const PortEntry& v);
std::string d(const PaneContext& v);
std::string d(const LoopbackForward& v);
std::string d(const RestoreFrom& v);
std::string d(const LoopbackForwardRequest& v);
std::string d(const AgentSessionState& v);
// Argument-dependent lookup does not reach into this unnamed namespace, so a template below finds
// only the overloads declared ahead of it. A new record type needs its declaration in this list
// before it can appear in an optional, a vector or a Rec field.
template <class T>
std::string d(const std::optional<T>& o);
template <class T>
std::string d(const std::vector<T>& xs);

std::string d(bool b) { return b ? "true" : "false"; }

template <class I>
requires(std::integral<I> && !std::same_as<I, bool>)
    std::string d(I i) {
    // Unary plus promotes narrow types to int, so a char of value 10 prints as 10 and not as a
    // line break.
    return fmt::format("{}", +i);
}

// Quotes the text and escapes what would break the quoting or the line, so that a rendering stays
// on one line.
std::string d(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        // char may be signed, and then the bytes of non-ASCII UTF-8 text would be negative and
        // pass the test for control characters below. As unsigned values they are 0x80 or more and
        // are copied through unchanged.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            // The view carries its own length, so a zero byte inside the text is reached and shown
            // instead of ending it.
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f)
                    out += fmt::format("\\u{{{:x}}}", c);
                else
                    out += ch;
        }
    }
    return out + "\"";
}
// The explicit view selects the overload above; passing s itself would call this function again
// without end.
std::string d(const std::string& s) { return d(std::string_view(s)); }

// The whole buffer is listed in decimal with no cap, at up to five characters a byte, so a large
// Output or Image makes a long text. An empty buffer gives [].
std::string d(const Bytes& b) { return fmt::format("[{}]", fmt::join(b, ", ")); }

// The name is looked up in base::json instead of a switch here, and copied into a string of its
// own for the caller.
std::string d(CLIAgent a) { return std::string(base::json::enum_name(a)); }

std::string d(AgentStatus s) {
    switch (s) {
        case AgentStatus::Idle: return "Idle";
        case AgentStatus::Working: return "Working";
        case AgentStatus::Waiting: return "Waiting";
        case AgentStatus::Done: return "Done";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return "?";
}

// The parameter is ignored because RemoteKind has a single enumerator; a second one would need a
// real choice here.
std::string d(RemoteKind) { return "Ssh"; }

std::string d(const PortProbe& p) {
    switch (p.state) {
        case PortProbe::State::Ok: return "Ok";
        case PortProbe::State::Restricted: return "Restricted";
        // Only this state shows the detail, quoted like other text: Unavailable("no permission").
        case PortProbe::State::Unavailable: return "Unavailable(" + d(p.detail) + ")";
    }
    return "?";
}

// Records, by name with their fields.
class Rec {
public:
    // The name is copied into the output at once and becomes its prefix, so the view need not
    // outlive the constructor.
    explicit Rec(std::string_view name) : out_(name) {}
    template <class V>
    Rec& f(std::string_view name, const V& v) {
        // The brace opens with the first field instead of with the name. WinSize with cols 80 and
        // rows 24 grows to "WinSize { cols: 80", then gains ", rows: 24", and done adds the
        // closing brace.
        out_ += first_ ? " { " : ", ";
        first_ = false;
        out_ += name;
        out_ += ": ";
        // The overload is chosen by the static type of the field, so a nested record, optional or
        // vector renders itself recursively.
        out_ += d(v);
        // Returning the object lets calls be chained on a temporary, which lives until the end of
        // the full expression; done returns a separate string, so nothing refers to the temporary
        // afterwards.
        return *this;
    }
    // A record that was given no fields has no open brace to close and comes out as its bare name.
    std::string done() { return first_ ? out_ : out_ + " }"; }

private:
    std::string out_;
    bool first_ = true;
};

// These five records have a public debug function as well. Forwarding to it lets Rec, tuple and
// the containers reach them through d like everything else, with one definition of the text. There
// is no loop, since debug calls d on the fields and not on the record itself.
std::string d(const WinSize& v) { return debug(v); }
std::string d(const ShellSpec& v) { return debug(v); }
std::string d(const PaneInfo& v) { return debug(v); }
std::string d(const DaemonVersion& v) { return debug(v); }
std::string d(const PaneProcs& v) { return debug(v); }

// The argument vector is shown in full, each argument quoted on its own, so ["a b"] and ["a", "b"]
// can be told apart.
std::string d(const RemoteContext& v) {
    return Rec("RemoteContext").f("kind", v.kind).f("argv", v.argv).f("target", v.target).done();
}
std::string d(const ProcEntry& v) {
    return Rec("ProcEntry").f("pid", v.pid).f("name", v.name).f("depth", v.depth).f("foreground", v.foreground).done();
}
std::string d(const PortEntry& v) {
    return Rec("PortEntry").f("port", v.port).f("pid", v.pid).f("name", v.name).f("addr", v.addr).done();
}
// at_prompt has three outcomes in the text: None when it is not known, otherwise Some(true) or
// Some(false).
std::string d(const PaneContext& v) {
    return Rec("PaneContext")
        .f("remote", v.remote)
        .f("local_pty", v.local_pty)
        .f("at_prompt", v.at_prompt)
        .f("remote_prompt_seen", v.remote_prompt_seen)
        .done();
}
// The message alternative of the same name wraps this record, so the full message reads
// LoopbackForward(LoopbackForward { local_port: 8080 }).
std::string d(const LoopbackForward& v) { return Rec("LoopbackForward").f("local_port", v.local_port).done(); }
std::string d(const RestoreFrom& v) { return Rec("RestoreFrom").f("pane_id", v.pane_id).f("banner", v.banner).done(); }
std::string d(const LoopbackForwardRequest& v) {
    return Rec("LoopbackForwardRequest")
        .f("pane_id", v.pane_id)
        .f("remote_host", v.remote_host)
        .f("remote_port", v.remote_port)
        .done();
}
// Field names and order are spelled out by hand, as in the other records here, so a field added to
// the struct appears in the text only once it is added to this chain.
std::string d(const AgentSessionState& v) {
    return Rec("AgentSessionState")
        .f("status", v.status)
        .f("message", v.message)
        .f("session_id", v.session_id)
        .f("launch_argv", v.launch_argv)
        .f("rich", v.rich)
        .f("cwd", v.cwd)
        .f("activity", v.activity)
        .f("turns", v.turns)
        .done();
}

template <class T>
std::string d(const std::optional<T>& o) {
    // The wrapper keeps an absent value apart from an empty one: no title gives None, an empty
    // title gives Some(""). The value is read only after the test for presence.
    return o ? "Some(" + d(*o) + ")" : "None";
}

template <class T>
std::string d(const std::vector<T>& xs) {
    std::string out = "[";
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // The separator goes before every element but the first, so two numbers give [1, 2] and an
        // empty vector gives [].
        if (i) out += ", ";
        out += d(xs[i]);
    }
    return out + "]";
}

// A variant with one unnamed value.
template <class V>
std::string tuple(std::string_view name, const V& v) {
    // The value goes through d, so text is quoted and records keep their own name: Cwd("/tmp"), or
    // Resize(WinSize { ... }).
    return fmt::format("{}({})", name, d(v));
}

}  // namespace

// All four fields are shown even when they are zero, so a size that was never filled in is visible
// as such.
std::string debug(const WinSize& v) {
    return Rec("WinSize").f("cols", v.cols).f("rows", v.rows).f("cell_w", v.cell_w).f("cell_h", v.cell_h).done();
}
std::string debug(const ShellSpec& v) {
    return Rec("ShellSpec")
        .f("program", v.program)
        .f("args", v.args)
        .f("args_are_lorv_defaults", v.args_are_lorv_defaults)
        .done();
}
// Absent osc_title and owner are shown as None here, while the JSON form of this record leaves
// those keys out.
std::string debug(const PaneInfo& v) {
    return Rec("PaneInfo")
        .f("pane_id", v.pane_id)
        .f("cwd", v.cwd)
        .f("title", v.title)
        .f("osc_title", v.osc_title)
        .f("alive", v.alive)
        .f("owner", v.owner)
        .done();
}
std::string debug(const DaemonVersion& v) {
    return Rec("DaemonVersion")
        .f("protocol", v.protocol)
        .f("build", v.build)
        .f("features", v.features)
        .f("instance", v.instance)
        .done();
}
// The deepest of the renderings: procs goes to the vector template, which calls the ProcEntry
// overload for each element, and context passes through the optional template to PaneContext and
// its own optional remote.
std::string debug(const PaneProcs& v) {
    return Rec("PaneProcs").f("procs", v.procs).f("ports", v.ports).f("probe", v.probe).f("context", v.context).done();
}

// The closing else stands for Version, the one alternative without a test of its own. A new
// alternative needs its branch above it, or it would be rendered as Version.
std::string ClientMsg::debug() const {
    using M = ClientMsg;
    // if constexpr drops the branches that do not match, so each one may name fields that exist
    // only in its own alternative.
    return std::visit(
        [](const auto& m) -> std::string {
            using T = std::remove_cvref_t<decltype(m)>;
            // Spawn is an alias of OwnedSpawn, so this matches the full spawn request, and the
            // text carries the message's name and not the record's.
            if constexpr (std::same_as<T, M::Spawn>)
                return Rec("Spawn")
                    .f("cwd", m.cwd)
                    .f("size", m.size)
                    .f("shell", m.shell)
                    .f("owner", m.owner)
                    .f("workspace", m.workspace)
                    .f("restore", m.restore)
                    .f("allow_remote_clipboard_write", m.allow_remote_clipboard_write)
                    .done();
            else if constexpr (std::same_as<T, M::Attach>)
                return Rec("Attach")
                    .f("pane_id", m.pane_id)
                    .f("size", m.size)
                    .f("allow_remote_clipboard_write", m.allow_remote_clipboard_write)
                    .done();
            else if constexpr (std::same_as<T, M::Observe>)
                return Rec("Observe").f("pane_id", m.pane_id).f("size", m.size).done();
            else if constexpr (std::same_as<T, M::Input>)
                return tuple("Input", m.bytes);
            else if constexpr (std::same_as<T, M::SendInput>)
                return Rec("SendInput").f("pane_id", m.pane_id).f("bytes", m.bytes).done();
            else if constexpr (std::same_as<T, M::Resize>)
                return tuple("Resize", m.size);
            else if constexpr (std::same_as<T, M::Detach>)
                return "Detach";
            else if constexpr (std::same_as<T, M::Kill>)
                return Rec("Kill").f("pane_id", m.pane_id).done();
            else if constexpr (std::same_as<T, M::List>)
                return "List";
            else if constexpr (std::same_as<T, M::Shutdown>)
                return "Shutdown";
            else if constexpr (std::same_as<T, M::Handoff>)
                return Rec("Handoff").f("exe", m.exe).done();
            else if constexpr (std::same_as<T, M::EnsureLoopbackForward>)
                return tuple("EnsureLoopbackForward", m.request);
            else if constexpr (std::same_as<T, M::QueryProcs>)
                return Rec("QueryProcs").f("pane_id", m.pane_id).done();
            else if constexpr (std::same_as<T, M::ClearScrollback>)
                return "ClearScrollback";
            else if constexpr (std::same_as<T, M::WatchEcho>)
                return m.foreground ? "WatchEcho(foreground)" : "WatchEcho";
            else if constexpr (std::same_as<T, M::OffScreen>)
                return Rec("OffScreen").f("off", m.off).done();
            else
                return "Version";
        },
        msg);
}

// Here the closing else reads m.message, so a new alternative without a branch fails to compile
// unless it has a member of that name that d can render.
std::string DaemonMsg::debug() const {
    using M = DaemonMsg;
    return std::visit(
        [](const auto& m) -> std::string {
            using T = std::remove_cvref_t<decltype(m)>;
            // Alternatives with named fields use Rec even for a single field, which keeps an exit
            // without a code, Exited { code: None }, distinct from Exited { code: Some(0) }.
            if constexpr (std::same_as<T, M::Spawned>)
                return Rec("Spawned").f("pane_id", m.pane_id).done();
            else if constexpr (std::same_as<T, M::Size>)
                return tuple("Size", m.size);
            else if constexpr (std::same_as<T, M::Snapshot>)
                return tuple("Snapshot", m.bytes);
            else if constexpr (std::same_as<T, M::Output>)
                return tuple("Output", m.bytes);
            else if constexpr (std::same_as<T, M::Image>)
                return tuple("Image", m.bytes);
            else if constexpr (std::same_as<T, M::DeleteImage>)
                return tuple("DeleteImage", m.bytes);
            else if constexpr (std::same_as<T, M::ClipboardWrite>)
                return tuple("ClipboardWrite", m.bytes);
            else if constexpr (std::same_as<T, M::Cwd>)
                return tuple("Cwd", m.path);
            else if constexpr (std::same_as<T, M::Prompt>)
                return Rec("Prompt").f("active", m.active).f("at_prompt", m.at_prompt).f("last_exit", m.last_exit).done();
            else if constexpr (std::same_as<T, M::Exited>)
                return Rec("Exited").f("code", m.code).done();
            else if constexpr (std::same_as<T, M::PaneList>)
                return tuple("PaneList", m.panes);
            else if constexpr (std::same_as<T, M::InputAck>)
                return Rec("InputAck").f("pane_id", m.pane_id).done();
            else if constexpr (std::same_as<T, M::RemoteContext>)
                return tuple("RemoteContext", m.context);
            else if constexpr (std::same_as<T, M::Agent>)
                return tuple("Agent", m.agent);
            else if constexpr (std::same_as<T, M::AgentStatus>)
                return tuple("AgentStatus", m.state);
            else if constexpr (std::same_as<T, M::LoopbackForward>)
                return tuple("LoopbackForward", m.forward);
            else if constexpr (std::same_as<T, M::Procs>)
                return tuple("Procs", m.procs);
            else if constexpr (std::same_as<T, M::Version>)
                return tuple("Version", m.version);
            else if constexpr (std::same_as<T, M::EchoState>)
                return Rec("EchoState").f("hidden", m.hidden).f("foreground", m.foreground).done();
            else if constexpr (std::same_as<T, M::InputTaken>)
                return Rec("InputTaken").f("taken", m.taken).done();
            else
                return tuple("Error", m.message);
        },
        msg);
}

}  // namespace lorv_core::wire::protocol
