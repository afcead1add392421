#pragma once
// The verbs of `lorv` in one table: a row names the verb's words, its
// grammar and help, how its record is read from the parse, and its handler.
// Adding a verb is a row in its group's file (verbs_*.cpp), its place in the
// listing (verbs.cpp) and its handler (commands_*.cpp).

#include <any>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lorv_cli/address.hpp"
#include "lorv_cli/argparse.hpp"
#include "lorv_cli/backend.hpp"
#include "lorv_cli/cli.hpp"
#include "lorv_cli/report.hpp"

namespace lorv_cli::verbs {

using commands::Outcome;

// What a handler is given besides its record.
struct Call {
    const cli::Cli& cli;
    const address::Context& context;
    backend::Backend& backend;
};

// Reads a record from the matches of its verb's level. A value the grammar
// always supplies that is missing all the same is noted, not guessed.
struct Reader {
    const argparse::Matches& m;
    std::optional<std::string> missing{};

    void note(const std::string& id) {
        if (!missing) missing = id;
    }
    std::optional<std::string> one(const std::string& id) const { return m.one(id); }
    bool flag(const std::string& id) const { return m.flag(id); }
    std::vector<std::string> all(const std::string& id) const { return m.all(id); }
    std::string required(const std::string& id);
    std::uint64_t required_u64(const std::string& id);
};

struct Verb {
    // The words that name it: "capture", "ws rename"; a group ("ws") has
    // no record and no handler, only its grammar and help.
    std::string_view path;
    argparse::Command (*grammar)();
    std::any (*read)(Reader&) = nullptr;
    Outcome (*run)(const std::any& record, const Call& call) = nullptr;
};

// A row whose record is `Record`, read by `Read` and handled by `Run`.
template <class Record, Record (*Read)(Reader&), Outcome (*Run)(const Record&, const Call&)>
constexpr Verb row(std::string_view path, argparse::Command (*grammar)()) {
    return Verb{path, grammar, [](Reader& r) -> std::any { return Read(r); },
                [](const std::any& record, const Call& call) { return Run(*std::any_cast<Record>(&record), call); }};
}
// The record of a verb without arguments of its own.
struct NoArgs {};
// A verb without arguments of its own.
template <Outcome (*Run)(const Call&)>
constexpr Verb bare(std::string_view path, argparse::Command (*grammar)()) {
    return Verb{path, grammar, [](Reader&) -> std::any { return NoArgs{}; },
                [](const std::any&, const Call& call) { return Run(call); }};
}
// A group of verbs ("ws", "tab", ...): its help, and a sub-verb required.
constexpr Verb verb_group(std::string_view path, argparse::Command (*grammar)()) { return Verb{path, grammar}; }

// Every verb and group in the order `lorv --help` lists them; a group's
// verbs follow it in the order its help lists them.
std::span<const Verb* const> table();
// The row at these words, or none.
const Verb* find(std::string_view path);

// The rows, defined in their group's file.
namespace info {
extern const Verb ls, agents, events, status, doctor, machine, machine_ls, machine_connect, machine_disconnect;
}
namespace pane {
extern const Verb run, send, capture, procs, wait;
}
namespace layout {
extern const Verb new_, split, ws, ws_ls, ws_tree, ws_new, ws_rename, ws_stop, ws_rm, ws_attach, ws_detach, tab,
    tab_ls, tab_new, tab_close, tab_rename, tab_move, pane, pane_ls, pane_split, pane_close;
}
namespace server {
extern const Verb server, start, stop, restart, status, logs;
}
namespace shell {
extern const Verb completion;
}

}  // namespace lorv_cli::verbs
