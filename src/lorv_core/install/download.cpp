/*
 * Performs blocking HTTPS transfers with libcurl and turns their failures into text for the user.
 * HttpsFetcher picks its proxy once, at construction, and builds a Request for each fetch; get
 * runs it on a fresh curl handle. During the transfer libcurl calls on_header and on_body, which
 * share one Transfer: it collects the answer and records why a callback stopped early. get then
 * turns that record and curl's own code into a Response or an error, and answer_failure gives the
 * fetch methods their wording.
 */
#include "lorv_core/install/download.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "lorv_core/base/text.hpp"
#include "lorv_core/base/version.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_core::install::download {

namespace {

namespace text = lorv_core::base::text;
using base::ErrorKind;

// curl_global_init must run before other libcurl use, and call_once keeps concurrent first calls
// from running it twice.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// A callback can stop libcurl only by returning a short count, and libcurl reports each such stop
// as the same CURLE_WRITE_ERROR. This value keeps the real reason for get to read afterwards.
enum class Stop { None,
                  Cancelled,
                  Ceiling,
                  Sink };

// Handed to both callbacks as their user pointer. It lives on get's stack, which is long enough
// because curl_easy_perform returns only when the transfer is over.
struct Transfer {
    const Request* request = nullptr;
    CURL* curl = nullptr;
    Response response;
    bool headers_done = false;
    bool success_status = false;
    Stop stop = Stop::None;
    std::optional<base::Error> sink_error;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new answer (the first, or the next after a redirect).
        t->response.headers.clear();
        t->response.total.reset();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        // Names are lowered here because Response::header compares them exactly. Repeated headers
        // are all kept, and a lookup returns the first.
        std::string name = text::ascii_lower(text::trim_ascii(line.substr(0, colon)));
        std::string value(text::trim_ascii(line.substr(colon + 1)));
        t->response.headers.emplace_back(std::move(name), std::move(value));
    }
    // Any other count would make libcurl abort the transfer, so lines without a colon, such as the
    // blank one ending the headers, are accepted too.
    return size * count;
}

// The status is known once the body's first bytes arrive.
void on_first_bytes(Transfer* t) {
    t->headers_done = true;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    t->response.status = status;
    t->success_status = status >= 200 && status <= 299;
    if (!t->success_status) return;
    if (auto len = t->response.header("content-length")) {
        // A declared length only feeds the progress total and the reservation. One above the
        // ceiling is ignored here, which keeps a header from claiming that much memory; on_body
        // enforces the limit on the bytes that really arrive.
        if (auto n = parse_length(*len); n && *n <= t->request->ceiling) {
            t->response.total = *n;
            if (!t->request->body_sink) t->response.body.reserve(static_cast<std::size_t>(*n));
        }
    }
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    if (!t->headers_done) on_first_bytes(t);
    if (!t->success_status) {
        // Room left under the limit, clamped so the unsigned subtraction cannot wrap. With a limit
        // of 100 and 80 bytes held, a piece of 50 adds 20 and ends the transfer. With the default
        // limit of 0 the first piece ends it and nothing is kept.
        std::size_t room = t->request->error_body_limit - std::min(t->request->error_body_limit, t->response.body.size());
        t->response.body.append(data, std::min(room, n));
        // Enough of an error answer has been read: end the transfer there.
        return t->response.body.size() >= t->request->error_body_limit ? 0 : n;
    }
    t->response.received += n;
    // Counted before the test, so a body of exactly the ceiling passes and one byte more stops it
    // before that piece is stored or written.
    if (t->response.received > t->request->ceiling) {
        t->stop = Stop::Ceiling;
        return 0;
    }
    if (t->request->body_sink) {
        if (auto written = t->request->body_sink(std::string_view(data, n)); !written) {
            t->sink_error = std::move(written.error());
            t->stop = Stop::Sink;
            return 0;
        }
    } else {
        t->response.body.append(data, n);
    }
    // Runs after the piece has been stored or written, so a cancelled transfer may leave a partial
    // body in the sink's file.
    if (t->request->progress && t->request->progress(t->response.received, t->response.total)) {
        t->stop = Stop::Cancelled;
        return 0;
    }
    return n;
}

}  // namespace

std::optional<std::string> Response::header(std::string_view lower_name) const {
    for (const auto& [name, value] : headers)
        if (name == lower_name) return value;
    return std::nullopt;
}

