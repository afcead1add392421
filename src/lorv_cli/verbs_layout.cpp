// The layout verbs: new, split, and the ws, tab and pane groups.

#include "lorv_cli/commands.hpp"
#include "lorv_cli/grammar.hpp"
#include "lorv_cli/verbs.hpp"

namespace lorv_cli::verbs::layout {

namespace {

using namespace grammar;
using lorv_core::base::ErrorKind;
using lorv_core::base::fail;

argparse::Command new_grammar() {
    return cmd("new", "Create a workspace and its first tab, print the id",
               {positional("path", "PATH", false),
                flag("open", "open", "Also open a window on it, if a GUI is running on this machine")});
}
cli::NewArgs new_read(Reader& r) { return {r.one("path"), r.flag("open")}; }
Outcome new_run(const cli::NewArgs& a, const Call& c) { return commands::new_workspace(a, c.backend); }

argparse::Command split_grammar() { return split_command("split", "Split a pane (= lorv pane split)"); }
cli::SplitArgs split_read(Reader& r) {
    cli::SplitArgs a;
    a.target = r.one("target");
    a.horizontal = r.flag("horizontal");
    a.vertical = r.flag("vertical");
    auto ratio = read_f32(r.required("ratio"));
    if (!ratio) r.note("ratio");
    a.ratio = ratio.value_or(0.5f);
    return a;
}
Outcome split_run(const cli::SplitArgs& a, const Call& c) { return commands::split(a, c.context, c.backend); }

// --- ws ---

argparse::Command ws_grammar() { return group("ws", "Workspaces: the named trees of tabs and panes the server keeps alive"); }
argparse::Command ws_ls_grammar() { return cmd("ls", "Every workspace on this machine"); }
Outcome ws_ls_run(const Call& c) { return commands::ls(c.backend); }

argparse::Command ws_tree_grammar() {
    return cmd("tree", "One workspace as a tree: tabs, splits, panes", {positional("ws", "WORKSPACE", false)});
}
cli::ws::Tree ws_tree_read(Reader& r) { return {r.one("ws")}; }
Outcome ws_tree_run(const cli::ws::Tree& a, const Call& c) { return commands::ws_tree(a.ws, c.context, c.backend); }

argparse::Command ws_new_grammar() { return cmd("new", "Create an empty workspace", {positional("name", "NAME", false)}); }
cli::ws::New ws_new_read(Reader& r) { return {r.one("name")}; }
Outcome ws_new_run(const cli::ws::New& a, const Call& c) { return commands::ws_new(a.name, c.backend); }

argparse::Command ws_rename_grammar() {
    return cmd("rename", "Name or rename a workspace",
               {positional("ws", "WORKSPACE", true), positional("name", "NAME", true)});
}
cli::ws::Rename ws_rename_read(Reader& r) {
    auto ws = r.required("ws");
    return {ws, r.required("name")};
}
Outcome ws_rename_run(const cli::ws::Rename& a, const Call& c) { return commands::ws_rename(a.ws, a.name, c.backend); }

// stop, rm, attach, detach: one workspace named.
cli::ws::Named ws_named_read(Reader& r) { return {r.required("ws")}; }

argparse::Command ws_stop_grammar() {
    return cmd("stop", "End the shells, keep the layout (not implemented yet)", {positional("ws", "WORKSPACE", true)});
}
Outcome ws_stop_run(const cli::ws::Named&, const Call&) {
    return fail(ErrorKind::Unsupported,
                "`lorv ws stop` is not implemented yet — the control dialect has no workspace-stop request; it "
                "arrives with the multi-subscriber slice");
}

argparse::Command ws_rm_grammar() {
    return cmd("rm", "Delete the workspace and hang up its panes", {positional("ws", "WORKSPACE", true)});
}
Outcome ws_rm_run(const cli::ws::Named& a, const Call& c) { return commands::ws_rm(a.ws, c.backend); }

argparse::Command ws_attach_grammar() {
    return cmd("attach", "Become the workspace's controlling client", {positional("ws", "WORKSPACE", true)});
}
Outcome ws_attach_run(const cli::ws::Named& a, const Call& c) {
    return commands::ws_attach(address::parse_workspace(a.ws), c.backend);
}

argparse::Command ws_detach_grammar() {
    return cmd("detach", "Let go without interrupting anything", {positional("ws", "WORKSPACE", true)});
}
Outcome ws_detach_run(const cli::ws::Named& a, const Call& c) { return commands::ws_detach(a.ws, c.backend); }

// --- tab ---

argparse::Command tab_grammar() { return group("tab", "Tabs within a workspace (@N addresses)"); }

argparse::Command tab_ls_grammar() { return cmd("ls", "Tabs of a workspace", {positional("ws", "WORKSPACE", false)}); }
cli::tab::Ls tab_ls_read(Reader& r) { return {r.one("ws")}; }
Outcome tab_ls_run(const cli::tab::Ls& a, const Call& c) { return commands::tab_ls(a.ws, c.context, c.backend); }

argparse::Command tab_new_grammar() {
    return cmd("new", "Add a tab with a fresh shell, or around a pane already running",
               {positional("ws", "WORKSPACE", false), option("cwd", "cwd", "DIR", "Working directory for the tab's shell"),
                option("pane", "pane", "%PANE",
                       "Re-home a pane that is already running instead of spawning a shell — for the orphans `lorv "
                       "pane ls --all` lists. Defaults the workspace to the one the pane was spawned for")});
}
cli::tab::New tab_new_read(Reader& r) { return {r.one("ws"), r.one("cwd"), r.one("pane")}; }
Outcome tab_new_run(const cli::tab::New& a, const Call& c) { return commands::tab_new(a, c.context, c.backend); }

argparse::Command tab_close_grammar() {
    return cmd("close", "Close a tab and every pane in it", {positional("tab", "@TAB", true)});
}
cli::tab::Close tab_close_read(Reader& r) { return {r.required("tab")}; }
Outcome tab_close_run(const cli::tab::Close& a, const Call& c) { return commands::tab_close(a.tab, c.backend); }

argparse::Command tab_rename_grammar() {
    return cmd("rename", "Name or rename a tab", {positional("tab", "@TAB", true), positional("name", "NAME", true)});
}
cli::tab::Rename tab_rename_read(Reader& r) {
    auto tab = r.required("tab");
    return {tab, r.required("name")};
}
Outcome tab_rename_run(const cli::tab::Rename& a, const Call& c) {
    return commands::tab_rename(a.tab, a.name, c.backend);
}

argparse::Command tab_move_grammar() {
    Arg index = positional("index", "INDEX", true);
    index.check = u64_in(0, UINT64_MAX);
    return cmd("move", "Move a tab to another position in its workspace", {positional("tab", "@TAB", true), index});
}
cli::tab::Move tab_move_read(Reader& r) {
    auto tab = r.required("tab");
    return {tab, r.required_u64("index")};
}
Outcome tab_move_run(const cli::tab::Move& a, const Call& c) { return commands::tab_move(a.tab, a.index, c.backend); }

// --- pane ---

argparse::Command pane_grammar() { return group("pane", "Panes: the terminals themselves (%N addresses)"); }

argparse::Command pane_ls_grammar() {
    Arg all = flag("all", "all",
                   "Every pane the server runs, including ones no workspace holds (an interrupted `run` leaves those "
                   "behind)");
    all.conflicts = {"ws"};
    return cmd("ls", "Panes of a workspace, or of the whole machine", {positional("ws", "WORKSPACE", false), all});
}
cli::pane::Ls pane_ls_read(Reader& r) { return {r.one("ws"), r.flag("all")}; }
Outcome pane_ls_run(const cli::pane::Ls& a, const Call& c) { return commands::pane_ls(a.ws, a.all, c.backend); }

argparse::Command pane_split_grammar() { return split_command("split", "Split a pane in two"); }

argparse::Command pane_close_grammar() {
    Arg targets = positional("targets", "%PANE", false, "Panes to close; defaults to $LORV_PANE");
    targets.multiple = true;
    Arg orphans = flag("orphans", "orphans",
                       "Close every pane no workspace holds — what an interrupted `run` leaves behind. Lists them; "
                       "pass --json for the ids");
    orphans.conflicts = {"targets"};
    return cmd("close", "Close panes; their shells are hung up", {targets, orphans});
}
cli::pane::Close pane_close_read(Reader& r) { return {r.all("targets"), r.flag("orphans")}; }
Outcome pane_close_run(const cli::pane::Close& a, const Call& c) {
    return commands::pane_close(a.targets, a.orphans, c.context, c.backend);
}

}  // namespace

constinit const Verb new_ = row<cli::NewArgs, new_read, new_run>("new", new_grammar);
constinit const Verb split = row<cli::SplitArgs, split_read, split_run>("split", split_grammar);

constinit const Verb ws = verb_group("ws", ws_grammar);
constinit const Verb ws_ls = bare<ws_ls_run>("ws ls", ws_ls_grammar);
constinit const Verb ws_tree = row<cli::ws::Tree, ws_tree_read, ws_tree_run>("ws tree", ws_tree_grammar);
constinit const Verb ws_new = row<cli::ws::New, ws_new_read, ws_new_run>("ws new", ws_new_grammar);
constinit const Verb ws_rename = row<cli::ws::Rename, ws_rename_read, ws_rename_run>("ws rename", ws_rename_grammar);
constinit const Verb ws_stop = row<cli::ws::Named, ws_named_read, ws_stop_run>("ws stop", ws_stop_grammar);
constinit const Verb ws_rm = row<cli::ws::Named, ws_named_read, ws_rm_run>("ws rm", ws_rm_grammar);
constinit const Verb ws_attach = row<cli::ws::Named, ws_named_read, ws_attach_run>("ws attach", ws_attach_grammar);
constinit const Verb ws_detach = row<cli::ws::Named, ws_named_read, ws_detach_run>("ws detach", ws_detach_grammar);

constinit const Verb tab = verb_group("tab", tab_grammar);
constinit const Verb tab_ls = row<cli::tab::Ls, tab_ls_read, tab_ls_run>("tab ls", tab_ls_grammar);
constinit const Verb tab_new = row<cli::tab::New, tab_new_read, tab_new_run>("tab new", tab_new_grammar);
constinit const Verb tab_close = row<cli::tab::Close, tab_close_read, tab_close_run>("tab close", tab_close_grammar);
constinit const Verb tab_rename =
    row<cli::tab::Rename, tab_rename_read, tab_rename_run>("tab rename", tab_rename_grammar);
constinit const Verb tab_move = row<cli::tab::Move, tab_move_read, tab_move_run>("tab move", tab_move_grammar);

constinit const Verb pane = verb_group("pane", pane_grammar);
constinit const Verb pane_ls = row<cli::pane::Ls, pane_ls_read, pane_ls_run>("pane ls", pane_ls_grammar);
constinit const Verb pane_split = row<cli::SplitArgs, split_read, split_run>("pane split", pane_split_grammar);
constinit const Verb pane_close =
    row<cli::pane::Close, pane_close_read, pane_close_run>("pane close", pane_close_grammar);

}  // namespace lorv_cli::verbs::layout
