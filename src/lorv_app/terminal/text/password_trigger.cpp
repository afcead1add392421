#include "lorv_app/terminal/text/password_trigger.hpp"

#include <re2/re2.h>

#include <algorithm>

#include "lorv_vt/utf8.hpp"

namespace lorv_app::terminal::text {

namespace {

using Kind = OutputEvent::Kind;

constexpr char kEsc = 0x1b;
constexpr std::size_t kMaxCompiled = 64;

bool is_cont(unsigned char b) { return (b & 0xc0) == 0x80; }

// The UTF-8 character at the front (first byte 0x20 or more).
OutputEvent utf8_event(std::string_view s) {
    const unsigned char b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return {Kind::Visible, 1, char32_t(b0)};
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xbf;  // the second byte's range
    if (b0 >= 0xc2 && b0 <= 0xdf)
        need = 2;
    else if (b0 >= 0xe0 && b0 <= 0xef)
        need = 3, lo = b0 == 0xe0 ? 0xa0 : 0x80, hi = b0 == 0xed ? 0x9f : 0xbf;
    else if (b0 >= 0xf0 && b0 <= 0xf4)
        need = 4, lo = b0 == 0xf0 ? 0x90 : 0x80, hi = b0 == 0xf4 ? 0x8f : 0xbf;
    else
        return {Kind::Visible, 1, 0xFFFD};
    for (std::size_t i = 1; i < need; ++i) {
        if (i >= s.size()) return {Kind::Incomplete, 0, 0};
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (i == 1 ? (b < lo || b > hi) : !is_cont(b)) return {Kind::Visible, 1, 0xFFFD};
    }
    char32_t c = need == 2 ? (b0 & 0x1f) : need == 3 ? (b0 & 0x0f)
                                                     : (b0 & 0x07);
    for (std::size_t i = 1; i < need; ++i) c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3f);
    return {Kind::Visible, need, c};
}

// An escape string (DCS, SOS, PM, APC, OSC) from its third byte: ends at BEL
// or ESC "\".
OutputEvent string_event(std::string_view s) {
    for (std::size_t i = 2; i < s.size(); ++i) {
        if (s[i] == 0x07) return {Kind::Skip, i + 1, 0};
        if (s[i] == kEsc) {
            if (i + 1 >= s.size()) break;
            if (s[i + 1] == '\\') return {Kind::Skip, i + 2, 0};
        }
    }
    return {Kind::Incomplete, 0, 0};
}

OutputEvent csi_event(std::string_view s) {
    for (std::size_t i = 2; i < s.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b >= 0x20 && b <= 0x3f) continue;
        if (b >= 0x40 && b <= 0x7e && std::string_view("ABCDEFGH`adef").find(char(b)) != std::string_view::npos)
            return {Kind::LineBreak, i + 1, 0};
        return {Kind::Skip, i + 1, 0};
    }
    return {Kind::Incomplete, 0, 0};
}

bool is_string_start(char c) { return c == 'P' || c == 'X' || c == '^' || c == '_' || c == ']'; }

// Whether input ends with the Enter key: CR or LF, the keypad's Enter in
// application mode, or Enter in the progressive keyboard protocol (CSI 13 u
// with or without modifiers).
bool ends_with_enter(std::string_view in) {
    if (in.ends_with('\r') || in.ends_with('\n') || in.ends_with("\x1bOM")) return true;
    if (!in.ends_with('u')) return false;
    const std::size_t csi = in.rfind("\x1b[");
    if (csi == std::string_view::npos) return false;
    const std::string_view params = in.substr(csi + 2, in.size() - csi - 3);
    return params == "13" || params.starts_with("13;");
}

// A line feed, index or next line: the cursor goes down a line. (A carriage
// return alone is how line editors redraw the line being typed.)
bool is_new_line(std::string_view s) {
    return s[0] == '\n' || (s[0] == kEsc && s.size() > 1 && (s[1] == 'D' || s[1] == 'E'));
}

}  // namespace

OutputEvent next_event(std::string_view s) {
    if (s.empty()) return {Kind::Incomplete, 0, 0};
    const unsigned char b0 = static_cast<unsigned char>(s[0]);
    if (b0 == 0x00) return {Kind::Visible, 1, U' '};
    if (b0 == 0x09) return {Kind::Visible, 1, U'\t'};
    if (b0 == 0x0a || b0 == 0x0d) return {Kind::LineBreak, 1, 0};
    if (b0 == kEsc) {
        if (s.size() < 2) return {Kind::Incomplete, 0, 0};
        const char b1 = s[1];
        if (b1 == '(' || b1 == ')' || b1 == '*' || b1 == '+')
            return s.size() < 3 ? OutputEvent{Kind::Incomplete, 0, 0} : OutputEvent{Kind::Skip, 3, 0};
        if (b1 == 'D' || b1 == 'E' || b1 == 'M') return {Kind::LineBreak, 2, 0};
        if (is_string_start(b1)) return string_event(s);
        if (b1 == '[') return csi_event(s);
        return {Kind::Skip, 2, 0};
    }
    if (b0 < 0x20) return {Kind::Skip, 1, 0};
    return utf8_event(s);
}

PasswordTriggerMatcher::PasswordTriggerMatcher() = default;
PasswordTriggerMatcher::~PasswordTriggerMatcher() = default;

void PasswordTriggerMatcher::push_visible(char32_t c) {
    lorv_vt::append_utf8(tail_, c);
    if (tail_.size() <= kMaxTail) return;
    std::size_t cut = tail_.size() - kMaxTail;
    while (cut < tail_.size() && is_cont(static_cast<unsigned char>(tail_[cut]))) ++cut;
    tail_.erase(0, cut);
}

