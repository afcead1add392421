#pragma once
// The one-line texts tabs show, and their shortening to a width in pixels
// with the ellipsis "…" between whole grapheme clusters. Widths come from a
// measuring function (the window's text system in one run of one font), so
// the rules here stay pure and run the same in tests.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_app/window/model/tab.hpp"
#include "lorv_text/layout.hpp"

namespace lorv_app::tab_strip {

using lorv::text::MeasureFn;

inline constexpr std::string_view kEllipsis = "\u2026";

// The settings a label follows.
struct LabelOptions {
    bool show_user_host = false;
    bool show_cwd_basename = true;
    bool show_agent = true;
    bool operator==(const LabelOptions&) const = default;
};

// The tab's label: its own name, else the agent's name, else a text made
// of the title, the identity and the directory; "Shell {n}" (n = index + 1)
// where nothing is left.
std::string label_of_with(const lorv_app::window::model::TabLabelView& view, std::size_t index, std::optional<std::string_view> home,
                          const LabelOptions& options);
// The strip's label: as `label_of_with`, but the product name a fresh
// terminal falls back to (and is titled by until its shell sets a title)
// names no tab, so such a tab is "Shell {n}".
std::string tab_label(const lorv_app::window::model::TabLabelView& view, std::size_t index, std::optional<std::string_view> home,
                      const LabelOptions& options);
// Tabs known by the machine their shell is connected to read alike when
// two shells reach one host as different users: such a label of
// `labels[i]`, made of `views[i]`, then names the user too
// ("alice@web"), so that every tab can be told apart.
void tell_remote_tabs_apart(std::vector<std::string>& labels,
                            const std::vector<lorv_app::window::model::TabLabelView>& views);
// "Shell {n}" in the interface language.
std::string numbered_label(std::size_t index);

// A path-like title or directory reduced to its last component, the home
// directory as "~"; at most 40 clusters (then the first 40 and "…").
std::string short_title(std::string_view text, std::optional<std::string_view> home);
// The last non-empty component after "/" or "\"; the text itself when none.
std::string_view last_path_component(std::string_view path);
// The text's extended grapheme clusters, in order.
std::vector<std::string_view> clusters(std::string_view text);

// Shortened at its start: "…" and as many trailing clusters as fit.
std::string elide_tail_clusters(std::string_view text, float max_width, const MeasureFn& measure);
// Shortened in the middle, so both ends stay visible: a head of whole
// clusters (ending at a separator when one comes early), "…", a tail.
std::string elide_keep_edges(std::string_view text, float max_width, const MeasureFn& measure);
// Paths drop leading components behind "…" ("/…/src/app"); other texts
// are shortened in the middle.
std::string elide_label(std::string_view text, float max_width, const MeasureFn& measure);
// The longest prefix of whole clusters that fits `room` with "…" after it;
// "…" alone when none does.
std::string elide_end(std::string_view text, float max_width, const MeasureFn& measure);

}  // namespace lorv_app::tab_strip
