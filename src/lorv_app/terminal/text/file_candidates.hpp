#pragma once
// File references written in a line of terminal text: the paths a click at
// one character could mean, with any line and column the text gives
// («a.rs:3:5», «Foo.cs(12,5)», «main.go#L10»). Pure functions over
// character indices; spans are inclusive.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lorv_app/terminal/text/chars.hpp"

namespace lorv_app::terminal::text {

inline constexpr std::size_t kMaxFileCandidates = 8;

struct FileCandidate {
    std::string path;
    std::optional<std::uint32_t> line;
    std::optional<std::uint32_t> column;
    // The characters of the whole reference, location suffix included.
    Span span;
    bool operator==(const FileCandidate&) const = default;
};

struct FileLocation {
    std::u32string path;
    std::optional<std::uint32_t> line;
    std::optional<std::uint32_t> column;
    // The location came from a bracket or «#L» suffix, which could also be
    // part of a real file name.
    bool ambiguous_suffix = false;
    bool operator==(const FileLocation&) const = default;
};

// Splits a location suffix off: «(line)» or «(line,column)», «#Lline», or
// «:line» and «:line:column»; the whole text when none fits.
FileLocation split_file_location(std::u32string_view text);

// «prefix:digits» with a prefix that is not empty: the prefix and the number.
std::optional<std::pair<std::u32string_view, std::uint32_t>> strip_numeric_suffix(std::u32string_view text);

// The references the word at `at` may hold, longest path first, at most
// kMaxFileCandidates. Empty on white space.
std::vector<FileCandidate> file_candidates_at(std::u32string_view line, std::size_t at);

}  // namespace lorv_app::terminal::text
