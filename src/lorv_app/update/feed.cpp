/*
 * Asks the release feed for a channel's newest release and settles which version it is.
 * fetch_latest_release builds the address, resolves the proxy and fetches the release record;
 * release_version then tries the tag, the nightly manifest and the asset names, in that order. The
 * manifest comes in as a function, so the version rule makes no request of its own. Failures come
 * back as results with context, and feed_http_error words the answers outside 2xx.
 */
#include "lorv_app/update/feed.hpp"

#include <fmt/format.h>

#include "lorv_core/base/json.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/install/download.hpp"
#include "lorv_core/install/version.hpp"

namespace lorv_app::update {

namespace {

namespace log = lorv_core::base::log;
namespace base_text = lorv_core::base::text;
namespace json = lorv_core::base::json;
namespace download = lorv_core::install::download;
using lorv_core::base::Error;
using lorv_core::base::ErrorKind;
using lorv_core::base::fail;
using lorv_core::base::Result;
using lorv_core::install::version::parse_version;
using lorv_core::install::version::version_from_assets;
constexpr std::string_view kFeedLog = "lorv_app::update";
constexpr std::size_t kErrorBody = 8192;
constexpr std::size_t kDetailChars = 200;

// The answer's message on one line, cut at 200 characters.
std::optional<std::string> detail_of(std::string_view body) {
    // A body that does not parse as the feed's error record, such as an HTML page, gives no
    // detail, and the status is then reported alone.
    auto error = json::from_str<FeedError>(body);
    if (!error) return std::nullopt;
    std::string one_line;
    std::string_view m = error->message;
    // White space is held back and written as one blank only before the next visible character: "
    // a \n b " becomes "a b", with nothing at either end.
    bool gap = false;
    for (std::size_t i = 0; i < m.size();) {
        if (std::size_t n = base_text::space_at(m, i)) {
            gap = true;
            i += n;
            continue;
        }
        if (gap && !one_line.empty()) one_line += ' ';
        gap = false;
        std::size_t len = 1;
        // Called for the length alone: stepping by it copies multi-byte characters whole.
        base_text::decode_utf8(m.substr(i), len);
        one_line.append(m.substr(i, len));
        i += len;
    }
    // The cut text is a prefix, so comparing byte sizes shows whether anything was dropped. The
    // ellipsis comes on top: 250 characters become 201.
    auto cut = base_text::first_chars(one_line, kDetailChars);
    if (cut.size() < one_line.size()) return std::string(cut) + "…";
    return one_line;
}

// A header value counts only when it is visible ASCII or tab.
std::optional<std::string_view> visible(const std::optional<std::string>& v) {
    if (!v) return std::nullopt;
    for (unsigned char c : *v)
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
    return std::string_view(*v);
}

template <class T>
Result<T> fetch_json(const std::string& url, const std::optional<lorv_core::install::proxy::Proxy>& proxy) {
    download::Request r{.url = url,
                        .headers = {"Accept: application/vnd.github+json", "X-GitHub-Api-Version: 2022-11-28"},
                        .user_agent = download::HttpsFetcher::user_agent(),
                        .proxy = proxy,
                        .error_body_limit = kErrorBody};
    auto answer = download::get(r);
    if (!answer) return fail(std::move(answer.error()).context("sending the request"));
    // Anything outside 2xx is a failure, including a redirect handed back as the answer.
    if (answer->status < 200 || answer->status > 299) {
        std::uint64_t now = lorv_core::config::unix_now();
        // The views made by visible() point into the header values, so they are used within this
        // one expression and not stored.
        return fail(ErrorKind::Other,
                    feed_http_error(static_cast<std::uint16_t>(answer->status),
                                    visible(answer->header("x-ratelimit-remaining")),
                                    visible(answer->header("x-ratelimit-reset")), now, answer->body));
    }
    auto record = json::from_str<T>(answer->body);
    if (!record) return fail(std::move(record.error()).context("parsing JSON"));
    return std::move(*record);
}

}  // namespace

std::string feed_http_error(std::uint16_t status, std::optional<std::string_view> remaining,
                            std::optional<std::string_view> reset, std::uint64_t now, std::string_view body) {
    auto detail = detail_of(body);
    // A 403 can have other causes, so the status alone is not enough: either no requests remain or
    // the message speaks of the limit. A 429 with neither sign gets the general wording.
    bool limited = (status == 403 || status == 429) &&
                   ((remaining && *remaining == "0") ||
                    (detail && base_text::ascii_lower(*detail).find("rate limit exceeded") != std::string::npos));
    if (limited) {
        std::string hint = "try again shortly";
        // The reset value is compared with now as Unix seconds. One that is missing, unreadable or
        // already past keeps the vague hint, and the test also keeps the unsigned subtraction
        // below from wrapping.
        if (auto at = reset ? download::parse_length(*reset) : std::nullopt; at && *at > now) {
            // Rounds up: 61 seconds give (61 + 59) / 60 = 2 minutes, and 1 second gives 1, so the
            // hint never says 0.
            std::uint64_t minutes = (*at - now + 59) / 60;
            hint = fmt::format("try again in about {} minute{}", minutes, minutes == 1 ? "" : "s");
        }
        return fmt::format("release feed rate limit exceeded; {} (HTTP {})", hint, status);
    }
    if (detail && !detail->empty()) return fmt::format("the release feed returned HTTP {}: {}", status, *detail);
    return fmt::format("the release feed returned HTTP {}", status);
}

// The feed address is expected without a trailing slash, since one is added here. The nightly
// channel asks for a fixed tag that carries no version, hence the other sources in
// release_version.
std::string release_address(const FeedSettings& s, lorv_core::config::UpdateChannel channel) {
    std::string base = s.feed + "/repos/" + s.repository;
    return channel == lorv_core::config::UpdateChannel::Nightly ? base + "/releases/tags/nightly"
                                                                : base + "/releases/latest";
}

Result<std::string> release_version(const FeedRelease& release, const ManifestFetch& manifest) {
    // A usable tag wins and the manifest is not fetched: "v1.4.0" gives "1.4.0".
    if (parse_version(release.tag_name)) {
        std::string_view tag = release.tag_name;
        while (tag.starts_with('v')) tag.remove_prefix(1);
        return std::string(tag);
    }
    for (const auto& asset : release.assets) {
        if (asset.name != "nightly.json") continue;
        // A manifest that cannot be read or has an unusable version is logged, not fatal; the
        // asset names are tried next.
        auto m = manifest(asset.browser_download_url);
        if (!m) {
            log::warn(kFeedLog, "could not read {}: {}", "nightly.json", m.error().to_string());
        } else if (parse_version(m->version)) {
            return m->version;
        } else {
            log::warn(kFeedLog, "{} declares an unusable version {}; falling back to asset names", "nightly.json",
                      base_text::quoted(m->version));
        }
        // The first asset of this name decides; a second one would not be tried.
        break;
    }
    std::vector<std::string> names;
    for (const auto& a : release.assets) names.push_back(a.name);
    if (auto v = version_from_assets(names)) return *v;
    return fail(ErrorKind::InvalidData, fmt::format("release {} advertises no usable version", release.tag_name));
}

Result<LatestRelease> fetch_latest_release(const FeedSettings& settings, const std::optional<std::string>& http_proxy,
                                           lorv_core::config::UpdateChannel channel) {
    std::string url = release_address(settings, channel);
    auto proxy = lorv_core::install::proxy::resolve(
        url, http_proxy ? std::optional<std::string_view>(*http_proxy) : std::nullopt);
    auto release = fetch_json<FeedRelease>(url, proxy);
    if (!release) return fail(std::move(release.error()).context("requesting the release"));
    // The lambda borrows proxy, which is fine because release_version calls it only before
    // returning.
    auto version = release_version(*release, [&](const std::string& manifest_url) {
        return fetch_json<NightlyManifest>(manifest_url, proxy);
    });
    if (!version) return fail(std::move(version.error()));
    return LatestRelease{std::move(*release), std::move(*version)};
}

}  // namespace lorv_app::update
