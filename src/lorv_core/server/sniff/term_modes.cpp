#include "lorv_core/server/sniff/term_modes.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace lorv_core::server::sniff::term_modes {

namespace {

constexpr std::array<std::uint16_t, 14> kTracked{1, 47, 1047, 1049, 1000, 1002, 1003,
                                                 1004, 1005, 1006, 1007, 1015, 1016, 2004};

// An unsigned 16-bit field with an optional "+"; none for anything else.
std::optional<std::uint16_t> parse_field(std::string_view f) {
    if (!f.empty() && f[0] == '+') f.remove_prefix(1);
    if (f.empty()) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : f) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
        if (v > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(v);
}

}  // namespace

bool is_tracked(std::uint16_t mode) {
    return std::find(kTracked.begin(), kTracked.end(), mode) != kTracked.end();
}

void TerminalModes::apply(bool on) {
    std::string_view rest = params_;
    while (true) {
        std::size_t semi = rest.find(';');
        if (auto mode = parse_field(rest.substr(0, semi)); mode && is_tracked(*mode)) {
            std::erase(set_, *mode);
            if (on) set_.push_back(*mode);
        }
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
    }
}

void TerminalModes::feed(std::string_view bytes) { feed_run(bytes); }

void TerminalModes::feed(std::span<const std::uint8_t> bytes) { feed_run(bytes); }

template <class Run>
void TerminalModes::feed_run(Run bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        switch (state_) {
            case State::Ground: {
                // Every ESC [ that no '?' follows (the colours of most
                // output) is passed over without leaving the scan.
                const auto* d = static_cast<const unsigned char*>(static_cast<const void*>(bytes.data()));
                while (true) {
                    const void* p = std::memchr(d + i, '\x1b', bytes.size() - i);
                    if (!p) return;
                    i = static_cast<std::size_t>(static_cast<const unsigned char*>(p) - d) + 1;
                    if (i + 1 < bytes.size() && d[i] == '[' && d[i + 1] != '?') {
                        ++i;
                        continue;
                    }
                    break;
                }
                state_ = State::Escape;
                break;
            }
            case State::Escape: {
                char c = static_cast<char>(bytes[i++]);
                if (c == '\x1b') break;
                if (c == '[') {
                    params_.clear();
                    state_ = State::Csi;
                } else if (c == ']') {
                    state_ = State::Osc;
                } else {
                    if (c == 'c') set_.clear();
                    state_ = State::Ground;
                }
                break;
            }
            case State::Csi: {
                // Only private sequences set the modes followed; any other
                // (the colours of most output) is left to the scan for ESC.
                char c = static_cast<char>(bytes[i]);
                if (c == '?') {
                    ++i;
                    state_ = State::PrivateCsi;
                } else {
                    state_ = State::Ground;
                }
                break;
            }
            case State::PrivateCsi: {
                char c = static_cast<char>(bytes[i++]);
                if ((c >= '0' && c <= '9') || c == ';') {
                    if (params_.size() >= kMaxParams) {
                        state_ = State::Ground;
                    } else {
                        params_.push_back(c);
                    }
                } else if (c == 'h' || c == 'l') {
                    apply(c == 'h');
                    params_.clear();
                    state_ = State::Ground;
                } else {
                    state_ = State::Ground;
                }
                break;
            }
            case State::Osc: {
                char c = static_cast<char>(bytes[i++]);
                if (c == '\x07')
                    state_ = State::Ground;
                else if (c == '\x1b')
                    state_ = State::OscEscape;
                break;
            }
            case State::OscEscape: {
                char c = static_cast<char>(bytes[i++]);
                if (c == '\x1b') break;
                state_ = c == '\\' ? State::Ground : State::Osc;
                break;
            }
        }
    }
}

std::optional<std::string> TerminalModes::restore_bytes_beyond(std::span<const std::uint16_t> baseline) const {
    std::string out;
    for (std::uint16_t mode : set_) {
        if (std::find(baseline.begin(), baseline.end(), mode) != baseline.end()) continue;
        out += "\x1b[?";
        out += std::to_string(mode);
        out += 'h';
    }
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace lorv_core::server::sniff::term_modes
