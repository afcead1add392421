#pragma once
// What is typed into a pane while its link is down (a far machine's link
// dropped, the local server restarting): kept in order and sent whole, ahead
// of anything typed later, when the link is back. Never sent in part: past
// the bound nothing of it is kept, and the keys after are refused until the
// link is back, so the program never gets the tail of a line without its
// head.

#include <cstddef>
#include <string>
#include <string_view>

namespace lorv_app::terminal::view {

class HeldInput {
public:
    static constexpr std::size_t kLimit = 64 * 1024;

    // Keeps one key's (or one paste's) bytes; false when they are refused.
    bool hold(std::string_view bytes);
    // Everything held, in order, and a fresh start.
    std::string take();
    // The user's Discard: nothing held, nothing refused.
    void discard();

    std::size_t keys() const { return keys_; }
    bool empty() const { return bytes_.empty(); }
    // The bound was passed: what was held is gone and typing is refused.
    bool overflowed() const { return overflowed_; }

private:
    std::string bytes_;
    std::size_t keys_ = 0;
    bool overflowed_ = false;
};

}  // namespace lorv_app::terminal::view
