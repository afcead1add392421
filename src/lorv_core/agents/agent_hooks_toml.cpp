#include "lorv_core/agents/agent_hooks_toml.hpp"

#include <fmt/format.h>

#include <toml++/toml.h>

namespace lorv_core::agents::agent_hooks::toml_hooks {

namespace {

// What one line of the file is, as far as the editor cares.
enum class LineKind { Blank,
                      Comment,
                      Header,
                      Other };

struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;  // past the line break
    LineKind kind = LineKind::Other;
    bool array_header = false;
    std::vector<std::string> key;  // header key, or the key of a top-level key/value line
    int depth_after = 0;           // bracket depth of values at the end of the line
};

bool is_bare(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Reads a dotted key at `i`; stops at the first character that cannot continue it.
std::vector<std::string> read_key(std::string_view s, std::size_t& i) {
    std::vector<std::string> key;
    auto skip_ws = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    };
    while (true) {
        skip_ws();
        if (i >= s.size()) break;
        std::string part;
        if (s[i] == '"' || s[i] == '\'') {
            char q = s[i++];
            while (i < s.size() && s[i] != q && s[i] != '\n') {
                if (q == '"' && s[i] == '\\' && i + 1 < s.size()) part += s[i++];
                part += s[i++];
            }
            if (i < s.size() && s[i] == q) ++i;
        } else if (is_bare(s[i])) {
            while (i < s.size() && is_bare(s[i])) part += s[i++];
        } else {
            break;
        }
        key.push_back(std::move(part));
        skip_ws();
        if (i < s.size() && s[i] == '.') {
            ++i;
            continue;
        }
        break;
    }
    return key;
}

// Splits TOML text into lines, telling headers, blank and comment lines
// apart from everything else, with strings and multi-line values followed
// so that a '[' inside them is never taken for a header.
std::vector<Line> scan(std::string_view s) {
    enum class State { Normal,
                       Basic,
                       Literal,
                       MlBasic,
                       MlLiteral };
    std::vector<Line> lines;
    State state = State::Normal;
    int depth = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        Line line;
        line.begin = i;
        bool plain = state == State::Normal && depth == 0;
        std::size_t j = i;
        while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
        if (plain) {
            if (j >= s.size() || s[j] == '\n' || s[j] == '\r')
                line.kind = LineKind::Blank;
            else if (s[j] == '#')
                line.kind = LineKind::Comment;
            else if (s[j] == '[') {
                line.kind = LineKind::Header;
                line.array_header = j + 1 < s.size() && s[j + 1] == '[';
                std::size_t k = j + (line.array_header ? 2 : 1);
                line.key = read_key(s, k);
                while (k < s.size() && s[k] == ']') ++k;
                i = k;  // the rest of the line is scanned normally (a comment may follow)
            } else {
                std::size_t k = j;
                line.key = read_key(s, k);
            }
        }
        if (line.kind != LineKind::Header) i = j;
        // Walk to the end of the line.
        while (i < s.size() && s[i] != '\n') {
            char c = s[i];
            switch (state) {
                case State::Normal:
                    if (c == '#') {
                        while (i < s.size() && s[i] != '\n') ++i;
                        continue;
                    }
                    if (c == '"') {
                        if (s.substr(i).starts_with("\"\"\"")) {
                            state = State::MlBasic;
                            i += 3;
                        } else {
                            state = State::Basic;
                            ++i;
                        }
                        continue;
                    }
                    if (c == '\'') {
                        if (s.substr(i).starts_with("'''")) {
                            state = State::MlLiteral;
                            i += 3;
                        } else {
                            state = State::Literal;
                            ++i;
                        }
                        continue;
                    }
                    if (c == '[' || c == '{') ++depth;
                    if ((c == ']' || c == '}') && depth > 0) --depth;
                    ++i;
                    continue;
                case State::Basic:
                    if (c == '\\')
                        i += 2;
                    else {
                        if (c == '"') state = State::Normal;
                        ++i;
                    }
                    continue;
                case State::Literal:
                    if (c == '\'') state = State::Normal;
                    ++i;
                    continue;
                case State::MlBasic:
                    if (c == '\\') {
                        i += 2;
                        continue;
                    }
                    if (s.substr(i).starts_with("\"\"\"")) {
                        i += 3;
                        // Up to two more quotes belong to the string's content.
                        for (int extra = 0; extra < 2 && i < s.size() && s[i] == '"'; ++extra) ++i;
                        state = State::Normal;
                        continue;
                    }
                    ++i;
                    continue;
                case State::MlLiteral:
                    if (s.substr(i).starts_with("'''")) {
                        i += 3;
                        for (int extra = 0; extra < 2 && i < s.size() && s[i] == '\''; ++extra) ++i;
                        state = State::Normal;
                        continue;
                    }
                    ++i;
                    continue;
            }
        }
        if (i < s.size()) ++i;  // the line break; a backslash escape may have jumped past it
        // Single-line strings cannot span lines.
        if (state == State::Basic || state == State::Literal) state = State::Normal;
        line.end = std::min(i, s.size());
        line.depth_after = depth;
        lines.push_back(std::move(line));
    }
    return lines;
}

bool is_hooks_key(const std::vector<std::string>& key) { return key.size() == 1 && key[0] == "hooks"; }

