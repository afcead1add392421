/*
 * Turns text and font runs into positioned glyphs in two stages. shape() walks each run cluster by
 * cluster, picks a face for each and gathers neighbours that share one; shape_item() passes each
 * such stretch to HarfBuzz and appends the result to the line. The pen and glyph count travel by
 * reference through these calls, so positions continue across faces and runs. Each item refills
 * the one buffer, so a Shaper can shape only one line at a time.
 */
#include "lorv_text/shaper.hpp"

#include <algorithm>

#include <utf8proc.h>

namespace lorv::text {

// Needs i < end, since the byte at `i` is read before any check.
std::size_t cluster_end(std::string_view text, std::size_t i, std::size_t end) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // ASCII followed by ASCII always breaks, except CR LF.
    if (byte(i) < 0x80 && (i + 1 >= end || (byte(i + 1) < 0x80 && !(byte(i) == '\r' && byte(i + 1) == '\n'))))
        return i + 1;
    // Carried from pair to pair, because some breaks depend on more than two neighbours: four
    // regional indicators in a row make two flags, not one cluster.
    utf8proc_int32_t state = 0;
    std::size_t k = i;
    char32_t prev = next_char(text.substr(0, end), k);
    while (k < end) {
        std::size_t next = k;
        const char32_t c = next_char(text.substr(0, end), next);
        if (utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev), static_cast<utf8proc_int32_t>(c),
                                             &state))
            break;
        prev = c;
        k = next;
    }
    return k;
}

Shaper::Shaper(FontDatabase& db, FontResolver& fonts) : db_(db), fonts_(fonts), buf_(hb_buffer_create()) {}

Shaper::~Shaper() { hb_buffer_destroy(buf_); }

ShapedLine Shaper::shape(std::string_view text, float size, std::span<const RunSpec> runs,
                         std::optional<float> forced) {
    ShapedLine line;
    line.font_size = size;
    line.len = text.size();
    if (runs.empty() || db_.face_count() == 0) return line;
    float pen = 0;
    std::size_t glyph_no = 0;
    std::size_t pos = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        auto& font = fonts_.get(runs[r].font);
        const auto primary = db_.face(font.primary).metrics(size);
        line.ascent = std::max(line.ascent, primary.ascent);
        line.descent = std::max(line.descent, primary.descent);
        // The last run takes whatever text is left, whatever its own length: over 10 bytes, runs
        // of 4 and 3 cover [0, 4) and [4, 10).
        const std::size_t end = r + 1 == runs.size() ? text.size() : std::min(text.size(), pos + runs[r].len);
        std::size_t item_start = pos;
        std::optional<FontId> item_face;
        for (std::size_t i = pos; i < end;) {
            const std::size_t ce = cluster_end(text, i, end);
            // A one-byte cluster that is not ASCII cannot be valid UTF-8, so its face is chosen as
            // for the replacement character.
            const FontId face = ce == i + 1 ? fonts_.face_for_char(font, static_cast<unsigned char>(text[i]) < 0x80
                                                                             ? static_cast<char32_t>(text[i])
                                                                             : U'\uFFFD')
                                            : fonts_.face_for_cluster(font, text.substr(i, ce - i));
            if (item_face && face != *item_face) {
                shape_item(text, item_start, i, *item_face, font, r, size, forced, line, pen, glyph_no);
                item_start = i;
            }
            item_face = face;
            i = ce;
        }
        // Flushes the stretch still open at the run's end; a run that covers no bytes never set a
        // face and adds nothing.
        if (item_face) shape_item(text, item_start, end, *item_face, font, r, size, forced, line, pen, glyph_no);
        pos = end;
    }
    line.width = forced ? *forced * static_cast<float>(glyph_no) : pen;
    return line;
}

void Shaper::shape_item(std::string_view text, std::size_t start, std::size_t end, FontId face_id,
                        const ResolvedFont& font, std::size_t run, float size, std::optional<float> forced,
                        ShapedLine& line, float& pen, std::size_t& glyph_no) {
    const Face& face = db_.face(face_id);
    hb_buffer_clear_contents(buf_);
    // The offsets select the item within the whole text, so the cluster values that come back are
    // already offsets into that text and need no `start` added.
    hb_buffer_add_utf8(buf_, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(start),
                       static_cast<int>(end - start));
    // Script and direction are guessed from the buffer's contents, so this must follow the adding
    // of text.
    hb_buffer_guess_segment_properties(buf_);
    // Every character keeps its own byte index (a mark is not folded into its
    // base's cluster), so callers can map glyphs back to characters.
    hb_buffer_set_cluster_level(buf_, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb_shape(face.data->hb(), buf_, font.features.data(), static_cast<unsigned>(font.features.size()));
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf_, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf_, &n);
    // Font units to pixels: at size 16 with 1000 units per em, an advance of 600 becomes 9.6.
    const float s = size / face.data->upem();
    const bool colour = face.data->colour();

    ShapedRun out;
    out.font = face_id;
    out.run = run;
    out.start = start;
    out.end = end;
    out.glyphs.reserve(n);
    for (unsigned k = 0; k < n; ++k) {
        ShapedGlyph g;
        g.font = face_id;
        g.glyph = info[k].codepoint;
        g.index = info[k].cluster;
        g.colour = colour;
        // HarfBuzz offsets grow upwards, the line's y downwards.
        g.y = -static_cast<float>(pos[k].y_offset) * s;
        if (forced) {
            // The cell comes from the glyph's number in the whole line, and the font's own advance
            // and x offset are ignored: with a forced advance of 8, the fourth glyph sits at 24.
            g.x = *forced * static_cast<float>(glyph_no);
        } else {
            g.x = pen + static_cast<float>(pos[k].x_offset) * s;
            pen += static_cast<float>(pos[k].x_advance) * s;
        }
        ++glyph_no;
        out.glyphs.push_back(g);
    }
    line.runs.push_back(std::move(out));
}

}  // namespace lorv::text
