#pragma once
// The pane's reader thread "lorv-remote-reader": reads the server's frames
// from the pane's socket, feeds shell output into the emulator, keeps the
// pane's records up to date and wakes the view through the event proxy.
// While its pane is the one typed into, the thread parks and the interface
// loop reads the link in its stead (read_seat.hpp). It never writes to the
// socket.

#include <memory>
#include <thread>

#include "lorv_app/terminal/images/decode_worker.hpp"
#include "lorv_app/terminal/link/event_proxy.hpp"
#include "lorv_app/terminal/link/pane_state.hpp"
#include "lorv_app/terminal/link/read_seat.hpp"
#include "lorv_app/terminal/link/remote_terminal.hpp"

namespace lorv_app::terminal::link {

struct ReaderSetup {
    SharedTerm term;
    EventProxy proxy;
    UnixStream socket;  // the thread's own descriptor; closed when it ends
    Bytes pending;      // bytes read past the server's first answer
    std::shared_ptr<PaneState> state;
    bool attached = false;
    // A fresh shell under the screen the window still shows: the banner
    // put below that screen (kept_screen.hpp).
    std::optional<std::string> keep_banner{};
    // Hands the link to the interface loop and back (read_seat.hpp).
    std::shared_ptr<ReadSeat> seat;
    lorv_app::terminal::images::ImageDecoder decode = lorv_app::terminal::images::decode_image;
};

// Starts the thread; fails when it cannot be created.
Result<std::thread> spawn_reader(ReaderSetup setup);

}  // namespace lorv_app::terminal::link
