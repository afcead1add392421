#include "lorv_app/terminal/link/kept_screen.hpp"

#include <algorithm>
#include <string_view>

#include "lorv_core/server/replay_ring.hpp"
#include "lorv_vt/processor.hpp"
#include "lorv_vt/terminal.hpp"

namespace lorv_app::terminal::link {

namespace {

std::string_view text_of(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The server's restored screen ends in its mode resets and a dim banner
// line; an earlier restore inside the saved copy has the same shape, so the
// last one counts.
std::optional<std::pair<std::size_t, std::size_t>> last_banner(std::string_view text) {
    static const std::string opening = lorv_core::server::pane::restore_preamble(std::nullopt) + "\r\n\x1b[2m";
    constexpr std::string_view closing = "\x1b[0m\r\n";
    const auto at = text.rfind(opening);
    if (at == std::string_view::npos) return std::nullopt;
    const auto end = text.find(closing, at + opening.size());
    if (end == std::string_view::npos) return std::nullopt;
    return std::pair{at, end + closing.size()};
}

}  // namespace

void KeptScreen::hold(std::vector<std::uint8_t> bytes) {
    if (auto banner = last_banner(text_of(bytes)))
        restored_end_ = Mark{held_.size(), banner->first, banner->second};
    held_.push_back(Held{size_, std::move(bytes)});
}

int KeptScreen::server_lines(const Mark& mark) const {
    lorv_vt::Config config;
    config.scrollback = std::size_t(1) << 20;  // more than a saved copy's bytes make lines
    const auto& first = held_.front().size;
    lorv_vt::Terminal scratch(std::max<int>(first.rows, 1), std::max<int>(first.cols, 1), config, nullptr);
    lorv_vt::Processor parser;
    for (std::size_t i = 0; i <= mark.piece; ++i) {
        const auto& h = held_[i];
        scratch.resize(std::max<int>(h.size.rows, 1), std::max<int>(h.size.cols, 1));
        const std::size_t upto = i == mark.piece ? mark.start : h.bytes.size();
        parser.advance(scratch, std::span(h.bytes).first(upto));
    }
    parser.stop_sync(scratch);
    return lines_held(scratch.history_size(), scratch.cursor().line);
}

KeptScreen::Choice KeptScreen::choose(int kept_lines, int kept_columns) const {
    Choice out;
    if (restored_end_ && server_lines(*restored_end_) > kept_lines) {
        out.reset = true;
        for (const auto& h : held_) out.feed.push_back(Piece{h.size, h.bytes});
        return out;
    }
    const std::string preamble =
        lorv_core::server::pane::restore_preamble(banner_, std::size_t(std::max(kept_columns, 1)));
    out.feed.push_back(Piece{std::nullopt, std::vector<std::uint8_t>(preamble.begin(), preamble.end())});
    // Sizes of the replay are the server's guesses before the pane was laid
    // out; the window's own size follows from its layout.
    const std::size_t from = restored_end_ ? restored_end_->piece : 0;
    for (std::size_t i = from; i < held_.size(); ++i) {
        const auto& bytes = held_[i].bytes;
        const std::size_t skip = restored_end_ && i == restored_end_->piece ? restored_end_->end : 0;
        if (skip < bytes.size())
            out.feed.push_back(Piece{std::nullopt, std::vector<std::uint8_t>(bytes.begin() + std::ptrdiff_t(skip), bytes.end())});
    }
    return out;
}

}  // namespace lorv_app::terminal::link
