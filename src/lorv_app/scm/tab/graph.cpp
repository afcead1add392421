/*
 * Decides, without drawing or reading git itself, what history to fetch and how its rows are cut
 * and labelled. A frame first calls follow_repository, then asks wants_load, and marks the start
 * with begin_load; the result comes back through land_page, the one function here that stores a
 * page. These work on one GraphState and keep page, loaded_key and page_limit in step. The
 * remaining functions turn the stored page into filtered row indices, a window of rows, lane
 * widths and labels.
 */
#include "lorv_app/scm/tab/graph.hpp"

#include <algorithm>
#include <cmath>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/scm/msg_ids.hpp"
#include "lorv_app/scm/path.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::scm::tab {

namespace msg = lorv_app::i18n::msg;
using lorv_app::i18n::t;

// A limit of 0, left by follow_repository, means the first page: 0 gives 200, 600 stays, 9000
// gives 5000.
std::uint32_t effective_limit(std::uint32_t limit) { return std::min(std::max(limit, kFirstPage), kMostCommits); }

// Counts on from the first page, so a limit of 0 grows to 400, not 200; 4900 is capped at 5000.
std::uint32_t next_limit(std::uint32_t limit) {
    const std::uint64_t grown = std::uint64_t(std::max(limit, kFirstPage)) + kPageStep;
    return std::uint32_t(std::min<std::uint64_t>(grown, kMostCommits));
}

void follow_repository(GraphState& g, const RepoKey& repo) {
    if (!g.loaded_key || g.loaded_key->repo == repo) return;
    g.page.reset();
    g.loaded_key.reset();
    g.page_limit = 0;
    g.limit = 0;
}

bool wants_load(const GraphState& g, const GraphKey& wanted, Instant now) {
    const bool stale = !g.loaded_key || *g.loaded_key != wanted || !g.page || g.page_limit < effective_limit(g.limit);
    if (!stale) return false;
    // One load at a time, until the deadline lets a new one start in place of one that has not
    // landed.
    if (g.loading && g.loading_since && now - *g.loading_since < kLoadDeadline) return false;
    // A failed key is not asked for again, or each frame would repeat the failure. A new
    // generation or scope makes a different key and so a new try.
    return !(g.failed_key && *g.failed_key == wanted);
}

void begin_load(GraphState& g, Instant now) {
    g.loading = true;
    g.loading_since = now;
}

void land_page(GraphState& g, const GraphKey& asked, std::uint32_t limit, std::optional<glog::CommitPage> page) {
    g.loading = false;
    g.loading_since.reset();
    if (!page) {
        // The page on record stays shown after a failed load.
        g.failed_key = asked;
        return;
    }
    g.failed_key.reset();
    g.page = std::make_shared<const glog::CommitPage>(std::move(*page));
    g.loaded_key = asked;
    g.page_limit = limit;
}

bool set_scope(GraphState& g, glog::GraphScope scope) {
    if (scope == g.scope) return false;
    g.scope = std::move(scope);
    g.limit = kFirstPage;
    g.page.reset();
    g.loaded_key.reset();
    g.page_limit = 0;
    return true;
}

float max_height(float viewport_height) { return std::max(0.65f * viewport_height, kLeastHeight); }

float section_height(GraphState& g, float viewport_height) {
    if (*g.height <= 0) *g.height = kDefaultHeight;
    return std::clamp(*g.height, kLeastHeight, max_height(viewport_height));
}

std::optional<std::string> needle_of(std::string_view text) {
    auto trimmed = lorv_core::base::text::trim(text);
    if (trimmed.empty()) return std::nullopt;
    return lorv_core::base::text::to_lower(std::string(trimmed));
}

// Expects the lower-cased needle of needle_of. The hash is compared as it stands, from its start
// only.
bool commit_matches(const glog::Commit& c, std::string_view needle) {
    using lorv_core::base::text::to_lower;
    return to_lower(c.subject).find(needle) != std::string::npos ||
           to_lower(c.author.name).find(needle) != std::string::npos || std::string_view(c.hash).starts_with(needle);
}

