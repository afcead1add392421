/*
 * Carries notification requests from a pane's output to the desktop and clicks on them back to the
 * pane. The scanner collects requests from the byte stream; notify_desktop_for_pane cleans the
 * texts, adds an identifier when a pane is given and calls the installed sink.
 * activate_notification reads the pane number out of such an identifier and calls the focus
 * channel. Both callbacks sit in one process-wide record behind a mutex, which is released before
 * either is called.
 */
#include "lorv_app/terminal/link/notifications.hpp"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <memory>
#include <mutex>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/cli_agent.hpp"

namespace lorv_app::terminal::link {

namespace base_text = lorv_core::base::text;
namespace log = lorv_core::base::log;

namespace {

constexpr std::string_view kNotificationsLog = "lorv_app::terminal::link";
constexpr std::string_view kIdentifierPrefix = "lorv-pane-";

std::atomic<std::uint64_t> g_sequence{0};

struct Slots {
    std::mutex mu;
    // Held by shared pointer so that a caller can take a reference under the lock and still use
    // the function after another thread has replaced it.
    std::shared_ptr<const NotificationSink> sink;
    std::shared_ptr<const FocusPaneChannel> focus;
};

Slots& slots() {
    // Built on first use, which the language makes safe when several threads arrive together.
    static Slots s;
    return s;
}

bool dropped_control(char32_t c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7f && c <= 0x9f); }

// A decimal number with an optional leading "+", ended by "-".
template <class I>
std::optional<I> number_before_dash(std::string_view& rest) {
    // On success the view moves past the dash, so calls can be chained: "42-7-0" yields 42 and
    // leaves "7-0". On failure it is left untouched.
    auto dash = rest.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    std::string_view digits = rest.substr(0, dash);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    I value{};
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An overflowing number sets the error code, and trailing characters leave the end pointer
    // short; both are refused, as is an empty run of digits.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    rest.remove_prefix(dash + 1);
    return value;
}

}  // namespace

OscNotifyScanner::OscNotifyScanner() : tokenizer_({"9", "777"}) {}

// Appends to the caller's vector without clearing it; one chunk may add several requests or none.
void OscNotifyScanner::feed(std::span<const std::uint8_t> bytes, std::vector<NotificationRequest>& out) {
    std::string_view chunk(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    tokenizer_.feed(chunk, [&](std::string_view body) {
        // Agent events belong to the server; they never reach the desktop.
        if (lorv_core::config::cli_agent::parse_agent_event(body)) return;
        auto n = lorv_core::server::sniff::osc::parse_notification(body);
        if (!n || n->title == kAgentNotificationTitle) return;
        out.push_back(std::move(*n));
    });
}

std::string sanitize_notification_text(std::string_view in, std::size_t limit) {
    std::string out;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < in.size();) {
        std::size_t len = 1;
        char32_t c = base_text::decode_utf8(in.substr(i), len);
        std::string_view ch = in.substr(i, len);
        i += len;
        if (dropped_control(c)) continue;
        // Tested only once a further character is known to be kept, so the ellipsis means real
        // text was cut. With a limit of 3, "abcd" becomes "abc…", while "abc" followed by a bell
        // stays "abc".
        if (kept == limit) {
            out += "\u2026";
            break;
        }
        out += c == 0xfffd ? std::string_view("\uFFFD") : ch;
        ++kept;
    }
    return out;
}

void set_notification_sink(NotificationSink sink) {
    std::lock_guard lock(slots().mu);
    slots().sink = sink ? std::make_shared<const NotificationSink>(std::move(sink)) : nullptr;
}

void set_focus_pane_channel(FocusPaneChannel channel) {
    std::lock_guard lock(slots().mu);
    slots().focus = channel ? std::make_shared<const FocusPaneChannel>(std::move(channel)) : nullptr;
}

std::string notification_identifier(std::uint64_t pane) {
    // The atomic increment gives two notices for the same pane different identifiers even when
    // threads post together; process 4242 and pane 7 might give "lorv-pane-4242-7-0".
    return std::string(kIdentifierPrefix) + std::to_string(::getpid()) + "-" + std::to_string(pane) + "-" +
           std::to_string(g_sequence.fetch_add(1));
}

std::optional<std::uint64_t> pane_of_identifier(std::string_view id) {
    if (!id.starts_with(kIdentifierPrefix)) return std::nullopt;
    std::string_view rest = id.substr(kIdentifierPrefix.size());
    auto pid = number_before_dash<std::uint32_t>(rest);
    // Pane numbers mean something only within the process that issued them, so the process number
    // must match first.
    if (!pid || *pid != std::uint32_t(::getpid())) return std::nullopt;
    return number_before_dash<std::uint64_t>(rest);
}

void notify_desktop_for_pane(std::optional<std::string> title, std::string body, std::optional<std::uint64_t> pane) {
    NotificationDelivery d;
    d.pane = pane;
    d.title = sanitize_notification_text(title ? *title : "lorv", kNotificationTitleLimit);
    d.body = sanitize_notification_text(body, kNotificationBodyLimit);
    // A notice without a pane gets no identifier, so there is nothing to lead a click back to a
    // pane.
    if (pane) d.identifier = notification_identifier(*pane);
    std::shared_ptr<const NotificationSink> sink;
    {
        std::lock_guard lock(slots().mu);
        // Only the pointer is copied under the lock. Calling the sink while holding it would
        // deadlock if the sink installed or removed a callback.
        sink = slots().sink;
    }
    if (!sink) {
        log::info(kNotificationsLog, "no desktop to show a notification: {}: {}", d.title, d.body);
        return;
    }
    (*sink)(std::move(d));
}

void activate_notification(std::string_view identifier) {
    auto pane = pane_of_identifier(identifier);
    if (!pane) return;
    std::shared_ptr<const FocusPaneChannel> focus;
    {
        std::lock_guard lock(slots().mu);
        focus = slots().focus;
    }
    if (focus) (*focus)(*pane);
}

}  // namespace lorv_app::terminal::link
