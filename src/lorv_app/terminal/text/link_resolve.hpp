#pragma once
// Which link lies under a grid point of a pane: an OSC 8 hyperlink, an
// address written in the text, or a file path that exists on the pane's
// machine (as far as its host has answered, see LinkProbeCache).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lorv_app/terminal/text/link_paths.hpp"
#include "lorv_app/terminal/text/link_probe.hpp"
#include "lorv_vt/terminal.hpp"

namespace lorv_app::terminal::text {

struct UrlLink {
    std::string url;
    // A hyperlink the program attached to the cells (OSC 8), whose address
    // the text need not show.
    bool attached = false;
    bool operator==(const UrlLink&) const = default;
};
struct FileLink {
    std::string path;
    std::optional<std::uint32_t> line;
    std::optional<std::uint32_t> column;
    bool operator==(const FileLink&) const = default;
};
using LinkTarget = std::variant<UrlLink, FileLink>;

struct LinkMatch {
    LinkTarget target;
    lorv_vt::Point start;  // first cell of the link, inclusive
    lorv_vt::Point end;    // last cell, inclusive
    bool operator==(const LinkMatch&) const = default;
};

// The link under the pointer as the grid marks it: its cells, and whether
// the link modifier is held (the link is then underlined as one to open).
struct HoverLink {
    lorv_vt::Point start{};
    lorv_vt::Point end{};
    bool modifier = false;
    // The address of a hyperlink the program attached, shown while hovered.
    std::optional<std::string> attached_address{};
    bool operator==(const HoverLink&) const = default;
};

// A path-like reference that names nothing found; `pending` while one of
// the paths tried has not been answered yet.
struct UnresolvedLink {
    std::string path;
    std::optional<std::uint32_t> line;
    std::optional<std::uint32_t> column;
    bool pending = false;
    bool operator==(const UnresolvedLink&) const = default;
};

// Nothing, found, or unresolved.
using LinkResolution = std::variant<std::monostate, LinkMatch, UnresolvedLink>;

// Characters after a file name looked at for «, line N».
inline constexpr std::size_t kLineLookaheadChars = 23;

struct ResolveInputs {
    // The pane's working directory lies on the pane's own host (no SSH hop
    // in between); without it no file is tried.
    bool cwd_is_on_host = false;
    // The pane's roots, asked for only when a file is tried.
    std::function<LinkRoots()> roots;
    // Localhost links of the pane are forwarded: the address a word stands
    // for, when it is a loopback address.
    std::function<std::optional<std::string>(std::string_view word)> loopback;
};

// The link at (col, row) of the visible window (row 0 the top visible row).
// Asks the probe cache about file paths, which queues what it does not
// know; the caller holds the emulator's lock and sends the queue after.
LinkResolution resolve_link(const lorv_vt::Terminal& term, int col, int row, LinkProbeCache& probes,
                            const ResolveInputs& in, Clock::time_point now);

// «line N» (any case) after white space, quotes, «)», «,», «:» or «]»
// within kLineLookaheadChars characters of `after`.
std::optional<std::uint32_t> line_clause(std::u32string_view line, std::size_t after);

}  // namespace lorv_app::terminal::text
