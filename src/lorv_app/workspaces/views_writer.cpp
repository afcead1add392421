/*
 * Saves copies of the window records, numbering each write on the interface thread so that order
 * is decided there and not by the pool. soon starts a write or replaces pending_, and a finished
 * write starts the pending one. now and the destructor write directly with a higher turn. The lock
 * in Shared makes turn check and save one step.
 */
#include "lorv_app/workspaces/views_writer.hpp"

#include "lorv_app/workspaces/workspace_store.hpp"

namespace lorv_app::workspaces {

using lorv::ui::App;

ViewsWriter::ViewsWriter() : shared_(std::make_shared<Shared>()) {}

// A moved-from writer, such as the temporary handed to set_global, has no shared_ and must write
// nothing.
ViewsWriter::~ViewsWriter() {
    // A write the pool has not started yet may never run now: the latest
    // records are written here, and the pool's write, if it comes, is older.
    if (!shared_) return;
    if (pending_)
        write(*shared_, ++turns_, *pending_);
    else if (in_flight_ && flying_)
        write(*shared_, ++turns_, *flying_);
}

ViewsWriter& ViewsWriter::of(App& app) {
    if (!app.has_global<ViewsWriter>()) app.set_global(ViewsWriter{});
    return *app.try_global<ViewsWriter>();
}

void ViewsWriter::write(Shared& shared, std::uint64_t turn, const Views& views) {
    std::lock_guard guard(shared.lock);
    // If now has saved turn 5, a pool write holding turn 4 stops here.
    if (turn <= shared.written) return;
    shared.written = turn;
    views.save();
}

void ViewsWriter::soon(App& app) {
    const auto* views = WorkspaceStore::read(app);
    if (!views) return;
    ViewsWriter& w = of(app);
    if (w.in_flight_) {
        w.pending_ = *views;
        return;
    }
    w.start(app, *views);
}

void ViewsWriter::now(App& app) {
    const auto* views = WorkspaceStore::read(app);
    if (!views) return;
    ViewsWriter& w = of(app);
    // Whatever was waiting is older than the records written next.
    w.pending_.reset();
    write(*w.shared_, ++w.turns_, *views);
}

void ViewsWriter::start(App& app, Views views) {
    in_flight_ = true;
    flying_ = views;
    app.spawn_background<bool>(
           [shared = shared_, turn = ++turns_, views = std::move(views)] {
               write(*shared, turn, views);
               return true;
           },
           [](bool, App& a) {
               ViewsWriter& w = of(a);
               w.in_flight_ = false;
               w.flying_.reset();
               if (auto next = std::exchange(w.pending_, std::nullopt)) w.start(a, std::move(*next));
           })
        .detach();
}

}  // namespace lorv_app::workspaces
