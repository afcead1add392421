#pragma once
// The parser of one pane as its reader thread holds it: the state machine
// plus the synchronized-update buffer (mode 2026). Output inside an update
// is held back until the update ends, its deadline passes or the caller
// ends it.

#include <chrono>
#include <optional>
#include <span>
#include <string>

#include "lorv_vt/parser.hpp"

namespace lorv_vt {

class Terminal;

class Processor {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kSyncTimeout = std::chrono::milliseconds(150);
    static constexpr size_t kSyncBufferMax = 2 << 20;

    void advance(Terminal& term, std::span<const uint8_t> bytes);
    void advance(Terminal& term, std::string_view bytes) {
        advance(term, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    // When the held-back output must be applied at the latest.
    std::optional<Clock::time_point> sync_deadline() const { return deadline_; }
    // Applies the held-back output now.
    void stop_sync(Terminal& term);
    size_t sync_bytes() const { return buffer_.size(); }
    // Between sequences, with no update open.
    bool at_rest() const { return sm_.at_rest() && !deadline_; }

private:
    void run(Terminal& term, std::span<const uint8_t> bytes);
    size_t find_sync_end(std::span<const uint8_t> bytes) const;

    StateMachine sm_;
    std::string buffer_;
    std::optional<Clock::time_point> deadline_;
};

}  // namespace lorv_vt
