#pragma once
// The New Worktree card over a window: a worktree name, a new branch and a
// start point for a linked worktree of the shown repository, created on
// its machine off the interface thread, then a terminal tab in it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/scm/tab/panel.hpp"
#include "lorv_core/git/worktree.hpp"

namespace lorv_app::scm::tab {

struct WorktreePrompt {
    std::shared_ptr<lorv_core::host::Host> host;
    Path repository;
    Path preview_base;
    lorv::ui::Entity<lorv::kit::TextInput> name, branch, start;
    std::vector<lorv::ui::Subscription> subscriptions;
    bool submitting = false;
};

// The request from the three fields as typed: the name, else the branch,
// names both; the start point is HEAD when left empty. None when neither
// a name nor a branch is given.
std::optional<lorv_core::git::worktree::WorktreeRequest> worktree_request(std::string_view name, std::string_view branch,
                                                                          std::string_view start);
// The folder the preview shows in front of the name.
Path preview_path(const Path& base, std::string_view name, std::string_view branch);

std::optional<WorktreePrompt>& worktree_prompt(App& app, lorv::ui::WindowId window);
// Opens the card for the repository the window shows; an open card stays.
void open_worktree_prompt(RootView& root, Window& window, RootCx& cx);
void submit_worktree_prompt(RootView& root, RootCx& cx);
void close_worktree_prompt(RootView& root, Window& window, RootCx& cx);
std::optional<AnyElement> render_worktree_prompt_overlay(RootView& root, Window& window, RootCx& cx);

}  // namespace lorv_app::scm::tab
