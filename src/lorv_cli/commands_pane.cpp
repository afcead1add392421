// run, send, capture and procs: the verbs that reach a pane over the pane
// channel.

#include <algorithm>
#include <chrono>
#include <memory>

#include "lorv_cli/commands.hpp"
#include "lorv_cli/output.hpp"
#include "lorv_cli/stdio.hpp"
#include "lorv_core/base/sleep.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_vt/processor.hpp"
#include "lorv_vt/terminal.hpp"

namespace lorv_cli::commands {

using lorv_core::base::ErrorKind;
using lorv_core::base::fail;

namespace {

// Types input into a pane, reads back its output and lists its processes. Each verb first settles
// on one pane id, from its argument or from the environment, then calls the Backend and returns a
// Verdict whose report carries a text and a JSON form. Capture has two routes: raw segments
// written straight to stdout, or a report built in memory, where plain output is made by replaying
// the bytes through a terminal emulator. The replay needs an event listener, and this one drops
// whatever the emulator raises.
class Quiet final : public lorv_vt::EventListener {
public:
    void send_event(lorv_vt::Event) override {}
};

}  // namespace

// An argument that fails to parse returns its error instead of falling back to the environment, so
// a mistyped address cannot reach the caller's own pane.
Result<std::uint64_t> target_pane(const std::optional<std::string>& given, const address::Context& context) {
    if (given) return address::parse_pane(*given);
    return address::pane_from_env(context);
}

Outcome send(const cli::SendArgs& args, const address::Context& context, Backend& backend) {
    std::vector<keys::Key> keys = args.keys;
    // Enter goes after the --key presses, whatever order the options came in. The result is
    // dereferenced unchecked, so "enter" must stay a name that keys::parse accepts.
    if (args.enter) keys.push_back(*keys::parse("enter"));
    std::optional<std::string> text;
    std::optional<std::uint64_t> pane;
    // Two arguments are a pane and its text. A single one is tried as a pane address first and
    // becomes text for the environment's pane only if that fails. With none, there must be keys to
    // press.
    if (!args.first) {
        if (keys.empty()) return fail(ErrorKind::InvalidInput, "send needs TEXT to type or a --key to press");
    } else if (args.second) {
        pane = LORV_TRY(address::parse_pane(*args.first));
        text = *args.second;
    } else if (auto p = address::parse_pane(*args.first)) {
        // A lone argument that parses as a pane leaves no text, so without a key there is nothing
        // to do, and the user may have meant the word itself.
        const std::string& first = *args.first;
        if (keys.empty())
            return fail(ErrorKind::InvalidInput,
                        "send needs TEXT after the pane address, or a --key to press — to type '" + first +
                            "' literally, name the pane too: send %PANE " + first);
        // This tests args.keys, not keys, which already holds the added Enter. Getting here with
        // args.keys empty means --enter is the only key, so a bare "7" is ambiguous and refused,
        // while "%7" goes ahead.
        if (args.keys.empty() && !first.starts_with('%'))
            return fail(ErrorKind::InvalidInput,
                        "'" + first + "' is a bare pane id and --enter has nothing to type — to press Enter in pane " +
                            first + ": send %" + first + " --enter; to type '" + first +
                            "' and press Enter, name the pane too: send %PANE " + first + " --enter");
        pane = *p;
    } else {
        const std::string& first = *args.first;
        // A percent sign followed by a digit is taken as an attempt at an address, so its parse
        // error is returned. Other text that starts with a percent sign, or is just "%", is typed
        // as it stands.
        if (first.size() > 1 && first[0] == '%' && first[1] >= '0' && first[1] <= '9') return std::unexpected(p.error());
        text = first;
    }
    if (!pane) pane = LORV_TRY(address::pane_from_env(context));

    // Text and keys share this path. A failed send ends the verb at once, and what was typed
    // before it stays typed.
    auto type = [&](const std::string& bytes) -> Result<void> {
        if (auto sent = backend.send_input(*pane, bytes); !sent)
            return fail(known_pane_or(backend, *pane, std::move(sent.error())));
        return {};
    };
    if (text) LORV_TRY_VOID(type(*text));
    Json names = Json::array();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The pause separates a key from whatever was sent before it, so the first thing sent
        // never waits. Text with two keys sleeps twice, 400 ms in all; two keys alone sleep once.
        if (text || i > 0) lorv_core::base::sleep_for(std::chrono::milliseconds(200));
        LORV_TRY_VOID(type(keys[i].bytes));
        names.push_back(keys[i].label);
    }
    Verdict v;
    v.report.json = Json::object();
    v.report.json["pane"] = *pane;
    // Missing text and empty text both show as "" here. An Enter from --enter shows up twice, as
    // this flag's value below and as the last label in "keys".
    v.report.json["sent"] = text.value_or("");
    v.report.json["enter"] = args.enter;
    v.report.json["keys"] = std::move(names);
    return v;
}

