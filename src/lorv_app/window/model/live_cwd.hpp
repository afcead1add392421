#pragma once
// Where a tab opened beside a pane starts, found without holding up the
// interface. While a command runs in a pane of this computer, the folder its
// foreground job is really in (the shell may have left the one its prompt
// reported) is asked of the server, which reads the whole process table to
// answer: with a thousand shells that takes longer than a frame. So what the
// pane last reported is read on the interface thread, and the question is
// asked on the background pool by the new pane's spawn, which starts the
// shell once it has the answer; the tab and its placeholder show at once.

#include <cstdint>
#include <optional>
#include <string>

namespace lorv_app::terminal::view {
class TerminalView;
}

namespace lorv_app::window::model {

struct LiveCwd {
    std::uint64_t pane_id = 0;
    std::optional<std::string> reported;  // the folder the pane last reported
    bool ask = false;                     // a command runs in a pane of this computer

    // Interface thread.
    static LiveCwd of(const terminal::view::TerminalView& view);
    // The foreground job's folder when it is to be asked and the server
    // answers in time, else the reported one. Background pool.
    std::optional<std::string> resolve() const;
};

}  // namespace lorv_app::window::model
