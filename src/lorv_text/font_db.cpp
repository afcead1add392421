/*
 * Finds font faces by family, weight and style, or by a character they contain, among fonts
 * registered in memory and fonts installed on the system. A family lookup tries its cache, then
 * the registered entries, then a fontconfig match. Faces found either way pass through intern(),
 * which gives each combination of face data and synthetic style one FontId. Data loaded from an
 * installed file is kept by file and index and shared by the ids made from it. Registering a font
 * empties the cache of family lookups, because the new entry may change their answers.
 */
#include "lorv_text/font_db.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include <fontconfig/fontconfig.h>

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps parts of its parsed configuration behind encoded offsets
// that the leak checker cannot follow; they are freed only by FcFini, which a
// library sharing the process-wide configuration must not call.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace lorv::text {

namespace {

// Names fontconfig resolves to a configured family rather than a font of
// that name.
bool is_generic(std::string_view key) {
    // The comparison is exact, so callers pass a name already folded by family_key(): "Monospace"
    // is found only as "monospace".
    static constexpr std::string_view kGeneric[] = {"monospace", "mono", "sans-serif", "sans",
                                                    "serif", "system-ui", "emoji", "cursive",
                                                    "fantasy"};
    return std::find(std::begin(kGeneric), std::end(kGeneric), key) != std::end(kGeneric);
}

FcConfig* config(void* p) { return static_cast<FcConfig*>(p); }

// How far a face's weight and style are from the request; smaller is better.
// A wrong slant costs more than any weight difference.
float style_distance(float want_weight, bool want_italic, float weight, bool italic) {
    // For a request of 400 italic, an italic face of 700 scores 300 and an upright one of 400
    // scores 10000, so the italic face wins.
    return std::fabs(want_weight - weight) + (want_italic != italic ? 10000.0f : 0.0f);
}

// The request and the face must lie on opposite sides of 600: 700 asked of a 400 face is
// emboldened, but 700 asked of a 600 face is not, nor is 500 asked of a 400 face.
bool wants_synthetic_bold(float want, float have) { return want >= 600 && have < 600; }

}  // namespace

// Folds ASCII letters only. Other bytes, including those of UTF-8 names, pass unchanged, so names
// differing in the case of an accented letter stay different keys.
std::string family_key(std::string_view family) {
    std::string k(family);
    for (auto& ch : k)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return k;
}

FontDatabase::FontDatabase() {
    FT_Init_FreeType(&ft_);
    // The process-wide configuration, shared with any other fontconfig user
    // of the process (the toolkit) and never torn down: fontconfig keeps
    // pieces of it alive until exit.
    FcInit();
    // A null argument takes a reference to the current configuration; the destructor gives back
    // that reference alone.
    fc_config_ = FcConfigReference(nullptr);
}

FontDatabase::~FontDatabase() {
    // The containers owning face data are emptied before FT_Done_FreeType, which destroys the
    // library the faces were loaded with. Left to the implicit member destruction, they would be
    // released after it.
    faces_.clear();
    registered_.clear();
    files_.clear();
    face_ids_.clear();
    if (fc_config_) FcConfigDestroy(config(fc_config_));
    if (ft_) FT_Done_FreeType(ft_);
}

// Loads every face in the data and registers those that name a family. Without `copy` the blob
// only points at the caller's bytes, which must then outlive the faces made from them.
Result<std::vector<std::string>> FontDatabase::add(std::span<const std::uint8_t> bytes, bool copy) {
    if (bytes.empty()) return fail(ErrorKind::InvalidInput, "empty font data");
    const auto* p = reinterpret_cast<const char*>(bytes.data());
    const auto n = static_cast<unsigned>(bytes.size());
    hb_blob_t* blob = hb_blob_create_or_fail(p, n, copy ? HB_MEMORY_MODE_DUPLICATE : HB_MEMORY_MODE_READONLY,
                                             nullptr, nullptr);
    if (!blob) return fail(ErrorKind::InvalidData, "font data could not be held");
    hb_face_t* probe = hb_face_create(blob, 0);
    const unsigned count = std::max(1u, hb_face_count(blob));
    hb_face_destroy(probe);
    std::vector<std::string> added;
    for (unsigned i = 0; i < count; ++i) {
        // Each load is passed a reference of its own. The local one is held through the loop and
        // released on both ways out.
        auto d = FaceData::load(ft_, hb_blob_reference(blob), i);
        if (!d) {
            hb_blob_destroy(blob);
            return fail(d.error().kind, "font " + std::to_string(i) + ": " + d.error().message);
        }
        if ((*d)->family().empty()) continue;
        registered_.push_back({family_key((*d)->family()), (*d)->family(), *d});
        // Several faces of one family, such as regular and bold in a collection, give several
        // entries but one reported name.
        if (std::find(added.begin(), added.end(), (*d)->family()) == added.end()) added.push_back((*d)->family());
    }
    hb_blob_destroy(blob);
    if (added.empty()) return fail(ErrorKind::InvalidData, "font data names no family");
    found_.clear();  // a registered family now wins over an installed one
    return added;
}