std::optional<FiredTrigger> PasswordTriggerMatcher::scan(std::string_view chunk,
                                                         const std::vector<PasswordTrigger>& rules,
                                                         TriggerClock::time_point now) {
    std::string data = std::move(pending_);
    pending_.clear();
    data.append(chunk);
    std::string_view rest = data;
    if (skipping_string_) {
        // The rest of a string too long to keep: up to its BEL or ESC "\".
        std::size_t end = std::string_view::npos;
        for (std::size_t i = 0; i < rest.size() && end == std::string_view::npos; ++i) {
            if (rest[i] == 0x07)
                end = i + 1;
            else if (rest[i] == kEsc && i + 1 < rest.size() && rest[i + 1] == '\\')
                end = i + 2;
        }
        if (end == std::string_view::npos) {
            if (rest.ends_with(kEsc)) pending_.assign(1, kEsc);
            return std::nullopt;
        }
        skipping_string_ = false;
        rest.remove_prefix(end);
    }
    bool fresh_text = false;  // visible text came in this chunk, no line break after it
    while (!rest.empty()) {
        const OutputEvent e = next_event(rest);
        if (e.kind == Kind::Incomplete) {
            if (rest.size() > kMaxPending && rest[0] == kEsc && is_string_start(rest[1])) {
                skipping_string_ = true;
            } else {
                pending_.assign(rest);
            }
            break;
        }
        if (e.kind == Kind::Visible) {
            push_visible(e.ch);
            ++mark_;
            fresh_text = true;
        } else if (e.kind == Kind::LineBreak) {
            tail_.clear();
            ++mark_;
            fresh_text = false;
            if (is_new_line(rest)) on_new_line();
        } else if (rest.size() > 2 && rest[0] == kEsc && rest[1] == ']') {
            on_string(rest.substr(2, e.len - 2));
        }
        rest.remove_prefix(e.len);
    }
    untested_ = false;
    if (!fresh_text || line_holds_input()) return std::nullopt;
    if (!input_hidden_) {
        untested_ = !rules.empty();
        return std::nullopt;
    }
    return test_rules(rules, now);
}

std::optional<FiredTrigger> PasswordTriggerMatcher::retest(const std::vector<PasswordTrigger>& rules,
                                                           TriggerClock::time_point now) {
    if (!untested_ || !input_hidden_ || line_holds_input()) return std::nullopt;
    untested_ = false;
    return test_rules(rules, now);
}

std::optional<FiredTrigger> PasswordTriggerMatcher::test_rules(const std::vector<PasswordTrigger>& rules,
                                                               TriggerClock::time_point now) {
    for (const auto& rule : rules) {
        if (!rule.enabled || rule.pattern.empty() || rule.credential.empty()) continue;
        if (auto last = last_fired_.find(rule.credential); last != last_fired_.end()) {
            const auto elapsed = now > last->second ? now - last->second : TriggerClock::duration::zero();
            const auto cooldown = std::max<std::chrono::milliseconds>(std::chrono::milliseconds(rule.cooldown_ms),
                                                                      kMinCooldown);
            if (elapsed < cooldown) continue;
        }
        if (!matches_at_end(rule)) continue;
        tail_.clear();
        last_fired_[rule.credential] = now;
        return FiredTrigger{rule.credential, rule.send_enter};
    }
    return std::nullopt;
}

void PasswordTriggerMatcher::note_input(std::string_view bytes) {
    if (bytes.empty()) return;
    typed_ = true;
    submitted_ = ends_with_enter(bytes);
}

void PasswordTriggerMatcher::on_new_line() {
    if (!submitted_) return;
    typed_ = submitted_ = false;
    // Also for a shell whose integration never marks a command's start.
    in_command_line_ = false;
}

void PasswordTriggerMatcher::on_string(std::string_view s) {
    if (!s.starts_with("133;") || s.size() < 5) return;
    switch (s[4]) {
        case 'B': in_command_line_ = true; break;
        case 'A':
        case 'C':
        case 'D': in_command_line_ = false; break;
        default: break;  // other marks (vi mode) say nothing of the line
    }
}

bool PasswordTriggerMatcher::matches_at_end(const PasswordTrigger& rule) {
    auto only_spaces_after = [&](std::size_t end) {
        return tail_.find_first_not_of(" \t", end) == std::string::npos;
    };
    if (!rule.regex) {
        const std::size_t at = tail_.rfind(rule.pattern);
        return at != std::string::npos && only_spaces_after(at + rule.pattern.size());
    }
    auto it = compiled_.find(rule.pattern);
    if (it == compiled_.end()) {
        if (compiled_.size() >= kMaxCompiled) compiled_.clear();
        re2::RE2::Options opts;
        opts.set_log_errors(false);
        std::shared_ptr<const re2::RE2> anchored;
        // The pattern must compile on its own: wrapping it could mend it.
        if (trigger_pattern_compiles(rule.pattern)) {
            auto re = std::make_shared<re2::RE2>("(?:" + rule.pattern + ")[ \\t]*\\z", opts);
            if (re->ok()) anchored = std::move(re);
        }
        it = compiled_.emplace(rule.pattern, std::move(anchored)).first;
    }
    return it->second && re2::RE2::PartialMatch(tail_, *it->second);
}

bool trigger_pattern_compiles(std::string_view pattern) {
    re2::RE2::Options opts;
    opts.set_log_errors(false);
    return re2::RE2(pattern, opts).ok();
}

}  // namespace lorv_app::terminal::text
