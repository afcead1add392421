// machine.json, the server's tree of workspaces, tabs, splits and pane
// records, as a crash or another build may leave it: reading never
// crashes, the tree's file text reads back as the same text (attachments
// are never written), and the questions the server asks of a loaded tree
// are answered.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lorv_core/layout/machine.hpp"
#include "lorv_core/layout/tab_view.hpp"

namespace machine = lorv_core::layout::machine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto tree = machine::parse_machine(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!tree) return 0;
    auto text = machine::machine_file_text(*tree);
    auto again = machine::parse_machine(text);
    if (!again || machine::machine_file_text(*again) != text) std::abort();
    (void)machine::debug_string(*tree);
    (void)machine::collect_orphan_panes(*tree);
    for (auto& w : tree->workspaces) {
        (void)lorv_core::layout::tab_view::tab_views_of(w.tabs, tree->panes);
        for (const auto& t : w.tabs) (void)machine::find_tab(tree->workspaces, w.id, t.id);
    }
    return 0;
}
