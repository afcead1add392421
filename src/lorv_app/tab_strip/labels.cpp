// Tab labels and their shortening. Every count here counts extended
// grapheme clusters; every width comes from the caller's measuring
// function, probed by bisection so a label costs a few shapings.

#include "lorv_app/tab_strip/labels.hpp"

#include <algorithm>
#include <map>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/hosts/path_display.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/layout/tab_view.hpp"
#include "lorv_text/graphemes.hpp"

namespace lorv_app::tab_strip {

namespace base_text = lorv_core::base::text;
namespace tv = lorv_core::layout::tab_view;
namespace cli = lorv_core::config::cli_agent;

namespace {

namespace msg = lorv_app::i18n::msg;
// Counted in clusters, not bytes, so the cut cannot split an accented letter or a joined emoji.
// The ellipsis comes on top of these.
constexpr std::size_t kShortTitleClusters = 40;

// Both kinds count on every platform, since a title may come from a machine with the other kind.
bool is_sep(char c) { return c == '/' || c == '\\'; }

// Text made of separators alone, such as "/", comes back empty, and the callers have to handle
// that.
std::string_view drop_trailing_seps(std::string_view s) {
    while (!s.empty() && is_sep(s.back())) s.remove_suffix(1);
    return s;
}

std::string join(const std::vector<std::string_view>& parts, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) out += parts[i];
    return out;
}

// The largest n in 0..limit for which fits(n) holds, fits being monotone
// and fits(0) assumed.
template <class F>
std::size_t bisect(std::size_t limit, F fits) {
    std::size_t low = 0, high = limit;
    while (low < high) {
        // Rounding up is what ends the loop: with low 3 and high 4 it probes 4, while rounding
        // down would probe 3 again and again. Zero is never probed.
        const std::size_t probe = (low + high + 1) / 2;
        if (fits(probe))
            low = probe;
        else
            high = probe - 1;
    }
    return low;
}

}  // namespace

// The index counts from 0 and the label from 1, so index 0 is shown as number 1.
std::string numbered_label(std::size_t index) {
    return lorv_app::i18n::t_fmt(msg::ShellNumbered, {{"n", std::to_string(index + 1)}});
}

// The pieces are views into s, which must outlive them.
std::vector<std::string_view> clusters(std::string_view s) { return lorv::text::grapheme_clusters(s); }

// "/home/u/src/" gives "src". For "/" nothing is left after trimming, so the whole path is
// returned. The result is a view into path.
std::string_view last_path_component(std::string_view path) {
    std::string_view rest = drop_trailing_seps(path);
    std::size_t cut = rest.size();
    while (cut > 0 && !is_sep(rest[cut - 1])) --cut;
    std::string_view last = rest.substr(cut);
    return last.empty() ? path : last;
}

std::string short_title(std::string_view raw, std::optional<std::string_view> home) {
    const std::string_view t = base_text::trim(raw);
    if (t.empty()) return {};
    std::string s(base_text::trim(tv::strip_host_prefix(t)));
    if (s.empty()) return {};
    // Done before the last component is taken, so that the home directory itself reads "~" and not
    // as its folder's name.
    if (!s.starts_with('~')) s = lorv_app::hosts::abbreviate_home(s, home);
    const std::string_view kept = drop_trailing_seps(s);
    std::size_t cut = kept.size();
    while (cut > 0 && !is_sep(kept[cut - 1])) --cut;
    std::string out(kept.substr(cut));
    // A root such as "/" has no last component and is shown whole.
    if (out.empty()) out = s;
    const auto parts = clusters(out);
    if (parts.size() > kShortTitleClusters) out = join(parts, 0, kShortTitleClusters) + std::string(kEllipsis);
    return out;
}

