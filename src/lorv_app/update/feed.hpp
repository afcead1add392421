#pragma once
// The release feed: a REST interface for releases, asked for the newest
// release of the update channel. Its version comes from the tag, else from
// the nightly manifest published with it, else from its asset names. Every
// failed answer becomes one short error text.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/base/error.hpp"
#include "lorv_core/base/json_describe.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_app/update/installation.hpp"

namespace lorv_app::update {

struct FeedAsset {
    std::string name;
    std::string browser_download_url;
};

struct FeedRelease {
    std::string tag_name;
    std::vector<FeedAsset> assets;
};

// nightly.json of a nightly release.
struct NightlyManifest {
    std::string version;
    std::string published_at;
    std::string commit;
};

// The body of a failed answer.
struct FeedError {
    std::string message;
};

struct LatestRelease {
    FeedRelease release;
    std::string version;
};

// The text of a failed answer: the rate limit with a hint of when to try
// again, else the status with the answer's message (cut at 200
// characters).
std::string feed_http_error(std::uint16_t status, std::optional<std::string_view> remaining,
                            std::optional<std::string_view> reset, std::uint64_t now, std::string_view body);

// The address the channel's newest release is asked at.
std::string release_address(const FeedSettings& settings, lorv_core::config::UpdateChannel channel);

// Blocking: runs on a background thread.
lorv_core::base::Result<LatestRelease> fetch_latest_release(const FeedSettings& settings,
                                                            const std::optional<std::string>& http_proxy,
                                                            lorv_core::config::UpdateChannel channel);

// The release's version once its record is read (steps after the request):
// `manifest` is asked for nightly.json when the tag is not a version.
using ManifestFetch = std::function<lorv_core::base::Result<NightlyManifest>(const std::string& url)>;
lorv_core::base::Result<std::string> release_version(const FeedRelease& release, const ManifestFetch& manifest);

}  // namespace lorv_app::update

namespace lorv_core::base::json {

template <>
struct Describe<lorv_app::update::FeedAsset> {
    using T = lorv_app::update::FeedAsset;
    static constexpr std::string_view name = "FeedAsset";
    static constexpr auto fields = std::make_tuple(field("name", &T::name).required(),
                                                   field("browser_download_url", &T::browser_download_url).required());
};

template <>
struct Describe<lorv_app::update::FeedRelease> {
    using T = lorv_app::update::FeedRelease;
    static constexpr std::string_view name = "FeedRelease";
    static constexpr auto fields =
        std::make_tuple(field("tag_name", &T::tag_name).required(), field("assets", &T::assets).required());
};

template <>
struct Describe<lorv_app::update::NightlyManifest> {
    using T = lorv_app::update::NightlyManifest;
    static constexpr std::string_view name = "NightlyManifest";
    static constexpr auto fields = std::make_tuple(field("version", &T::version).required(),
                                                   field("published_at", &T::published_at),
                                                   field("commit", &T::commit));
};

template <>
struct Describe<lorv_app::update::FeedError> {
    using T = lorv_app::update::FeedError;
    static constexpr std::string_view name = "FeedError";
    static constexpr auto fields = std::make_tuple(field("message", &T::message).required());
};

}  // namespace lorv_core::base::json
