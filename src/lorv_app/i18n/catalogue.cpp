/*
 * Looks up interface texts by message number and fills their placeholders. The first lookup parses
 * three embedded text files into tables that never change afterwards, so the views handed out stay
 * valid. An atomic index picks the language row whose functions t and t_plural call; what is
 * missing there falls back to English, and what English lacks too comes out empty. t_fmt and
 * t_plural finish through apply_template, while fill_once is a separate one-pass substitution.
 */
#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_ids.hpp"
#include "lorv_app/i18n/msg_count.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "lorv_ui/embedded_files.hpp"

namespace lorv::embedded {
extern const File i18n_texts[];
extern const std::size_t i18n_texts_count;
}  // namespace lorv::embedded

namespace lorv_app::i18n {

namespace {

// One language's table, read once from its compiled-in text file.
struct Table {
    // Without a value, the file has no line for that id. A line with nothing after its tab stores
    // an empty text, which counts as present and stops the fallback to English.
    std::array<std::optional<std::string>, kMessageCount> texts;
    std::map<std::pair<L10nKey, std::string>, std::string, std::less<>> variants;
};

// Only a backslash followed by n becomes a newline; other backslashes, even one at the very end,
// are kept as written.
std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Each line is a key, a tab and a text. Key 12 fills texts[12]; key 12:one fills the variant "one"
// of message 12. When a key comes twice, the later line wins.
std::unique_ptr<Table> parse(std::string_view bytes) {
    auto table = std::make_unique<Table>();
    while (!bytes.empty()) {
        std::size_t eol = bytes.find('\n');
        std::string_view line = bytes.substr(0, eol);
        // The last line may lack a newline. Without the npos test, npos + 1 would wrap to 0 and
        // the loop would read the same line for ever.
        bytes = eol == std::string_view::npos ? std::string_view{} : bytes.substr(eol + 1);
        std::size_t tab = line.find('\t');
        if (line.empty() || line.front() == '#' || tab == std::string_view::npos) continue;
        std::string_view key = line.substr(0, tab);
        std::string text = unescape(line.substr(tab + 1));
        std::size_t colon = key.find(':');
        unsigned id = 0;
        for (char c : key.substr(0, colon)) id = id * 10 + static_cast<unsigned>(c - '0');
        if (id >= kMessageCount) continue;
        if (colon == std::string_view::npos)
            table->texts[id] = std::move(text);
        else
            table->variants[{static_cast<L10nKey>(id), std::string(key.substr(colon + 1))}] = std::move(text);
    }
    return table;
}

const Table& table(std::string_view file) {
    // Built once, on first use, with other threads waiting meanwhile. All three files load
    // together; one that is not found parses as empty bytes and gives a table without texts, so
    // the pointers are never null.
    static const std::array<std::unique_ptr<Table>, 3> tables = [] {
        std::span<const lorv::embedded::File> files(lorv::embedded::i18n_texts, lorv::embedded::i18n_texts_count);
        auto load = [&](std::string_view name) {
            const lorv::embedded::File* f = lorv::embedded::find_file(files, name);
            return parse(f ? f->bytes() : std::string_view{});
        };
        return std::array<std::unique_ptr<Table>, 3>{load("en.txt"), load("zh.txt"), load("ja.txt")};
    }();
    return file == "en" ? *tables[0] : file == "zh" ? *tables[1]
                                                    : *tables[2];
}

std::optional<std::string_view> text_of(const Table& t, L10nKey id) {
    if (id >= kMessageCount || !t.texts[id]) return std::nullopt;
    return std::string_view(*t.texts[id]);
}

std::optional<std::string_view> variant_of(const Table& t, L10nKey id, std::string_view category) {
    auto it = t.variants.find(std::pair<L10nKey, std::string>{id, std::string(category)});
    if (it == t.variants.end()) return std::nullopt;
    return std::string_view(it->second);
}

// Adapts translate_en to TextLookup. The result always holds a value, empty for an unknown id, so
// t never reaches its own fallback while English is active.
std::optional<std::string_view> en_text(L10nKey id) { return translate_en(id); }

// Index into SUPPORTED_LANGUAGES, kept below 3 by set_active_language. Relaxed order is enough, as
// no other data is published through it.
std::atomic<std::uint8_t> g_active{0};

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    // The search resumes after the inserted value, so a value containing its own placeholder is
    // not expanded again and the loop ends.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

const std::array<LanguageInfo, 3> SUPPORTED_LANGUAGES = {{
    {"en", &en_text, &translate_variant_en, msg::LanguageEnglish},
    {"zh-CN", &translate_zh, &translate_variant_zh, msg::LanguageChinese},
    {"ja-JP", &translate_ja, &translate_variant_ja, msg::LanguageJapanese},
}};

std::size_t language_for_code(std::string_view code) {
    if (code == "zh-CN") return 1;
    if (code == "ja-JP") return 2;
    return 0;
}

std::size_t active_language() { return g_active.load(std::memory_order_relaxed); }
void set_active_language(std::size_t language) {
    g_active.store(static_cast<std::uint8_t>(language < 3 ? language : 0), std::memory_order_relaxed);
}
void set_language_from_code(std::string_view code) { set_active_language(language_for_code(code)); }

std::string_view translate_en(L10nKey id) { return text_of(table("en"), id).value_or(std::string_view{}); }
std::optional<std::string_view> translate_zh(L10nKey id) { return text_of(table("zh"), id); }
std::optional<std::string_view> translate_ja(L10nKey id) { return text_of(table("ja"), id); }
std::optional<std::string_view> translate_variant_en(L10nKey id, std::string_view c) { return variant_of(table("en"), id, c); }
std::optional<std::string_view> translate_variant_zh(L10nKey id, std::string_view c) { return variant_of(table("zh"), id, c); }
std::optional<std::string_view> translate_variant_ja(L10nKey id, std::string_view c) { return variant_of(table("ja"), id, c); }

std::string_view t(L10nKey id) {
    if (auto text = SUPPORTED_LANGUAGES[active_language()].text(id)) return *text;
    return translate_en(id);
}

std::string_view plural_category(std::uint64_t count) { return count == 1 ? "one" : count == 0 ? "zero"
                                                                                               : "other"; }

// Each argument scans the text as filled so far, so a value can itself be filled by a later
// argument: with a = "{b}" and then b = "x", "{a}" becomes "x".
std::string apply_template(std::string_view text, std::span<const Arg> args, std::optional<std::uint64_t> count) {
    std::string out(text);
    if (count) replace_all(out, "{count}", std::to_string(*count));
    for (const auto& [name, value] : args) replace_all(out, "{" + std::string(name) + "}", value);
    return out;
}

std::string fill_once(std::string_view text, std::initializer_list<Arg> args) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        if (text[i] == '{') {
            for (const auto& [name, value] : args) {
                const std::string_view rest = text.substr(i + 1);
                if (rest.starts_with(name) && rest.substr(name.size()).starts_with('}')) {
                    out.append(value);
                    // Skips the name and both braces, 4 + 2 = 6 for "{path}". The value went
                    // straight to out, so it is never scanned.
                    i += name.size() + 2;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out.push_back(text[i++]);
    }
    return out;
}

std::string t_fmt(L10nKey id, std::span<const Arg> args) { return apply_template(t(id), args, std::nullopt); }
std::string t_fmt(L10nKey id, std::initializer_list<Arg> args) { return t_fmt(id, std::span<const Arg>(args.begin(), args.size())); }

std::string t_plural(L10nKey id, std::uint64_t count, std::span<const Arg> args) {
    const LanguageInfo& lang = SUPPORTED_LANGUAGES[active_language()];
    const std::string_view category = plural_category(count);
    // The English plural form is tried before the active language's plain text. A missing "zero"
    // form does not try "other".
    std::optional<std::string_view> text = lang.variant(id, category);
    if (!text) text = translate_variant_en(id, category);
    if (!text) text = lang.text(id);
    return apply_template(text ? *text : translate_en(id), args, count);
}

std::string t_plural(L10nKey id, std::uint64_t count, std::initializer_list<Arg> args) {
    return t_plural(id, count, std::span<const Arg>(args.begin(), args.size()));
}

std::string human_bytes(std::uint64_t n) {
    if (n < 1024) return std::to_string(n) + " " + std::string(t(msg::BytesUnit));
    // The unit is chosen before the value is cut to one decimal.
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB"};
    // 1536 gives 1.5 KiB. The loop stops at the last unit, so 5 TiB comes out as 5120.0 GiB.
    double v = double(n) / 1024.0;
    std::size_t unit = 0;
    while (v >= 1024.0 && unit + 1 < std::size(kUnits)) {
        v /= 1024.0;
        ++unit;
    }
    return fmt::format("{:.1f} {}", v, kUnits[unit]);
}

}  // namespace lorv_app::i18n