std::optional<std::uint64_t> parse_length(std::string_view value) {
    auto v = text::trim(value);
    if (v.starts_with('+')) v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        // Tests before multiplying, so n never wraps. At n = 1844674407370955161 a next digit of 5
        // gives exactly UINT64_MAX and is accepted; a 6 lowers the bound to 1844674407370955160
        // and is refused.
        if (n > (UINT64_MAX - static_cast<std::uint64_t>(c - '0')) / 10) return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

base::Result<Response> get(const Request& request) {
    global_init();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) return base::fail(ErrorKind::OutOfMemory, "could not create an HTTP transfer");
    CURL* c = curl.get();
    Transfer t;
    t.request = &request;
    t.curl = c;
    char errbuf[CURL_ERROR_SIZE] = {0};
    std::unique_ptr<curl_slist, ListDeleter> headers;
    // release gives up the list before reset takes the head that append returns; with get instead,
    // reset would free the very list it is about to hold.
    for (const auto& h : request.headers) headers.reset(curl_slist_append(headers.release(), h.c_str()));

    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // 900 seconds bound the whole transfer, redirects included, and 30 the connection phase alone.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 900L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // Keeps libcurl from using signals for its timeouts, which matters in a process with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kPiece));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (!request.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
    // The trust store OpenSSL users name with SSL_CERT_FILE.
    if (const char* ca = std::getenv("SSL_CERT_FILE"); ca && *ca) curl_easy_setopt(c, CURLOPT_CAINFO, ca);
    std::string proxy_address, no_proxy;
    if (request.proxy) {
        proxy_address = request.proxy->address();
        curl_easy_setopt(c, CURLOPT_PROXY, proxy_address.c_str());
        if (request.proxy->user) curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, request.proxy->user->c_str());
        if (request.proxy->password) curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, request.proxy->password->c_str());
        for (const auto& e : request.proxy->exceptions) no_proxy += (no_proxy.empty() ? "" : ",") + e;
        // Set even when the list is empty: an empty string overrides a no_proxy variable that
        // libcurl would otherwise read by itself.
        curl_easy_setopt(c, CURLOPT_NOPROXY, no_proxy.c_str());
    } else {
        // The choice was made already: libcurl must not read the
        // environment a second time.
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    }

    CURLcode rc = curl_easy_perform(c);
    // An answer without a body never reaches on_body, so its status is read here. If no answer
    // came at all, the status is 0.
    if (!t.headers_done) on_first_bytes(&t);
    // The recorded stops are examined before rc, which would show them only as a generic write
    // error.
    if (t.stop == Stop::Cancelled) return base::fail(ErrorKind::Interrupted, "the download was cancelled");
    if (t.stop == Stop::Sink) return std::unexpected(std::move(*t.sink_error));
    if (t.stop == Stop::Ceiling)
        return base::fail(ErrorKind::FileTooLarge,
                          fmt::format("{} is larger than the {} byte ceiling for a release asset", request.url,
                                      request.ceiling));
    // A non-2xx body cut at its limit also ends in CURLE_WRITE_ERROR, but that stop was intended,
    // so the answer is still returned with its status.
    bool cut_error_body = rc == CURLE_WRITE_ERROR && !t.success_status;
    // errbuf starts empty, and libcurl may leave it so; the general text for the code then stands
    // in.
    if (rc != CURLE_OK && !cut_error_body)
        return base::fail(ErrorKind::Other, *errbuf ? std::string(errbuf) : std::string(curl_easy_strerror(rc)));
    return std::move(t.response);
}

// Sorts errors by words found in their lower-cased text, name resolution before TLS. The original
// text stays in the message, and an unmatched error is returned unchanged.
std::string describe(std::string_view url, std::string_view error) {
    std::string lower = text::ascii_lower(error);
    if (lower.find("dns") != std::string::npos || lower.find("resolve") != std::string::npos)
        return fmt::format("could not resolve the host for {} ({})", url, error);
    if (lower.find("certificate") != std::string::npos || lower.find("tls") != std::string::npos ||
        lower.find("handshake") != std::string::npos)
        return fmt::format("TLS failed fetching {} ({}) — a TLS-intercepting proxy would explain this", url, error);
    return std::string(error);
}

HttpsFetcher::HttpsFetcher(std::optional<std::string> manual_proxy, std::string_view download_url,
                           const proxy::Environment& env)
    : proxy_(proxy::resolve(download_url,
                            manual_proxy ? std::optional<std::string_view>(*manual_proxy) : std::nullopt, env)) {}

std::string HttpsFetcher::user_agent() { return "lorv/" + std::string(base::version()); }

namespace {

// A failed answer in the words the update shows; nothing for a 2xx one.
std::optional<std::string> answer_failure(std::string_view url, const base::Result<Response>& answer) {
    if (!answer) {
        auto kind = answer.error().kind();
        // These two messages come from get itself and are already complete, so they skip the
        // search for words in describe.
        if (kind == ErrorKind::Interrupted || kind == ErrorKind::FileTooLarge) return answer.error().message();
        return describe(url, answer.error().message());
    }
    if (answer->status == 404)
        return fmt::format("{} does not exist (404) — this build's release may not be published", url);
    if (answer->status < 200 || answer->status > 299) return fmt::format("{} returned HTTP {}", url, answer->status);
    return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> HttpsFetcher::fetch(std::string_view url, const Progress& progress) const {
    Request r{.url = std::string(url), .user_agent = user_agent(), .proxy = proxy_, .progress = progress};
    auto answer = download::get(r);
    if (auto failure = answer_failure(url, answer)) return std::unexpected(std::move(*failure));
    return std::move(answer->body);
}

std::expected<std::uint64_t, std::string> HttpsFetcher::fetch_into(std::string_view url, int fd,
                                                                   const Progress& progress) const {
    Request r{.url = std::string(url), .user_agent = user_agent(), .proxy = proxy_, .progress = progress};
    bool write_failed = false;
    // Capturing write_failed by reference is sound because download::get calls the sink only
    // before it returns. The first failed write ends the transfer, so no later piece resets the
    // flag.
    r.body_sink = [fd, &write_failed](std::string_view piece) {
        auto written = platform::write_all(fd, piece);
        write_failed = !written;
        return written;
    };
    auto answer = download::get(r);
    // Tested before answer_failure, so that a local write error is not worded as a network one. A
    // failed write always makes get return an error, so answer.error() is valid here.
    if (write_failed) return std::unexpected(std::move(answer.error()).context("writing the download").to_string());
    if (auto failure = answer_failure(url, answer)) return std::unexpected(std::move(*failure));
    return answer->received;
}

std::expected<std::string, std::string> HttpsFetcher::get(std::string_view url) const {
    // Returning false on each call means this transfer is never cancelled.
    return fetch(url, [](std::uint64_t, std::optional<std::uint64_t>) { return false; });
}

}  // namespace lorv_core::install::download