bool under_hooks(const std::vector<std::string>& key) { return key.size() > 1 && key[0] == "hooks"; }

std::string describe(const toml::parse_error& e) {
    const auto& src = e.source();
    return fmt::format("{} at line {} column {}", e.description(), src.begin.line, src.begin.column);
}

// A TOML basic string holding `s`.
std::string quote(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7F)
                    out += fmt::format("\\u{:04X}", c);
                else
                    out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

}  // namespace

base::Result<Document> Document::parse(std::string text) {
    Document d;
    LORV_TRY_VOID(d.reload(std::move(text)));
    return d;
}

base::Result<void> Document::reload(std::string text) {
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& e) {
        return base::fail(base::ErrorKind::InvalidData, describe(e));
    } catch (const std::exception& e) {
        return base::fail(base::ErrorKind::InvalidData, e.what());
    }
    text_ = std::move(text);
    tables_.clear();
    blocks_.clear();
    inline_ = {};
    const toml::node* hooks = root.get("hooks");
    if (!hooks) {
        shape_ = Shape::Absent;
        return {};
    }
    auto lines = scan(text_);
    const toml::array* arr = hooks->as_array();
    if (arr && arr->empty()) {
        // Find the top-level `hooks = [...]` lines: before any header.
        for (std::size_t n = 0; n < lines.size(); ++n) {
            if (lines[n].kind == LineKind::Header) break;
            if (lines[n].kind != LineKind::Other || !is_hooks_key(lines[n].key)) continue;
            std::size_t last = n;
            while (last + 1 < lines.size() && lines[last].depth_after > 0) ++last;
            inline_ = {lines[n].begin, lines[last].end};
            shape_ = Shape::EmptyInline;
            return {};
        }
        shape_ = Shape::Other;
        return {};
    }
    // An array of tables written as [[hooks]] sections, one per element.
    std::vector<std::size_t> headers;
    for (std::size_t n = 0; n < lines.size(); ++n)
        if (lines[n].kind == LineKind::Header && lines[n].array_header && is_hooks_key(lines[n].key))
            headers.push_back(n);
    if (!arr || !arr->is_array_of_tables() || headers.size() != arr->size()) {
        shape_ = Shape::Other;
        return {};
    }
    shape_ = Shape::Tables;
    for (std::size_t t = 0; t < arr->size(); ++t) {
        const toml::table& tbl = *arr->get(t)->as_table();
        HookTable h;
        if (auto v = tbl["event"].value<std::string>()) h.event = *v;
        if (auto v = tbl["command"].value<std::string>()) h.command = *v;
        tables_.push_back(std::move(h));

        // The section runs to the next header outside it; blank and comment
        // lines at its end belong to what follows.
        std::size_t first = headers[t];
        std::size_t stop = first + 1;
        while (stop < lines.size() &&
               !(lines[stop].kind == LineKind::Header && !under_hooks(lines[stop].key)))
            ++stop;
        while (stop > first + 1 &&
               (lines[stop - 1].kind == LineKind::Blank || lines[stop - 1].kind == LineKind::Comment))
            --stop;
        // One blank line before the header separates it from what precedes.
        if (first > 0 && lines[first - 1].kind == LineKind::Blank) --first;
        blocks_.push_back({lines[first].begin, lines[stop - 1].end});
    }
    return {};
}

base::Result<void> Document::remove_empty_inline() {
    if (shape_ != Shape::EmptyInline) return {};
    std::string text = text_.substr(0, inline_.begin) + text_.substr(inline_.end);
    LORV_TRY_VOID(base::with_context(reload(std::move(text)), "removing an empty hooks array"));
    return {};
}

base::Result<std::size_t> Document::remove_marked(const std::vector<bool>& which) {
    if (shape_ != Shape::Tables) return 0;
    std::string text;
    std::size_t at = 0;
    std::size_t removed = 0;
    for (std::size_t t = 0; t < blocks_.size(); ++t) {
        if (!which[t]) continue;
        std::size_t begin = std::max(blocks_[t].begin, at);
        text.append(text_, at, begin - at);
        at = blocks_[t].end;
        ++removed;
    }
    if (removed == 0) return 0;
    text.append(text_, at, std::string::npos);
    std::size_t before = tables_.size();
    LORV_TRY_VOID(base::with_context(reload(std::move(text)), "removing hooks tables"));
    if (tables_.size() + removed != before && !(shape_ == Shape::Absent && removed == before))
        return base::fail(base::ErrorKind::InvalidData, "removing hooks tables left an unexpected document");
    return removed;
}

base::Result<void> Document::append_tables(const std::vector<std::pair<std::string, std::string>>& tables) {
    std::string text = text_;
    std::size_t before = shape_ == Shape::Tables ? tables_.size() : 0;
    if (!text.empty() && text.back() != '\n') text += '\n';
    for (const auto& [event, command] : tables) {
        if (!text.empty()) text += '\n';
        text += "[[hooks]]\nevent = " + quote(event) + "\ncommand = " + quote(command) + "\n";
    }
    LORV_TRY_VOID(base::with_context(reload(std::move(text)), "adding hooks tables"));
    if (shape_ != Shape::Tables || tables_.size() != before + tables.size())
        return base::fail(base::ErrorKind::InvalidData, "adding hooks tables left an unexpected document");
    return {};
}

}  // namespace lorv_core::agents::agent_hooks::toml_hooks
