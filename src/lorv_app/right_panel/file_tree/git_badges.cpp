/*
 * Finds the letter and colour code of a file tree row in the git status indexes of several
 * repositories. row_status takes the first root able to answer, so the list must go through
 * order_innermost_first beforehand.
 */
#include "lorv_app/right_panel/file_tree/git_badges.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "lorv_core/base/text.hpp"

namespace lorv_app::right_panel::file_tree {

namespace fs = std::filesystem;
using lorv_core::git::status::DecoStatus;

namespace {

// Counts "/a/b" and "/a/b/" alike as 3 (the root, a and b), since the empty part a trailing slash
// leaves is not counted.
std::size_t components(const std::string& path) {
    const fs::path p = fs::path(path).lexically_normal();
    return static_cast<std::size_t>(std::count_if(p.begin(), p.end(), [](const fs::path& c) { return !c.empty(); }));
}

// Indexed by the DecoStatus code, so the order must follow that enum: code 3 gives "M".
constexpr const char* kLetters[] = {"", "?", "A", "M", "R", "D", "U"};

}  // namespace

void order_innermost_first(RootIndexes& indexes) {
    std::stable_sort(indexes.begin(), indexes.end(),
                     [](const auto& a, const auto& b) { return components(a.first) > components(b.first); });
}

RowGitStatus row_status(const TreeRow& row, const RootIndexes& indexes) {
    if (row.placeholder || row.ignored) return {};
    for (const auto& [root, index] : indexes) {
        if (!index || !is_under(row.path, root)) continue;
        const std::string rel = fs::path(row.path).lexically_normal().lexically_relative(fs::path(root).lexically_normal()).string();
        // A row that is itself a repository's root has the relative path ".", so the next
        // repository outwards answers for it.
        if (rel.empty() || rel == "." || !lorv_core::base::text::is_valid_utf8(rel)) continue;
        // The innermost repository holding the path answers, even with nothing.
        if (row.is_dir) {
            const auto rollup = index->dir(rel);
            if (!rollup) return {};
            // 6 and 3 are the codes whose letters are "U" and "M" above; a folder takes the code
            // without the letter.
            if (rollup->conflicted) return {"", 6};
            if (rollup->changed) return {"", 3};
            return {};
        }
        const auto it = index->files.find(rel);
        if (it == index->files.end()) return {};
        const auto code = static_cast<std::uint8_t>(it->second);
        return {code < std::size(kLetters) ? kLetters[code] : "", code};
    }
    return {};
}

}  // namespace lorv_app::right_panel::file_tree
