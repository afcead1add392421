// The YAML theme format: one document holding one mapping. Keys not named
// here are ignored; a key given twice, a missing required key, a value of
// the wrong kind or a background of no known form rejects the file with a
// message that names the key or the expected form.

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <map>
#include <regex>

#include "lorv_app/theme/theme_files.hpp"
#include "lorv_app/theme/theme_read.hpp"
#include "lorv_core/config/config.hpp"

namespace lorv_app::theme {

namespace {

using Fail = std::unexpected<std::string>;

std::string at(const YAML::Node& n) {
    const YAML::Mark m = n.Mark();
    if (m.line < 0) return {};
    return fmt::format(" at line {} column {}", m.line + 1, m.column + 1);
}

std::string kind_of(const YAML::Node& n) {
    switch (n.Type()) {
        case YAML::NodeType::Sequence: return "sequence";
        case YAML::NodeType::Map: return "map";
        case YAML::NodeType::Null: return "unit value";
        default: return fmt::format("string \"{}\"", n.Scalar());
    }
}

std::string invalid_type(const YAML::Node& n, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}{}", kind_of(n), expected, at(n));
}

// A colour text: any scalar as written; an empty value is the empty text.
std::expected<std::string, std::string> colour_text(const YAML::Node& n) {
    // An empty value is not an error at this stage. `cursor:` with nothing after it becomes the
    // empty text, which `parse_hex` refuses later.
    if (n.IsNull()) return std::string{};
    if (!n.IsScalar()) return Fail(invalid_type(n, "a string"));
    return n.Scalar();
}

// Whether an unquoted scalar is, by the core schema, a number, a boolean
// or null rather than text.
bool plain_non_text(const YAML::Node& n) {
    if (n.IsNull()) return true;
    // The parser tags an unquoted scalar "?" and a quoted one "!", so a quoted value is text
    // whatever it looks like.
    if (!n.IsScalar() || n.Tag() != "?") return false;
    // Colours can look like numbers: unquoted 112233 matches as an integer and 1e2030 as a float
    // with an exponent, while 1a2b3c matches nothing and stays text. Static, so the pattern is
    // compiled once.
    static const std::regex typed(
        R"(~|null|Null|NULL|true|True|TRUE|false|False|FALSE|[-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+|)"
        R"([-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?|[-+]?\.(inf|Inf|INF)|\.nan|\.NaN|\.NAN)");
    return std::regex_match(n.Scalar(), typed);
}

// Takes an unquoted scalar that `strtof` consumes to its last character, so "0.5x" fails. NaN is
// refused because `std::clamp` would pass it through to the theme's opacity.
std::expected<float, std::string> number(const YAML::Node& n) {
    if (n.IsScalar() && n.Tag() == "?") {
        const std::string& s = n.Scalar();
        char* end = nullptr;
        float v = std::strtof(s.c_str(), &end);
        if (!s.empty() && end == s.c_str() + s.size() && !std::isnan(v)) return v;
        // `strtof` does not know YAML's spelling of infinity with a leading dot. The caller's
        // clamp later turns these into 1 or 0.
        if (s == ".inf" || s == "+.inf") return INFINITY;
        if (s == "-.inf") return -INFINITY;
    }
    return Fail(invalid_type(n, "f32"));
}

// Quoted "true" is text and is refused, as are spellings such as yes and on.
std::expected<bool, std::string> boolean(const YAML::Node& n) {
    if (n.IsScalar() && n.Tag() == "?") {
        const std::string& s = n.Scalar();
        if (s == "true" || s == "True" || s == "TRUE") return true;
        if (s == "false" || s == "False" || s == "FALSE") return false;
    }
    return Fail(invalid_type(n, "a boolean"));
}

// The entries of a mapping by key, refusing a key given twice.
using Fields = std::map<std::string, YAML::Node>;
std::expected<Fields, std::string> fields(const YAML::Node& map, std::string_view expected) {
    if (!map.IsMap()) return Fail(invalid_type(map, expected));
    Fields out;
    for (const auto& kv : map) {
        // A key that is itself a list or a mapping is filed under the empty text, so two such keys
        // count as duplicates of each other.
        std::string key = kv.first.IsScalar() ? kv.first.Scalar() : std::string{};
        if (!out.emplace(key, kv.second).second)
            return Fail(fmt::format("duplicate field `{}`{}", key, at(kv.first)));
    }
    return out;
}

// The pointer leads into `f` and is valid while that map lives. Null means the key is absent; a
// key with an empty value gives a null node instead.
const YAML::Node* find(const Fields& f, const std::string& key) {
    auto it = f.find(key);
    return it == f.end() ? nullptr : &it->second;
}

std::string missing(std::string_view key) { return fmt::format("missing field `{}`", key); }

// The three forms of `background`, as colour texts still to be parsed.
struct FillTexts {
    enum class Form { Solid,
                      Vertical,
                      Horizontal } form = Form::Solid;
    std::string first, second;
};

// Tries the forms in order: plain text, top and bottom, left and right. A mapping holding both
// pairs is therefore vertical. Whatever goes wrong inside yields the same message, since no single
// form can be blamed. The texts are not checked as colours until `read_document`.
std::expected<FillTexts, std::string> fill_texts(const YAML::Node& n) {
    const std::string none = "data did not match any variant of untagged enum FillFile";
    // Quotes matter for this key: `background: 112233` is a number and is refused, while "112233"
    // passes. The other colour keys go through `colour_text`, which takes both.
    if (n.IsScalar() && !plain_non_text(n)) return FillTexts{FillTexts::Form::Solid, n.Scalar(), {}};
    if (!n.IsMap()) return Fail(none);
    auto pair = [&](const char* a, const char* b) -> std::optional<std::pair<std::string, std::string>> {
        // A duplicate key inside the mapping makes the pair fail to match, and its own message is
        // dropped.
        auto f = fields(n, "map");
        if (!f) return std::nullopt;
        const YAML::Node *x = find(*f, a), *y = find(*f, b);
        if (!x || !y) return std::nullopt;
        auto tx = colour_text(*x), ty = colour_text(*y);
        if (!tx || !ty) return std::nullopt;
        return std::pair{*tx, *ty};
    };
    if (auto v = pair("top", "bottom")) return FillTexts{FillTexts::Form::Vertical, v->first, v->second};
    if (auto h = pair("left", "right")) return FillTexts{FillTexts::Form::Horizontal, h->first, h->second};
    return Fail(none);
}

// Checks the shape and the count; the texts become colours later, so a wrong length is reported
// ahead of a bad digit.
std::expected<std::vector<std::string>, std::string> eight_colours(const YAML::Node& n) {
    if (!n.IsSequence()) return Fail(invalid_type(n, "an array of length 8"));
    if (n.size() != 8) return Fail(fmt::format("invalid length {}, expected an array of length 8{}", n.size(), at(n)));
    std::vector<std::string> out;
    for (const auto& e : n) {
        auto t = colour_text(e);
        if (!t) return Fail(t.error());
        out.push_back(*t);
    }
    return out;
}

std::filesystem::path resolve_image(std::string text) {
    auto is_space = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && is_space(text.front())) text.erase(text.begin());
    while (!text.empty() && is_space(text.back())) text.pop_back();
    const char* home = std::getenv("HOME");
    // Drops the slash along with the tilde, because joining a path that starts with "/" would
    // replace the home directory. With HOME at /home/u, "~/pics/a.png" becomes /home/u/pics/a.png.
    // Without HOME the text is treated as a relative path.
    if (text.starts_with("~/") && home) return std::filesystem::path(home) / text.substr(2);
    if (text.starts_with("/")) return text;
    if (auto dir = themes_dir()) return *dir / text;
    // With no configuration directory the relative path is kept as written.
    return text;
}

