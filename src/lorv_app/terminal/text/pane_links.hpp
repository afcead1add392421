#pragma once
// The links of one pane: the hover link the grid paints, the link found at
// a click, the directories relative paths are tried under, and the probes
// that ask the pane's host which paths exist. Lives beside its pane view on
// the interface thread; answers from the host-operation pool land back
// there and are dropped once the pane has gone.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "lorv_app/terminal/text/link_paths.hpp"
#include "lorv_app/terminal/text/link_probe.hpp"
#include "lorv_app/terminal/text/link_resolve.hpp"
#include "lorv_app/hosts/host_ops.hpp"
#include "lorv_vt/terminal.hpp"

namespace lorv_app::terminal::text {

// What the pane view tells its links.
class LinkView {
public:
    virtual ~LinkView() = default;
    // Runs `f` with the pane's emulator locked.
    virtual void with_terminal(const std::function<void(const lorv_vt::Terminal&)>& f) = 0;
    // The view's host id field (0 is this computer).
    virtual HostId host_field() const = 0;
    // The host the pane's shell and files are reached under (an SSH hop
    // inside the pane has one of its own).
    virtual HostId host_id() const = 0;
    virtual bool cwd_is_on_host() const = 0;
    virtual bool paths_are_local() const = 0;
    virtual std::optional<std::string> git_cwd() const = 0;
    virtual std::optional<std::string> cwd() const = 0;
    virtual bool on_alt_screen() const = 0;
    // The link_url setting.
    virtual bool link_url() const = 0;
    // Localhost links of this pane are forwarded.
    virtual bool loopback_plan() const = 0;
    // The normalized loopback address a word stands for, if it is one.
    virtual std::optional<std::string> parse_loopback(std::string_view word) const = 0;
    // The application's repository-root cache: the root of a directory
    // (none when it lies in no repository), or nothing when not known.
    virtual std::optional<std::optional<std::string>> cached_repo_root(HostId host, const std::string& dir) const = 0;
    virtual std::shared_ptr<lorv_core::host::Host> lookup_host(HostId host) const = 0;
    // Posts tasks to the interface thread; callable from any thread, also
    // after the view has gone (the landing then finds the links gone).
    virtual lorv_app::hosts::Post poster() = 0;
    virtual void repaint() = 0;
};

// A cell of the visible window: column, and row (0 the top visible row).
struct ViewCell {
    int col = 0;
    int row = 0;
    bool operator==(const ViewCell&) const = default;
};

class PaneLinks : public std::enable_shared_from_this<PaneLinks> {
public:
    // `view` owns the result and outlives it.
    static std::shared_ptr<PaneLinks> create(LinkView& view);

    // The link at a cell of the visible window; sends the probes it queued.
    LinkResolution resolve_link_at(ViewCell cell, bool loopback_plan);
    // Follows the pointer: updates the hover link, repainting when it
    // changed. Does nothing while the pointer stays on the cell with the
    // same modifier state.
    void hover_link_at(ViewCell cell, bool modifier);
    // The link modifier went down or up without the pointer moving.
    void modifier_changed(bool modifier);
    // The pointer left the grid, or the grid changed size: no hover link
    // until the pointer moves over one again.
    void forget_hover();
    const std::optional<HoverLink>& hover_link() const { return hover_link_; }

    // The pane's roots; may start a repository-root request.
    LinkRoots link_roots();
    // Sends the queued probes to the pane's host in one job.
    void flush_link_probes();

    // The link recorded at the last secondary click (see FileLinkActions).
    const std::optional<LinkTarget>& context_link() const { return context_link_; }
    void set_context_link(std::optional<LinkTarget> link) { context_link_ = std::move(link); }

    const LinkProbeCache& probes() const { return probes_; }

private:
    explicit PaneLinks(LinkView& view) : view_(view) {}
    void clear_hover();
    void request_repo_root(std::string base, std::shared_ptr<lorv_core::host::Host> host);
    // After an answer: the hover at the last point again.
    void hover_again();

    LinkView& view_;
    std::optional<ViewCell> hover_pos_;
    bool modifier_ = false;
    std::optional<HoverLink> hover_link_;
    // A base directory and its repository root (none: in no repository).
    std::optional<std::pair<std::string, std::optional<std::string>>> root_cache_;
    bool repo_root_requested_ = false;
    LinkProbeCache probes_;
    std::optional<LinkTarget> context_link_;
};

}  // namespace lorv_app::terminal::text
