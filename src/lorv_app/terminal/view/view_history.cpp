// The pane's shell history as its state poll keeps it: the scope the pane
// is in, what the history asks of the pane, and the loopback plan of its
// links.

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_app/hosts/host_registry.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::terminal::view {

namespace registry = lorv_app::hosts;

namespace {

// The pane as its history sees it. Owned by the view, which sits still in
// its entity by the time this is made.
class ViewHistorySession final : public lorv_app::terminal::text::HistorySession {
public:
    ViewHistorySession(TerminalView& view, App& app, lorv::ui::EntityId id) : view_(view), app_(app), id_(id) {}

    std::optional<std::string> remote_target() const override {
        auto context = view_.terminal.remote_context();
        return context ? std::optional(context->target) : std::nullopt;
    }
    lorv_app::terminal::text::HostId host_id() const override { return lorv_app::terminal::text::HostId{view_.host_id}; }
    std::uint64_t prompt_seq() const override { return view_.terminal.prompt_seq(); }
    bool at_prompt() const override { return view_.terminal.at_prompt(); }
    std::optional<std::int32_t> last_exit() const override {
        std::optional<std::int32_t> exit;
        view_.terminal.state->shell_state.with([&](const lorv_app::terminal::link::ShellState& s) { exit = s.last_exit; });
        return exit;
    }
    std::shared_ptr<lorv_core::host::Host> lookup_host(lorv_app::terminal::text::HostId host) const override {
        const auto* hosts = app_.try_global<std::optional<registry::HostRegistry>>();
        return registry::HostRegistry::lookup(hosts ? *hosts : std::optional<registry::HostRegistry>{}, host);
    }
    // The homes of other machines' links are not recorded yet.
    std::optional<std::string> host_home(lorv_app::terminal::text::HostId) const override { return std::nullopt; }
    lorv_app::hosts::Post poster() override {
        return [dispatcher = &app_.dispatcher()](std::function<void()> f) { dispatcher->post_main(std::move(f)); };
    }
    void redraw() override { app_.notify(id_); }

private:
    TerminalView& view_;
    App& app_;
    lorv::ui::EntityId id_;
};

}  // namespace

lorv_app::terminal::text::PaneHistory& TerminalView::pane_history(Context<TerminalView>& cx) {
    if (!history) {
        history_session_ = std::make_unique<ViewHistorySession>(*this, cx.app(), cx.entity_id());
        history = lorv_app::terminal::text::PaneHistory::create(*history_session_);
    }
    return *history;
}

void TerminalView::follow_history_scope(Context<TerminalView>& cx) { pane_history(cx).follow_scope(); }

bool TerminalView::loopback_plan(App& app) const {
    const auto* c = app.try_global<lorv_app::config::Config>();
    if (c && !c->ssh_loopback_forward) return false;
    // A routed pane's workspace is reached through a local program (only
    // those can be routed); a workspace that cannot be routed has no
    // connection to forward through.
    if (std::holds_alternative<lorv_app::terminal::link::PaneRoute::Routed>(terminal.route.kind)) return true;
    if (std::holds_alternative<lorv_app::terminal::link::PaneRoute::Unroutable>(terminal.route.kind))
        lorv_core::base::log::warn("lorv_app::terminal::view",
                                   "remote workspace has no connection spec; not forwarding localhost links");
    return false;
}

}  // namespace lorv_app::terminal::view