// Works in two passes. The first walks the file and checks the kind of each value, keeping colours
// as text; the second converts them in a fixed order. A value of the wrong kind is thus reported
// before a missing key, and a missing key before a bad hex colour.
std::expected<Theme, std::string> read_document(const YAML::Node& doc, const std::filesystem::path& path) {
    // Called for its checks: the document must be a mapping without duplicate keys. The loop below
    // walks `doc` itself, since `Fields` is sorted by key and has lost the file's order.
    auto f = fields(doc, "struct ThemeFile");
    if (!f) return Fail(f.error());

    std::optional<FillTexts> background;
    std::optional<std::string> name, foreground, accent, cursor, selection;
    std::optional<float> opacity;
    bool blur = false;
    std::optional<std::pair<std::string, float>> image;
    std::optional<std::vector<std::string>> normal, bright;

    // Values are checked in the order the file gives them.
    for (const auto& kv : doc) {
        const std::string key = kv.first.IsScalar() ? kv.first.Scalar() : std::string{};
        const YAML::Node& v = kv.second;
        // Returns the error text, or nothing on success, in which case `out` is set.
        auto text_into = [&](std::optional<std::string>& out) -> std::optional<std::string> {
            auto t = colour_text(v);
            if (!t) return t.error();
            out = *t;
            return std::nullopt;
        };
        std::optional<std::string> error;
        if (key == "name")
            error = text_into(name);
        else if (key == "foreground")
            error = text_into(foreground);
        else if (key == "accent")
            error = text_into(accent);
        else if (key == "cursor")
            error = text_into(cursor);
        else if (key == "selection")
            error = text_into(selection);
        else if (key == "background") {
            auto b = fill_texts(v);
            if (!b)
                error = b.error();
            else
                background = *b;
        } else if (key == "opacity") {
            auto o = number(v);
            if (!o)
                error = o.error();
            else
                opacity = *o;
        } else if (key == "blur") {
            auto b = boolean(v);
            if (!b)
                error = b.error();
            else
                blur = *b;
        } else if (key == "background_image") {
            auto img = fields(v, "struct ImageFile");
            if (!img) return Fail(img.error());
            const YAML::Node* p = find(*img, "path");
            const YAML::Node* o = find(*img, "opacity");
            if (!p) return Fail(missing("path"));
            auto pt = colour_text(*p);
            if (!pt) return Fail(pt.error());
            // The same default as `BackgroundImage::opacity`; the two should change together.
            float op = 0.3f;
            if (o) {
                auto n = number(*o);
                if (!n) return Fail(n.error());
                op = *n;
            }
            image = std::pair{*pt, op};
        } else if (key == "ansi") {
            auto a = fields(v, "struct AnsiFile");
            if (!a) return Fail(a.error());
            const YAML::Node* n = find(*a, "normal");
            const YAML::Node* b = find(*a, "bright");
            // Rows that are present are checked before absent ones are reported, so a malformed
            // `normal` is named even when `bright` is missing.
            if (n) {
                auto c = eight_colours(*n);
                if (!c) return Fail(c.error());
                normal = *c;
            }
            if (b) {
                auto c = eight_colours(*b);
                if (!c) return Fail(c.error());
                bright = *c;
            }
            if (!n) return Fail(missing("normal"));
            if (!b) return Fail(missing("bright"));
        }
        if (error) return Fail(*error);
    }
    if (!background) return Fail(missing("background"));
    if (!foreground) return Fail(missing("foreground"));
    if (!accent) return Fail(missing("accent"));
    // One test covers both rows: the `ansi` branch either fills `normal` and `bright` together or
    // returns, so `bright` can be dereferenced below.
    if (!normal) return Fail(missing("ansi"));

    Theme t;
    // The id depends on the file name alone; a `name` key changes only what is displayed.
    auto [id, derived] = id_and_name(path);
    t.id = std::move(id);
    auto hex = [](const std::string& s, Rgb& out) -> std::optional<std::string> {
        auto c = parse_hex(s);
        if (!c) return c.error();
        out = *c;
        return std::nullopt;
    };
    std::optional<std::string> bad;
    Rgb first = 0, second = 0;
    if ((bad = hex(background->first, first))) return Fail(*bad);
    // A solid fill leaves the second text empty, which `parse_hex` would refuse, so it is parsed
    // for gradients alone.
    if (background->form != FillTexts::Form::Solid && (bad = hex(background->second, second))) return Fail(*bad);
    switch (background->form) {
        case FillTexts::Form::Solid: t.background = Solid{first}; break;
        case FillTexts::Form::Vertical: t.background = Vertical{first, second}; break;
        case FillTexts::Form::Horizontal: t.background = Horizontal{first, second}; break;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        Rgb n = 0, b = 0;
        // Each assignment stores the error and tests it, and the first failure skips the rest.
        // Normal colour 4 goes to index 4 and bright colour 4 to index 12.
        if ((bad = hex((*normal)[i], n)) || (bad = hex((*bright)[i], b))) return Fail(*bad);
        t.ansi[i] = ansi_of(n);
        t.ansi[8 + i] = ansi_of(b);
    }
    if ((bad = hex(*foreground, t.foreground)) || (bad = hex(*accent, t.accent))) return Fail(*bad);
    // Pairs each optional text with its field in the theme. An absent key leaves the field empty,
    // so `neutrals` falls back to its own choice; a key that is present must hold a valid colour.
    for (auto [text, out] : {std::pair{&cursor, &t.cursor}, std::pair{&selection, &t.selection}}) {
        if (!*text) continue;
        Rgb c = 0;
        if ((bad = hex(**text, c))) return Fail(*bad);
        *out = c;
    }
    t.name = name ? *name : derived;
    // Out-of-range values are pulled in rather than rejected: 1.7 becomes 1. An absent key stays
    // unset, which differs from an opacity of 1.
    if (opacity) t.opacity = std::clamp(*opacity, 0.f, 1.f);
    if (image) t.background_image = BackgroundImage{resolve_image(image->first), std::clamp(image->second, 0.f, 1.f)};
    // Must follow the assignment of the background, as the flag is stored and does not update
    // itself.
    t.dark = is_dark(t.background);
    t.path = path;
    t.blur = blur;
    return t;
}

}  // namespace

