/*
 * Reads user@host identities and directories out of terminal titles, ssh, su and sudo command
 * lines and the environment, and folds pane records into one summary per tab. The title readers
 * trim, drop status marks and then cut at the first colon. The command readers split on white
 * space without regard to quotes, walk the options, and build their result through
 * connection_identity, which normalises user and host. Input that does not clearly show a login or
 * a path gives nullopt rather than a guess. Functions returning a string_view point into their
 * argument, which must outlive the result.
 */
#include "lorv_core/layout/tab_view.hpp"

#include <unordered_map>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "lorv_core/base/text.hpp"
#include "lorv_core/config/shells.hpp"

namespace lorv_core::layout::tab_view {

namespace {

using base::text::trim;

bool is_status_mark(char32_t c) {
    return (c >= 0x25D0 && c <= 0x25D3) || c == 0x2733 || (c >= 0x2800 && c <= 0x28FF);
}

bool is_mark_joiner(char32_t c) { return c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F); }

// True for an empty string as well, so callers test for emptiness first where it matters.
bool all_ascii_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "C:" and longer: a drive path.
bool starts_with_drive(std::string_view s, std::size_t min_len) {
    // min_len must be at least 2, because s[1] is read once the size test passes. With 2 a bare
    // "C:" is enough; with 3 something has to follow the colon.
    return s.size() >= min_len && is_ascii_alpha(s[0]) && s[1] == ':';
}

bool has_any(std::string_view s, std::string_view chars) { return s.find_first_of(chars) != std::string_view::npos; }

// The words are views into s. start is npos while between words, and the scan moves by whole code
// points, so white space outside ASCII splits too. Quotes mean nothing here: "a b" in quotes
// becomes two words, each with one quote mark.
std::vector<std::string_view> split_white_space(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = 0;
        bool ws = base::text::is_white_space(base::text::decode_utf8(s.substr(i), len));
        if (ws && start != std::string_view::npos) {
            words.push_back(s.substr(start, i - start));
            start = std::string_view::npos;
        } else if (!ws && start == std::string_view::npos) {
            start = i;
        }
        i += len;
    }
    if (start != std::string_view::npos) words.push_back(s.substr(start));
    return words;
}

