#include "lorv_cli/verbs.hpp"

#include <array>

#include "lorv_cli/words.hpp"

namespace lorv_cli::verbs {

namespace {

// The listing of `lorv --help`, and within each group its own.
constexpr std::array kTable{
    &info::ls,
    &pane::run,
    &layout::new_,
    &layout::split,
    &pane::send,
    &pane::capture,
    &pane::procs,
    &info::agents,
    &pane::wait,
    &info::events,
    &info::status,
    &info::doctor,
    &layout::ws,
    &layout::ws_ls,
    &layout::ws_tree,
    &layout::ws_new,
    &layout::ws_rename,
    &layout::ws_stop,
    &layout::ws_rm,
    &layout::ws_attach,
    &layout::ws_detach,
    &layout::tab,
    &layout::tab_ls,
    &layout::tab_new,
    &layout::tab_close,
    &layout::tab_rename,
    &layout::tab_move,
    &layout::pane,
    &layout::pane_ls,
    &layout::pane_split,
    &layout::pane_close,
    &info::machine,
    &info::machine_ls,
    &info::machine_connect,
    &info::machine_disconnect,
    &server::server,
    &server::start,
    &server::stop,
    &server::restart,
    &server::status,
    &server::logs,
    &shell::completion,
};

}  // namespace

std::span<const Verb* const> table() { return kTable; }

const Verb* find(std::string_view path) {
    for (const Verb* v : kTable)
        if (v->path == path) return v;
    return nullptr;
}

std::string Reader::required(const std::string& id) {
    auto v = m.one(id);
    if (!v) note(id);
    return v.value_or("");
}

std::uint64_t Reader::required_u64(const std::string& id) {
    auto v = words::decimal_u64(required(id));
    if (!v) note(id);
    return v.value_or(0);
}

}  // namespace lorv_cli::verbs
