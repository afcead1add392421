// The message catalogue: language choice, lookup order with its fallbacks,
// plural forms, placeholders, and the tables' agreement across languages.

#include "lorv_app/i18n/catalogue.hpp"
#include "lorv_app/i18n/msg_count.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <regex>
#include <set>
#include <span>

#include "lorv_ui/embedded_files.hpp"

namespace lorv::embedded {
extern const File i18n_texts[];
extern const std::size_t i18n_texts_count;
}  // namespace lorv::embedded

namespace lorv_app::i18n {
namespace {

// The tables have room for kMessageCount ids; a text with a larger id would
// never be found, so every id in every language's file must fit.
TEST(CatalogueFiles, EveryIdFitsTheTables) {
    std::span<const lorv::embedded::File> files(lorv::embedded::i18n_texts, lorv::embedded::i18n_texts_count);
    ASSERT_EQ(files.size(), 3u);
    for (const auto& file : files) {
        std::string_view bytes = file.bytes();
        std::size_t lines = 0;
        while (!bytes.empty()) {
            std::size_t eol = bytes.find('\n');
            std::string_view line = bytes.substr(0, eol);
            bytes = eol == std::string_view::npos ? std::string_view{} : bytes.substr(eol + 1);
            if (line.empty() || line.front() == '#' || line.find('\t') == std::string_view::npos) continue;
            ++lines;
            std::string_view key = line.substr(0, std::min(line.find('\t'), line.find(':')));
            unsigned long id = std::stoul(std::string(key));
            EXPECT_LT(id, kMessageCount) << file.path << ": " << line.substr(0, 40);
        }
        EXPECT_GT(lines, 1000u) << file.path;
    }
}

class Catalogue : public ::testing::Test {
protected:
    void TearDown() override { set_active_language(0); }
};

TEST_F(Catalogue, LanguageFromCode) {
    struct Case {
        const char* code;
        std::size_t language;
    } cases[] = {{"zh-CN", 1}, {"ja-JP", 2}, {"en", 0}, {"", 0}, {"zh-cn", 0}, {"zh", 0}, {"ja", 0}, {"fr-FR", 0}};
    for (const Case& c : cases) EXPECT_EQ(language_for_code(c.code), c.language) << c.code;
    EXPECT_EQ(SUPPORTED_LANGUAGES[1].code, "zh-CN");
}

TEST_F(Catalogue, LanguageNamesAreTheSameEverywhere) {
    for (std::size_t lang = 0; lang < 3; ++lang) {
        set_active_language(lang);
        EXPECT_EQ(t(120), "English");
        EXPECT_EQ(t(121), "简体中文");
        EXPECT_EQ(t(122), "日本語");
        const std::array<std::string_view, 3> names = {"English", "简体中文", "日本語"};
        EXPECT_EQ(t(SUPPORTED_LANGUAGES[lang].name_id), names[lang]);
    }
}

// Ids are given out in ranges, so an id of a range not used up has no text;
// below the first of those ranges every id has one.
constexpr L10nKey kFirstRangeId = 1409;
// Messages no longer shown: their ids stay unused so that no other moves.
constexpr std::array<L10nKey, 4> kRetired{1075, 1076, 1332, 1392};

TEST_F(Catalogue, EnglishTableIsComplete) {
    for (L10nKey id = 0; id < kFirstRangeId; ++id) {
        const bool retired = std::ranges::find(kRetired, id) != kRetired.end();
        EXPECT_EQ(translate_en(id).empty(), retired) << id;
    }
    // The last id has a text, plain or by its plural forms.
    const auto last = static_cast<L10nKey>(kMessageCount - 1);
    EXPECT_TRUE(!translate_en(last).empty() || translate_variant_en(last, "other").has_value());
    EXPECT_EQ(translate_en(15), "New Tab");
    EXPECT_EQ(translate_en(894), " · {count} untracked");
    EXPECT_EQ(translate_en(1383), ", ");
    EXPECT_NE(translate_en(1056).find("\n\n"), std::string_view::npos);
}

TEST_F(Catalogue, EveryIdInEveryLanguage) {
    for (L10nKey id = 0; id < kMessageCount; ++id) {
        // A message in English is one in every language; an unused id is in none.
        const bool used = !translate_en(id).empty();
        EXPECT_EQ(translate_zh(id).has_value(), used) << id;
        EXPECT_EQ(translate_ja(id).has_value(), used) << id;
    }
    EXPECT_FALSE(translate_zh(static_cast<L10nKey>(kMessageCount)).has_value());
}

TEST_F(Catalogue, TextsSpeakLinux) {
    // Keys are named as a Linux keyboard has them; files show in the file manager.
    for (L10nKey id = 0; id < kMessageCount; ++id)
        for (auto text : {translate_en(id), translate_zh(id).value_or(""), translate_ja(id).value_or("")})
            for (std::string_view mac : {"\u2318", "\u2325", "Finder", "Retina", "XQuartz", "macOS", "Discord"})
                EXPECT_EQ(text.find(mac), std::string_view::npos) << id << ": " << text;
    EXPECT_EQ(translate_en(988), "Show in Files");
    EXPECT_EQ(translate_en(387), "Alt acts as Meta");
}

TEST_F(Catalogue, LookupFallsBackToEnglish) {
    set_language_from_code("ja-JP");
    EXPECT_EQ(t(15), "新規タブ");
    EXPECT_EQ(t(1148), "新しいタブ");
    set_language_from_code("zh-CN");
    EXPECT_EQ(t(15), "新标签页");
    // An id no language holds (out of range) is the English lookup's.
    EXPECT_EQ(t(static_cast<L10nKey>(kMessageCount)), translate_en(static_cast<L10nKey>(kMessageCount)));
    set_language_from_code("zh-cn");
    EXPECT_EQ(t(15), "New Tab");
}

TEST_F(Catalogue, PluralsInThreeLanguages) {
    struct Case {
        std::size_t language;
        L10nKey id;
        std::uint64_t count;
        std::string want;
    } cases[] = {
        {0, 921, 1, "1 min ago"},
        {0, 921, 0, "0 min ago"},  // no "zero" variant: the plain text
        {0, 921, 5, "5 min ago"},
        {1, 921, 0, "0 分钟前"},
        {2, 921, 5, "5 分前"},
        {0, 878, 0, "No files changed"},
        {0, 878, 1, "1 file changed"},
        {0, 878, 2, "2 files changed"},
        {0, 878, 1234567, "1234567 files changed"},
        {1, 878, 0, "没有文件改动"},
        {1, 878, 1, "1 个文件改动"},
        {1, 878, 2, "2 个文件改动"},
        {2, 878, 0, "変更されたファイルはありません"},
        {2, 878, 1, "1 個のファイルが変更されました"},
        {2, 878, 2, "2 個のファイルが変更されました"},
        {2, 174, 0, "エイリアスはまだリンクされていません"},
        {1, 1282, 3, "只恢复了这个窗口——还有 3 个工作区在后台运行，可从侧边栏重新打开。"},
    };
    for (const Case& c : cases) {
        set_active_language(c.language);
        EXPECT_EQ(t_plural(c.id, c.count), c.want) << c.id << " " << c.count;
    }
    set_active_language(0);
    EXPECT_EQ(t_plural(1369, 1, {{"names", "a.txt"}}), "a.txt already exists in this folder. Uploading overwrites it.");
    EXPECT_EQ(t_plural(1369, 2, {{"names", "a.txt, b.txt"}}),
              "a.txt, b.txt already exist in this folder. Uploading overwrites them.");
}

TEST_F(Catalogue, Templates) {
    EXPECT_EQ(t_fmt(1123, {{"user", "me"}, {"host", "box"}}), "Password for me@box");
    set_active_language(1);
    EXPECT_EQ(t_fmt(1123, {{"user", "me"}, {"host", "box"}}), "me@box 的密码");
    set_active_language(0);
    EXPECT_EQ(t_fmt(59, {}), "{what} is still running. Closing ends it.");
    const Arg chained[] = {{"a", "{b}"}, {"b", "x"}};
    EXPECT_EQ(apply_template("{a}", chained, std::nullopt), "x");
    const Arg unused[] = {{"nothing", "here"}};
    EXPECT_EQ(apply_template("{count} {count}", unused, 7), "7 7");
    for (std::size_t lang = 0; lang < 3; ++lang) {
        set_active_language(lang);
        const std::array<std::string_view, 3> titles = {"lorv — x", "lorv：x", "lorv: x"};
        const std::array<std::string_view, 3> separators = {", ", "、", "、"};
        EXPECT_EQ(t_fmt(1382, {{"parts", "x"}}), titles[lang]);
        EXPECT_EQ(t(1383), separators[lang]);
    }
}

std::set<std::string> placeholders(std::string_view text) {
    static const std::regex re(R"(\{[a-z0-9_]+\})");
    std::set<std::string> out;
    std::string s(text);
    for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it) out.insert(it->str());
    return out;
}

TEST_F(Catalogue, TranslationsKeepPlaceholdersAndVariants) {
    const std::array<std::string_view, 3> categories = {"zero", "one", "other"};
    using Lookup = std::optional<std::string_view> (*)(L10nKey);
    using VLookup = std::optional<std::string_view> (*)(L10nKey, std::string_view);
    const std::pair<Lookup, VLookup> others[] = {{translate_zh, translate_variant_zh}, {translate_ja, translate_variant_ja}};
    std::size_t english_variants = 0;
    for (L10nKey id = 0; id < kMessageCount; ++id) {
        for (auto [text, variant] : others) {
            if (auto x = text(id)) {
                EXPECT_EQ(placeholders(*x), placeholders(translate_en(id))) << id << ": " << *x;
            }
            for (std::string_view c : categories) {
                auto en = translate_variant_en(id, c);
                auto v = variant(id, c);
                // Every language has a text for exactly the English categories.
                EXPECT_EQ(en.has_value(), v.has_value()) << id << ":" << c;
                if (en && v && c != "zero") {
                    EXPECT_EQ(placeholders(*v), placeholders(*en)) << id << ":" << c;
                }
            }
        }
        for (std::string_view c : categories) english_variants += translate_variant_en(id, c).has_value();
    }
    // The merged pages brought plural texts of their own; the Source Control
    // header's count of other repositories has its two, and so do the keys a
    // pane holds while its link is down.
    EXPECT_EQ(english_variants, 82u);
}

}  // namespace
}  // namespace lorv_app::i18n
