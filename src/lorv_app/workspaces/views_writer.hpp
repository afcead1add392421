#pragma once
// views.json written behind the interface. A window's session changes
// (every tab opened, closed, moved, renamed) ask for a write with `soon`:
// the records are copied and written on the background pool, one write at
// a time, and a request made while one is under way is written after it,
// with the latest records only. The store's own changes (a window claimed
// or closed, a workspace removed) write at once with `now`, which waits for
// a write under way and is never undone by an older one finishing later.
// When the application ends, what waits or is under way is written then.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "lorv_core/config/views.hpp"
#include "lorv_ui/app.hpp"

namespace lorv_app::workspaces {

class ViewsWriter {
public:
    ViewsWriter();
    ViewsWriter(ViewsWriter&&) noexcept = default;
    ViewsWriter& operator=(ViewsWriter&&) noexcept = default;
    ~ViewsWriter();

    static ViewsWriter& of(lorv::ui::App& app);

    // The records changed: written on the background pool.
    static void soon(lorv::ui::App& app);
    // The records changed: written before this returns.
    static void now(lorv::ui::App& app);
    // Whether a write is under way or waits for one.
    bool busy() const { return in_flight_ || pending_.has_value(); }

private:
    struct Shared {
        std::mutex lock;
        std::uint64_t written = 0;  // the latest write's turn
    };
    using Views = lorv_core::config::session::WindowViews;
    // Writes unless a later turn already has.
    static void write(Shared& shared, std::uint64_t turn, const Views& views);
    void start(lorv::ui::App& app, Views views);

    std::shared_ptr<Shared> shared_;
    std::uint64_t turns_ = 0;
    bool in_flight_ = false;
    std::optional<Views> flying_;   // what the write under way writes
    std::optional<Views> pending_;  // what the next one will
};

}  // namespace lorv_app::workspaces
