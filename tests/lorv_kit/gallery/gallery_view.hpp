#pragma once
// Every component of the kit on one page, for looking at: the Qt layer's
// tests render it to pictures in light and dark, the kit's tests check
// that it draws.

#include "lorv_kit/all.hpp"

#include <memory>
#include <string>
#include <vector>

namespace lorv::kit::gallery {

class GalleryView {
public:
    explicit GalleryView(ui::Context<GalleryView>& cx);
    ui::AnyElement render(ui::Window& window, ui::Context<GalleryView>& cx);

    // The values the controls show.
    bool wrap = true;
    bool agree = false;
    bool notify = true;
    std::size_t radio = 1;
    std::size_t segment = 0;
    ui::Entity<TextInput> name, search, password, notes, small;
    ui::Entity<SearchableList> list;
    ui::ScrollHandle scroll;
    ListState lines{2000, 22};
    float volume = 40, frequency = 440, low = 20, high = 70;
    std::optional<std::size_t> theme_choice = 0;
    bool modal = false;

private:
    ui::AnyElement controls(ui::Window& window, ui::Context<GalleryView>& cx);
    ui::AnyElement buttons(ui::Window& window, ui::Context<GalleryView>& cx);
    ui::AnyElement indicators(ui::Window& window, ui::Context<GalleryView>& cx);
    ui::AnyElement inputs(ui::Window& window, ui::Context<GalleryView>& cx);
    ui::AnyElement lists(ui::Window& window, ui::Context<GalleryView>& cx);
    ui::AnyElement overlays(ui::Window& window, ui::Context<GalleryView>& cx);
};

// Opens the gallery in a window of `size`, inside the kit's root view.
ui::WindowId open_gallery(ui::App& app, ui::Size size = {1180, 1460});

}  // namespace lorv::kit::gallery
