#include "lorv_text/text_system.hpp"

namespace lorv::text {

namespace {
class EmptyAtlas final : public AtlasView {
public:
    const AtlasTexture* texture(std::uint32_t) const override { return nullptr; }
    std::size_t texture_count() const override { return 0; }
    std::size_t memory_bytes() const override { return 0; }
    std::size_t glyph_count() const override { return 0; }
};
}  // namespace

struct TextSystem::Impl {
    EmptyAtlas atlas;
};

TextSystem::TextSystem() : impl_(std::make_unique<Impl>()) {}
TextSystem::~TextSystem() = default;

Result<std::vector<std::string>> TextSystem::register_font(std::span<const std::uint8_t>) {
    return fail(ErrorKind::InvalidInput, "not yet");
}
Result<std::vector<std::string>> TextSystem::register_static_font(std::span<const std::uint8_t>) {
    return fail(ErrorKind::InvalidInput, "not yet");
}
std::vector<std::string> TextSystem::all_font_families() { return {}; }
FontId TextSystem::resolve_font(const Font&) { return {}; }
FontId TextSystem::resolve_char(const Font&, char32_t) { return {}; }
FontInfo TextSystem::font_info(FontId) const { return {}; }
FontMetrics TextSystem::metrics(FontId, float size) {
    return FontMetrics{.ascent = size * 0.8f, .descent = size * 0.2f};
}
Result<GlyphBounds> TextSystem::typographic_bounds(FontId, char32_t, float size) {
    return GlyphBounds{0, -size * 0.7f, size * 0.6f, size * 0.7f};
}
ShapedLinePtr TextSystem::shape_line(std::string_view text, float size, std::span<const TextRun>,
                                     std::optional<float> forced) {
    auto line = std::make_shared<ShapedLine>();
    line->font_size = size;
    line->len = text.size();
    line->width = static_cast<float>(text.size()) * forced.value_or(size * 0.6f);
    line->ascent = size * 0.8f;
    line->descent = size * 0.2f;
    return line;
}
ShapedLinePtr TextSystem::shape(std::string_view text, const Font& font, float size, std::optional<float> forced) {
    TextRun run{text.size(), font};
    return shape_line(text, size, std::span(&run, 1), forced);
}
float TextSystem::measure(std::string_view text, const Font& font, float size) {
    return shape(text, font, size)->width;
}
WrappedText TextSystem::wrap(std::string_view text, const Font& font, float size, float) {
    WrappedText w;
    w.lines.push_back({0, text.size(), shape(text, font, size)});
    w.width = w.lines[0].shaped->width;
    w.line_height = size * 1.2f;
    return w;
}
std::string TextSystem::truncate(std::string_view text, const Font&, float, float, Truncate) {
    return std::string(text);
}
LineCacheStats TextSystem::line_cache_stats() const { return {}; }
void TextSystem::set_line_cache_capacity(std::size_t) {}
std::optional<AtlasTile> TextSystem::glyph_tile(const GlyphKey&) { return std::nullopt; }
void TextSystem::place_glyphs(const ShapedLine&, float, float, float, std::vector<GlyphQuad>&) {}
const AtlasView& TextSystem::atlas() const { return impl_->atlas; }
void TextSystem::begin_frame() {}

}  // namespace lorv::text
