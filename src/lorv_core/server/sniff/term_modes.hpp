#pragma once
// The DEC private modes a pane's programs have switched on (alternate screen,
// mouse reporting, bracketed paste, ...), followed across output chunks so
// an attaching client can be put back into them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lorv_core::server::sniff::term_modes {

class TerminalModes {
public:
    static constexpr std::size_t kMaxParams = 64;

    void feed(std::string_view bytes);
    void feed(std::span<const std::uint8_t> bytes);
    // ESC [ ? n h for every set mode missing from `baseline`, in the order
    // the modes were last set; none when there is none.
    std::optional<std::string> restore_bytes_beyond(std::span<const std::uint16_t> baseline) const;
    const std::vector<std::uint16_t>& set() const { return set_; }

private:
    enum class State { Ground,
                       Escape,
                       Csi,
                       PrivateCsi,
                       Osc,
                       OscEscape };
    void apply(bool on);
    template <class Run>
    void feed_run(Run bytes);

    std::vector<std::uint16_t> set_;
    std::string params_;
    State state_ = State::Ground;
};

// Whether the mode number is one of those followed.
bool is_tracked(std::uint16_t mode);

}  // namespace lorv_core::server::sniff::term_modes