std::string_view last_path_component(std::string_view word) {
    auto slash = word.rfind('/');
    return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

// Unset and not valid UTF-8 both give nullopt, while a variable set to nothing gives an empty
// string.
std::optional<std::string> env_utf8(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !base::text::is_valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

}  // namespace

// Each text is trimmed before it is judged, so a name of only spaces falls through to the next
// choice instead of giving a blank label.
TabLabel TabView::label() const {
    using K = TabLabel::Kind;
    if (name) {
        if (auto t = trim(*name); !t.empty()) return {K::Name, t, std::nullopt};
    }
    if (osc_title) {
        // The inner trim has to come first, as a mark is only recognised at the very start of the
        // text.
        if (auto t = trim(strip_status_mark(trim(*osc_title))); !t.empty()) return {K::OscTitle, t, std::nullopt};
    }
    if (agent) return {K::Agent, {}, agent};
    if (cwd) {
        if (auto t = trim(*cwd); !t.empty()) return {K::Cwd, t, std::nullopt};
    }
    if (auto t = trim(title); !t.empty()) return {K::Title, t, std::nullopt};
    return {};
}

std::string_view strip_status_mark(std::string_view text) {
    std::string_view cur = text;
    while (!cur.empty()) {
        std::size_t len = 0;
        char32_t c = base::text::decode_utf8(cur, len);
        // The marks lie between U+0800 and U+FFFF, which UTF-8 writes in three bytes, so a shorter
        // sequence cannot be one.
        if (len < 3 || !is_status_mark(c)) break;
        std::string_view rest = cur.substr(len);
        // Joiners belong to the mark before them and go with it; left in place, they would hide
        // the white space that must follow.
        while (!rest.empty()) {
            std::size_t l = 0;
            if (!is_mark_joiner(base::text::decode_utf8(rest, l))) break;
            rest.remove_prefix(l);
        }
        std::string_view after = base::text::trim_start(rest);
        // Equal sizes mean no white space followed, so the character is part of the text. A mark
        // with nothing after it stays too, so a title is never stripped to nothing. U+280B, space,
        // U+2733, space, "build" loses both marks; U+2733 directly before "build" is kept.
        if (after.size() == rest.size() || after.empty()) return cur;
        cur = after;
    }
    return cur;
}

// The "@" must stand before the first colon, so "note: a@b" is returned unchanged. "dev@box:~/src"
// gives "~/src", "dev@box:" gives an empty view, and "dev@box:22" stays whole because digits there
// read as a port, not a directory.
std::string_view strip_host_prefix(std::string_view title) {
    auto colon = title.find(':');
    if (colon == std::string_view::npos) return title;
    if (title.substr(0, colon).find('@') == std::string_view::npos) return title;
    auto after = title.substr(colon + 1);
    if (after.empty()) return after;
    if (all_ascii_digits(after)) return title;
    return base::text::trim_start(after);
}

std::optional<std::string> cwd_from_title(std::string_view title) {
    auto t = strip_status_mark(trim(title));
    auto r = strip_host_prefix(t);
    // r equal to t means no prefix was removed, so the title names no host. The digits are tested
    // again because "dev@box: 22" passes strip_host_prefix, where the space hides them, and
    // arrives here as "22".
    if (r.empty() || r == t || all_ascii_digits(r)) return std::nullopt;
    r = trim(r);
    if (r.empty()) return std::nullopt;
    // What follows the prefix may be a program's name, so only text that begins like a path
    // counts: "dev@box: vim" gives nothing.
    if (r.front() == '/' || r.front() == '~' || starts_with_drive(r, 2)) return std::string(r);
    return std::nullopt;
}

std::optional<std::string> identity_from_title(std::string_view title) {
    auto t = strip_status_mark(trim(title));
    auto colon = t.find(':');
    auto head = t.substr(0, colon);
    auto rest = colon == std::string_view::npos ? std::string_view{} : t.substr(colon + 1);
    auto at = head.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    auto user = head.substr(0, at);
    auto host = head.substr(at + 1);
    if (user.empty() || host.empty()) return std::nullopt;
    if (base::text::contains_white_space(user)) return std::nullopt;
    if (base::text::contains_white_space(host) || has_any(host, "/\\")) return std::nullopt;
    // Tells a prompt from other text with an "@" and a colon: "dev@box: ~/src" and plain "dev@box"
    // pass, while "git@box:team/repo" fails because its rest starts with a letter and is no drive
    // path.
    bool prompt_like = rest.empty() || all_ascii_digits(rest) || rest.front() == ' ' || rest.front() == '/' ||
                       rest.front() == '~' || starts_with_drive(rest, 3);
    if (!prompt_like) return std::nullopt;
    // The host is kept as the title shows it, without the shortening connection_identity does.
    return std::string(user) + "@" + std::string(host);
}

std::optional<std::string> connection_identity(std::string_view user_in, std::string_view host_in) {
    auto user = trim(user_in);
    auto host = trim(host_in);
    while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.remove_prefix(1);
    while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.remove_suffix(1);
    if (user.empty() || host.empty() || base::text::contains_white_space(user)) return std::nullopt;
    // A colon marks an IPv6 address and digits with dots an IPv4 one; cutting either at a dot
    // would name another host. Anything else loses its domain: "box.lan" becomes "box".
    bool keep_whole = host.find(':') != std::string_view::npos ||
                      host.find_first_not_of("0123456789.") == std::string_view::npos;
    if (!keep_whole) host = host.substr(0, host.find('.'));
    // Checked for emptiness again because the cut can leave nothing, as with ".lan".
    if (host.empty() || base::text::contains_white_space(host) || has_any(host, "/\\")) return std::nullopt;
    return std::string(user) + "@" + std::string(host);
}

std::optional<std::string> identity_from_ssh_target(std::string_view destination,
                                                    std::optional<std::string_view> default_user) {
    auto t = trim(destination);
    if (t.empty()) return std::nullopt;
    // A user written in the destination wins over default_user. An empty one, as in "@box", is
    // rejected rather than replaced by the default.
    if (auto at = t.find('@'); at != std::string_view::npos)
        return connection_identity(t.substr(0, at), t.substr(at + 1));
    if (default_user) return connection_identity(*default_user, t);
    return std::nullopt;
}

// Accepts a login whose destination is the last word. "ssh -p 22 -l dev box.lan" skips two words
// for -p, takes "dev" from -l, then reaches "box.lan" and gives "dev@box".
std::optional<std::string> identity_from_ssh_command(std::string_view command_line,
                                                     std::optional<std::string_view> default_user) {
    auto words = split_white_space(command_line);
    if (words.size() < 2 || last_path_component(words[0]) != "ssh") return std::nullopt;
    auto user = default_user;
    // Any of these means forwarding or background use instead of a shell here. They are tested
    // before kWithValue, which holds some of the same letters and would merely skip them.
    constexpr std::string_view kNoShell[] = {"-W", "-w", "-L", "-R", "-D", "-N", "-f"};
    constexpr std::string_view kWithValue = "BDEFIJLOQRSWbceilmopw";
    for (std::size_t i = 1; i < words.size();) {
        auto w = words[i];
        if (w == "--") return std::nullopt;
        for (auto flag : kNoShell)
            if (w == flag) return std::nullopt;
        if (w == "-l") {
            if (i + 1 >= words.size()) return std::nullopt;
            user = words[i + 1];
            i += 2;
        } else if (w.size() >= 3 && w.starts_with("-l")) {
            user = w.substr(2);
            ++i;
        } else if (w.size() == 2 && w[0] == '-' && kWithValue.find(w[1]) != std::string_view::npos) {
            // Skips the value too, or it would be taken for the destination. If the value is
            // missing, i passes the end and the loop finishes without an identity.
            i += 2;
        } else if (w.size() > 1 && w[0] == '-') {
            // Flags and options with the value attached, such as "-p22", take one word.
            ++i;
        } else {
            if (i + 1 < words.size()) return std::nullopt;  // a remote command
            return identity_from_ssh_target(w, user);
        }
    }
    return std::nullopt;
}

// The first word that is no option is the user: "- dev" gives "dev", and no such word gives
// "root". An option naming a command or shell gives nullopt.
std::optional<std::string> su_target_user(std::span<const std::string_view> words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        auto w = words[i];
        if (w == "-" || w == "-l" || w == "--login") continue;
        if (w == "-c" || w == "-s" || w == "--shell" || w == "--command") return std::nullopt;
        if (w == "--") {
            if (i + 1 >= words.size() || words[i + 1].starts_with('-')) return "root";
            return std::string(words[i + 1]);
        }
        if (w.starts_with('-')) continue;
        return std::string(w);
    }
    return "root";
}

