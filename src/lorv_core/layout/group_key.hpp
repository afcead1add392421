#pragma once
// The key of a group of tabs in the vertical tab sidebar: a directory the
// tabs share, or a custom group the user named. Stored in the layout tree
// as text ("custom:{name}" or the path).

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lorv_core::layout::group_key {

class GroupKey {
public:
    struct Path {
        std::string bytes;  // not necessarily UTF-8
        bool operator==(const Path&) const = default;
    };
    struct Custom {
        std::string name;  // never empty, no surrounding white space
        bool operator==(const Custom&) const = default;
    };

    static GroupKey path(std::string bytes) { return GroupKey(Path{std::move(bytes)}); }
    // Trims Unicode white space; nothing when no name is left.
    static std::optional<GroupKey> custom(std::string_view name);
    static std::optional<GroupKey> decode(std::string_view text);
    // Invalid UTF-8 in a path becomes U+FFFD.
    std::string encode() const;

    const Path* as_path() const { return std::get_if<Path>(&key_); }
    const Custom* as_custom() const { return std::get_if<Custom>(&key_); }

    bool operator==(const GroupKey&) const = default;

private:
    explicit GroupKey(std::variant<Path, Custom> key) : key_(std::move(key)) {}
    std::variant<Path, Custom> key_;
};

}  // namespace lorv_core::layout::group_key
