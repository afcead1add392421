#pragma once
// The command palette of one window: a dimmed backdrop with a panel at the
// top holding a searchable list, which shows the root command list, the
// theme list or the SSH connect list in turn. The view runs nothing
// itself: it reports the user's choice as a `PaletteEvent` to the window
// that opened it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lorv_app/palette/search.hpp"
#include "lorv_kit/searchable_list.hpp"
#include "lorv_ui/lorv_ui.hpp"

namespace lorv_app::palette {

enum class PaletteMode : std::uint8_t { Commands,
                                        ThemeList,
                                        SshConnect };

struct PaletteEvent {
    enum class Kind : std::uint8_t { Run,
                                     Dismiss,
                                     PreviewTheme,
                                     EndPreview };
    Kind kind = Kind::Dismiss;
    CommandKind command{};    // Run
    std::uint64_t theme = 0;  // PreviewTheme
};

class PaletteView {
public:
    PaletteView(lorv::ui::Context<PaletteView>& cx, std::vector<Command> commands, lorv::ui::WindowId window);

    lorv::ui::AnyElement render(lorv::ui::Window& window, lorv::ui::Context<PaletteView>& cx);
    // Moves the keyboard focus into the list's query.
    void focus(lorv::ui::Window& window, lorv::ui::App& app) const;

    PaletteMode mode = PaletteMode::Commands;
    std::optional<std::uint64_t> preview;
    std::vector<Command> commands;
    lorv::ui::Entity<lorv::kit::SearchableList> list;

    const PaletteModel& model(lorv::ui::App& app) const;
    void on_list_event(const lorv::kit::ListEvent& event, lorv::ui::Context<PaletteView>& cx);

private:
    void replace_list(PaletteModel model, std::optional<RowPosition> select, lorv::ui::Context<PaletteView>& cx);
    void build_root_list(lorv::ui::Context<PaletteView>& cx);
    void open_theme_list(lorv::ui::Context<PaletteView>& cx);
    void open_connect_list(lorv::ui::Context<PaletteView>& cx);
    // The edit key on a profile or target row; false when it does not apply.
    bool edit_selected(lorv::ui::Context<PaletteView>& cx);

    lorv::ui::WindowId window_;
    lorv::ui::Subscription list_subscription_;
};

}  // namespace lorv_app::palette
