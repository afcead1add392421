/*
 * Turns the OSC bodies found in a chunk into one set of signals. The tokenizer calls on_body for
 * each finished body; the body's prefix picks the branch, and prompt marks go on to
 * on_prompt_mark. Each feed starts with empty signals, but the command, exit status and prompt
 * flags persist in the sniffer, so a snapshot also reflects marks from earlier chunks. Within a
 * chunk the last directory, host, title or notification wins, while agent events accumulate.
 */
#include "lorv_core/server/sniff/pane_sniff.hpp"

#include <charconv>

#include "lorv_core/base/text.hpp"
#include "lorv_core/layout/tab_view.hpp"

namespace lorv_core::server::sniff {

namespace text = base::text;

namespace {

// Text after the last "@", trimmed.
std::string host_part(std::string_view s) {
    std::size_t at = s.rfind('@');
    if (at != std::string_view::npos) s.remove_prefix(at + 1);
    return std::string(text::trim(s));
}

// The whole trimmed field must be a 32-bit number, otherwise there is no status: "12x", "-" and
// overflowing values give none. The plus sign is removed by hand because from_chars does not
// accept it.
std::optional<std::int32_t> parse_exit(std::string_view s) {
    if (!text::is_valid_utf8(s)) return std::nullopt;
    s = text::trim(s);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty() || s == "-") return std::nullopt;
    std::int32_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

bool SniffSignals::any_at_prompt() const {
    for (const auto& p : prompts)
        if (p.at_prompt) return true;
    return false;
}

bool SniffSignals::any_mark_at_prompt() const {
    for (const auto& p : prompts)
        if (p.mark_at_prompt) return true;
    return false;
}

std::optional<std::string> osc7_identity_host(std::string_view host) {
    if (host.empty() || host == "localhost" || host == "127.0.0.1" || host == "::1") return std::nullopt;
    // The identity is built for a user and a host, so "_" fills the user's place and is cut off
    // again with the "@".
    auto identity = layout::tab_view::connection_identity("_", host);
    if (!identity) return std::nullopt;
    std::size_t at = identity->find('@');
    if (at == std::string::npos) return std::nullopt;
    return identity->substr(at + 1);
}

std::string retitle(std::string_view title) {
    std::string out = "\x1b]0;";
    std::size_t i = 0;
    while (i < title.size()) {
        std::size_t len = 1;
        char32_t c = text::decode_utf8(title.substr(i), len);
        // A BEL or ESC inside the title would end the sequence early. Testing decoded characters
        // rather than bytes keeps UTF-8 continuation bytes between 128 and 159 intact.
        bool control = c < 32 || (c >= 127 && c <= 159);
        if (!control) out.append(title.substr(i, len));
        i += len;
    }
    out += '\x07';
    return out;
}

SniffSignals suppress_relayed_prompt_marks(SniffSignals signals) {
    std::vector<ShellState> merged;
    for (auto& p : signals.prompts) {
        // Clearing the flag can make neighbouring snapshots equal, so they are merged and the
        // newest mark_at_prompt is kept. A prompt mark followed by a start mark, with the same
        // command and exit status, becomes one entry whose mark_at_prompt is false.
        p.at_prompt = false;
        if (!merged.empty()) {
            ShellState& prev = merged.back();
            if (prev.active == p.active && prev.at_prompt == p.at_prompt && prev.last_exit == p.last_exit &&
                prev.command == p.command) {
                prev.mark_at_prompt = p.mark_at_prompt;
                continue;
            }
        }
        merged.push_back(std::move(p));
    }
    signals.prompts = std::move(merged);
    return signals;
}

// A body kind handled in on_body needs its first field in this list, or the tokenizer drops it
// beforehand.
OscSniffer::OscSniffer() : tokenizer_({"0", "2", "7", "1337", "133", "9", "777"}) {}

SniffSignals OscSniffer::feed(std::string_view chunk) {
    SniffSignals out;
    tokenizer_.feed(chunk, [&](std::string_view body) { on_body(body, out); });
    return out;
}

void OscSniffer::on_prompt_mark(std::string_view body, SniffSignals& out) {
    active_ = true;
    // A bare "133;" only marks the shell as active; it has no letter to read, and substr(5) would
    // throw.
    if (body.size() == 4) return;
    std::string_view rest = body.substr(5);
    switch (body[4]) {
        case 'A':
        case 'B': at_prompt_ = true; break;
        case 'C': {
            at_prompt_ = false;
            command_.reset();
            // "133;C;ls%20-l" stores "ls -l"; a missing or blank text leaves no command. The last
            // exit status stays until the next D mark.
            if (rest.starts_with(';')) {
                std::string cmd = text::lossy(text::percent_decode(rest.substr(1)));
                if (!text::is_blank(cmd)) command_ = std::move(cmd);
            }
            break;
        }
        case 'D':
            at_prompt_ = true;
            command_.reset();
            last_exit_ = rest.starts_with(';') ? parse_exit(rest.substr(1)) : std::nullopt;
            break;
        default: return;
    }
    ShellState snap{command_, last_exit_, active_, at_prompt_, at_prompt_};
    // Consecutive marks with the same prompt state collapse into the latest. "D;0", "A", "C" leave
    // two snapshots: at the prompt with exit 0, then running.
    if (!out.prompts.empty() && out.prompts.back().at_prompt == snap.at_prompt) {
        out.prompts.back() = std::move(snap);
    } else {
        out.prompts.push_back(std::move(snap));
    }
}

void OscSniffer::on_body(std::string_view body, SniffSignals& out) {
    if (body.starts_with("7;")) {
        std::string_view rest = body.substr(2);
        std::optional<std::string> host;
        std::optional<std::string_view> path;
        std::optional<std::string_view> uri;
        if (body.size() >= 9 && rest.starts_with("file://"))
            uri = rest.substr(7);
        else if (body.size() >= 20 && rest.starts_with("kitty-shell-cwd://"))
            uri = rest.substr(18);
        if (uri) {
            std::size_t slash = uri->find('/');
            if (slash == std::string_view::npos) return;
            std::string authority = host_part(text::lossy(uri->substr(0, slash)));
            // Brackets around an IPv6 address must go first, so that "[::1]" is recognised as this
            // computer.
            std::string_view a = authority;
            while (!a.empty() && (a.front() == '[' || a.front() == ']')) a.remove_prefix(1);
            while (!a.empty() && (a.back() == '[' || a.back() == ']')) a.remove_suffix(1);
            host = osc7_identity_host(a);
            path = uri->substr(slash);
        } else if (rest.starts_with('/')) {
            path = rest;
        } else {
            return;
        }
        std::string decoded = text::percent_decode(*path);
        if (decoded.empty()) return;
        out.cwd = std::move(decoded);
        if (host) out.remote_host = std::move(host);
        return;
    }
    if (body.size() >= 16 && body.starts_with("1337;CurrentDir=")) {
        std::string decoded = text::percent_decode(body.substr(16));
        // Only an absolute path is taken; anything else falls through to the checks below.
        if (!decoded.empty() && decoded[0] == '/') {
            out.cwd = std::move(decoded);
            return;
        }
    }
    if (body.size() >= 16 && body.starts_with("1337;RemoteHost=")) {
        if (auto host = osc7_identity_host(host_part(text::lossy(body.substr(16))))) out.remote_host = std::move(host);
        return;
    }
    if (body.starts_with("0;") || body.starts_with("2;")) {
        std::string title = text::lossy(body.substr(2));
        // Trimming comes before the cut, so leading blanks do not use up the 256 characters. An
        // empty title is still reported, as distinct from no title at all.
        out.title = std::string(text::first_chars(text::trim(title), 256));
        return;
    }
    if (body.size() >= 4 && body.starts_with("133;")) {
        on_prompt_mark(body, out);
        return;
    }
    // Agent events are tried before notifications, so a body accepted as an event does not also
    // raise one.
    if (auto event = config::cli_agent::parse_agent_event(body)) {
        out.agent_events.push_back(std::move(*event));
        return;
    }
    // A notification under the agent title that was not accepted as an event is dropped. Of the
    // others only the text is kept, not the title.
    if (auto n = osc::parse_notification(body); n && n->title != "lorv://cli-agent") {
        out.notification = std::move(n->body);
    }
}

}  // namespace lorv_core::server::sniff