// Only the user changes: the host comes from current_identity, so without a usable one there is no
// result. From "dev@box", "sudo -i" gives "root@box" and "sudo su - ops" gives "ops@box".
std::optional<std::string> identity_from_user_switch_command(std::string_view command_line,
                                                             std::optional<std::string_view> current_identity) {
    if (!current_identity) return std::nullopt;
    auto at = current_identity->find('@');
    if (at == std::string_view::npos) return std::nullopt;
    auto host = trim(current_identity->substr(at + 1));
    if (host.empty()) return std::nullopt;
    auto words = split_white_space(command_line);
    if (words.empty()) return std::nullopt;
    auto program = last_path_component(words[0]);
    auto as_user = [&](std::optional<std::string> user) -> std::optional<std::string> {
        if (!user) return std::nullopt;
        return connection_identity(*user, host);
    };
    std::span<const std::string_view> args(words.data() + 1, words.size() - 1);
    if (program == "su") return as_user(su_target_user(args));
    if (program != "sudo" || args.empty()) return std::nullopt;
    std::optional<std::string> requested;
    bool shell = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        auto w = args[i];
        if (w == "-u" || w == "--user") {
            if (i + 1 >= args.size()) {
                requested.reset();
                break;
            }
            // Steps over the user's name, which the last branch would otherwise take for a
            // command.
            requested = std::string(args[++i]);
        } else if (w.starts_with("--user=")) {
            requested = std::string(w.substr(7));
        } else if (w == "-i" || w == "-s" || w == "--login" || w == "--shell") {
            shell = true;
        } else if (w == "su") {
            return as_user(su_target_user(args.subspan(i + 1)));
        } else if (w == "--") {
            break;
        } else if (!w.starts_with('-')) {
            return std::nullopt;  // a command to run, not a login
        }
    }
    // Without an option that asks for a shell, sudo opens none, so the identity does not change.
    if (!shell) return std::nullopt;
    return as_user(requested.value_or("root"));
}