std::string label_of_with(const lorv_app::window::model::TabLabelView& view, std::size_t index, std::optional<std::string_view> home,
                          const LabelOptions& o) {
    const auto trimmed = [](const std::optional<std::string>& v) {
        return v ? base_text::trim(*v) : std::string_view{};
    };
    const std::string_view fallback = base_text::trim(view.fallback);
    // Shortens a title or directory. If that leaves only blanks, the fallback stands in, unless it
    // is the bare product name, which tells tabs apart no better than nothing; then the number
    // does.
    const auto short_form = [&](std::string_view x) {
        std::string s = short_title(x, home);
        if (!base_text::is_blank(s)) return s;
        if (!fallback.empty() && fallback != "lorv") return std::string(fallback);
        return numbered_label(index);
    };
    // The first source that has text wins: own name, agent, remote machine, title, agent again,
    // directory, fallback, number.
    if (auto name = trimmed(view.name); !name.empty()) return std::string(name);
    if (o.show_agent && view.agent) return std::string(cli::label(*view.agent));
    // A shell on another machine is known by that machine: its own title
    // and directory read the same on every host.
    if (const std::string_view remote = trimmed(view.remote); !remote.empty()) {
        if (o.show_user_host) return std::string(remote);
        // The last "@" splits user from host, so a user name that itself contains one still yields
        // the host alone.
        const auto at = remote.rfind('@');
        return std::string(at == std::string_view::npos ? remote : remote.substr(at + 1));
    }

    const std::string_view title = base_text::trim(tv::strip_status_mark(trimmed(view.title)));
    const std::string_view cwd = trimmed(view.cwd);
    if (!title.empty()) {
        auto identity = tv::identity_from_title(title);
        if (!identity) return short_form(title);
        if (o.show_user_host) return *identity;
        // The title names a user and host that are not to be shown. If removing them leaves
        // something like "~/src", that is shortened to "src"; if nothing is left or nothing was
        // removed, the known directory is used instead.
        const std::string_view rest = base_text::trim(tv::strip_host_prefix(title));
        if (!rest.empty() && rest != title) return o.show_cwd_basename ? short_form(rest) : numbered_label(index);
        return (!cwd.empty() && o.show_cwd_basename) ? short_form(cwd) : numbered_label(index);
    }
    // Reached with show_agent off and no title: the agent's name is still better than a directory.
    if (view.agent) return std::string(cli::label(*view.agent));
    if (!cwd.empty()) return short_form(cwd);
    if (!fallback.empty()) return std::string(fallback);
    return numbered_label(index);
}

// Two tabs labelled "box" for "a@box" and "b@box" become those full destinations, while two that
// both go to "a@box" stay "box". Labels beyond the end of views are left as they are.
void tell_remote_tabs_apart(std::vector<std::string>& labels,
                            const std::vector<lorv_app::window::model::TabLabelView>& views) {
    // The destination a label stands for: only a label that is the bare
    // host of its tab's destination.
    const auto destination = [&](std::size_t i) -> std::string_view {
        if (i >= views.size() || !views[i].remote) return {};
        const std::string_view remote = base_text::trim(*views[i].remote);
        const auto at = remote.rfind('@');
        const std::string_view host = at == std::string_view::npos ? remote : remote.substr(at + 1);
        // A tab's own name or a label already holding the user differs from the bare host, so it
        // is neither counted nor rewritten.
        return host == labels[i] ? remote : std::string_view{};
    };
    // Per label: the first destination seen, and whether another differs.
    std::map<std::string, std::pair<std::string_view, bool>> seen;
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (const std::string_view d = destination(i); !d.empty()) {
            auto [it, fresh] = seen.try_emplace(labels[i], d, false);
            if (!fresh && it->second.first != d) it->second.second = true;
        }
    // A second pass, because a clash is known only after all labels were seen. The stored
    // destinations point into views, so rewriting labels does not disturb them.
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (const std::string_view d = destination(i); !d.empty())
            if (auto it = seen.find(labels[i]); it != seen.end() && it->second.second) labels[i] = std::string(d);
}

std::string tab_label(const lorv_app::window::model::TabLabelView& view, std::size_t index, std::optional<std::string_view> home,
                      const LabelOptions& options) {
    if (base_text::trim(view.fallback) != "lorv") return label_of_with(view, index, home, options);
    lorv_app::window::model::TabLabelView v = view;
    // Emptied so that a tab with nothing else to say ends up numbered and not named after the
    // product. The work is done on a copy, leaving the caller's view alone.
    v.fallback.clear();
    // A terminal is titled by the product name until its shell says otherwise.
    if (v.title && base_text::trim(*v.title) == "lorv") v.title.reset();
    return label_of_with(v, index, home, options);
}

// Keeps the end of the text: "abcdef" with room for three becomes the ellipsis and "def". The
// ellipsis is added even if s would fit, so callers check the width first. With no room at all the
// ellipsis is returned alone, even when it is too wide itself.
std::string elide_tail_clusters(std::string_view s, float max_width, const MeasureFn& measure) {
    const float room = max_width - measure(kEllipsis);
    if (room <= 0) return std::string(kEllipsis);
    const auto parts = clusters(s);
    const std::size_t n = parts.size();
    const std::size_t g = bisect(n, [&](std::size_t k) { return measure(join(parts, n - k, n)) <= room; });
    return std::string(kEllipsis) + join(parts, n - g, n);
}

