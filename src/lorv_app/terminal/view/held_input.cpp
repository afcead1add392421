/*
 * Gathers key bytes in one bounded buffer that is handed over whole or dropped whole.
 */
#include "lorv_app/terminal/view/held_input.hpp"

namespace lorv_app::terminal::view {

bool HeldInput::hold(std::string_view bytes) {
    if (overflowed_) return false;
    if (bytes_.size() + bytes.size() > kLimit) {
        // discard() also clears the refusal, so the flag is set after it.
        discard();
        overflowed_ = true;
        return false;
    }
    bytes_.append(bytes);
    ++keys_;
    return true;
}

std::string HeldInput::take() {
    std::string out = std::move(bytes_);
    // A moved-from string's value is unspecified, so it is cleared here.
    discard();
    return out;
}

void HeldInput::discard() {
    bytes_.clear();
    keys_ = 0;
    overflowed_ = false;
}

}  // namespace lorv_app::terminal::view
