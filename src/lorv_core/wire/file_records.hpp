#pragma once
// What the control channel says about a machine's files and commands:
// metadata, directory entries, search hits and the output of a finished
// command. Every host implementation answers with these.

#include <cstdint>
#include <optional>
#include <string>

#include "lorv_core/base/error.hpp"
#include "lorv_core/base/json_describe.hpp"

namespace lorv_core::wire::files {

// A modification time: whole seconds since the epoch (floor) and the fraction.
struct MTime {
    std::int64_t secs = 0;
    std::uint32_t nanos = 0;
    bool operator==(const MTime&) const = default;
};

struct Meta {
    bool is_dir = false;
    bool is_symlink = false;
    std::uint64_t len = 0;
    std::optional<MTime> mtime;
    bool readonly = false;
    bool operator==(const Meta&) const = default;
};

// One entry of a directory listing.
struct Entry {
    std::string name;
    bool is_dir = false;
    bool is_symlink = false;
    bool ignored = false;
    bool operator==(const Entry&) const = default;
};

// One result of a file-name search.
struct SearchHit {
    std::string name;
    std::string path;
    bool is_dir = false;
    bool ignored = false;
    bool operator==(const SearchHit&) const = default;
};

// A finished command. `stdout`/`stderr` are macros in C, hence the suffix.
struct Output {
    // Exit code; nullopt when a signal ended the process.
    std::optional<std::int32_t> status;
    std::string stdout_bytes;
    std::string stderr_bytes;

    // Read as UTF-8 (invalid sequences replaced), white space trimmed.
    std::string stdout_trimmed() const;
    std::string stderr_trimmed() const;
    bool operator==(const Output&) const = default;
};

}  // namespace lorv_core::wire::files

template <>
struct lorv_core::base::json::Describe<lorv_core::wire::files::MTime> {
    using T = lorv_core::wire::files::MTime;
    static constexpr std::string_view name = "MTime";
    static constexpr auto fields = std::make_tuple(field("secs", &T::secs).required(), field("nanos", &T::nanos).required());
};

template <>
struct lorv_core::base::json::Describe<lorv_core::wire::files::Meta> {
    using T = lorv_core::wire::files::Meta;
    static constexpr std::string_view name = "Meta";
    static constexpr auto fields =
        std::make_tuple(field("is_dir", &T::is_dir).required(), field("is_symlink", &T::is_symlink).required(),
                        field("len", &T::len).required(), field("mtime", &T::mtime),
                        field("readonly", &T::readonly).required());
};

template <>
struct lorv_core::base::json::Describe<lorv_core::wire::files::Entry> {
    using T = lorv_core::wire::files::Entry;
    static constexpr std::string_view name = "Entry";
    static constexpr auto fields =
        std::make_tuple(field("name", &T::name).required(), field("is_dir", &T::is_dir).required(),
                        field("is_symlink", &T::is_symlink).required(), field("ignored", &T::ignored).required());
};

template <>
struct lorv_core::base::json::Describe<lorv_core::wire::files::SearchHit> {
    using T = lorv_core::wire::files::SearchHit;
    static constexpr std::string_view name = "SearchHit";
    static constexpr auto fields =
        std::make_tuple(field("name", &T::name).required(), field("path", &T::path).required(),
                        field("is_dir", &T::is_dir).required(), field("ignored", &T::ignored).required());
};

// "status", then "stdout" and "stderr" as base64 byte fields.
template <>
struct lorv_core::base::json::Codec<lorv_core::wire::files::Output> {
    static lorv_core::base::Result<lorv_core::wire::files::Output> read(const Value& v);
    static Value write(const lorv_core::wire::files::Output& o);
};