std::string elide_end(std::string_view s, float max_width, const MeasureFn& measure) {
    if (measure(s) <= max_width) return std::string(s);
    const float room = max_width - measure(kEllipsis);
    if (room <= 0) return std::string(kEllipsis);
    const auto parts = clusters(s);
    // The joined text is measured as a whole, since shaped widths need not add up cluster by
    // cluster.
    const std::size_t h = bisect(parts.size(), [&](std::size_t k) { return measure(join(parts, 0, k)) <= room; });
    return join(parts, 0, h) + std::string(kEllipsis);
}

std::string elide_keep_edges(std::string_view raw, float max_width, const MeasureFn& measure) {
    const std::string_view s = base_text::trim(raw);
    if (s.empty()) return {};
    if (measure(s) <= max_width) return std::string(s);
    const auto parts = clusters(s);
    const std::size_t n = parts.size();
    // The head is six clusters, or runs through the first break character found at positions 6 to
    // 11. In "feature-login-page" the dash is at position 7, so m is 8 and the head is "feature-".
    std::size_t m = std::min<std::size_t>(n, 6);
    for (std::size_t i = 6; i < std::min<std::size_t>(n, 12); ++i) {
        const char c = parts[i].empty() ? '\0' : parts[i].front();
        if (c == ' ' || c == '-' || c == '.' || c == '/' || c == '_') {
            m = i + 1;
            break;
        }
    }
    // Heads to try, longest first; equal neighbours and those longer than the text are left out.
    // The example above gives 8, 6 and 3.
    std::vector<std::size_t> heads;
    for (std::size_t h : {m, std::size_t{6}, std::size_t{3}})
        if (h >= 1 && h <= n && (heads.empty() || heads.back() != h)) heads.push_back(h);
    const auto candidate = [&](std::size_t h, std::size_t g) {
        return join(parts, 0, h) + std::string(kEllipsis) + join(parts, n - g, n);
    };
    std::optional<std::pair<std::size_t, std::size_t>> best;
    for (std::size_t h : heads) {
        if (measure(candidate(h, 0)) > max_width) continue;
        if (h == n) return elide_tail_clusters(s, max_width, measure);
        const std::size_t g = bisect(n - h, [&](std::size_t k) { return measure(candidate(h, k)) <= max_width; });
        // A head is taken at once if at least three clusters of the end fit beside it, or all that
        // remain. Otherwise the next shorter head may leave more room for the end.
        if (g >= std::min<std::size_t>(n - h, 3)) return candidate(h, g);
        // The comparison is strict, so with equally long ends the longer head stays.
        if (!best || g > best->second) best = {h, g};
    }
    if (best && best->second >= 1) return candidate(best->first, best->second);
    return elide_tail_clusters(s, max_width, measure);
}

std::string elide_label(std::string_view raw, float max_width, const MeasureFn& measure) {
    if (raw.find_first_of("/\\") == std::string_view::npos) return elide_keep_edges(raw, max_width, measure);
    const std::string_view s = base_text::trim(raw);
    if (s.empty() || measure(s) <= max_width) return std::string(s);
    // One backslash anywhere makes the whole shortened path use backslashes.
    const std::string sep = s.find('\\') != std::string_view::npos ? "\\" : "/";
    std::vector<std::string_view> comps;
    std::size_t start = 0;
    // Running one past the end closes the last component. "/home/u/src" gives "", "home", "u" and
    // "src"; the empty first one marks an absolute path.
    for (std::size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || is_sep(s[i])) {
            comps.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    const std::string_view c0 = comps.front();
    const std::string ell(kEllipsis);
    std::string head;
    // With a root kept in front, component 1 is the first that can be dropped, so candidates start
    // at 2: "/home/u/src" first tries "u/src" behind the root and the ellipsis.
    std::size_t first = 2;
    if (c0.empty())
        head = sep + ell + sep;
    else if (c0 == "~")
        head = "~" + sep + ell + sep;
    else if (c0 == kEllipsis)
        head = ell + sep;
    else if (c0.ends_with(':'))
        head = std::string(c0) + sep + ell + sep;
    else {
        head = ell + sep;
        first = 0;
    }
    // Drops one more directory from the left each round, so the first candidate that fits keeps
    // the most. At k = 0 nothing is dropped and no ellipsis is put in front.
    for (std::size_t k = first; k < comps.size(); ++k) {
        std::string cand = k > 0 ? head : std::string();
        for (std::size_t j = k; j < comps.size(); ++j) {
            if (j > k) cand += sep;
            cand += comps[j];
        }
        if (measure(cand) <= max_width) return cand;
    }
    // Not even the last component fits behind the head, or there were too few components to drop
    // any, so the end of the last one is shown.
    return elide_tail_clusters(comps.back(), max_width, measure);
}

}  // namespace lorv_app::tab_strip
