#pragma once
// Stored screens of panes: the "LORVSB" encoding of replay segments plus an
// optional title, and the per-pane files in the "scrollback" directory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/wire/pane_protocol.hpp"

namespace lorv_core::server::scrollback {

struct Segment {
    wire::protocol::WinSize size{};
    wire::protocol::Bytes bytes{};
    bool operator==(const Segment&) const = default;
};

struct Stored {
    std::vector<Segment> segments;
    std::optional<std::string> tail;  // the title programs last set
    bool operator==(const Stored&) const = default;
};

// A pane id in decimal, an optional leading "+" allowed.
std::optional<std::uint64_t> parse_id(std::string_view text);

wire::protocol::Bytes encode(const std::vector<Segment>& segments, const std::optional<std::string>& tail);
std::optional<Stored> decode(const wire::protocol::Bytes& bytes);

std::optional<std::filesystem::path> path_for(std::uint64_t pane_id);
// Best effort: failures are logged at debug level only. True when the file
// now holds these segments.
bool save(std::uint64_t pane_id, const std::vector<Segment>& segments, const std::optional<std::string>& tail);
std::optional<Stored> load(std::uint64_t pane_id);
void forget(std::uint64_t pane_id);
void sweep(const std::set<std::uint64_t>& keep);

}  // namespace lorv_core::server::scrollback
