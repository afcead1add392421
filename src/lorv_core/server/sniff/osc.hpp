#pragma once
// The incremental scanner for operating-system-command sequences (ESC ] body
// BEL or ESC ] body ESC \) that every reader of pane output shares, and the
// desktop notifications such sequences carry.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lorv_core::server::sniff::osc {

// Picks wanted OSC bodies out of a byte stream that arrives in arbitrary
// chunks. It only reads: the stream itself is never changed.
class OscTokenizer {
public:
    static constexpr std::size_t kMaxBody = 8192;
    using Consumer = std::function<void(std::string_view body)>;

    // `identifiers` are the wanted first ";"-separated fields ("133", "777").
    explicit OscTokenizer(std::vector<std::string> identifiers);

    // Calls `consumer` for every wanted body completed inside `chunk`, in
    // stream order.
    void feed(std::string_view chunk, const Consumer& consumer);

    // Whether a body collected so far can still start a wanted sequence.
    bool identifier_could_match(std::string_view body) const;

private:
    enum class State { Ground,
                       Escape,
                       Collect,
                       CollectEscape,
                       Skip,
                       SkipEscape };
    void collect_byte(char c);

    std::string body_;
    std::vector<std::string> identifiers_;
    State state_ = State::Ground;
};

struct OscNotification {
    std::optional<std::string> title;
    std::string body;
    bool operator==(const OscNotification&) const = default;
};

// A desktop notification from an OSC 9 or OSC 777 "notify" body.
std::optional<OscNotification> parse_notification(std::string_view body);

}  // namespace lorv_core::server::sniff::osc