std::optional<std::filesystem::path> themes_dir() {
    auto dir = lorv_core::config::config_dir();
    if (!dir) return std::nullopt;
    return *dir / "themes";
}

std::expected<Theme, std::string> load_yaml_theme(const std::filesystem::path& path) {
    auto bytes = read_theme_bytes(path);
    if (!bytes) return Fail(bytes.error());
    // The byte order mark goes before parsing, so it cannot become part of the first key.
    std::string_view text = lorv_core::config::strip_bom(*bytes);
    if (!is_utf8(text)) return Fail("stream did not contain valid UTF-8");
    std::vector<YAML::Node> docs;
    try {
        docs = YAML::LoadAll(std::string(text));
    } catch (const YAML::Exception& e) {
        // Parser marks count from zero, hence the added ones.
        return Fail(fmt::format("{} at line {} column {}", e.msg, e.mark.line + 1, e.mark.column + 1));
    }
    if (docs.empty()) return Fail("EOF while parsing a value: the file holds no YAML document");
    if (docs.size() > 1) return Fail("deserializing from YAML containing more than one document is not supported");
    // Node access can throw as well as parsing. Both are caught so that callers see failures only
    // as an `unexpected` message.
    try {
        return read_document(docs.front(), path);
    } catch (const YAML::Exception& e) {
        return Fail(e.msg);
    }
}

