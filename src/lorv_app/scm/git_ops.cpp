#include "lorv_app/scm/git_ops.hpp"

#include <map>

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/scm/msg_ids.hpp"
#include "lorv_app/scm/scm_runtime.hpp"
#include "lorv_core/base/log.hpp"
#include "lorv_core/base/tabs.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/git/git.hpp"
#include "lorv_kit/notifications.hpp"

namespace lorv_app::scm {

namespace {

namespace log = lorv_core::base::log;
namespace i18n = lorv_app::i18n;
namespace msg = lorv_app::i18n::msg;
namespace gs = lorv_core::git::status;
using lorv::ui::App;
constexpr std::string_view kGitOpsLog = "lorv_app::scm";
// A terminal's tab stops, where git's own texts were meant to be read.
using lorv_core::base::text::kGitTabWidth;


struct WindowStates {
    std::map<lorv::ui::WindowId, ScmWindowState> by_window;
};

void notify(LorvApp& s, App& app, std::string text) {
    log::info(kGitOpsLog, "{}", text);
    if (auto* w = s.window(app)) lorv::kit::push_notification(*w, app, std::move(text));
}

bool records_change(gs::ChangeCode c) { return c != gs::ChangeCode::Unmodified; }

bool staged(const gs::StatusEntry& e) {
    return e.kind != gs::EntryKind::Untracked && e.kind != gs::EntryKind::Ignored && records_change(e.x) && !e.conflict &&
           e.kind != gs::EntryKind::Unmerged;
}
bool changed(const gs::StatusEntry& e) {
    return e.kind == gs::EntryKind::Changed && records_change(e.y) && !e.conflict;
}

bool safe_char(unsigned char c) {
    return std::isalnum(c) || std::string_view("-_./=:@,+").find(char(c)) != std::string_view::npos;
}

// "scheme://user:secret@host/..." as "scheme://***@host/...".
std::string without_credentials(std::string_view arg) {
    const auto scheme = arg.find("://");
    if (scheme == std::string_view::npos) return std::string(arg);
    const auto start = scheme + 3;
    const auto slash = arg.find('/', start);
    const auto at = arg.rfind('@', slash == std::string_view::npos ? arg.size() : slash);
    if (at == std::string_view::npos || at < start) return std::string(arg);
    return std::string(arg.substr(0, start)) + "***" + std::string(arg.substr(at));
}

void after_success(const FollowUp& then, const RepoKey& repo, LorvApp& s, Context<LorvApp>& cx) {
    if (std::holds_alternative<ThenPush>(then)) return scm_push(repo, s, cx);
    if (std::holds_alternative<ThenSync>(then)) return scm_sync(repo, s, cx);
    if (const auto* op = std::get_if<ops::GitOp>(&then))
        if (auto host = host_of(cx.app(), repo.host)) run_git_op(host, repo, *op, ThenNone{}, s, cx);
}

}  // namespace

ScmWindowState& window_state(LorvApp& s, App& app) {
    if (!app.has_global<WindowStates>()) app.set_global(WindowStates{});
    return app.try_global<WindowStates>()->by_window[s.window_id()];
}

std::optional<Confirmation> confirmation_for(const ops::GitOp& op) {
    const std::vector<ops::RepoPath>* paths = nullptr;
    if (const auto* d = std::get_if<ops::Discard>(&op.value)) paths = &d->paths;
    if (const auto* c = std::get_if<ops::CleanUntracked>(&op.value)) paths = &c->paths;
    const std::string discard(i18n::t(msg::ScmDiscardChanges));
    if (paths && paths->size() == 1)
        return Confirmation{i18n::t_fmt(msg::ScmDiscardOneConfirm, {{"path", paths->front().text}}), discard};
    if (paths) return Confirmation{std::string(i18n::t(msg::ScmDiscardAllConfirm)), discard};
    if (const auto* c = std::get_if<ops::CommitOp>(&op.value); c && c->amend)
        return Confirmation{std::string(i18n::t(msg::ScmAmendConfirm)), std::string(i18n::t(msg::ScmAmendLastCommit))};
    if (const auto* r = std::get_if<ops::ResetTo>(&op.value); r && r->mode == ops::ResetMode::Hard)
        return Confirmation{std::string(i18n::t(msg::ScmResetHardConfirm)), std::string(i18n::t(msg::ScmReset))};
    return std::nullopt;
}

void scm_op_then(const RepoKey& repo, ops::GitOp op, FollowUp then, LorvApp& s, Context<LorvApp>& cx) {
    auto host = host_of(cx.app(), repo.host);
    if (!host) return;
    auto ask = confirmation_for(op);
    if (!ask) return run_git_op(host, repo, std::move(op), std::move(then), s, cx);
    s.ask_prompt(
        lorv_app::servers::ServerPrompt{std::move(ask->message), "", {std::string(i18n::t(msg::Cancel)), std::move(ask->confirm)}},
        [repo, op = std::move(op), then = std::move(then)](LorvApp& st, std::optional<std::size_t> answer,
                                                           Context<LorvApp>& scx) {
            if (answer != 1) return;
            if (auto h = host_of(scx.app(), repo.host)) run_git_op(h, repo, op, then, st, scx);
        },
        cx);
}

bool is_network(const ops::GitOp& op) {
    return std::holds_alternative<ops::Fetch>(op.value) || std::holds_alternative<ops::Pull>(op.value) ||
           std::holds_alternative<ops::Push>(op.value);
}

void run_git_op(std::shared_ptr<lorv_core::host::Host> host, const RepoKey& repo, ops::GitOp op, FollowUp then,
                LorvApp& s, Context<LorvApp>& cx) {
    App& app = cx.app();
    if (!host) return;
    const auto status = status_of(app, repo.host, repo.root);
    if (!status) return;
    const gs::HeadState head = status->head;
    std::optional<NetworkSlot> slot;
    if (is_network(op)) {
        auto counter = data(app).network_counter(repo);
        if (counter->load() >= kMaxNetworkOps) return notify(s, app, std::string(i18n::t(msg::ScmNetworkBusy)));
        slot.emplace(counter);
    }
    const bool is_commit = std::holds_alternative<ops::CommitOp>(op.value);
    if (is_commit) {
        auto& ws = window_state(s, app);
        ws.amend = false;
        ws.pending_commit = PendingCommit{repo, head, std::get<ops::CommitOp>(op.value).message};
    }
    auto slot_box = std::make_shared<std::optional<NetworkSlot>>(std::move(slot));
    using Outcome = std::expected<ops::GitOpOutcome, ops::GitOpError>;
    lorv_app::hosts::HostOps::run_detached(
        lorv_app::hosts::poster_of(app),
        [host, root = repo.root.string(), op, head, slot_box]() -> Outcome {
            auto out = ops::run_op(*host, root, op, head);
            // The count is free again as soon as git has returned.
            if (*slot_box) (*slot_box)->release();
            return out;
        },
        [token = app.token(), weak = cx.weak_entity(), repo, is_commit, then = std::move(then)](
            lorv_core::base::Result<Outcome> delivered) {
            auto t = token.lock();
            if (!t) return;
            App& a = **t;
            Outcome result = delivered ? std::move(*delivered) : Outcome(std::unexpected(ops::GitOpError{}));
            if (!delivered) result.error().message = delivered.error().to_string();
            scm_invalidate(a, repo.host, repo.root);
            weak.update(a, [&](LorvApp& st, Context<LorvApp>& scx) {
                if (is_commit && !result) {
                    auto& ws = window_state(st, a);
                    if (ws.pending_commit && ws.pending_commit->repo == repo) ws.pending_commit.reset();
                }
                on_git_op_done(result, st, scx);
                if (result) after_success(then, repo, st, scx);
            });
        });
}

void on_git_op_done(const std::expected<ops::GitOpOutcome, ops::GitOpError>& result, LorvApp& s, Context<LorvApp>& cx) {
    if (result) return cx.notify();
    const ops::GitOpError& e = result.error();
    const std::string context = e.op.empty() ? std::string("git") : e.op;
    std::string text = i18n::fill_once(i18n::t(msg::ScmOpFailed), {{"context", context}, {"error", e.message}});
    log::info(kGitOpsLog, "{}", text);
    if (auto* w = s.window(cx.app())) {
        // git's words are drawn, not run in a terminal: its TABs become the
        // spaces to the next multiple of eight, as a terminal shows them.
        auto n = lorv::kit::Notification::error(lorv_core::base::text::expand_tabs(text, kGitTabWidth));
        // The notice sums git up in a few lines; its whole output is one click away.
        if (!e.detail.empty())
            n.action = lorv::kit::Notification::Action{
                std::string(i18n::t(msg::ScmShowOutput)),
                [weak = cx.weak_entity(), title = loggable_command(e.command),
                 detail = lorv_core::base::text::expand_tabs(e.detail, kGitTabWidth)](lorv::ui::Window&, App& a) {
                    weak.update(a, [&](LorvApp& st, Context<LorvApp>& scx) {
                        st.ask_prompt(
                            lorv_app::servers::ServerPrompt{title, detail, {std::string(i18n::t(msg::Close))}},
                            [](LorvApp&, std::optional<std::size_t>, Context<LorvApp>&) {}, scx);
                    });
                }};
        lorv::kit::push_notification(*w, cx.app(), std::move(n));
    }
    if (e.klass == ops::GitErrorClass::AuthRequired)
        log::info(kGitOpsLog, "git {} needs a credential; re-run in a pane: {}", context, loggable_command(e.command));
    cx.notify();
}

std::optional<ops::Push> push_for(const WorkingTreeStatus& status) {
    const auto* branch = std::get_if<gs::HeadBranch>(&status.head.value);
    if (!branch) return std::nullopt;
    if (status.upstream) {
        const auto slash = status.upstream->find('/');
        if (slash != std::string::npos && slash > 0 && slash + 1 < status.upstream->size())
            return ops::Push{status.upstream->substr(0, slash), status.upstream->substr(slash + 1), false, false};
    }
    return ops::Push{"origin", branch->name, !status.upstream, false};
}

void scm_push(const RepoKey& repo, LorvApp& s, Context<LorvApp>& cx) {
    const auto status = status_of(cx.app(), repo.host, repo.root);
    if (!status) return;
    if (status->head.is_unborn()) return notify(s, cx.app(), std::string(i18n::t(msg::ScmPushNoCommits)));
    auto push = push_for(*status);
    if (!push) return notify(s, cx.app(), std::string(i18n::t(msg::ScmPushDetached)));
    scm_op_then(repo, ops::GitOp{std::move(*push)}, ThenNone{}, s, cx);
}

void scm_sync(const RepoKey& repo, LorvApp& s, Context<LorvApp>& cx) {
    const auto status = status_of(cx.app(), repo.host, repo.root);
    if (status && std::holds_alternative<gs::HeadBranch>(status->head.value) && status->upstream)
        return scm_op_then(repo, ops::GitOp{ops::Pull{ops::PullMode::FfOnly}}, ThenPush{}, s, cx);
    scm_push(repo, s, cx);
}

CommitPlan commit_plan(const WorkingTreeStatus& status, bool amend, std::string_view message) {
    if (amend) return {msg::ScmCommitAmend, msg::ScmNoCommitMessage, true, false};
    bool any_staged = false, any_changed = false;
    for (const auto& e : status.entries) {
        any_staged = any_staged || staged(e);
        any_changed = any_changed || changed(e);
    }
    if (!any_staged && !any_changed) return {msg::ScmCommitAll, msg::ScmNothingToCommit, false, false};
    const bool merging = status.operation == gs::RepoOperation::Merge;
    const bool empty = lorv_core::base::text::trim(message).empty();
    return {any_staged ? msg::ScmCommit : msg::ScmCommitAll, msg::ScmNoCommitMessage, !empty || merging, !any_staged};
}

void scm_commit(const RepoKey& repo, bool amend, std::string message, FollowUp then, LorvApp& s, Context<LorvApp>& cx) {
    const auto status = status_of(cx.app(), repo.host, repo.root);
    if (!status) return;
    const CommitPlan plan = commit_plan(*status, amend, message);
    if (!plan.may_run) return notify(s, cx.app(), std::string(i18n::t(plan.reason)));
    // A message git prepared (a merge's) goes through its comment
    // stripping, as it would have from git's editor.
    ops::CommitOp commit{std::move(message), amend, plan.all && !amend};
    commit.strip_comments = status->message.has_value();
    scm_op_then(repo, ops::GitOp{std::move(commit)}, std::move(then), s, cx);
}

DiscardPlan discard_plan(const WorkingTreeStatus& status) {
    std::vector<ops::RepoPath> tracked, untracked;
    bool dirs = false;
    for (const auto& e : status.entries) {
        if (e.path.lossy) continue;
        if (changed(e)) tracked.push_back(e.path);
        if (e.kind == gs::EntryKind::Untracked) {
            untracked.push_back(e.path);
            dirs = dirs || (!e.path.text.empty() && e.path.text.back() == '/');
        }
    }
    DiscardPlan plan;
    if (!tracked.empty()) plan.tracked = ops::Discard{std::move(tracked)};
    if (!untracked.empty()) plan.untracked = ops::CleanUntracked{std::move(untracked), dirs};
    return plan;
}

std::vector<std::string> branch_list(std::string_view output) {
    std::vector<std::string> names;
    for (auto line : lorv_core::git::split_lines(output)) {
        std::string name(lorv_core::base::text::trim(line));
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

std::string shell_quote(std::string_view arg) {
    if (!arg.empty() && std::all_of(arg.begin(), arg.end(), [](char c) { return safe_char(static_cast<unsigned char>(c)); }))
        return std::string(arg);
    std::string out = "'";
    for (char c : arg) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string loggable_command(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args) {
        if (!out.empty()) out += ' ';
        out += shell_quote(without_credentials(a));
    }
    return out;
}

}  // namespace lorv_app::scm
