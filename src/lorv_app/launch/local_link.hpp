#pragma once
// The interface's control link to the local server, kept alive by a
// supervisor every 250 ms. Over it the interface registers as one that
// takes open requests, so that a second lorv-app (or `lorv PATH`) hands its
// path or URL to this one.

#include <memory>
#include <optional>
#include <string>

#include "lorv_core/config/views.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::launch {

class UrlQueue;

// Starts the supervisor once per application. Open requests that arrive go
// to the URL task when they hold a URL, else open a tab in that folder.
void install_local_link(lorv::ui::App& app, std::shared_ptr<UrlQueue> urls);

// The local server was restarted: the link to its old process is dropped
// (the supervisor's next tick connects to the one that answers now), and
// tree sync stops using it.
void drop_local_link(lorv::ui::App& app);

// Carries out one open request the server pushed: a workspace of this
// computer opens in its window (one is opened for it when none shows it).
void handle_gui_open(lorv::ui::App& app, UrlQueue& urls, const std::optional<std::string>& path,
                     const std::optional<lorv_core::config::session::WorkspaceId>& workspace = std::nullopt);

}  // namespace lorv_app::launch