std::shared_ptr<const std::vector<std::size_t>> visible_rows(GraphState& g, const std::optional<std::string>& needle) {
    const SharedPage& page = g.page;
    // Pages are compared by pointer, so a newly landed page misses the cache even if its commits
    // are equal.
    if (g.visible_rows && g.visible_rows->page == page && g.visible_rows->needle == needle) return g.visible_rows->indices;
    auto out = std::make_shared<std::vector<std::size_t>>();
    if (page) {
        out->reserve(page->commits.size());
        for (std::size_t i = 0; i < page->commits.size(); ++i)
            if (!needle || commit_matches(page->commits[i], *needle)) out->push_back(i);
    }
    g.visible_rows = VisibleRows{needle, page, out};
    return out;
}

bool shows_load_more(const glog::CommitPage& page, bool filtering) {
    return !filtering && !page.complete && page.commits.size() < kMostCommits;
}

RowWindow row_window(float scroll_top, float section_height, std::size_t rows) {
    // An offset past the end (set before the list was laid out, or left from
    // a longer list) shows the last rows rather than none.
    scroll_top = std::min(scroll_top, std::max(0.f, float(rows) * kGraphRow - section_height));
    const auto first = std::size_t(std::max(0.f, std::floor(std::max(scroll_top, 0.f) / kGraphRow)));
    // Spare rows are built above and below the view. With scroll 480, height 260 and 200 rows:
    // first is 20, start 16, span 10 + 8 = 18, giving rows 16 up to but not including 34.
    std::size_t start = first >= 4 ? first - 4 : 0;
    start = std::min(start, rows);
    const auto span = std::size_t(std::max(0.f, std::floor(section_height / kGraphRow))) + 8;
    return {start, std::min(start + span, rows)};
}

unsigned lane_columns(float panel_width) {
    // A width of 260 gives (78 - 12) / 12 = 5.5, so 5 columns. A width that is not finite falls
    // back to 3.
    const float v = std::floor((panel_width * 0.3f - 12.f) / kLanePitch);
    if (!std::isfinite(v)) return 3;
    return unsigned(std::clamp(v, 3.f, 6.f));
}

float lane_column_width(unsigned columns, bool filtering) {
    return filtering ? kLanePitch : float(columns) * kLanePitch + kLanePitch;
}

// "feat(ui)!: add tabs" gives type feat, breaking, and rest "add tabs"; the scope in brackets is
// dropped. A subject that fails a step comes back whole with no type.
SubjectParts split_subject(std::string_view s) {
    SubjectParts whole{std::nullopt, false, std::string(s)};
    std::size_t i = 0;
    while (i < s.size() && s[i] >= 'a' && s[i] <= 'z') ++i;
    if (i < 2 || i > 12) return whole;
    std::size_t j = i;
    if (j < s.size() && s[j] == '(') {
        const auto close = s.find(')', j + 1);
        if (close == std::string_view::npos || close == j + 1) return whole;
        j = close + 1;
    }
    bool breaking = false;
    if (j < s.size() && s[j] == '!') {
        breaking = true;
        ++j;
    }
    if (s.substr(j, 2) != ": ") return whole;
    auto rest = s.substr(j + 2);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (rest.empty()) return whole;
    return {std::string(s.substr(0, i)), breaking, std::string(rest)};
}

std::optional<std::string> deco_label(const glog::Commit& c) {
    if (c.decorations.empty()) return std::nullopt;
    auto elided = elide_middle(c.decorations.front().short_name);
    std::string name = std::holds_alternative<std::string>(elided) ? std::get<std::string>(elided)
                                                                   : std::string(std::get<std::string_view>(elided));
    if (c.decorations.size() >= 2) name += " +" + std::to_string(c.decorations.size() - 1);
    return name;
}

std::string short_hash(std::string_view hash) { return std::string(hash.substr(0, 7)); }

std::string scope_label(const glog::GraphScope& s) {
    using K = glog::GraphScope::Kind;
    if (s.kind == K::Head || s.kind == K::Current) return std::string(t(msg::ScmCurrentBranch));
    if (s.kind == K::All || s.refs.empty()) return std::string(t(msg::ScmAllBranches));
    const auto& ref = s.refs.front();
    const auto slash = ref.rfind('/');
    // Only the part after the last slash is shown: refs/heads/feature/x reads x.
    return slash == std::string::npos ? ref : ref.substr(slash + 1);
}

glog::GraphScope branch_scope(const std::string& name) {
    return glog::GraphScope{glog::GraphScope::Kind::Refs, {"refs/heads/" + name}};
}

}  // namespace lorv_app::scm::tab
