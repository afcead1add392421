#pragma once
// The message catalogue: every text the interface shows is a message id
// looked up in the table of the active language (English, Simplified
// Chinese, Japanese; all complete, English the fallback). `{name}`
// placeholders are filled by named text arguments; plural forms are chosen
// by a separate count ("zero", "one", "other" in every language).
//
// The tables are compiled into the program and never change; only the
// choice of language does, on the interface thread. Code names a message
// as msg::Name: a folder's names.txt gives its msg_ids.hpp (the shared
// names are in i18n/).

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "lorv_app/i18n/l10n_key.hpp"
#include "lorv_app/i18n/msg_ids.hpp"

namespace lorv_app::i18n {

// Names of messages (msg::) come from each folder's generated msg_ids.hpp.

using TextLookup = std::optional<std::string_view> (*)(L10nKey);
using VariantLookup = std::optional<std::string_view> (*)(L10nKey, std::string_view category);

struct LanguageInfo {
    std::string_view code;
    TextLookup text;
    VariantLookup variant;
    L10nKey name_id;
};

// English, Simplified Chinese, Japanese; a row's position is its number.
extern const std::array<LanguageInfo, 3> SUPPORTED_LANGUAGES;

// "zh-CN" gives 1, "ja-JP" 2, anything else (compared exactly) 0.
std::size_t language_for_code(std::string_view code);
std::size_t active_language();
void set_active_language(std::size_t language);
void set_language_from_code(std::string_view code);

using Arg = std::pair<std::string_view, std::string_view>;

// The text in the active language, else the English one.
std::string_view t(L10nKey id);
std::string t_fmt(L10nKey id, std::span<const Arg> args);
std::string t_fmt(L10nKey id, std::initializer_list<Arg> args);
// The plural form for `count` ("{count}" filled with it) with the other
// placeholders filled.
std::string t_plural(L10nKey id, std::uint64_t count, std::span<const Arg> args = {});
std::string t_plural(L10nKey id, std::uint64_t count, std::initializer_list<Arg> args);
// Plain substitution, the count first, then each argument in order; a
// placeholder without an argument stays as written.
std::string apply_template(std::string_view text, std::span<const Arg> args, std::optional<std::uint64_t> count);
// Every "{name}" of the arguments replaced in one pass over `text`, so that a
// value holding a placeholder (a path, an address from a pane) stays as it
// is; other "{…}" stay.
std::string fill_once(std::string_view text, std::initializer_list<Arg> args);

// A byte count as the interface writes sizes: "1023 bytes", "1.5 KiB",
// "2.0 MiB", at most in GiB.
std::string human_bytes(std::uint64_t n);

std::string_view translate_en(L10nKey id);
std::optional<std::string_view> translate_zh(L10nKey id);
std::optional<std::string_view> translate_ja(L10nKey id);
std::optional<std::string_view> translate_variant_en(L10nKey id, std::string_view category);
std::optional<std::string_view> translate_variant_zh(L10nKey id, std::string_view category);
std::optional<std::string_view> translate_variant_ja(L10nKey id, std::string_view category);

// "one" for 1, "zero" for 0, "other" otherwise.
std::string_view plural_category(std::uint64_t count);

}  // namespace lorv_app::i18n