std::optional<std::string> local_connection_identity() {
    std::optional<std::string> user;
    for (const char* name : {"USER", "LOGNAME", "USERNAME"})
        if ((user = env_utf8(name))) break;
    if (!user) return std::nullopt;
    std::optional<std::string> host;
    for (const char* name : {"HOST", "HOSTNAME", "COMPUTERNAME"}) {
        auto v = env_utf8(name);
        if (v && !trim(*v).empty()) {
            host = std::move(v);
            break;
        }
    }
    if (!host) {
        char buf[256] = {};
        if (::gethostname(buf, sizeof(buf)) != 0) return std::nullopt;
        // gethostname may leave a truncated name without a terminator, so the length is bounded by
        // the buffer.
        std::string name = base::text::lossy(std::string_view(buf, ::strnlen(buf, sizeof(buf))));
        if (trim(name).empty()) return std::nullopt;
        host = std::string(trim(name));
    }
    return connection_identity(*user, *host);
}

// The first pane with a record gives title and cwd; the first one with an agent gives the agent,
// its status and osc_title. With leaves 4 and 7 and an agent in 7, title and cwd come from 4 and
// the rest from 7.
std::vector<TabView> tab_views_of(const std::vector<machine::Tab>& tabs,
                                  const std::vector<machine::PaneRecord>& panes) {
    std::unordered_map<machine::PaneId, const machine::PaneRecord*> by_id;
    by_id.reserve(panes.size());
    // The map points into panes, which must stay unchanged while it is in use. On a duplicate id,
    // emplace keeps the earlier record.
    for (const auto& record : panes) by_id.emplace(record.id, &record);

    std::vector<TabView> views;
    views.reserve(tabs.size());
    std::vector<machine::PaneId> leaves;
    for (const auto& tab : tabs) {
        leaves.clear();
        tab.root.collect_panes(leaves);
        const machine::PaneRecord* first = nullptr;
        const machine::PaneRecord* agent_pane = nullptr;
        bool live = false;
        for (auto id : leaves) {
            auto it = by_id.find(id);
            // A leaf without a record adds no facts but still counts in pane_count.
            if (it == by_id.end()) continue;
            const auto* record = it->second;
            if (!first) first = record;
            if (!agent_pane && record->agent) agent_pane = record;
            live = live || record->live;
        }
        TabView view;
        view.id = tab.id;
        view.name = tab.name;
        view.pane_count = leaves.size();
        view.live = live;
        if (first) {
            view.title = first->title;
            view.cwd = first->cwd;
        }
        if (const auto* labelled = agent_pane ? agent_pane : first) view.osc_title = labelled->osc_title;
        if (agent_pane) {
            view.agent = agent_pane->agent->agent;
            view.agent_status = agent_pane->agent->status;
        }
        views.push_back(std::move(view));
    }
    return views;
}

}  // namespace lorv_core::layout::tab_view
