/*
 * Converts between history text and RawEntry values. The file parsers split their text with
 * each_line and append to the caller's vector without clearing it, so several sources can be
 * gathered in one. In the shell and store parsers a line that does not fit a dated form is kept as
 * a plain command. parse_store_line relies on the field order that format_store_line writes, so
 * the two must change together.
 */
#include "lorv_app/terminal/text/history_formats.hpp"

#include <charconv>

#include "lorv_core/base/text.hpp"

namespace lorv_app::terminal::text {

namespace {

namespace base_text = lorv_core::base::text;

// Lines split at LF, a CR at the end of each removed.
template <class F>
void each_line(std::string_view s, F f) {
    // A final line feed starts no extra line: "a\nb\n" gives two calls, while "a\n\nb" gives
    // three, the middle one empty.
    while (!s.empty()) {
        auto nl = s.find('\n');
        std::string_view line = s.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        f(line);
        if (nl == std::string_view::npos) break;
        s.remove_prefix(nl + 1);
    }
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<std::uint64_t> u64_of(std::string_view s, bool plus_allowed) {
    if (plus_allowed && s.starts_with('+')) s.remove_prefix(1);
    if (!all_digits(s)) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A number too large for 64 bits is an error here and gives none, not a wrapped value.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<std::int32_t> i32_of(std::string_view s) {
    bool negative = false;
    if (s.starts_with('+') || s.starts_with('-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (!all_digits(s)) return std::nullopt;
    // Read in 64 bits because the magnitude of -2147483648 does not fit an int32 before it is
    // negated.
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return std::int32_t(v);
}

void parse_fish(std::string_view text, std::vector<RawEntry>& out) {
    // The command whose "when" line may still come. It is pushed at the next "- cmd:" line, at a
    // line that is not indented, or at the end of the text.
    std::optional<RawEntry> building;
    auto finish = [&] {
        if (building) out.push_back(std::move(*building));
        building.reset();
    };
    each_line(text, [&](std::string_view line) {
        if (line.starts_with("- cmd:")) {
            finish();
            std::string_view rest = base_text::trim(line.substr(6));
            std::string cmd;
            for (std::size_t i = 0; i < rest.size(); ++i) {
                // Both characters of an escape are consumed together, so an escaped backslash
                // followed by n stays a backslash and an n instead of becoming a line feed. Other
                // backslashes are kept as they are.
                if (rest[i] == '\\' && i + 1 < rest.size() && (rest[i + 1] == '\\' || rest[i + 1] == 'n')) {
                    cmd.push_back(rest[i + 1] == 'n' ? '\n' : '\\');
                    ++i;
                } else {
                    cmd.push_back(rest[i]);
                }
            }
            // A command over several lines is left out.
            if (cmd.find('\n') == std::string::npos) building = RawEntry{std::nullopt, std::move(cmd), {}, {}};
            return;
        }
        if (line.starts_with("  when:")) {
            std::string_view v = base_text::trim(line.substr(7));
            while (v.starts_with('\'')) v.remove_prefix(1);
            while (v.ends_with('\'')) v.remove_suffix(1);
            // After a command that was left out nothing is being built, so its time cannot land on
            // the command before it.
            if (auto t = u64_of(v, true); t && building) building->time = t;
            return;
        }
        // Other indented lines belong to the same record and must not end it.
        if (line.starts_with("  ")) return;
        finish();
    });
    finish();
}

void parse_shell(std::string_view text, std::vector<RawEntry>& out) {
    std::optional<std::uint64_t> next_time;
    each_line(text, [&](std::string_view line) {
        // A "#" line whose number overflows is not taken as a time and goes on as a command.
        if (line.size() > 1 && line.front() == '#' && all_digits(line.substr(1))) {
            if (auto t = u64_of(line.substr(1), false)) {
                next_time = t;
                return;
            }
        }
        std::optional<std::uint64_t> time;
        std::string_view cmd = line;
        if (line.starts_with(": ")) {
            auto semi = line.find(';');
            // For ": 1700000000:0;ls" the header is "1700000000:0", which gives the time
            // 1700000000 and the command "ls". Without a semicolon the header is empty and the
            // line stays whole.
            std::string_view header = line.substr(2, semi == std::string_view::npos ? 0 : semi - 2);
            bool digits = false, only = semi != std::string_view::npos;
            for (char c : header) {
                if (c >= '0' && c <= '9')
                    digits = true;
                else if (c != ':')
                    only = false;
            }
            // A plain use of the shell's ":" command, such as ": foo; ls", has other characters in
            // the header and is kept as written.
            if (only && digits) {
                time = u64_of(header.substr(0, header.find(':')), true);
                cmd = line.substr(semi + 1);
            }
        }
        cmd = base_text::trim(cmd);
        if (!time) time = next_time;
        // Cleared before the empty check, so a time serves just the line after it and a blank line
        // uses it up.
        next_time.reset();
        if (cmd.empty()) return;
        out.push_back(RawEntry{time, std::string(cmd), {}, {}});
    });
}

}  // namespace

void parse_history_file(std::string_view name, std::string_view text, std::vector<RawEntry>& out) {
    if (name == "fish_history")
        parse_fish(text, out);
    else
        parse_shell(text, out);
}

bool is_store_absolute(std::string_view p) {
    if (p.starts_with('/') || p.starts_with('\\')) return true;
    return p.size() >= 2 && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z')) && p[1] == ':';
}

RawEntry parse_store_line(std::string_view line) {
    std::string_view fields[4];
    std::size_t n = 0;
    std::string_view rest = line;
    // At most three splits are made, so TABs inside the command survive: "5\t0\t/a\tx\ty" ends
    // with the command "x\ty".
    while (n < 3) {
        auto tab = rest.find('\t');
        if (tab == std::string_view::npos) break;
        fields[n++] = rest.substr(0, tab);
        rest.remove_prefix(tab + 1);
    }
    if (n == 3) {
        fields[3] = rest;
        // A bare command may hold three TABs as well, so the time and directory fields must look
        // right first. An unreadable exit status does not reject the line; it becomes none.
        if (all_digits(fields[0]) && (fields[2].empty() || is_store_absolute(fields[2]))) {
            RawEntry e;
            e.time = u64_of(fields[0], false);
            e.exit = i32_of(fields[1]);
            if (!fields[2].empty()) e.dir = std::string(fields[2]);
            e.command = std::string(fields[3]);
            return e;
        }
    }
    // The shorter form is a directory, a TAB and the command, as in "/a\tls". Anything else is a
    // command in full.
    auto tab = line.find('\t');
    if (tab != std::string_view::npos && tab > 0 && is_store_absolute(line.substr(0, tab)))
        return RawEntry{std::nullopt, std::string(line.substr(tab + 1)), std::string(line.substr(0, tab)), std::nullopt};
    return RawEntry{std::nullopt, std::string(line), std::nullopt, std::nullopt};
}

void parse_store(std::string_view text, std::vector<RawEntry>& out) {
    // Blank lines become entries with an empty command, which normalize drops.
    each_line(text, [&](std::string_view line) { out.push_back(parse_store_line(line)); });
}

std::optional<std::string> format_store_line(std::uint64_t time, std::optional<std::int32_t> exit,
                                             std::optional<std::string_view> dir, std::string_view command) {
    // A line feed inside the command would be read back as two records.
    if (command.find('\n') != std::string_view::npos) return std::nullopt;
    std::string_view d;
    if (dir && base_text::is_valid_utf8(*dir) && is_store_absolute(*dir) &&
        dir->find_first_of("\t\r\n") == std::string_view::npos)
        d = *dir;
    // A missing value keeps its TAB, because the parser counts three of them: time 5 and "ls"
    // alone give "5\t\t\tls".
    std::string line = std::to_string(time) + "\t" + (exit ? std::to_string(*exit) : "") + "\t";
    line.append(d);
    line.push_back('\t');
    line.append(command);
    line.push_back('\n');
    return line;
}

}  // namespace lorv_app::terminal::text
