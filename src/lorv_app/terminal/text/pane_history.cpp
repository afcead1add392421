/*
 * Keeps one history current for the pane's scope and swaps it when the scope changes. The first
 * history is loaded on the spot; later ones come from a small park or from a background job that
 * lands back on this object. Replacing the history is followed by a new ranking, because order and
 * scores are computed from it. A submitted command waits in `pending_` until it is flushed to the
 * current scope's store.
 */
#include "lorv_app/terminal/text/pane_history.hpp"

#include <fmt/format.h>

#include "lorv_app/terminal/text/frecency.hpp"
#include "lorv_core/base/text.hpp"

namespace lorv_app::terminal::text {

namespace base_text = lorv_core::base::text;

std::shared_ptr<PaneHistory> PaneHistory::create(HistorySession& session) {
    std::shared_ptr<PaneHistory> h(new PaneHistory(session));
    h->history_ = load_with_shell_files(Scope::global(), {});
    h->loaded_ = true;
    h->rerank(std::nullopt);
    return h;
}

Scope PaneHistory::current_scope() const {
    // A reported hop wins over the host id, even when its target is blank, which gives the global
    // scope. Without a hop, a remote host with value 26 gives `host-1a`, as the id is written in
    // hex.
    if (auto target = session_.remote_target()) {
        auto t = base_text::trim(*target);
        return t.empty() ? Scope::global() : Scope::named(std::string(t));
    }
    const HostId host = session_.host_id();
    if (!host.is_local()) return Scope::named(fmt::format("host-{:x}", host.value));
    return Scope::global();
}

std::vector<Scope> PaneHistory::parked_scopes() const {
    std::vector<Scope> out;
    for (const auto& p : park_) out.push_back(p.first);
    return out;
}

void PaneHistory::follow_scope() {
    Scope next = current_scope();
    if (next == scope_) return;
    // Must run before `scope_` and `history_` change, as it writes to the store of the one and
    // updates the other.
    flush_pending();
    // A history still loading is empty and is not parked, so a return to that scope loads it
    // again.
    if (loaded_) {
        std::erase_if(park_, [&](const auto& p) { return p.first == scope_; });
        park_.emplace_back(scope_, std::move(history_));
        if (park_.size() > kParkedHistories) park_.pop_front();
    }
    scope_ = std::move(next);
    auto parked = std::find_if(park_.begin(), park_.end(), [&](const auto& p) { return p.first == scope_; });
    if (parked != park_.end()) {
        history_ = std::move(parked->second);
        park_.erase(parked);
        loaded_ = true;
    } else {
        history_ = {};
        ranked_.clear();
        scores_.clear();
        loaded_ = false;
        load_in_background();
    }
    rerank(ranked_dir_);
    session_.redraw();
}

void PaneHistory::load_in_background() {
    std::shared_ptr<lorv_core::host::Host> host;
    std::vector<std::string> candidates;
    // Host and home are looked up here, before the job starts, so the job works on its own
    // captures and never touches the session.
    const HostId id = session_.host_id();
    if (scope_.name && !id.is_local() && !session_.remote_target()) {
        host = session_.lookup_host(id);
        auto home = host && host->is_connected() ? session_.host_home(id) : std::nullopt;
        if (home) {
            for (const char* f : {".zsh_history", ".bash_history", ".local/share/fish/fish_history"})
                candidates.push_back(host->join(*home, f));
        } else {
            host.reset();
        }
    }
    lorv_app::hosts::HostOps::run(
        session_.poster(), weak_from_this(),
        [scope = scope_, host, candidates] {
            std::vector<ShellFile> files;
            for (const auto& path : candidates) {
                auto slash = path.find_last_of('/');
                std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
                if (name.empty()) continue;
                auto bytes = host->read_file(path, kMaxRemoteHistoryBytes);
                if (bytes) files.emplace_back(std::move(name), std::move(*bytes));
            }
            return load_with_shell_files(scope, files);
        },
        [scope = scope_](PaneHistory& self, lorv_core::base::Result<History> loaded) {
            // The scope may have changed while the job ran, and a late result must not replace the
            // history of the new one. A failed load changes nothing.
            if (!(self.scope_ == scope) || !loaded) return;
            self.history_ = std::move(*loaded);
            self.loaded_ = true;
            self.rerank(self.ranked_dir_);
            self.session_.redraw();
        });
}

void PaneHistory::rerank(std::optional<std::string> dir) {
    if (dir && !base_text::is_valid_utf8(*dir)) dir.reset();
    scores_ = frecency_scores(history_, dir ? std::optional<std::string_view>(*dir) : std::nullopt);
    ranked_ = rank_scores(scores_);
    ranked_dir_ = std::move(dir);
}

void PaneHistory::flush_pending() {
    if (!pending_) return;
    PendingHistory entry = std::move(*pending_);
    pending_.reset();
    std::optional<std::int32_t> exit;
    // A command submitted at prompt 7 takes the exit status once prompt 8 or later is up and
    // waiting; flushed earlier, it is stored without one.
    if (session_.prompt_seq() > entry.prompt_seq && session_.at_prompt()) exit = session_.last_exit();
    if (exit) {
        auto meta = history_.meta.find(entry.command);
        if (meta != history_.meta.end()) meta->second.exit = exit;
    }
    auto line = format_store_line(entry.time, exit,
                                  entry.dir ? std::optional<std::string_view>(*entry.dir) : std::nullopt,
                                  entry.command);
    auto file = store_file(scope_);
    if (!line || !file) return;
    append_store_line(*file, *line);
}

}  // namespace lorv_app::terminal::text
