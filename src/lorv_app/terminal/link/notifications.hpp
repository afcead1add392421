#pragma once
// Desktop notifications of a pane: the scanner that finds OSC 9 and OSC 777
// notification requests in the output stream, the sanitising of their
// texts, and the hand-over to the desktop. A notice posted for a pane
// carries an identifier naming this process and the pane, so that clicking
// it focuses that pane; identifiers of other processes are ignored.
//
// Where notices go and who focuses a pane are set by the interface at
// start-up (set_notification_sink, set_focus_pane_channel); until then a
// notice is logged and dropped.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/server/sniff/osc.hpp"

namespace lorv_app::terminal::link {

inline constexpr std::size_t kNotificationTitleLimit = 96;
inline constexpr std::size_t kNotificationBodyLimit = 512;
// The title of agent notices, which the server handles itself.
inline constexpr std::string_view kAgentNotificationTitle = "lorv://cli-agent";

using NotificationRequest = lorv_core::server::sniff::osc::OscNotification;

// Finds notification requests in a pane's output; one per reader thread, so
// a sequence split across output chunks is still found.
class OscNotifyScanner {
public:
    OscNotifyScanner();
    void feed(std::span<const std::uint8_t> bytes, std::vector<NotificationRequest>& out);

private:
    lorv_core::server::sniff::osc::OscTokenizer tokenizer_;
};

// Control characters (U+0000-U+001F, U+007F-U+009F) other than tab, line
// feed and carriage return dropped; cut to `limit` characters, with "…"
// appended when more would follow.
std::string sanitize_notification_text(std::string_view text, std::size_t limit);

// What the desktop side receives: sanitised texts and, for a pane, the
// identifier that activation hands back.
struct NotificationDelivery {
    std::optional<std::uint64_t> pane;
    std::string title;
    std::string body;
    std::optional<std::string> identifier;
};

using NotificationSink = std::function<void(NotificationDelivery)>;
using FocusPaneChannel = std::function<void(std::uint64_t pane)>;

// Installs (or, with an empty function, removes) the process's sink.
void set_notification_sink(NotificationSink sink);
// Installs the channel through which activation asks to focus a pane; it
// must not wait.
void set_focus_pane_channel(FocusPaneChannel channel);

// Posts one notification; any thread, returns at once. No title means
// "lorv". The pane is the view's entity number.
void notify_desktop_for_pane(std::optional<std::string> title, std::string body, std::optional<std::uint64_t> pane);

// "lorv-pane-{pid}-{pane}-{sequence}", the sequence counting up from 0 per
// process.
std::string notification_identifier(std::uint64_t pane);
// The pane an identifier of this process names; none for a malformed one
// or one of another process.
std::optional<std::uint64_t> pane_of_identifier(std::string_view identifier);
// The user clicked a notice: its pane, when it names one of ours, is asked
// to come forward.
void activate_notification(std::string_view identifier);

}  // namespace lorv_app::terminal::link
