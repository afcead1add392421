#include "lorv_app/window/model/close_reason.hpp"

#include "lorv_core/base/text.hpp"

namespace lorv_app::window::model {

namespace base_text = lorv_core::base::text;

namespace {

constexpr std::size_t kMaxChars = 60;

std::string decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const std::string_view code = s.substr(i + 1, 2);
            if (code == "25") { out += '%'; i += 2; continue; }
            if (code == "1B" || code == "07" || code == "0D") { i += 2; continue; }
            if (code == "0A") { out += ' '; i += 2; continue; }
        }
        out += s[i];
    }
    return out;
}

}  // namespace

std::string running_text(std::string_view encoded_command, std::string_view command_title, std::string_view title) {
    std::string what(base_text::trim(decode(encoded_command)));
    if (what.empty()) what = std::string(base_text::is_blank(command_title) ? title : command_title);
    const std::string_view head = base_text::first_chars(what, kMaxChars);
    if (head.size() < what.size()) what = std::string(base_text::trim_end(head)) + "…";
    return what;
}

}  // namespace lorv_app::window::model
