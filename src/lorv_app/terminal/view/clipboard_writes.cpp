/*
 * Takes queued clipboard images from a pane's programs one at a time, checks each on a background
 * task, and finishes on the view's side. A valid image goes to the clipboard and is answered with
 * DONE, a refused one is logged and answered with EINVAL, and then the next is polled. An
 * in-flight flag keeps the checks from overlapping, and the link generation ties a result to the
 * link it came from.
 */
#include "lorv_app/terminal/view/clipboard_writes.hpp"

#include <optional>
#include <span>

#include "lorv_app/terminal/images/image_decode.hpp"
#include "lorv_app/terminal/view/view.hpp"
#include "lorv_core/base/log.hpp"

namespace lorv_app::terminal::view {

namespace pt = lorv_app::terminal::link;
namespace clip = lorv_core::server::sniff::clipboard;

namespace {

// Compared byte for byte: no case folding, no parameters.
std::optional<lorv_app::terminal::images::EncodedFormat> format_of(std::string_view mime) {
    // Two names lead to Jpeg, so "image/jpg" passes the signature check below just as "image/jpeg"
    // does.
    static constexpr std::pair<std::string_view, lorv_app::terminal::images::EncodedFormat> kTypes[] = {
        {"image/png", lorv_app::terminal::images::EncodedFormat::Png},
        {"image/jpeg", lorv_app::terminal::images::EncodedFormat::Jpeg},
        {"image/jpg", lorv_app::terminal::images::EncodedFormat::Jpeg},
        {"image/gif", lorv_app::terminal::images::EncodedFormat::Gif},
        {"image/webp", lorv_app::terminal::images::EncodedFormat::WebP},
    };
    for (const auto& [name, format] : kTypes)
        if (name == mime) return format;
    return std::nullopt;
}

}  // namespace

// The checks run from cheapest to dearest: the declared type, then the signature, then a full
// decode. The first to fail gives the reason.
std::expected<ClipboardImage, std::string> validate_clipboard_image(clip::ClipboardWrite write) {
    const auto format = format_of(write.mime);
    if (!format) return std::unexpected("unsupported image MIME type");
    std::vector<std::uint8_t> bytes(write.data.begin(), write.data.end());
    // The bytes must be what the type claims: JPEG data declared as "image/png" is refused here,
    // before any decoding.
    if (lorv_app::terminal::images::sniff_format(bytes) != format) return std::unexpected("image signature does not match its MIME type");
    // Decoded once as a check, within the image limits; the pixels are dropped.
    if (!lorv_app::terminal::images::decode_encoded(bytes))
        return std::unexpected(fmt::format("invalid or oversized image: {}",
                                           "it does not decode, or exceeds 16384 pixels a side or 256 MiB of pixels"));
    // The bytes go on as they were sent, not re-encoded from the decoded pixels.
    return ClipboardImage{std::move(write.mime), std::move(bytes)};
}

void TerminalView::poll_remote_clipboard_write(Context<TerminalView>& cx) {
    // Returning here loses nothing: the entry stays queued, and the running check polls again when
    // it finishes.
    if (clipboard_write_in_flight) return;
    std::optional<clip::ClipboardWrite> next;
    // The queue is held only long enough to move one entry out; the work starts afterwards.
    terminal.state->clipboard_writes.with([&](auto& queue) {
        if (queue.empty()) return;
        next = std::move(queue.front());
        queue.pop_front();
    });
    if (!next) return;
    clipboard_write_in_flight = true;
    clipboard_write_generation = link_generation;
    // Copied now, because `next` is moved into the background task and the reply still needs the
    // id.
    const auto id = next->id;
    using Checked = std::shared_ptr<std::expected<ClipboardImage, std::string>>;
    cx.template spawn_background<Checked>(
          [write = std::move(*next)]() mutable {
              return std::make_shared<std::expected<ClipboardImage, std::string>>(validate_clipboard_image(std::move(write)));
          },
          [id](TerminalView& v, Checked checked, Context<TerminalView>& cx) {
              // A relink while the image was checked abandons it without a reply.
              if (!v.clipboard_write_in_flight || v.clipboard_write_generation != v.link_generation) return;
              // Must be cleared before the poll at the end, which would otherwise return at once
              // and leave the queue waiting.
              v.clipboard_write_in_flight = false;
              v.terminal.state->clipboard_write_pending.store(false);
              std::string_view status = "DONE";
              if (*checked) {
                  cx.write_to_clipboard(lorv::ui::ClipboardItem{
                      {lorv::ui::ClipboardEntry::of_image((*checked)->mime, std::move((*checked)->bytes))}});
              } else {
                  status = "EINVAL";
                  lorv_core::base::log::warn("lorv_app::terminal::view", "refusing remote clipboard image: {}", checked->error());
              }
              // Sent for accepted and refused images alike, with the id only if the request had
              // one.
              v.send_input(clip::response_for("write", id ? std::optional<std::string_view>(*id) : std::nullopt, status));
              v.poll_remote_clipboard_write(cx);
          })
        .detach();
}

}  // namespace lorv_app::terminal::view