void FontDatabase::add_deferred(std::string_view family, std::span<const std::uint8_t> bytes) {
    if (family.empty() || bytes.empty()) return;
    registered_.push_back({family_key(family), std::string(family), nullptr, bytes});
    found_.clear();  // a registered family now wins over an installed one
}

// Reads a deferred entry at most once. The result refers to a field inside the entry, so it must
// not be held while registered_ grows.
const std::shared_ptr<FaceData>& FontDatabase::loaded(Registered& r) {
    if (r.data || r.deferred.empty()) return r.data;
    // The span is emptied before the load is tried. If the data proves unusable, the entry has
    // neither data nor bytes, and later calls return the null pointer at once.
    const auto bytes = std::exchange(r.deferred, {});
    hb_blob_t* blob = hb_blob_create_or_fail(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                             nullptr);
    if (!blob) return r.data;
    if (auto d = FaceData::load(ft_, blob, 0)) r.data = *d;
    return r.data;
}

std::vector<std::string> FontDatabase::families() { return listed_families(false); }

std::vector<std::string> FontDatabase::monospace_families() { return listed_families(true); }

// Registered families are listed even when only monospaced ones are wanted; the spacing test
// applies to installed fonts. The set sorts the names and merges equal ones by exact spelling,
// without case folding.
std::vector<std::string> FontDatabase::listed_families(bool monospace_only) {
    std::set<std::string> names;
    for (const auto& r : registered_) names.insert(r.family);
    // An empty pattern matches every installed font, and the object set limits what is reported to
    // the three properties read below.
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_COLOR, nullptr);
    if (FcFontSet* set = FcFontList(config(fc_config_), pat, os)) {
        for (int i = 0; i < set->nfont; ++i) {
            if (monospace_only) {
                int spacing = FC_PROPORTIONAL;
                // A font that reports no spacing is treated as proportional and left out.
                if (FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing) != FcResultMatch) continue;
                if (spacing != FC_MONO && spacing != FC_DUAL && spacing != FC_CHARCELL) continue;
                // A colour font of even cells is made of pictures (emoji), not
                // of the letters a terminal is set in.
                FcBool color = FcFalse;
                if (FcPatternGetBool(set->fonts[i], FC_COLOR, 0, &color) == FcResultMatch && color) continue;
            }
            FcChar8* fam = nullptr;
            // A font may carry its family in several languages; the first is
            // its own name.
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch && fam)
                names.insert(reinterpret_cast<const char*>(fam));
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    return {names.begin(), names.end()};
}

// Asks fontconfig for its nearest installed font. The result may belong to another family, so
// callers that care about the name must check `families`. With a non-zero `c`, a match lacking
// that character is rejected.
std::optional<FontDatabase::Match> FontDatabase::fc_match(std::string_view family, float weight, bool italic,
                                                          char32_t c) {
    FcPattern* pat = FcPatternCreate();
    if (!family.empty())
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(std::string(family).c_str()));
    // Fontconfig has its own weight scale, where OpenType 400 is 80 and 700 is 200. The weight is
    // converted here and converted back when the match is read.
    FcPatternAddDouble(pat, FC_WEIGHT, FcWeightFromOpenTypeDouble(weight));
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    if (c != 0) {
        FcCharSet* cs = FcCharSetCreate();
        FcCharSetAddChar(cs, c);
        FcPatternAddCharSet(pat, FC_CHARSET, cs);
        FcCharSetDestroy(cs);
    }
    // Both substitutions must precede the match: the first applies the configured rules, including
    // aliases such as the one behind "monospace", and the second fills in properties still unset.
    FcConfigSubstitute(config(fc_config_), pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* found = FcFontMatch(config(fc_config_), pat, &res);
    FcPatternDestroy(pat);
    if (!found) return std::nullopt;
    Match m;
    FcChar8* file = nullptr;
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file)
        m.file = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(found, FC_INDEX, 0, &m.index);
    FcChar8* fam = nullptr;
    // A font can list several family names, and find() accepts a match on any of them, so all are
    // collected.
    for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
        m.families.push_back(reinterpret_cast<const char*>(fam));
    double w = 0;
    if (FcPatternGetDouble(found, FC_WEIGHT, 0, &w) == FcResultMatch)
        m.weight = static_cast<float>(FcWeightToOpenTypeDouble(w));
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(found, FC_SLANT, 0, &slant);
    m.italic = slant != FC_SLANT_ROMAN;
    // The character set in the pattern is a preference that fontconfig weighs with others, so the
    // font found may still lack `c`. The set read here belongs to `found` and is not destroyed
    // separately.
    if (c != 0) {
        FcCharSet* cs = nullptr;
        if (FcPatternGetCharSet(found, FC_CHARSET, 0, &cs) != FcResultMatch || !FcCharSetHasChar(cs, c)) {
            FcPatternDestroy(found);
            return std::nullopt;
        }
    }
    FcPatternDestroy(found);
    if (m.file.empty()) return std::nullopt;
    return m;
}

