/*
 * Turns URL text into one of four requests and carries each out through the windows seam.
 * interpret_url() parses the text and picks a handler by scheme; open_urls() dispatches the result
 * or logs the reason for refusal. UrlQueue carries batches from any thread to the interface
 * thread: push() stores a batch and calls the wake-up, which posts a drain that takes everything
 * and opens it. open_urls_loop() ties the queue to the application and has to run on the interface
 * thread.
 */
#include "lorv_app/launch/url_open.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include "lorv_app/shell/shell_quote.hpp"
#include "lorv_app/launch/url_decode.hpp"
#include "lorv_app/hooks/seams.hpp"
#include "lorv_app/launch/url_parse.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::launch {

namespace {

namespace log = lorv_core::base::log;
namespace base_text = lorv_core::base::text;
using lorv_app::shell::quote_as;
using lorv_app::shell::QuoteStyle;
using Outcome = std::expected<UrlRequest, std::string>;
constexpr std::string_view kUrlOpenLog = "lorv_app::launch";

std::string posix_word(std::string_view word) { return quote_as(word, QuoteStyle::Posix); }

// A section or page name man takes as such and never as an option.
bool plain_man_word(std::string_view word) {
    // The check sees decoded text, so a dash written as %2D is caught too. As "/" is not in the
    // set, a word cannot be a file path, which man would open directly.
    if (word.empty() || word.starts_with('-')) return false;
    for (char c : word) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  std::string_view("._+:-").find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

// Accepts only local URLs: no host, an empty one or localhost, and an absolute path. A directory
// becomes OpenFolder and an executable regular file RunProgram; stat follows links, so a link
// counts as its target.
Outcome file_request(const ParsedUrl& url) {
    if ((url.host && !url.host->empty() && *url.host != "localhost") || !url.path.starts_with('/'))
        return std::unexpected("the file URL does not name a local path");
    std::string path;
    std::string_view rest = url.path;
    // Each round drops the leading slash and decodes one segment: "/a%20b/c" gives "/a b", then
    // "/a b/c". A trailing slash is kept, and "/" alone stays "/".
    while (!rest.empty()) {
        rest.remove_prefix(1);
        auto slash = rest.find('/');
        path += '/';
        path += lorv_core::base::text::percent_decode(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return OpenFolder{path};
    // Only an existing program is run: a document or a missing file is not
    // something to execute in a terminal.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0)
        return std::unexpected("the file URL names neither a folder nor a program");
    std::filesystem::path p(path);
    // The program starts in its own folder, but the command is its full path, quoted so that
    // spaces do not split it.
    return RunProgram{p.parent_path(), posix_word(base_text::lossy(path))};
}

Outcome man_request(const ParsedUrl& url) {
    std::vector<std::string_view> raw;
    if (url.host) raw.push_back(*url.host);
    std::string_view rest = url.path;
    for (;;) {
        auto slash = rest.find('/');
        raw.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    std::vector<std::string> parts;
    for (auto part : raw) {
        auto decoded = lorv_app::launch::decode(part, "page name");
        if (!decoded) return std::unexpected(decoded.error());
        if (!decoded->empty()) parts.push_back(std::move(*decoded));
    }
    if (parts.empty()) return std::unexpected("the man-page URL has no page name");
    std::optional<std::string> section;
    std::string page = parts[0];
    if (parts.size() >= 2) {
        section = parts[0];
        page = parts[1];
    }
    if ((section && !plain_man_word(*section)) || !plain_man_word(page))
        return std::unexpected("the man-page URL names something other than a manual section and page");
    // Everything after "--" is an operand, and man reads a first operand
    // that names a section as the section: "man 1 -- printf" would look for
    // a page called "--" in section 1.
    std::string command = "man --";
    if (section) command += " " + posix_word(*section);
    command += " " + posix_word(page);
    return ShowManPage{std::move(command)};
}

Outcome ssh_request(const ParsedUrl& url) {
    if (!url.host || url.host->empty()) return std::unexpected("the SSH URL has no host");
    lorv_core::config::ssh_profile::QuickConnect qc;
    qc.host = *url.host;
    // The user is decoded before the word check below, so an encoded leading dash is seen as a
    // dash. "a%40b" becomes "a@b".
    auto user = lorv_app::launch::decode(url.username, "user name");
    if (!user) return std::unexpected(user.error());
    if (!user->empty()) qc.user = std::move(*user);
    // Port 0 is treated as no port given.
    if (url.port && *url.port != 0) qc.port = url.port;
    // ssh would take a host or user that starts with "-" for an option.
    if (auto ok = lorv_core::config::ssh_profile::check_ssh_word("host", qc.host); !ok)
        return std::unexpected(ok.error().to_string());
    if (qc.user)
        if (auto ok = lorv_core::config::ssh_profile::check_ssh_word("user", *qc.user); !ok)
            return std::unexpected(ok.error().to_string());
    return ConnectSsh{std::move(qc)};
}

std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char>(c);
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7f)
            out += fmt::format("\\u{{{:x}}}", c);
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

}  // namespace

// parse_url() has lowercased the scheme, so exact comparison is enough. A scheme added here must
// also be added to is_openable_url(), or start-up takes such a URL for a folder.
Outcome interpret_url(std::string_view text) {
    auto url = parse_url(text);
    if (!url) return std::unexpected("invalid URL: " + url.error());
    if (url->scheme == "file") return file_request(*url);
    if (url->scheme == "x-man-page") return man_request(*url);
    if (url->scheme == "ssh") return ssh_request(*url);
    return std::unexpected("unsupported URL scheme: " + url->scheme);
}

bool is_openable_url(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    auto scheme = base_text::ascii_lower(text.substr(0, colon));
    return scheme == "ssh" || scheme == "x-man-page" || scheme == "file";
}

void UrlQueue::push(std::vector<std::string> urls) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mu_);
        if (closed_) return;
        items_.push_back(std::move(urls));
        // The wake-up is copied under the lock but called after it is released, so it may itself
        // call take() without deadlocking on mu_.
        wake = wake_;
    }
    if (wake) wake();
}

