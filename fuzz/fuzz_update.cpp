// The self-update's readers of outside bytes: the release feed's JSON
// records, the text of a failed feed answer, version texts and asset names,
// and the checksum list. The first byte picks the reader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lorv_app/update/feed.hpp"
#include "lorv_core/base/json.hpp"
#include "lorv_core/install/checksums.hpp"
#include "lorv_core/install/version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    namespace json = lorv_core::base::json;
    namespace update = lorv_app::update;
    namespace version = lorv_core::install::version;
    switch (data[0] % 5) {
        case 0:
            (void)lorv_core::install::checksums::verify(in, "lorv-2.0.0-linux-x86_64.tar.gz", in);
            break;
        case 1:
            if (auto r = json::from_str<update::FeedRelease>(in)) {
                std::vector<std::string> names;
                for (const auto& a : r->assets) names.push_back(a.name);
                (void)version::version_from_assets(names);
                (void)version::parse_version(r->tag_name);
            }
            break;
        case 2:
            if (auto m = json::from_str<update::NightlyManifest>(in)) (void)version::parse_version(m->version);
            break;
        case 3:
            (void)update::feed_http_error(403, "0", in.substr(0, 12), 1'700'000'000, in);
            break;
        default:
            (void)version::is_update_available(in.substr(0, in.size() / 2), in.substr(in.size() / 2));
            break;
    }
    return 0;
}
