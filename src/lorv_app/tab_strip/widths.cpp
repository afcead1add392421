/*
 * Works out tab strip, chip, sidebar and header widths from measured sizes, with lower bounds that
 * keep narrow windows usable. The functions are independent and keep no state.
 */
#include "lorv_app/tab_strip/widths.hpp"

#include <algorithm>

namespace lorv_app::tab_strip {

// With w 1000, no panels, 5 tabs and rem 16, the band is 920, the row 719, a share (719 - 24) / 5
// = 139 and the content 119. Without tabs the share stays 0, as n - 1 would wrap.
StripWidths strip_widths(float w, float r, float d, std::size_t n, float rem) {
    StripWidths s;
    s.band = w - (r + 80 + d);
    if (s.band <= 160) s.band = 160;
    s.row = r > 0 ? s.band - 130 : s.band - 201;
    if (s.row <= 80) s.row = 80;
    if (n > 0) s.share = std::max(0.f, (s.row - 6.f * static_cast<float>(n - 1)) / static_cast<float>(n));
    s.content = std::max(0.f, s.share - 2 - 1.125f * rem);
    return s;
}

ChipFit fit_chip(const ChipMeasures& m) {
    ChipFit f;
    const float room = std::max(m.content - (m.hint ? 26.f : 0.f), 0.f);
    f.need = m.identity > 0 ? m.identity + 6 : 0;
    const float dir_need = m.directory > 0 ? m.directory + 6 : 0;
    // Git is the first to go: it stays only if the marks, the whole identity and the whole
    // directory fit beside it.
    f.git = m.git > 0 && m.git + 6 + m.marks + f.need + dir_need <= room;
    f.room = std::max(room - m.marks - (f.git ? m.git + 6 : 0), 0.f);
    if (m.directory > 0) {
        const float rd = std::max(f.room - f.need, 0.f);
        if (m.directory + 6 <= rd)
            f.dir = DirForm::Whole;
        else if (m.last < m.directory && m.ellipsis + (m.directory - m.last) + 6 <= rd)
            f.dir = DirForm::ShortEnd;
        else if (m.last + 6 <= rd)
            f.dir = DirForm::Last;
    }
    if (m.identity > 0) {
        // A placed directory has already left room for the whole identity, so no second check is
        // needed.
        if (f.dir != DirForm::None || m.identity + 6 <= f.room)
            f.identity = IdentityForm::Whole;
        else if (m.ellipsis + 6 <= f.room)
            f.identity = IdentityForm::Middle;
    }
    return f;
}

float marks_width(bool ssh, bool avatar, bool zoom, bool broadcast) {
    float sum = 0;
    int count = 0;
    for (auto [on, w] : {std::pair{ssh, 6.f}, {avatar, 18.f}, {zoom, 16.f}, {broadcast, 16.f}})
        if (on) {
            sum += w;
            ++count;
        }
    return count >= 2 ? sum + 6.f * static_cast<float>(count - 1) : sum;
}

float sidebar_px(float live, float w, float reserved) {
    // The floor of 180 also keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    const float max = std::max(std::min(w - 360 - reserved, w * 0.5f), 180.f);
    return std::clamp(live, 180.f, max);
}

HeaderWidths header_widths(float sidebar, bool custom, std::optional<float> count_w, std::optional<float> git_w) {
    float a = sidebar - 41 - (custom ? 18.f : 0.f);
    if (count_w) a -= *count_w + 6;
    HeaderWidths h;
    h.header = std::max(a, 40.f);
    h.label = h.header;
    // The branch takes at most half the header: 150 wanted out of 200 leaves the label 100.
    if (git_w) h.label = std::max(h.header - std::min(*git_w, h.header * 0.5f), 40.f);
    return h;
}

float row_title_budget(float sidebar, bool badge, bool zoomed) {
    return std::max(sidebar - 1 - 8 - 16 - 22 - 8 - (badge ? 30.f : 0.f) - (zoomed ? 24.f : 0.f), 48.f);
}

}  // namespace lorv_app::tab_strip
