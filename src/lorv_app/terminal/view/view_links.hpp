#pragma once
// The pane view's side of its links: what the pane's PaneLinks reads of the
// view (the emulator, the directories and machine of the pane, the
// settings), and opening what a link names through the platform.

#include <memory>
#include <string>
#include <vector>

#include "lorv_app/terminal/text/file_links.hpp"
#include "lorv_app/terminal/text/pane_links.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::terminal::view {

class TerminalView;

// On this platform links open with Ctrl held (or the Super key).
inline bool link_modifier(const lorv::ui::Modifiers& mods) { return mods.control || mods.platform; }

// The desktop's opener for files of this computer (a file it could run is
// shown in the file manager instead), and programs started for the
// link_file_command template.
class PlatformOpener final : public lorv_app::terminal::text::FileOpener {
public:
    explicit PlatformOpener(lorv::ui::App& app) : app_(app) {}
    lorv_core::base::Result<void> open_path(const std::string& path) override;
    lorv_core::base::Result<void> reveal_path(const std::string& path) override;
    lorv_core::base::Result<void> start(const std::vector<std::string>& argv) override;

private:
    lorv::ui::App& app_;
};

// PaneLinks reads the view through this. The view sits in its entity's
// cell, whose address stays put for the view's life; the source is made
// once the view is there and goes with it.
class ViewLinkSource final : public lorv_app::terminal::text::LinkView {
public:
    ViewLinkSource(TerminalView& view, lorv::ui::App& app, lorv::ui::EntityId id) : view_(view), app_(app), id_(id) {}

    void with_terminal(const std::function<void(const lorv_vt::Terminal&)>& f) override;
    lorv_app::terminal::text::HostId host_field() const override;
    lorv_app::terminal::text::HostId host_id() const override;
    bool cwd_is_on_host() const override;
    bool paths_are_local() const override;
    std::optional<std::string> git_cwd() const override;
    std::optional<std::string> cwd() const override;
    bool on_alt_screen() const override;
    bool link_url() const override;
    bool loopback_plan() const override;
    std::optional<std::string> parse_loopback(std::string_view word) const override;
    std::optional<std::optional<std::string>> cached_repo_root(lorv_app::terminal::text::HostId host, const std::string& dir) const override;
    std::shared_ptr<lorv_core::host::Host> lookup_host(lorv_app::terminal::text::HostId host) const override;
    lorv_app::hosts::Post poster() override;
    void repaint() override;

private:
    TerminalView& view_;
    lorv::ui::App& app_;
    lorv::ui::EntityId id_;
};

}  // namespace lorv_app::terminal::view
