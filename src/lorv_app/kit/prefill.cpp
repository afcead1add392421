/*
 * Sends a select-all to the input box on the next frame and repeats it on later frames until a
 * selection exists or the tries run out; an empty box uses them all.
 */
#include "lorv_app/kit/prefill.hpp"

#include "lorv_kit/actions.hpp"

namespace lorv_app::kit {

void try_select(lorv::ui::Window& window, lorv::ui::Entity<lorv::kit::TextInput> input, std::uint8_t attempts) {
    window.on_next_frame([input, attempts](lorv::ui::Window& w, lorv::ui::App& app) {
        const lorv::kit::TextInput* box = app.read(input);
        if (!box) return;
        lorv::ui::FocusHandle handle = box->focus_handle();
        if (w.focus_chain_contains(handle.id(), handle.id()))
            w.dispatch_action(lorv::kit::actions::SelectAll{}, &handle);
        // Read again, because the dispatched action may have changed or removed the box.
        box = app.read(input);
        if (box && box->buffer().selection().empty() && attempts > 1) try_select(w, input, static_cast<std::uint8_t>(attempts - 1));
    });
    window.refresh();
}

}  // namespace lorv_app::kit