namespace {

// The lines of `all` without the blank ones at either end.
std::string without_blank_ends(const std::string& all) {
    // The views point into `all`, so nothing is copied until the join. A text ending in a line
    // feed yields one more, empty line, which the trimming below removes.
    std::vector<std::string_view> lines;
    std::string_view rest = all;
    while (true) {
        auto nl = rest.find('\n');
        lines.push_back(rest.substr(0, nl));
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    // The lines "", "", "a", "", "b", "" give b = 2 and e = 5, so the result is "a", a blank line
    // and "b". If all lines are blank the two indexes meet and the result is empty.
    std::size_t b = 0, e = lines.size();
    while (b < e && lorv_core::base::text::is_blank(lines[b])) ++b;
    while (e > b && lorv_core::base::text::is_blank(lines[e - 1])) --e;
    std::string out;
    for (std::size_t i = b; i < e; ++i) {
        // The separator goes between lines only, so the result never ends in a line feed.
        if (i > b) out += '\n';
        out += lines[i];
    }
    return out;
}

// A size of zero is raised to one, so the emulator is never built or resized with no rows; cols_of
// does the same for columns.
int rows_of(const backend::CaptureSegment& s) { return std::max<int>(1, s.size.rows); }
int cols_of(const backend::CaptureSegment& s) { return std::max<int>(1, s.size.cols); }

}  // namespace

std::string replay_plain(const backend::CaptureSegment& segment) {
    // Each call builds a new terminal, so modes, colours and cursor position left by one segment
    // do not affect the next.
    lorv_vt::Terminal term(rows_of(segment), cols_of(segment), lorv_vt::Config{}, std::make_shared<Quiet>());
    lorv_vt::Processor processor;
    processor.advance(term, std::string_view(segment.bytes));
    // This has to come after the last bytes and before the text is read, so that a synchronized
    // update the output left open is ended first.
    processor.stop_sync(term);
    return without_blank_ends(term.full_text());
}

std::string replay_screen_plain(const std::vector<backend::CaptureSegment>& segments) {
    // The terminal takes its first size from the front segment, so an empty list must leave before
    // that.
    if (segments.empty()) return {};
    lorv_vt::Terminal term(rows_of(segments.front()), cols_of(segments.front()), lorv_vt::Config{},
                           std::make_shared<Quiet>());
    lorv_vt::Processor processor;
    int earlier_history = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& s = segments[i];
        // One terminal lives through all the segments and is resized between them, which keeps
        // earlier output on the grid. The first segment never resizes, because the terminal was
        // built at its size.
        if (rows_of(s) != term.screen_lines() || cols_of(s) != term.columns()) term.resize(rows_of(s), cols_of(s));
        // What scrolled away before the last size is the scrollback's, not
        // the screen's.
        if (i + 1 == segments.size()) earlier_history = term.history_size();
        processor.advance(term, std::string_view(s.bytes));
    }
    processor.stop_sync(term);
    // Lines that scrolled off during the last segment are kept along with the grid. With 40
    // history lines before it and 55 after, since is 15 and the text starts at line -15. If the
    // history shrank meanwhile, the clamp gives 0 and only the grid is read.
    const int since = std::clamp(term.history_size() - earlier_history, 0, term.history_size());
    return without_blank_ends(
        term.bounds_to_string(lorv_vt::Point{-since, 0}, lorv_vt::Point{term.screen_lines() - 1, term.columns() - 1}));
}

