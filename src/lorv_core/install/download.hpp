#pragma once
// The blocking HTTPS client of the self-update: release assets and feed
// records over libcurl, HTTPS only (redirects too, at most 10), through the
// proxy that proxy::resolve chooses.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/install/proxy.hpp"

namespace lorv_core::install::download {

// Byte ceiling of one release asset.
inline constexpr std::uint64_t kAssetCeiling = 134217728;
// The largest piece read from a body at a time.
inline constexpr std::size_t kPiece = 65536;

// Bytes received so far and the declared total; true stops the transfer.
using Progress = std::function<bool(std::uint64_t received, std::optional<std::uint64_t> total)>;

struct Request {
    std::string url;
    std::vector<std::string> headers{};
    std::string user_agent{};
    std::optional<proxy::Proxy> proxy{};
    // The most body bytes kept of a 2xx answer; more fails the request.
    std::uint64_t ceiling = kAssetCeiling;
    // The body bytes kept of any other answer (the rest is not read).
    std::size_t error_body_limit = 0;
    Progress progress{};
    // Where a 2xx answer's body goes, piece by piece, instead of `body`
    // (a release asset is written straight to its file rather than held in
    // memory); an error stops the transfer and fails the request with it.
    std::function<base::Result<void>(std::string_view piece)> body_sink{};
};

struct Response {
    long status = 0;
    // Bytes of a 2xx body received (into `body`, or into the sink).
    std::uint64_t received = 0;
    // Of the last answer (after redirects), names in lower case.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The declared Content-Length when it parsed and was within the ceiling.
    std::optional<std::uint64_t> total;

    std::optional<std::string> header(std::string_view lower_name) const;
};

// Fails on a transport error (the client's own text), a cancel from the
// progress callback ("the download was cancelled", kind Interrupted) and a
// body above the ceiling (kind FileTooLarge). Any status is an answer.
base::Result<Response> get(const Request& request);

// A decimal count (a Content-Length, seconds since the epoch): trimmed, an
// optional "+", digits that fit in 64 bits.
std::optional<std::uint64_t> parse_length(std::string_view value);

// The message for a transport or read error of `url`.
std::string describe(std::string_view url, std::string_view error);

// A release-asset downloader.
class AssetFetcher {
public:
    virtual ~AssetFetcher() = default;
    virtual std::expected<std::string, std::string> get(std::string_view url) const = 0;
};

class HttpsFetcher final : public AssetFetcher {
public:
    // `manual_proxy` is the configuration's http_proxy; never fails.
    explicit HttpsFetcher(std::optional<std::string> manual_proxy, std::string_view download_url = {},
                          const proxy::Environment& env = proxy::process_environment());

    std::expected<std::string, std::string> fetch(std::string_view url, const Progress& progress) const;
    // The body written to `fd` as it arrives; its length on success.
    std::expected<std::uint64_t, std::string> fetch_into(std::string_view url, int fd, const Progress& progress) const;
    std::expected<std::string, std::string> get(std::string_view url) const override;

    // The user agent every request carries: "lorv/{version}".
    static std::string user_agent();
    const std::optional<proxy::Proxy>& chosen_proxy() const { return proxy_; }

private:
    std::optional<proxy::Proxy> proxy_;
};

}  // namespace lorv_core::install::download
