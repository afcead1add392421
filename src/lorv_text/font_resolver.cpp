/*
 * Chooses the face that draws each cluster of text for a requested font. intern() turns a Font
 * into a ResolvedFont holding its primary face, shaping features and fallback chain, and the other
 * methods work on that record. face_for_cluster() tries the emoji face where one is wanted, then
 * the primary face, the chain in order, and finally any font with the first character. Chain
 * families are looked up on first need, and answers for single characters are remembered in the
 * record.
 */
#include "lorv_text/font_resolver.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <utf8proc.h>

namespace lorv::text {

namespace {

constexpr char32_t kZwj = 0x200D;
constexpr char32_t kTextSelector = 0xFE0E;
constexpr char32_t kEmojiSelector = 0xFE0F;

// Characters a face need not have for a cluster to be its: joiners,
// selectors and other default-ignorables, which shapers drop or hide.
bool ignorable(char32_t c) {
    return c == kZwj || c == 0x200C || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// A cluster shown as a colour emoji: a character with emoji presentation
// (unless followed by the text selector), or any emoji character followed
// by the emoji selector or a skin tone, or joined with another.
bool wants_emoji(std::string_view cluster) {
    // The first character decides, and later ones can change the outcome. U+2764 alone is text,
    // but followed by U+FE0F it is an emoji; U+1F600 is an emoji alone, but followed by U+FE0E it
    // is text.
    std::size_t i = 0;
    const char32_t first = next_char(cluster, i);
    bool emoji_presentation = u_hasBinaryProperty(static_cast<UChar32>(first), UCHAR_EMOJI_PRESENTATION);
    const bool emoji = u_hasBinaryProperty(static_cast<UChar32>(first), UCHAR_EMOJI);
    while (i < cluster.size()) {
        const char32_t c = next_char(cluster, i);
        if (c == kTextSelector) return false;
        if (emoji && (c == kEmojiSelector || c == kZwj || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_MODIFIER)))
            emoji_presentation = true;
    }
    return emoji_presentation;
}

// Whether the face has every character of the cluster that needs a glyph.
bool covers(const FaceData& face, std::string_view cluster) {
    std::size_t i = 0;
    while (i < cluster.size()) {
        const char32_t c = next_char(cluster, i);
        if (!face.has(c) && !ignorable(c)) return false;
    }
    return true;
}

}  // namespace

char32_t next_char(std::string_view s, std::size_t& i) {
    utf8proc_int32_t c = 0;
    const auto len = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                      static_cast<utf8proc_ssize_t>(s.size() - i), &c);
    // A bad byte still advances `i` by one, so loops over malformed text end. The bytes C3 A9 give
    // U+00E9 and advance by two; a lone C3 gives U+FFFD and advances by one.
    if (len <= 0) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(len);
    return static_cast<char32_t>(c);
}

std::uint32_t FontResolver::intern(const Font& font) {
    // Runs of text tend to repeat one font, so comparing with the last one avoids hashing the
    // whole Font.
    if (last_ && fonts_[*last_].font == font) return *last_;
    if (auto it = index_.find(font); it != index_.end()) return *(last_ = it->second);
    ResolvedFont r;
    r.font = font;
    // -1 marks an unknown entry because 0 is a valid face id.
    r.ascii.fill(-1);
    const bool italic = font.style == FontStyle::Italic;
    auto primary = db_.find(font.family, font.weight, italic);
    r.primary = primary ? *primary : db_.fallback_default(font.weight, italic);
    for (const auto& f : font.features) {
        hb_feature_t h{};
        h.tag = HB_TAG(f.tag[0], f.tag[1], f.tag[2], f.tag[3]);
        h.value = f.value;
        h.start = HB_FEATURE_GLOBAL_START;
        h.end = HB_FEATURE_GLOBAL_END;
        r.features.push_back(h);
    }
    if (font.fallbacks) r.chain = *font.fallbacks;
    // A role the caller already listed keeps its place, and missing ones go at the end. Fallbacks
    // of {"A", kEmojiFamily} become "A", emoji, CJK, monospace.
    for (auto role : {kCjkFamily, kEmojiFamily, kMonospaceFallbackFamily})
        if (std::find(r.chain.begin(), r.chain.end(), role) == r.chain.end()) r.chain.emplace_back(role);
    r.chain_ids.resize(r.chain.size());
    const auto index = static_cast<std::uint32_t>(fonts_.size());
    fonts_.push_back(std::move(r));
    index_.emplace(font, index);
    last_ = index;
    return index;
}

std::optional<FontId> FontResolver::chain_face(ResolvedFont& f, std::size_t i) {
    auto& slot = f.chain_ids[i];
    // The outer optional records that the lookup was made, the inner one its result. A missing
    // family is therefore not looked up again.
    if (!slot) slot = db_.find(f.chain[i], f.font.weight, f.font.style == FontStyle::Italic);
    return *slot;
}

std::optional<FontId> FontResolver::emoji_face(ResolvedFont& f) {
    for (std::size_t i = 0; i < f.chain.size(); ++i)
        if (f.chain[i] == kEmojiFamily) return chain_face(f, i);
    return std::nullopt;
}

FontId FontResolver::face_for_char(ResolvedFont& f, char32_t c) {
    if (c < 128) {
        if (f.ascii[c] < 0) {
            // The local byte outlives the call that views it, and an ASCII character is its own
            // UTF-8 encoding.
            const char ch = static_cast<char>(c);
            f.ascii[c] = face_for_cluster(f, std::string_view(&ch, 1)).value;
        }
        return FontId{static_cast<std::uint32_t>(f.ascii[c])};
    }
    if (auto it = f.by_char.find(c); it != f.by_char.end()) return it->second;
    std::string s;
    utf8proc_uint8_t buf[4];
    const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
    s.assign(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    return face_for_cluster(f, s);
}

FontId FontResolver::face_for_cluster(ResolvedFont& f, std::string_view cluster) {
    std::size_t first_len = 0;
    const char32_t first = cluster.empty() ? U' ' : next_char(cluster, first_len);
    // Only one-character clusters are cached by character. A precomposed U+00E9 qualifies; "e"
    // followed by U+0301 does not, because its face depends on both characters. An empty cluster
    // counts as a single space.
    const bool single = first_len == cluster.size();
    if (single)
        if (auto it = f.by_char.find(first); it != f.by_char.end()) return it->second;

    auto remember = [&](FontId id) {
        if (single) f.by_char.emplace(first, id);
        return id;
    };
    // This comes before the primary face, which may have a plain glyph for the same character. If
    // the emoji face lacks part of the cluster, the ordinary search follows.
    if (wants_emoji(cluster))
        if (auto e = emoji_face(f); e && covers(*db_.face(*e).data, cluster)) return remember(*e);
    if (covers(*db_.face(f.primary).data, cluster)) return remember(f.primary);
    for (std::size_t i = 0; i < f.chain.size(); ++i)
        if (auto id = chain_face(f, i); id && covers(*db_.face(*id).data, cluster)) return remember(*id);
    // No face tried so far has the whole cluster, so only its first character counts from here,
    // and marks after it may be missing from the face returned.
    if (auto any = db_.find_for_char(first)) return remember(*any);
    // Nobody has it: the primary face's missing-glyph box.
    return remember(f.primary);
}

}  // namespace lorv::text
