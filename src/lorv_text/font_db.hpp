#pragma once
// The faces the text system can use: fonts registered from memory and fonts
// installed on the system (found through fontconfig). Every face handed out
// gets a FontId, an index into the face table, stable for the database's
// life.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lorv_text/face.hpp"

namespace lorv::text {

class FontDatabase {
public:
    FontDatabase();
    ~FontDatabase();
    FontDatabase(const FontDatabase&) = delete;
    FontDatabase& operator=(const FontDatabase&) = delete;

    // Every face of the font data; `copy` false keeps a reference to the
    // bytes instead of copying them. Returns the families added.
    Result<std::vector<std::string>> add(std::span<const std::uint8_t> bytes, bool copy);
    // The first face of font data that outlives the database, under the
    // family it is known to have, read only when that family is asked for or
    // the registered faces are searched for a character: until then its
    // bytes are not touched, so a program that never uses them does not page
    // them in. Data that turns out not to be a font is passed over.
    void add_deferred(std::string_view family, std::span<const std::uint8_t> bytes);

    std::vector<std::string> families();
    // The families made for a terminal: the registered ones and the
    // installed fonts fontconfig reports as monospaced (or dual- or
    // char-cell-spaced), sorted, without duplicates.
    std::vector<std::string> monospace_families();

    // The face of `family` closest to the weight and style, or nothing when
    // no registered or installed family has that name (generic names such as
    // "monospace" are accepted as fontconfig resolves them).
    std::optional<FontId> find(std::string_view family, float weight, bool italic);
    // An installed face for the weight and style whatever the family: the
    // system's default sans-serif.
    FontId fallback_default(float weight, bool italic);
    // An installed face that has the character, or nothing.
    std::optional<FontId> find_for_char(char32_t c);

    const Face& face(FontId id) const { return faces_[id.value]; }
    std::size_t face_count() const { return faces_.size(); }
    FT_Library ft() const { return ft_; }

private:
    std::vector<std::string> listed_families(bool monospace_only);
    struct Registered {
        std::string family_key;  // case-folded family
        std::string family;
        std::shared_ptr<FaceData> data;            // empty until a deferred face is read
        std::span<const std::uint8_t> deferred{};  // the bytes of a face not yet read
    };
    struct Match {
        std::string file;
        int index = 0;
        std::vector<std::string> families;
        float weight = kWeightNormal;
        bool italic = false;
    };

    std::optional<Match> fc_match(std::string_view family, float weight, bool italic, char32_t c = 0);
    // The face of a registered entry, reading a deferred one first; empty
    // when its data is no font.
    const std::shared_ptr<FaceData>& loaded(Registered& r);
    std::optional<FontId> from_registered(const std::string& key, float weight, bool italic);
    std::optional<FontId> from_match(const Match& m, float weight, bool italic);
    FontId intern(std::shared_ptr<FaceData> data, bool bold, bool italic, bool registered);

    FT_Library ft_ = nullptr;
    void* fc_config_ = nullptr;
    std::vector<Registered> registered_;
    std::vector<Face> faces_;
    // (face data, synthetic bold, synthetic italic) -> id
    std::map<std::tuple<const FaceData*, bool, bool>, FontId> face_ids_;
    // file and index -> loaded data; an empty pointer when it failed to load
    std::map<std::pair<std::string, int>, std::shared_ptr<FaceData>> files_;
    // family key, weight, italic -> result of find()
    std::map<std::tuple<std::string, float, bool>, std::optional<FontId>> found_;
    std::unordered_map<char32_t, std::optional<FontId>> by_char_;
    std::map<std::pair<float, bool>, FontId> defaults_;
};

// Case-folded family name, the key families are compared by.
std::string family_key(std::string_view family);

}  // namespace lorv::text
