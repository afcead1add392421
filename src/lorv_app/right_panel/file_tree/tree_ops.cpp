/*
 * Carries out changes to files on the window's host: creating, renaming, deleting and copying.
 * begin_edit puts an inline input into the tree's state, and Enter in it leads to commit_edit;
 * ask_delete goes through ask to delete_now; copy_dropped ends in report_copy, which may ask and
 * start copy_dropped again. The host call runs detached on captured values, and its result returns
 * through land_with_root, where the state is touched again. Creating, renaming and deleting first
 * enter an optimistic change and later end it with invalidate_dir or rollback, for the same host
 * id and folder.
 */
#include "lorv_app/right_panel/file_tree/tree_ops.hpp"

#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/kit/prefill.hpp"
#include "lorv_app/right_panel/file_tree/file_copy.hpp"
#include "lorv_app/right_panel/file_tree/open_file.hpp"
#include "lorv_app/right_panel/file_tree/tree_view.hpp"
#include "lorv_app/right_panel/msg_ids.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_kit/notifications.hpp"

namespace lorv_app::right_panel::file_tree {

using namespace lorv::ui;
using lorv::kit::TextInput;
using lorv::kit::TextInputEvent;
using lorv_app::window::view::RootView;
using lorv_core::base::Result;

namespace {

namespace msg = lorv_app::i18n::msg;
namespace btext = lorv_core::base::text;
using lorv_app::i18n::t;
using lorv_app::i18n::t_fmt;
using HostPtr = std::shared_ptr<lorv_core::host::Host>;

// The window is looked up by its id at the time of the notice; when it is gone the notice is
// dropped.
void notice(RootView& root, App& app, lorv::kit::Notification note) {
    if (Window* w = app.window(root.window_id())) lorv::kit::push_notification(*w, app, std::move(note));
}

void notice_error(RootView& root, App& app, std::string context, const lorv_core::base::Error& e) {
    notice(root, app, lorv::kit::Notification::error(lorv_app::hosts::notification_text(context, e)));
}

// Text for notices, prompts and the input. Host calls get the path itself, which this conversion
// leaves alone.
std::string lossy_leaf(const std::string& path) { return btext::lossy(leaf_name(path)); }

lorv_app::i18n::L10nKey placeholder_of(EditKind kind) {
    switch (kind) {
        case EditKind::NewFile: return msg::TreeFileNamePlaceholder;
        case EditKind::NewFolder: return msg::TreeFolderNamePlaceholder;
        case EditKind::Rename: return msg::TreeNewNamePlaceholder;
    }
    return msg::TreeFileNamePlaceholder;
}

// Takes the edit by value: the caller has already cleared it from the state, and this copy keeps
// the input entity alive while its text is read.
void commit_edit(RootView& root, TreeEdit edit, RootCx& cx) {
    App& app = cx.app();
    FileTreeState& s = tree_state_of(root, app);
    const TextInput* box = edit.input.read(app);
    const std::string name(btext::trim(box ? box->value() : std::string()));
    const bool rename = edit.kind == EditKind::Rename;
    const std::string former = lossy_leaf(edit.path);
    const auto refused_context = [&] {
        return rename ? t_fmt(msg::CouldNotRename, {{"name", former}}) : t_fmt(msg::CouldNotCreate, {{"name", name}});
    };
    // Both early ends come before anything is sent or shown, so there is nothing to roll back; an
    // empty name ends the edit silently.
    switch (check_name(name)) {
        case NameCheck::Empty: return cx.notify();
        case NameCheck::Refused:
            notice(root, app, lorv::kit::Notification::error(refused_context() + ": " + std::string(t(msg::TreeNameRefused))));
            return cx.notify();
        case NameCheck::Ok: break;
    }
    HostPtr host = window_host(root, app);
    if (!host) return cx.notify();
    const std::uint64_t id = host->id().value;
    // Renaming /home/a/x to y gives the folder /home/a and the target /home/a/y. For a new entry
    // edit.path is already the folder.
    const std::string folder = rename ? parent_of(edit.path).value_or(edit.path) : edit.path;
    const std::string target = host->join(folder, name);
    // TreeEdit does not say whether a renamed entry is a folder, so that is read from the folder's
    // listing, before the optimistic change replaces the entry. Without a match the entry counts
    // as a file.
    bool is_dir = edit.kind == EditKind::NewFolder;
    if (rename)
        if (const auto* list = s.listing(id, folder))
            for (const auto& e : *list)
                if (e.path == edit.path) is_dir = e.is_dir;
    const TreeChange change = rename ? TreeChange::Rename : is_dir ? TreeChange::CreateDir
                                                                   : TreeChange::CreateFile;
    s.optimistic(id, folder, change, TreeEntry{name, target, is_dir, false},
                 rename ? std::optional<std::string>(edit.path) : std::nullopt);
    if (TabCode* code = tab_code(root, app)) code->selected = target;
    const EditKind kind = edit.kind;
    const std::string from = edit.path;
    // The host id, folder and target are captured and not worked out again on landing: the window
    // may show another host by then, and the outcome must reach the listing that was changed here.
    lorv_app::hosts::HostOps::run_detached(
        lorv_app::hosts::poster_of(app),
        [host, kind, from, target]() -> Result<void> {
            switch (kind) {
                case EditKind::NewFile: return host->create_file_new(target);
                case EditKind::NewFolder: return host->create_dir(target, false);
                case EditKind::Rename: return host->rename(from, target);
            }
            return {};
        },
        land_with_root<Result<void>>(cx, [id, folder, target, kind, name, former, host](RootView& r, RootCx& c, Result<void> done) {
            App& a = c.app();
            FileTreeState& st = tree_state_of(r, a);
            if (done) {
                st.invalidate_dir(id, folder);
                // Opens from the captured host, the one the file was created on.
                if (kind == EditKind::NewFile) open_file(a, r.window_id(), host, target);
            } else {
                st.rollback(id, folder);
                // Cleared only while it is still the target, so a selection made during the wait
                // survives the failure.
                if (TabCode* code = tab_code(r, a); code && code->selected == target) code->selected.reset();
                notice_error(r, a,
                             kind == EditKind::Rename ? t_fmt(msg::CouldNotRename, {{"name", former}})
                                                      : t_fmt(msg::CouldNotCreate, {{"name", name}}),
                             done.error());
            }
            c.notify();
        }));
    cx.notify();
}

// A path without a parent is left alone: its row belongs to no folder listing that could be
// changed and later read again.
void delete_now(RootView& root, const std::string& path, bool is_dir, RootCx& cx) {
    App& app = cx.app();
    HostPtr host = window_host(root, app);
    const auto parent = parent_of(path);
    if (!host || !parent) return;
    const std::uint64_t id = host->id().value;
    const std::string name = lossy_leaf(path);
    FileTreeState& s = tree_state_of(root, app);
    s.optimistic(id, *parent, TreeChange::Remove, TreeEntry{name, path, is_dir, false});
    if (TabCode* code = tab_code(root, app); code && code->selected == path) code->selected.reset();
    lorv_app::hosts::HostOps::run_detached(
        lorv_app::hosts::poster_of(app), [host, path, is_dir] { return host->remove(path, is_dir); },
        land_with_root<Result<void>>(cx, [id, dir = *parent, name](RootView& r, RootCx& c, Result<void> done) {
            FileTreeState& st = tree_state_of(r, c.app());
            if (done) {
                st.invalidate_dir(id, dir);
            } else {
                st.rollback(id, dir);
                notice_error(r, c.app(), t_fmt(msg::CouldNotDelete, {{"name", name}}), done.error());
            }
            c.notify();
        }));
    cx.notify();
}

// A warning prompt whose first button keeps things as they are; `go` runs
// with the window's root view when the second one is chosen.
void ask(RootView& root, std::string message, std::string detail, std::string proceed, RootCx& cx,
         std::function<void(RootView&, RootCx&)> go) {
    App& app = cx.app();
    Window* w = app.window(root.window_id());
    if (!w) return;
    Prompt prompt;
    prompt.level = PromptLevel::Warning;
    prompt.message = std::move(message);
    prompt.detail = std::move(detail);
    // The order matters: the answer is the index of the button, so 1 below means `proceed`.
    prompt.buttons = {std::string(t(msg::Cancel)), std::move(proceed)};
    app.platform().prompt(&w->platform_window(), prompt,
                          [weak = cx.weak_entity(), token = app.token(), go = std::move(go)](std::optional<std::size_t> answer) {
                              // Closing the prompt without a choice gives no value, which also
                              // differs from 1 and so changes nothing.
                              if (answer != std::size_t{1}) return;
                              // The answer can come after the app has ended, so the token is
                              // checked before the app behind it is used; the weak handle covers a
                              // root view that is gone.
                              auto alive = token.lock();
                              if (!alive || !*alive) return;
                              weak.update(**alive, [&](RootView& r, RootCx& c) { go(r, c); });
                          });
}

void report_copy(RootView& root, std::vector<std::string> sources, std::string dest, DropReport report, std::uint64_t id,
                 RootCx& cx) {
    App& app = cx.app();
    // One copy can partly succeed, so the three parts of the report are handled independently:
    // what was copied refreshes the folder even when other names clashed or failed.
    if (!report.copied.empty()) tree_state_of(root, app).invalidate_dir(id, dest);
    if (!report.conflicts.empty()) {
        const auto n = report.conflicts.size();
        std::string message = n == 1 ? t_fmt(msg::ReplaceOnePrompt, {{"name", report.conflicts[0]}})
                                     : t_fmt(msg::ReplaceManyPrompt, {{"n", std::to_string(n)}});
        // On Replace the full list of sources is copied again with `replace` set, not just the
        // names that clashed.
        ask(root, std::move(message), std::string(t(msg::ReplaceDetail)), std::string(t(msg::Replace)), cx,
            [sources = std::move(sources), dest](RootView& r, RootCx& c) { copy_dropped(r, sources, dest, true, c); });
    }
    if (!report.failures.empty()) {
        const auto& [name, error] = report.failures.front();
        // One notice stands for all failures: with three of them it names the first and counts 2
        // more.
        const auto more = report.failures.size() - 1;
        std::string context = more == 0 ? t_fmt(msg::CouldNotCopyOne, {{"name", name}})
                                        : t_fmt(msg::CouldNotCopyMany, {{"name", name}, {"n", std::to_string(more)}});
        notice_error(root, app, std::move(context), error);
    }
    cx.notify();
}

}  // namespace

// Only the exact names "." and ".." are refused, so ".env" and "a..b" pass. A "/" would let the
// joined target land in a different folder from the one whose listing is changed.
NameCheck check_name(std::string_view name) {
    if (name.empty()) return NameCheck::Empty;
    if (name == "." || name == ".." || name.find('/') != std::string_view::npos || btext::contains_control(name))
        return NameCheck::Refused;
    return NameCheck::Ok;
}

void begin_edit(RootView& root, EditKind kind, const std::string& path, bool is_dir, Window& window, RootCx& cx) {
    App& app = cx.app();
    FileTreeState& s = tree_state_of(root, app);
    std::string target = path;
    if (kind != EditKind::Rename) {
        // A new entry beside /a/b.txt is made in /a, so the edit holds the folder from here on;
        // for a rename it holds the entry itself.
        if (!is_dir) target = parent_of(path).value_or(path);
        // The folder has to be open, or the new entry would be made inside a closed one and not be
        // seen.
        if (TabCode* code = tab_code(root, app)) code->expanded.insert(target);
    }
    lorv::kit::TextInputOptions options;
    options.placeholder = std::string(t(placeholder_of(kind)));
    options.size = lorv::kit::ComponentSize::Small;
    auto input = app.new_entity<TextInput>([&](Context<TextInput>& icx) { return TextInput(icx, options); });
    if (kind == EditKind::Rename) {
        input.update(app, [&](TextInput& box, Context<TextInput>& icx) { box.set_value(lossy_leaf(path), icx); });
        lorv_app::kit::try_select(window, input, lorv_app::kit::kAttempts);
    }
    if (const TextInput* box = input.read(app)) box->focus(window);
    // Ends an earlier edit before the new input is subscribed to, so that the state holds one edit
    // at most.
    s.edit.reset();
    auto sub = cx.subscribe<TextInputEvent>(input, [](RootView& r, const Entity<TextInput>& from, const TextInputEvent& e,
                                                      RootCx& rcx) {
        FileTreeState& st = tree_state_of(r, rcx.app());
        // Events of an input that is no longer the current edit are ignored, such as the blur of
        // one that was just replaced or committed.
        if (!st.edit || st.edit->input.id() != from.id()) return;
        using Kind = TextInputEvent::Kind;
        if (e.kind == Kind::Blur || e.kind == Kind::Escape) {
            st.edit.reset();
            return rcx.notify();
        }
        if (e.kind != Kind::PressEnter) return;
        // The edit leaves the state before it is committed. Losing the focus afterwards then finds
        // no edit, and a second Enter cannot send the same change twice.
        TreeEdit done = std::move(*st.edit);
        st.edit.reset();
        commit_edit(r, std::move(done), rcx);
    });
    // The subscription is stored with the edit, so resetting the edit also stops its events.
    s.edit = TreeEdit{kind, std::move(input), std::move(target), std::move(sub)};
    cx.notify();
}

void ask_delete(RootView& root, const std::string& path, bool is_dir, RootCx& cx) {
    const std::string name = lossy_leaf(path);
    // Path and kind are copied into the callback, because the row that asked may be gone when the
    // answer comes.
    ask(root, t_fmt(msg::DeletePrompt, {{"name", name}}),
        std::string(t(is_dir ? msg::DeleteFolderDetail : msg::DeleteFileDetail)), std::string(t(msg::Delete)), cx,
        [path, is_dir](RootView& r, RootCx& c) { delete_now(r, path, is_dir, c); });
}

void copy_dropped(RootView& root, std::vector<std::string> sources, std::string dest, bool replace, RootCx& cx) {
    App& app = cx.app();
    HostPtr host = window_host(root, app);
    if (sources.empty() || !host) return;
    const std::uint64_t id = host->id().value;
    // The captured host pointer keeps the host alive for the length of the copy, whatever the
    // window shows meanwhile. Unlike the other operations nothing is shown ahead: the tree changes
    // once the report is in.
    lorv_app::hosts::HostOps::run_detached(
        lorv_app::hosts::poster_of(app), [host, sources, dest, replace] { return copy_into(sources, dest, replace, *host); },
        land_with_root<Result<DropReport>>(cx, [sources, dest, id](RootView& r, RootCx& c, Result<DropReport> report) {
            if (report) report_copy(r, sources, dest, std::move(*report), id, c);
        }));
}

}  // namespace lorv_app::right_panel::file_tree
