/*
 * Passes bytes straight to the state machine until it pauses with SYNC_UPDATE set; a deadline then
 * marks the update as open and further input collects in the buffer. The end sequence, an overfull
 * buffer or stop_sync clears the deadline and replays the held bytes through run. Nothing here
 * checks the clock, so acting on an expired deadline is left to the caller.
 */
#include "lorv_vt/processor.hpp"

#include <algorithm>

#include "lorv_vt/terminal.hpp"

namespace lorv_vt {

namespace {
constexpr std::string_view kSyncEnd = "\x1b[?2026l";
}

void Processor::run(Terminal& term, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        size_t used = sm_.advance(term, bytes);
        // Dropped without setting a deadline, so a begin sequence among replayed bytes does not
        // start buffering again.
        term.pause = false;
        bytes = bytes.subspan(used);
    }
}

void Processor::stop_sync(Terminal& term) {
    deadline_.reset();
    std::string held = std::move(buffer_);
    buffer_.clear();
    run(term, std::span(reinterpret_cast<const uint8_t*>(held.data()), held.size()));
    // No end sequence was found in the held bytes, so the mode is switched off directly.
    term.set_sync(false);
    term.pause = false;
}

// Where the end-of-update sequence ends inside `bytes`, given the bytes
// already held (the sequence may start in them); npos when it is not there.
size_t Processor::find_sync_end(std::span<const uint8_t> bytes) const {
    std::string_view in(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const size_t k = kSyncEnd.size();
    size_t tail = std::min(buffer_.size(), k - 1);
    if (tail > 0) {
        std::string window = buffer_.substr(buffer_.size() - tail);
        window.append(in.substr(0, k - 1));
        size_t at = window.find(kSyncEnd);
        // At most 7 of the 8 bytes come from the buffer, so a match ends inside `bytes`: with 5
        // held and "26l" arriving, 0 + 8 - 5 = 3.
        if (at != std::string::npos) return at + k - tail;
    }
    size_t at = in.find(kSyncEnd);
    return at == std::string_view::npos ? std::string_view::npos : at + k;
}

void Processor::advance(Terminal& term, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        if (deadline_) {
            size_t end = find_sync_end(bytes);
            if (end == std::string_view::npos) {
                buffer_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                if (buffer_.size() > kSyncBufferMax) stop_sync(term);
                return;
            }
            // Includes the end sequence itself, so the state machine sees it during the replay.
            buffer_.append(reinterpret_cast<const char*>(bytes.data()), end);
            std::string held = std::move(buffer_);
            buffer_.clear();
            deadline_.reset();
            run(term, std::span(reinterpret_cast<const uint8_t*>(held.data()), held.size()));
            // What follows the end of the update is ordinary output again.
            bytes = bytes.subspan(end);
            continue;
        }
        size_t used = sm_.advance(term, bytes);
        bytes = bytes.subspan(used);
        if (term.pause) {
            term.pause = false;
            if (term.mode() & SYNC_UPDATE) deadline_ = Clock::now() + kSyncTimeout;
        }
    }
}

}  // namespace lorv_vt