// Later pushes are dropped without a wake-up; batches already queued can still be taken.
void UrlQueue::close() {
    std::lock_guard lock(mu_);
    closed_ = true;
}

std::vector<std::vector<std::string>> UrlQueue::take() {
    // Moving out and clearing under one lock hands each batch to exactly one caller.
    std::lock_guard lock(mu_);
    std::vector<std::vector<std::string>> out(std::make_move_iterator(items_.begin()),
                                              std::make_move_iterator(items_.end()));
    items_.clear();
    return out;
}

void UrlQueue::on_push(std::function<void()> wake) {
    std::lock_guard lock(mu_);
    wake_ = std::move(wake);
}

void open_urls(lorv::ui::App& app, const std::vector<std::string>& urls) {
    auto& windows = lorv_app::hooks::Seams::of(app).windows;
    for (const auto& url : urls) {
        auto request = interpret_url(url);
        if (!request) {
            log::warn(kUrlOpenLog, "ignored external open request {}: {}", debug_quoted(url), request.error());
            // One bad URL does not stop the rest of the list.
            continue;
        }
        // The last branch takes whatever the first three do not, today ConnectSsh; a new request
        // type needs its own branch above it.
        std::visit(
            [&](const auto& r) {
                using T = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<T, OpenFolder>) {
                    windows.open_from_cli(app, r.path);
                } else if constexpr (std::is_same_v<T, RunProgram>) {
                    windows.run_local_command(app, r.cwd, r.command);
                } else if constexpr (std::is_same_v<T, ShowManPage>) {
                    const char* tmp = std::getenv("TMPDIR");
                    // A manual page has no folder of its own, so it runs in the temporary
                    // directory; an empty TMPDIR counts as unset.
                    std::filesystem::path dir = tmp && *tmp ? tmp : std::filesystem::temp_directory_path();
                    windows.run_local_command(app, dir, r.command);
                } else {
                    windows.quick_connect(app, r.target);
                }
            },
            *request);
    }
}

namespace {
// The URL task's queue, alive as long as the application.
struct UrlTask {
    // This is the strong reference that keeps the queue alive for the drain's weak one.
    std::shared_ptr<UrlQueue> queue;
};
}  // namespace

void open_urls_loop(lorv::ui::App& app, std::shared_ptr<UrlQueue> queue) {
    app.set_global(UrlTask{queue});
    auto token = app.token();
    // The queue holds the wake-up that holds the drain: only a weak link back.
    std::weak_ptr<UrlQueue> weak = queue;
    auto drain = [token, weak] {
        auto alive = token.lock();
        auto queue = weak.lock();
        // A posted drain can run after the application or queue is gone, and then does nothing.
        if (!alive || !*alive || !queue) return;
        lorv::ui::App& a = **alive;
        a.begin_update();
        for (const auto& batch : queue->take()) open_urls(a, batch);
        a.end_update();
    };
    auto& dispatcher = app.dispatcher();
    // The wake-up runs on the pushing thread, so it only posts. It holds the dispatcher by
    // reference, which must therefore outlive the last push.
    queue->on_push([&dispatcher, drain] { dispatcher.post_main(drain); });
    // Batches pushed before the wake-up was set triggered nothing, so one drain is posted for
    // them. Posting it after on_push() leaves no gap; a surplus drain finds an empty queue.
    dispatcher.post_main(drain);
}

}  // namespace lorv_app::launch