std::string tail_lines(std::string text, std::uint64_t n) {
    // A final line feed is set aside and put back at the end, so it does not count as an extra
    // empty line.
    bool final_nl = text.ends_with('\n');
    if (final_nl) text.pop_back();
    // Asking for 0 lines gives 1.
    std::uint64_t keep = std::max<std::uint64_t>(n, 1);
    std::size_t pos = text.size();
    // Each pass steps back over one line feed. For "a\nb\nc" and 2 lines, pos goes 5, 3, 1 and the
    // first two characters are erased, leaving "b\nc". Running out of line feeds means the text is
    // short enough to keep whole.
    for (std::uint64_t i = 0; i < keep; ++i) {
        // Without the check for zero, pos - 1 would wrap round and the search would start from the
        // end again.
        auto nl = pos == 0 ? std::string::npos : text.rfind('\n', pos - 1);
        if (nl == std::string::npos) {
            pos = std::string::npos;
            break;
        }
        pos = nl;
    }
    if (pos != std::string::npos) text.erase(0, pos + 1);
    if (final_nl) text += '\n';
    return text;
}

namespace {

// Writes the segments as one text decoded as UTF-8 (invalid bytes become
// U+FFFD), straight from the buffers they arrived in, ending with a line
// feed: what printing the `capture` report gives, without making the text.
// Valid segments end on a character, so once one is not the rest is
// decoded together.
void print_segments(const std::vector<backend::RawSegment>& segments) {
    std::string rest;
    bool valid = true;
    // Starting with a line feed means that a capture with no bytes prints nothing at all.
    char last = '\n';
    for (const auto& s : segments) {
        std::string_view bytes(reinterpret_cast<const char*>(s.bytes.data()), s.bytes.size());
        if (bytes.empty()) continue;
        // Once false, this stays false, so later valid segments also queue up in rest and the
        // order is kept. It also mends split characters: "a\xC3" followed by "\xA9b" is decoded as
        // one "aéb".
        valid = valid && lorv_core::base::text::is_valid_utf8(bytes);
        if (valid) {
            stdio::out(bytes);
            last = bytes.back();
        } else {
            rest += bytes;
        }
    }
    if (!rest.empty()) {
        rest = lorv_core::base::text::lossy_owned(std::move(rest));
        stdio::out(rest);
        last = rest.back();
    }
    if (last != '\n') stdio::out("\n");
}

}  // namespace

