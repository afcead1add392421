#pragma once
// A window's part in its workspace's tree sync: the window's tabs as the
// sync reads them, kept in step with `LorvApp` in both directions. Every
// session save pushes the window's edits (splits, closes, ratios, tab
// moves) to the machine; deltas made elsewhere and rebuilds from the
// machine's tree come back into the window's tabs. Made with the window's
// root view and gone with it. Interface thread only.

#include <memory>

#include "lorv_app/layout_sync/sync_env.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::window::model {

class LorvApp;

class TreeLink : public layout_sync::SyncedWindow {
public:
    TreeLink(lorv::ui::WeakEntity<LorvApp> root, layout_sync::WorkspaceId ws)
        : SyncedWindow(std::move(ws)), root_(std::move(root)) {}

    lorv_core::base::Result<layout_sync::PaneSlot> attach(lorv::ui::App& app, layout_sync::PaneId pane,
                                                          const layout_sync::machine::PaneRecord* record) override;
    void reused(lorv::ui::App& app, const layout_sync::PaneSlot& slot) override;
    void read_window(lorv::ui::App& app) override;
    void refresh(lorv::ui::App& app) override;
    void notify(lorv::ui::App& app, std::string text) override;
    void open_parked(lorv::ui::App& app, layout_sync::ParkedOpen request) override;

private:
    lorv::ui::WeakEntity<LorvApp> root_;
    friend std::shared_ptr<TreeLink> link_tree_sync(lorv::ui::Context<LorvApp>& cx, const layout_sync::WorkspaceId& ws);
    lorv::ui::Subscription saved_;
};

// Registers a window being built with the tree sync; every save of its
// session then synchronises it.
std::shared_ptr<TreeLink> link_tree_sync(lorv::ui::Context<LorvApp>& cx, const layout_sync::WorkspaceId& ws);

}  // namespace lorv_app::window::model