// One face file can have several ids: regular data asked for at 400 and at 700 yields a plain
// entry and a synthetic bold one sharing the same data.
FontId FontDatabase::intern(std::shared_ptr<FaceData> data, bool bold, bool italic, bool registered) {
    // The key is built before `data` is moved away. Its bare pointer stays unique because the
    // entry in faces_ keeps the data alive.
    const auto key = std::make_tuple(data.get(), bold, italic);
    if (auto it = face_ids_.find(key); it != face_ids_.end()) return it->second;
    FontId id{static_cast<std::uint32_t>(faces_.size())};
    faces_.push_back(Face{std::move(data), bold, italic, registered});
    face_ids_.emplace(key, id);
    return id;
}

std::optional<FontId> FontDatabase::from_registered(const std::string& key, float weight, bool italic) {
    const Registered* best = nullptr;
    float best_d = 0;
    for (auto& r : registered_) {
        // The name is compared first, so a deferred font of another family is not read.
        if (r.family_key != key || !loaded(r)) continue;
        const float d = style_distance(weight, italic, r.data->weight(), r.data->italic());
        // The strict comparison lets the earliest registered face win a tie. With faces of 400 and
        // 700, a request for 600 scores 200 and 100 and takes the 700 face.
        if (!best || d < best_d) best = &r, best_d = d;
    }
    if (!best) return std::nullopt;
    // A slant is synthesized only when italic was asked for and the chosen face is upright; an
    // italic face is never straightened.
    return intern(best->data, wants_synthetic_bold(weight, best->data->weight()), italic && !best->data->italic(),
                  true);
}

std::optional<FontId> FontDatabase::from_match(const Match& m, float weight, bool italic) {
    // operator[] creates a null slot for a new file. A failed load leaves it null, so another call
    // with the same match tries the file again.
    auto& slot = files_[{m.file, m.index}];
    if (!slot) {
        hb_blob_t* blob = hb_blob_create_from_file_or_fail(m.file.c_str());
        if (!blob) return std::nullopt;
        auto d = FaceData::load(ft_, blob, static_cast<unsigned>(m.index));
        if (!d) return std::nullopt;
        slot = *d;
    }
    return intern(slot, wants_synthetic_bold(weight, m.weight), italic && !m.italic, false);
}

std::optional<FontId> FontDatabase::find(std::string_view family, float weight, bool italic) {
    auto key = family_key(family);
    const auto cache_key = std::make_tuple(key, weight, italic);
    if (auto it = found_.find(cache_key); it != found_.end()) return it->second;
    std::optional<FontId> result = from_registered(key, weight, italic);
    // An empty name would let fontconfig pick any font, so it goes no further than the registered
    // entries.
    if (!result && !key.empty()) {
        if (auto m = fc_match(family, weight, italic)) {
            // Fontconfig offers a substitute for an unknown family, so a match counts only if it
            // carries the requested name. Generic names are exempt: "monospace" legitimately
            // resolves to a font called something else.
            const bool named = is_generic(key) || std::any_of(m->families.begin(), m->families.end(),
                                                              [&](const auto& f) { return family_key(f) == key; });
            if (named) result = from_match(*m, weight, italic);
        }
    }
    // Misses are stored too, sparing repeated fontconfig queries for a family that does not exist.
    found_.emplace(cache_key, result);
    return result;
}

FontId FontDatabase::fallback_default(float weight, bool italic) {
    const auto key = std::make_pair(weight, italic);
    if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
    std::optional<FontId> id;
    // Unlike find(), this accepts whatever family fontconfig returns, since any readable face will
    // serve.
    if (auto m = fc_match("sans-serif", weight, italic)) id = from_match(*m, weight, italic);
    // No usable installed font at all: any registered face will do.
    if (!id)
        for (auto& r : registered_)
            if (loaded(r)) {
                id = intern(r.data, false, false, true);
                break;
            }
    if (!id) id = FontId{0};  // an empty table: callers check face_count()
    defaults_.emplace(key, *id);
    return *id;
}

std::optional<FontId> FontDatabase::find_for_char(char32_t c) {
    if (auto it = by_char_.find(c); it != by_char_.end()) return it->second;
    std::optional<FontId> result;
    // Registered fonts already read first, then the installed ones, then
    // registered fonts not read yet: one character is no reason to page in a
    // font nothing else uses.
    auto registered_with_char = [&](bool already_read) {
        // The state of `data` is tested before loaded() can change it. The first pass thus skips
        // deferred entries, and the second reads them one at a time until one has the character.
        for (auto& r : registered_)
            if (bool(r.data) == already_read && loaded(r) && r.data->has(c)) {
                result = intern(r.data, false, false, true);
                return;
            }
    };
    registered_with_char(true);
    if (!result)
        if (auto m = fc_match("", kWeightNormal, false, c)) {
            result = from_match(*m, kWeightNormal, false);
            // The opened face has the final say: if its own data lacks the character despite
            // fontconfig's answer, the search goes on to the unread fonts.
            if (result && !faces_[result->value].data->has(c)) result.reset();
        }
    if (!result) registered_with_char(false);
    by_char_.emplace(c, result);
    return result;
}

}  // namespace lorv::text
