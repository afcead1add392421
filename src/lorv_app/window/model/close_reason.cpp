/*
 * Makes the short text by which a close confirmation names a running command, taking the first
 * usable source and cutting it to a fixed length.
 */
#include "lorv_app/window/model/close_reason.hpp"

#include "lorv_app/terminal/link/remote_terminal.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::window::model {

namespace base_text = lorv_core::base::text;

namespace {

constexpr std::size_t kMaxChars = 60;

}  // namespace

std::string running_text(std::string_view encoded_command, std::string_view command_title, std::string_view title) {
    std::string what = lorv_app::terminal::link::command_line_text(encoded_command);
    if (what.empty()) what = std::string(base_text::is_blank(command_title) ? title : command_title);
    const std::string_view head = base_text::first_chars(what, kMaxChars);
    // head is a prefix of what, so a smaller byte size means something was cut. 60 characters stay
    // whole; 61 become the first 60, less any trailing spaces, and "…".
    if (head.size() < what.size()) what = std::string(base_text::trim_end(head)) + "…";
    return what;
}

}  // namespace lorv_app::window::model
