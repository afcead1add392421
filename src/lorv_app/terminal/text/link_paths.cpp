/*
 * Works out the full paths a written path may stand for, from text alone: nothing here checks that
 * a path exists. candidate_paths expands a leading "~" through expand_home, then returns an
 * absolute path alone or joins a relative one to each root in order. Besides its arguments, the
 * result can depend on the environment, but only for a local pane.
 */
#include "lorv_app/terminal/text/link_paths.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "lorv_core/base/text.hpp"

namespace lorv_app::terminal::text {

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::optional<std::string> env_value(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

}  // namespace

bool is_absolute(PathStyle style, std::string_view path) {
    if (style == PathStyle::Unix) return !path.empty() && path.front() == '/';
    if (path.starts_with("\\\\")) return true;
    // The separator is required because "C:x" is relative to the current directory of drive C.
    return path.size() >= 3 && ascii_letter(path[0]) && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

std::optional<std::string> expand_home(const LinkRoots& roots) {
    if (!roots.roots.empty() && roots.style == PathStyle::Unix &&
        lorv_core::base::text::is_valid_utf8(roots.roots.front()) && roots.roots.front().starts_with('/')) {
        std::vector<std::string_view> pieces;
        std::string_view root = roots.roots.front();
        while (!root.empty()) {
            auto slash = root.find('/');
            auto piece = root.substr(0, slash);
            // Empty pieces are skipped, so "//home//u/src" gives "/home/u" just as "/home/u/src"
            // does.
            if (!piece.empty()) pieces.push_back(piece);
            if (slash == std::string_view::npos) break;
            root.remove_prefix(slash + 1);
        }
        if (pieces.size() >= 2 && (pieces[0] == "home" || pieces[0] == "Users"))
            return "/" + std::string(pieces[0]) + "/" + std::string(pieces[1]);
    }
    // The environment describes this computer and says nothing about a home on another machine.
    if (!roots.local) return std::nullopt;
    if (auto home = env_value("HOME")) {
        // USERPROFILE is consulted only when HOME is unset, not when it is empty.
        if (home->empty()) return std::nullopt;
        return home;
    }
    auto profile = env_value("USERPROFILE");
    if (profile && !profile->empty()) return profile;
    return std::nullopt;
}

std::string join_path(PathStyle style, std::string_view dir, std::string_view rest) {
    if (style == PathStyle::Windows) return (std::filesystem::path(dir) / std::filesystem::path(rest)).string();
    while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
    // With trailing slashes gone, "/a/" and "b" give "/a/b", and the root "/" gives "/b" instead
    // of "//b".
    return std::string(dir) + "/" + std::string(rest);
}

std::vector<std::string> candidate_paths(const LinkRoots& roots, std::string_view path) {
    std::string p(path);
    const bool windows = roots.style == PathStyle::Windows;
    // A form such as "~name/x" is not expanded and goes on as a relative path.
    if (p == "~" || p.starts_with("~/") || (windows && p.starts_with("~\\"))) {
        auto home = expand_home(roots);
        // With no home known there is nothing to try; "~" is not looked up as a name under the
        // roots.
        if (!home || home->empty()) return {};
        p = p == "~" ? *home : join_path(roots.style, *home, std::string_view(p).substr(2));
    }
    if (is_absolute(roots.style, p)) return {p};
    std::vector<std::string> out;
    for (const auto& root : roots.roots) {
        std::string joined = join_path(roots.style, root, p);
        bool seen = std::any_of(out.begin(), out.end(), [&](const std::string& o) {
            // Comparing as paths treats "/a//b" and "/a/b" as the same.
            return std::filesystem::path(o) == std::filesystem::path(joined);
        });
        if (!seen) out.push_back(std::move(joined));
    }
    return out;
}

}  // namespace lorv_app::terminal::text
