/*
 * Reads an optional override from the environment once, then lets build and control_version answer
 * with it or, without one, with the value the caller passes in.
 */
#include "lorv_core/server/posing.hpp"

#include <charconv>
#include <cstdlib>
#include <optional>

#include "lorv_core/base/log.hpp"

namespace lorv_core::server::posing {

namespace {

struct Pose {
    std::string build;
    std::uint32_t control = 0;
};

// Written once before the threads start, read by them afterwards.
std::optional<Pose> g_pose;

// The last colon divides the text, so a build may contain colons: "a:b:7" gives build "a:b" and
// control 7. An empty build, a missing number or trailing text gives nothing.
std::optional<Pose> parse(std::string_view v) {
    const auto colon = v.rfind(':');
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    Pose p{std::string(v.substr(0, colon)), 0};
    const std::string_view n = v.substr(colon + 1);
    auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), p.control);
    if (ec != std::errc() || end != n.data() + n.size()) return std::nullopt;
    return p;
}

}  // namespace

void take_from_environment() {
    const std::string name(kVariable);
    const char* v = std::getenv(name.c_str());
    if (!v) return;
    // parse copies the build out of v, which must happen before unsetenv, as v points into the
    // environment.
    g_pose = parse(v);
    ::unsetenv(name.c_str());
    if (g_pose)
        base::log::warn("lorv_core::server", "answering hellos as build {} speaking control v{} ({})", g_pose->build,
                        g_pose->control, kVariable);
}

std::string build(std::string_view own) { return g_pose ? g_pose->build : std::string(own); }

std::uint32_t control_version(std::uint32_t own) { return g_pose ? g_pose->control : own; }

}  // namespace lorv_core::server::posing
