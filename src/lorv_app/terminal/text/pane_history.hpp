#pragma once
// The shell history of one pane: which scope it follows (this computer's
// global history, an SSH hop's, or another machine's), the history of that
// scope ranked for the pane's directory, the histories of recent scopes
// kept for a quick return, and the recording of finished commands in the
// scope's store. Lives beside its pane view on the interface thread.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lorv_app/terminal/text/history.hpp"
#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_core/host/host.hpp"

namespace lorv_app::terminal::text {

using lorv_core::host::HostId;

inline constexpr std::size_t kParkedHistories = 4;
// Larger shell history files on another machine are not read.
inline constexpr std::uint64_t kMaxRemoteHistoryBytes = 4 * 1024 * 1024;

// What the pane view and its session tell the history.
class HistorySession {
public:
    virtual ~HistorySession() = default;
    // The target of the SSH hop the session reports, if it reports one.
    virtual std::optional<std::string> remote_target() const = 0;
    // The view's host id field (0 is this computer).
    virtual HostId host_id() const = 0;
    virtual std::uint64_t prompt_seq() const = 0;
    virtual bool at_prompt() const = 0;
    // The exit status the shell reported for its last command.
    virtual std::optional<std::int32_t> last_exit() const = 0;
    virtual std::shared_ptr<lorv_core::host::Host> lookup_host(HostId host) const = 0;
    // The home directory recorded for the host's link.
    virtual std::optional<std::string> host_home(HostId host) const = 0;
    // Callable from any thread, also after the view has gone.
    virtual lorv_app::hosts::Post poster() = 0;
    virtual void redraw() = 0;
};

// A command the pane saw submitted, recorded once its prompt returns.
struct PendingHistory {
    std::string command;
    std::optional<std::string> dir;
    std::uint64_t time = 0;        // seconds since the Unix epoch
    std::uint64_t prompt_seq = 0;  // the session's prompt number when it was submitted
};

class PaneHistory : public std::enable_shared_from_this<PaneHistory> {
public:
    // Starts in the global scope, its history loaded at once and ranked
    // without a directory. `session` owns the result and outlives it.
    static std::shared_ptr<PaneHistory> create(HistorySession& session);

    // Switches to the scope the pane is in now: the old scope's pending
    // command is recorded, its history parked; the new one comes from the
    // park or is loaded in the background.
    void follow_scope();
    // Ranks the current history for a directory (none, or not UTF-8: none).
    void rerank(std::optional<std::string> dir);
    // Records the pending command in the current scope's store, with the
    // exit status when the shell has reported it since.
    void flush_pending();
    void set_pending(PendingHistory pending) { pending_ = std::move(pending); }
    const std::optional<PendingHistory>& pending() const { return pending_; }

    // The scope the pane is in: an SSH hop's target, another machine's
    // "host-{id}", else global.
    Scope current_scope() const;

    const Scope& scope() const { return scope_; }
    const History& history() const { return history_; }
    bool loaded() const { return loaded_; }
    const std::vector<std::size_t>& ranked() const { return ranked_; }
    const std::vector<double>& scores() const { return scores_; }
    const std::optional<std::string>& ranked_dir() const { return ranked_dir_; }
    std::vector<Scope> parked_scopes() const;

private:
    explicit PaneHistory(HistorySession& session) : session_(session) {}
    void load_in_background();

    HistorySession& session_;
    Scope scope_;
    History history_;
    bool loaded_ = false;
    std::vector<std::size_t> ranked_;
    std::vector<double> scores_;
    std::optional<std::string> ranked_dir_;
    std::deque<std::pair<Scope, History>> park_;
    std::optional<PendingHistory> pending_;
};

}  // namespace lorv_app::terminal::text
