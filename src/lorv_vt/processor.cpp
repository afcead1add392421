#include "lorv_vt/processor.hpp"

#include "lorv_vt/terminal.hpp"

namespace lorv_vt {

namespace {
constexpr std::string_view kSyncEnd = "\x1b[?2026l";
}

void Processor::run(Terminal& term, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        size_t used = sm_.advance(term, bytes);
        term.pause = false;
        bytes = bytes.subspan(used);
    }
}

void Processor::stop_sync(Terminal& term) {
    deadline_.reset();
    std::string held = std::move(buffer_);
    buffer_.clear();
    run(term, std::span(reinterpret_cast<const uint8_t*>(held.data()), held.size()));
    term.set_sync(false);
    term.pause = false;
}

void Processor::advance(Terminal& term, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        if (deadline_) {
            size_t from = buffer_.size() >= kSyncEnd.size() ? buffer_.size() - kSyncEnd.size() + 1 : 0;
            buffer_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            bytes = {};
            size_t at = buffer_.find(kSyncEnd, from);
            if (at != std::string::npos) {
                std::string held = std::move(buffer_);
                buffer_.clear();
                deadline_.reset();
                size_t end = at + kSyncEnd.size();
                run(term, std::span(reinterpret_cast<const uint8_t*>(held.data()), end));
                // What follows the end of the update is ordinary output again.
                std::string rest = held.substr(end);
                advance(term, std::span(reinterpret_cast<const uint8_t*>(rest.data()), rest.size()));
                return;
            }
            if (buffer_.size() > kSyncBufferMax) stop_sync(term);
            return;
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
