/*
 * Feeds pane output through a state machine that picks out wanted OSC bodies, while a separate
 * stateless function reads desktop notifications from a finished body. body_ and state_ survive
 * between feed calls, so a sequence cut anywhere by a chunk border resumes with the next chunk,
 * and chunks must arrive in stream order. Each collected byte is checked against the identifiers,
 * which lets an unwanted body be dropped early and searched only for its end.
 */
#include "lorv_core/server/sniff/osc.hpp"

#include <cstring>

#include "lorv_core/base/text.hpp"
#include "lorv_core/server/sniff/introducer.hpp"

namespace lorv_core::server::sniff::osc {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';

// Position of the next ESC at or after `from` (memchr is vectorised by libc).
std::size_t find_esc(std::string_view s, std::size_t from) {
    if (from >= s.size()) return s.size();
    const void* p = std::memchr(s.data() + from, kEsc, s.size() - from);
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - s.data()) : s.size();
}

// The BEL search is limited to the bytes before the ESC, so the earlier of the two wins. In "ab",
// BEL, "c", ESC the ESC is at 4 and the BEL at 2, giving 2.
std::size_t find_esc_or_bel(std::string_view s, std::size_t from) {
    std::size_t i = from;
    while (i < s.size()) {
        std::size_t esc = find_esc(s, i);
        const void* p = std::memchr(s.data() + i, kBel, esc - i);
        if (p) return static_cast<std::size_t>(static_cast<const char*>(p) - s.data());
        return esc;
    }
    return s.size();
}

}  // namespace

OscTokenizer::OscTokenizer(std::vector<std::string> identifiers) : identifiers_(std::move(identifiers)) {}

// Before the first semicolon a prefix is enough: "13" may still become "133" or "1337". Once the
// semicolon is there the field must be equal, so "13;" fails.
bool OscTokenizer::identifier_could_match(std::string_view body) const {
    std::size_t semi = body.find(';');
    for (const auto& id : identifiers_) {
        if (semi != std::string_view::npos) {
            if (body.substr(0, semi) == id) return true;
        } else if (std::string_view(id).starts_with(body)) {
            return true;
        }
    }
    return false;
}

void OscTokenizer::collect_byte(char c) {
    // A body over the limit is dropped whole, so the consumer gets no truncated one.
    if (body_.size() >= kMaxBody) {
        body_.clear();
        state_ = State::Skip;
        return;
    }
    body_.push_back(c);
    if (!identifier_could_match(body_)) {
        body_.clear();
        state_ = State::Skip;
    }
}

void OscTokenizer::feed(std::string_view chunk, const Consumer& consumer) {
    std::size_t i = 0;
    while (i < chunk.size()) {
        switch (state_) {
            case State::Ground: {
                // Straight to the next ESC ], past the ESC of every other
                // sequence; an ESC ending the chunk may be the first half.
                const std::size_t at = introducer::find(chunk, ']', i);
                if (at != std::string_view::npos) {
                    body_.clear();
                    state_ = State::Collect;
                    i = at + 2;
                } else {
                    if (chunk.back() == kEsc) state_ = State::Escape;
                    i = chunk.size();
                }
                break;
            }
            case State::Escape:
            case State::SkipEscape: {
                char c = chunk[i++];
                // A repeated ESC may itself be the first half of ESC ], so the state stays as it
                // is.
                if (c == kEsc) break;
                if (c == ']') {
                    body_.clear();
                    state_ = State::Collect;
                } else {
                    state_ = State::Ground;
                }
                break;
            }
            case State::Collect: {
                char c = chunk[i++];
                if (c == kBel) {
                    // The view points into body_, which is cleared right after the call, so a
                    // consumer must copy what it keeps.
                    consumer(body_);
                    body_.clear();
                    state_ = State::Ground;
                } else if (c == kEsc) {
                    state_ = State::CollectEscape;
                } else {
                    collect_byte(c);
                }
                break;
            }
            case State::CollectEscape: {
                char c = chunk[i++];
                if (c == kEsc) break;
                if (c == '\\') {
                    consumer(body_);
                    body_.clear();
                    state_ = State::Ground;
                } else if (c == ']') {
                    // A new introducer before the terminator abandons the unfinished body and
                    // starts afresh.
                    body_.clear();
                    state_ = State::Collect;
                } else {
                    body_.clear();
                    state_ = State::Ground;
                }
                break;
            }
            case State::Skip: {
                // Without a terminator in this chunk, i reaches the end and the state stays Skip
                // for the next one.
                i = find_esc_or_bel(chunk, i);
                if (i < chunk.size()) {
                    state_ = chunk[i] == kBel ? State::Ground : State::SkipEscape;
                    ++i;
                }
                break;
            }
        }
    }
}

std::optional<OscNotification> parse_notification(std::string_view body) {
    if (body.size() >= 2 && body.starts_with("9;")) {
        std::string_view rest = body.substr(2);
        bool digit0 = !rest.empty() && rest[0] >= '0' && rest[0] <= '9';
        // A lone digit field marks a subcommand, not text: "9;4;1;50" is refused, while "9;4 files
        // left" is a notification because a space follows the digit.
        if (digit0 && (rest.size() == 1 || rest[1] == ';')) return std::nullopt;
        std::string text = base::text::lossy(rest);
        if (text.empty()) return std::nullopt;
        return OscNotification{std::nullopt, std::move(text)};
    }
    constexpr std::string_view kNotify = "777;notify;";
    if (body.size() > 10 && body.starts_with(kNotify)) {
        std::string_view rest = body.substr(kNotify.size());
        // Only the first semicolon splits, so later ones stay in the text. "777;notify;Build;done"
        // gives title "Build" and body "done"; "777;notify;Build" has no text, so "Build" becomes
        // the body of an untitled notification.
        std::size_t semi = rest.find(';');
        std::string title = base::text::lossy(rest.substr(0, semi));
        if (semi != std::string_view::npos) {
            std::string text = base::text::lossy(rest.substr(semi + 1));
            if (!text.empty()) return OscNotification{std::move(title), std::move(text)};
        }
        if (!title.empty()) return OscNotification{std::nullopt, std::move(title)};
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace lorv_core::server::sniff::osc
