#pragma once
// The commands a window's palette opens with: the fixed vocabulary in its
// groups (a "Go to Workspace N" row for each workspace there is), then one row per saved SSH profile (most used first) and one per
// other tab of the window. Built afresh at every opening.

#include <string>
#include <vector>

#include "lorv_app/palette/command.hpp"
#include "lorv_core/config/ssh_profile.hpp"

namespace lorv_app::palette {

struct RootInputs {
    // The window's tabs as their chips label them, and the active one.
    std::vector<std::string> tab_labels;
    // Each tab's folder as the tab strip would shorten it (empty: none
    // known): shown beside a label that another tab shares.
    std::vector<std::string> tab_places;
    std::size_t active = 0;
    // The saved profiles in the order they are offered.
    std::vector<lorv_core::config::ssh_profile::SshProfile> profiles;
    bool tab_bar_left = false;
    bool sidebar_collapsed = false;
    // How many workspaces a "Go to Workspace N" row reaches (nine at most).
    std::size_t workspace_count = 0;
    // The window's machine holds no server of ours: an install is offered.
    bool offer_server_install = false;
    // The active tab shows a diff, so its view rows have something to act on.
    bool diff_shown = false;
    // The shown diff has a file cut at the line cap.
    bool diff_cut = false;
    // The window's machine runs another build of our server: an update is offered.
    bool offer_server_update = false;
    // ssh was refused sign-in to it: an SSH tab is offered, and saving the
    // password its routes type when they type one.
    bool offer_ssh_tab = false;
    bool offer_save_password = false;
    // It is a saved host, which can be renamed.
    bool offer_rename_machine = false;
};

std::vector<Command> root_commands(const RootInputs& in);

}  // namespace lorv_app::palette
