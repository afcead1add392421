// The reader's side of inline images: each image is queued for the pane's
// decode worker with the cell it belongs at; deletions reach both the queue
// and the placed images.

#include "lorv_app/terminal/images/image_anchor.hpp"
#include "lorv_app/terminal/link/reader_impl.hpp"

namespace lorv_app::terminal::link {

namespace kg = lorv_core::server::sniff::kitty_graphics;

PaneReader::Flow PaneReader::on_image(Bytes payload) {
    auto image = kg::Image::decode_frame_owned(std::string(payload.begin(), payload.end()));
    if (!image) return Flow::Go;
    const std::uint32_t cell = state_->cell_pixels.load(std::memory_order_relaxed);
    const auto cells = lorv_app::terminal::images::image_cells(*image, cell >> 16, cell & 0xffff);
    lorv_app::terminal::images::ImageAnchor anchor;
    {
        auto t = term_->lock();
        if (closing()) return Flow::End;
        anchor = lorv_app::terminal::images::image_anchor(*t);
        if (cells) lorv_app::terminal::images::move_cursor_past_image(*t, *cells);
    }
    wake();
    decoder_->enqueue(std::move(*image), anchor.line, anchor.column);
    return Flow::Go;
}

void PaneReader::on_delete_image(const Bytes& payload) {
    auto selector = lorv_app::terminal::images::ImageSelector::from_payload(payload);
    if (!selector) return;
    decoder_->remove(*selector);
    wake();
}

}  // namespace lorv_app::terminal::link
