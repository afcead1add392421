#pragma once
// URLs the desktop hands the application (ssh, x-man-page, file): each
// becomes one request carried out in a window: an SSH tab, a manual page in
// a new terminal, a new tab in a folder, or a program run in a new
// terminal. A URL that cannot be used is logged and skipped.

#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lorv_core/config/ssh_profile.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::launch {

struct OpenFolder {
    std::filesystem::path path;
    bool operator==(const OpenFolder&) const = default;
};
struct RunProgram {
    std::filesystem::path cwd;
    std::string command;  // the path, quoted as one word
    bool operator==(const RunProgram&) const = default;
};
struct ShowManPage {
    std::string command;  // "man -- [section] page", quoted
    bool operator==(const ShowManPage&) const = default;
};
struct ConnectSsh {
    lorv_core::config::ssh_profile::QuickConnect target;
    bool operator==(const ConnectSsh&) const = default;
};
using UrlRequest = std::variant<OpenFolder, RunProgram, ShowManPage, ConnectSsh>;

// What the URL asks for, or why it cannot be used.
std::expected<UrlRequest, std::string> interpret_url(std::string_view text);

// Whether the text is a URL of a scheme the application opens (as opposed
// to a path).
bool is_openable_url(std::string_view text);

// The lists of URLs the platform handed over, one list per event, in order.
// Fed from any thread; drained on the interface thread.
class UrlQueue {
public:
    void push(std::vector<std::string> urls);
    void close();
    // Everything queued so far.
    std::vector<std::vector<std::string>> take();
    // Called (from the pushing thread) after each push.
    void on_push(std::function<void()> wake);

private:
    std::mutex mu_;
    std::deque<std::vector<std::string>> items_;
    std::function<void()> wake_;
    bool closed_ = false;
};

// The URL task: carries out every list pushed on the queue, on the
// interface thread, for the life of the application.
void open_urls_loop(lorv::ui::App& app, std::shared_ptr<UrlQueue> queue);
// Carries out one list, URL by URL.
void open_urls(lorv::ui::App& app, const std::vector<std::string>& urls);

}  // namespace lorv_app::launch
