#pragma once
// Whether a path is hidden by the ".gitignore" files between a repository's
// root and the path, without running git; each file is parsed once and
// cached until `clear`.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorv_core::host::gitignore {

// One ".gitignore" compiled, patterns in file order.
class Matcher {
public:
    enum class Verdict { None,
                         Ignore,
                         Include };

    // Compiles the text of a ".gitignore" (a leading byte order mark is
    // skipped; reading stops at the first line that is not UTF-8).
    static Matcher compile(std::string_view text);

    // `rel` is relative to the file's directory, '/'-separated.
    Verdict match(std::string_view rel, bool is_dir) const;
    std::size_t size() const { return patterns_.size(); }

private:
    struct Pattern {
        std::string glob;
        bool negated = false;
        bool dir_only = false;
        bool anchored = false;
    };
    std::vector<Pattern> patterns_;
};

// git's glob rules with '/' never matched by '*', '?' or a bracket, and
// "**" spanning directories when it stands between slashes or at an end.
bool wildmatch(std::string_view pattern, std::string_view text);

class GitignoreChain {
public:
    // The ".gitignore" files that speak for the entries of one folder, from
    // the root down, each with the folder's path from that file's folder
    // ("" for the folder's own). Valid until `clear`.
    struct FolderRules {
        std::vector<std::pair<const Matcher*, std::string>> levels;
    };
    FolderRules rules_for(const std::filesystem::path& dir, const std::filesystem::path& root);
    // True when the deepest of the rules with an opinion ignores the entry.
    static bool is_ignored(const FolderRules& rules, std::string_view name, bool is_dir);

    // True when the deepest ".gitignore" with an opinion ignores `path`.
    bool is_ignored(const std::filesystem::path& path, bool is_dir, const std::filesystem::path& root);
    void clear() { cache_.clear(); }

private:
    const Matcher* matcher_for(const std::filesystem::path& dir);

    std::map<std::filesystem::path, std::shared_ptr<const Matcher>> cache_;
};

}  // namespace lorv_core::host::gitignore