Outcome capture(const cli::CaptureArgs& args, const address::Context& context, Backend& backend, bool to_stdout) {
    std::uint64_t pane = LORV_TRY(target_pane(args.target, context));
    // Only the undecorated capture can be streamed; --plain and --tail need the text in memory.
    // The Verdict is left blank because the output has already been written, so the caller gets no
    // JSON or byte count from this route.
    if (to_stdout && !args.plain && !args.tail) {
        auto captured = backend.capture_raw(pane, args.scrollback);
        if (!captured) return fail(known_pane_or(backend, pane, std::move(captured.error())));
        print_segments(*captured);
        return Verdict{};
    }
    // The plain screen is every segment replayed in turn, each at its size,
    // as a window showing the pane would have drawn it: the output before
    // the last resize is still on the screen.
    const bool whole_screen = args.plain && !args.scrollback;
    // The plain screen asks for the scrollback although the user did not, because the replay needs
    // the segments from before the last resize.
    auto captured = backend.capture(pane, args.scrollback || whole_screen);
    if (!captured) return fail(known_pane_or(backend, pane, std::move(captured.error())));
    auto segments = std::move(*captured);
    // The raw sizes are summed before decoding, since a single segment's bytes are moved out
    // below. The total therefore counts captured bytes, not the length of the reported text.
    std::uint64_t bytes = 0;
    for (const auto& s : segments) bytes += s.bytes.size();
    std::string text;
    if (!args.plain) {
        if (segments.size() == 1) {
            text = lorv_core::base::text::lossy_owned(std::move(segments.front().bytes));
        } else {
            // The segments are joined before decoding, so a character cut between two of them is
            // not turned into replacement characters.
            std::string raw;
            for (const auto& s : segments) raw += s.bytes;
            text = lorv_core::base::text::lossy_owned(std::move(raw));
        }
    } else if (whole_screen) {
        text = replay_screen_plain(segments);
    } else {
        // With --plain and --scrollback each segment is replayed alone at its own size. Segments
        // that come out blank are skipped, and the others are joined by a single line feed.
        for (const auto& s : segments) {
            std::string part = replay_plain(s);
            if (part.empty()) continue;
            if (!text.empty() && !text.ends_with('\n')) text += '\n';
            text += part;
        }
    }
    // The notice goes to stderr, so the reported text stays empty. A pane that produced no bytes
    // gets no notice.
    if (text.empty() && bytes > 0)
        stdio::err_line("lorv: capture %" + std::to_string(pane) + ": " + std::to_string(bytes) +
                        " bytes replayed and the grid they drive is blank — this empty result is the pane's screen, "
                        "not a capture that came back short");
    // The cut is made on the finished text, so it counts replayed lines in plain mode, and "bytes"
    // still covers the whole capture.
    if (args.tail) text = tail_lines(std::move(text), *args.tail);
    Verdict v;
    v.report.json = Json::object();
    v.report.json["pane"] = pane;
    // The JSON takes its copy before the text is moved into the report.
    v.report.json["text"] = text;
    v.report.json["bytes"] = bytes;
    v.report.text = std::move(text);
    return v;
}

Outcome procs(const std::optional<std::string>& target, const address::Context& context, Backend& backend) {
    std::uint64_t pane = LORV_TRY(target_pane(target, context));
    auto snapshot = LORV_TRY(backend.procs(pane));
    // The server answers an unknown pane with an empty snapshot.
    if (snapshot.procs.empty() && snapshot.ports.empty()) LORV_TRY_VOID(require_pane(backend, pane));
    using State = lorv_core::wire::protocol::PortProbe::State;
    std::optional<std::string> note;
    // Other probe states leave the note unset. The note is added to the text only; the JSON
    // carries the snapshot itself.
    if (snapshot.probe.state == State::Restricted)
        note = "note: some processes here belong to another user; a probe running as you cannot see their sockets";
    else if (snapshot.probe.state == State::Unavailable)
        note = "note: could not check for listening ports (" + snapshot.probe.detail + ")";
    std::string text;
    if (snapshot.procs.empty() && snapshot.ports.empty()) {
        text = "nothing running in this pane";
        if (note) text += "\n" + *note + "\n";
    } else {
        std::vector<output::Row> rows;
        // The name is indented two spaces per level of depth, so a process at depth 2 starts after
        // four spaces.
        for (const auto& p : snapshot.procs)
            rows.push_back({std::to_string(p.pid), std::string(p.depth * 2, ' ') + p.name, p.foreground ? "*" : ""});
        text = output::table({"PID", "NAME", "FG"}, rows);
        if (!snapshot.ports.empty()) {
            std::vector<output::Row> ports;
            for (const auto& p : snapshot.ports)
                ports.push_back({std::to_string(p.port), std::to_string(p.pid), p.name});
            text += "\n" + output::table({"PORT", "PID", "NAME"}, ports);
        }
        if (note) text += "\n" + *note + "\n";
    }
    Verdict v;
    v.report.text = text;
    v.report.json = lorv_core::base::json::to_value(snapshot);
    return v;
}

}  // namespace lorv_cli::commands