namespace {

std::string yaml_quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                // The cast matters where `char` is signed: bytes of a multi-byte UTF-8 character
                // would be negative and count as control characters. As it is they pass through
                // unchanged, while 0x1b is written as \x1b.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                    out += fmt::format("\\x{:02x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
                else
                    out += c;
        }
    }
    return out + "\"";
}

// Quoted because an unquoted "#" after a space starts a YAML comment. Leading zeros are kept, so
// 0x00ff10 is written as "#00ff10", the six digits `parse_hex` demands.
std::string colour(Rgb c) { return fmt::format("\"#{:06x}\"", c & 0xffffff); }

std::string shortest(float v) {
    char buf[32];
    // Without a precision this writes the fewest digits that read back as the same float: 0.3f
    // gives 0.3, not 0.300000012. The buffer has room for the longest such text.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

// Unset optional fields are left out so that they are unset again after reading. The id is not
// written either, as it comes from the file name.
std::string to_yaml(const Theme& t) {
    std::string out = "name: " + yaml_quoted(t.name) + "\n";
    if (auto* s = std::get_if<Solid>(&t.background))
        out += "background: " + colour(s->color) + "\n";
    else if (auto* v = std::get_if<Vertical>(&t.background))
        out += "background: { top: " + colour(v->top) + ", bottom: " + colour(v->bottom) + " }\n";
    else if (auto* h = std::get_if<Horizontal>(&t.background))
        out += "background: { left: " + colour(h->left) + ", right: " + colour(h->right) + " }\n";
    out += "foreground: " + colour(t.foreground) + "\n";
    out += "accent: " + colour(t.accent) + "\n";
    if (t.cursor) out += "cursor: " + colour(*t.cursor) + "\n";
    if (t.selection) out += "selection: " + colour(*t.selection) + "\n";
    if (t.opacity) out += "opacity: " + shortest(*t.opacity) + "\n";
    // False is what the reader assumes when the key is absent, so only true needs writing.
    if (t.blur) out += "blur: true\n";
    if (t.background_image) {
        out += "background_image:\n";
        out += "  path: " + yaml_quoted(t.background_image->path.string()) + "\n";
        out += "  opacity: " + shortest(t.background_image->opacity) + "\n";
    }
    // Writes eight colours starting at `from`: 0 to 7 for the normal row, 8 to 15 for the bright
    // one, the reverse of the split made in `read_document`.
    auto row = [&](std::size_t from) {
        std::string r = "[";
        for (std::size_t i = from; i < from + 8; ++i) r += (i > from ? ", " : "") + colour(rgb_of(t.ansi[i]));
        return r + "]";
    };
    out += "ansi:\n";
    out += "  normal: " + row(0) + "\n";
    out += "  bright: " + row(8) + "\n";
    return out;
}

lorv_core::base::Result<void> write_theme_file(const Theme& theme) {
    if (!theme.path)
        return lorv_core::base::fail(lorv_core::base::ErrorKind::InvalidInput, "theme is not file-backed");
    // Replaces the whole file with the generated text, so comments and unknown keys in the old one
    // are lost. The extension is not looked at here; `Theme::editable` is the test for that.
    return lorv_core::config::write_atomic_mode(*theme.path, to_yaml(theme), false);
}

}  // namespace lorv_app::theme
