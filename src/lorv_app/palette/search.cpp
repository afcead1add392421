#include "lorv_app/palette/search.hpp"
#include "lorv_app/i18n/msg_ids.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <unicode/uchar.h>

#include "lorv_app/ssh/typed_ssh.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/config/ssh_profile.hpp"

namespace lorv_app::palette {

namespace msg = lorv_app::i18n::msg;

namespace {

namespace base_text = lorv_core::base::text;

// Lower-cased code points; the dotted capital I lowers to two.
void push_lower(std::u32string& out, char32_t c) {
    if (c == 0x130) {
        out.push_back(U'i');
        out.push_back(0x307);
        return;
    }
    out.push_back(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
}

void lower_into(std::u32string& out, std::string_view s, bool drop_space) {
    out.clear();
    while (!s.empty()) {
        // Most texts are ASCII: no decoding, no table.
        if (const auto b = static_cast<unsigned char>(s.front()); b < 0x80) {
            s.remove_prefix(1);
            if (drop_space && (b == ' ' || (b >= 0x09 && b <= 0x0d))) continue;
            out.push_back(b >= 'A' && b <= 'Z' ? char32_t(b + 32) : char32_t(b));
            continue;
        }
        std::size_t len = 0;
        const char32_t c = base_text::decode_utf8(s, len);
        s.remove_prefix(len);
        if (drop_space && base_text::is_white_space(c)) continue;
        push_lower(out, c);
    }
}

std::u32string lowered(std::string_view s, bool drop_space) {
    std::u32string out;
    out.reserve(s.size());
    lower_into(out, s, drop_space);
    return out;
}

bool alphanumeric(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
    const auto t = u_charType(cp);
    return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

constexpr std::size_t kRecent = 5;

// What a quick connect reads of the query: without a leading "ssh" word,
// as a user types the target in a shell ("ssh me@box").
std::string_view typed_target(std::string_view query) {
    std::string_view t = base_text::trim(query);
    if (t.size() > 3 && t.starts_with("ssh") && (t[3] == ' ' || t[3] == '\t')) t = base_text::trim(t.substr(3));
    return t;
}

// The SSH target a query names: [user@]host[:port] as typed (a leading
// "ssh" word aside), or a whole ssh command line whose options say no more
// than a target holds (-p, -l); none otherwise.
std::optional<std::string> connect_target(std::string_view query) {
    namespace sp = lorv_core::config::ssh_profile;
    const std::string_view typed = typed_target(query);
    if (typed.find_first_of(".:@") != std::string_view::npos && sp::parse_quick_connect(typed)) return std::string(typed);
    if (typed.size() == base_text::trim(query).size()) return std::nullopt;
    // No alias is looked up: the target is connected to as it is written.
    auto line = lorv_app::ssh::parse_typed_ssh(query, {});
    if (!line || !line->jumps.empty()) return std::nullopt;
    const sp::SshProfile& p = line->profile;
    if (!p.identity_files.empty() || p.jump_host || p.proxy_command) return std::nullopt;
    return sp::to_connect_string(p);
}

// The query's words, lowered.
std::vector<std::u32string> query_words(std::string_view query) {
    std::vector<std::u32string> out;
    const std::u32string q = lowered(query, false);
    std::u32string word;
    for (char32_t c : q) {
        if (c < 0x80 ? (c == ' ' || (c >= 0x09 && c <= 0x0d)) : base_text::is_white_space(c)) {
            if (!word.empty()) out.push_back(std::move(word));
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

// Where each word of the query begins a word of the text, in order: the
// number of the text's words before the first one's; none when they do
// not. A description is matched only so, never by letters strewn through
// it.
std::optional<std::size_t> words_begin_at(const std::vector<std::u32string>& words, const std::u32string& text) {
    std::size_t from = 0;
    std::optional<std::size_t> first;
    for (const auto& w : words) {
        bool found = false;
        for (std::size_t p = from; p + w.size() <= text.size(); ++p) {
            const bool word_start = alphanumeric(text[p]) && (p == 0 || !alphanumeric(text[p - 1]));
            if (word_start && text.compare(p, w.size(), w) == 0) {
                if (!first) {
                    std::size_t before = 0;
                    for (std::size_t q = 0; q < p; ++q) before += alphanumeric(text[q]) && (q == 0 || !alphanumeric(text[q - 1]));
                    first = before;
                }
                from = p + w.size();
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
    }
    return first;
}
bool begins_words(const std::vector<std::u32string>& words, const std::u32string& text) { return words_begin_at(words, text).has_value(); }

}  // namespace

namespace {

// The score of a query already lowered and stripped of white space, over a
// candidate already lowered.
std::optional<std::int32_t> score_prepared(const std::u32string& query, const std::u32string& cand) {
    if (query.empty()) return 0;
    if (query.size() > cand.size()) return std::nullopt;
    std::int32_t score = 0;
    std::size_t pos = 0;
    std::optional<std::size_t> last;
    std::int32_t run = 0;
    for (std::size_t qi = 0; qi < query.size(); ++qi) {
        while (pos < cand.size() && cand[pos] != query[qi]) ++pos;
        if (pos == cand.size()) return std::nullopt;
        if (pos == 0)
            score += 23;
        else if (!alphanumeric(cand[pos - 1]))
            score += 13;
        else
            score += 1;
        if (qi > 0 && last && *last + 1 == pos) {
            ++run;
            score += std::min(run, 8) + 6;
        } else {
            run = 0;
        }
        last = pos;
        ++pos;
    }
    if (cand == query)
        score += 120;
    else if (cand.starts_with(query))
        score += 50;
    return score - static_cast<std::int32_t>(cand.size() / 6);
}

}  // namespace

std::optional<std::int32_t> fuzzy_score(std::string_view query, std::string_view candidate) {
    return score_prepared(lowered(query, true), lowered(candidate, false));
}

std::optional<double> frecency_weight(const Command& command, const Frecency& frecency, std::uint64_t now) {
    auto id = command.kind.id();
    if (!id) return std::nullopt;
    auto it = frecency.find(std::string(*id));
    if (it == frecency.end() || it->second.count == 0) return std::nullopt;
    const std::uint64_t age = now > it->second.last_used ? now - it->second.last_used : 0;
    return double(it->second.count) / (double(age) / 86400.0 / 7.0 + 1.0);
}

std::int32_t frecency_bonus(std::optional<double> weight) {
    if (!weight) return 0;
    return static_cast<std::int32_t>(std::round(std::min(std::log(1.0 + *weight) * 8.0, 24.0)));
}

std::vector<Section> grouped_sections(const std::vector<Command>& commands, const Frecency& frecency, std::uint64_t now) {
    std::vector<std::pair<const Command*, double>> weighted;
    for (const auto& c : commands)
        if (auto w = frecency_weight(c, frecency, now); w && *w > 0) weighted.emplace_back(&c, *w);
    std::ranges::stable_sort(weighted, [](const auto& a, const auto& b) { return a.second > b.second; });
    if (weighted.size() > kRecent) weighted.resize(kRecent);
    std::vector<Section> out;
    std::vector<std::string_view> recent_ids;
    if (!weighted.empty()) {
        Section recent{{}, std::string(lorv_app::i18n::t(msg::Recent))};
        for (const auto& [c, w] : weighted) {
            recent.items.push_back(*c);
            recent_ids.push_back(*c->kind.id());
        }
        out.push_back(std::move(recent));
    }
    for (std::size_t g = 0; g < actions::kCommandGroupCount; ++g) {
        const auto group = static_cast<CommandGroup>(g);
        Section s{{}, std::string(lorv_app::i18n::t(actions::group_title(group)))};
        for (const auto& c : commands) {
            if (c.group != group) continue;
            if (auto id = c.kind.id(); id && std::ranges::find(recent_ids, *id) != recent_ids.end()) continue;
            s.items.push_back(c);
        }
        if (!s.items.empty()) out.push_back(std::move(s));
    }
    return out;
}

PaletteModel::PaletteModel(std::vector<Command> list) : commands(std::move(list)) {
    sections.push_back(Section{commands, std::nullopt});
    selected = RowPosition{0, 0};
    // While the list opens, not on the first key typed into it.
    lower_commands();
}

void PaletteModel::lower_commands() {
    lowered_.clear();
    lowered_.reserve(commands.size());
    for (const auto& c : commands) {
        Lowered l{lowered(c.label, false), std::nullopt, {}};
        if (c.secondary) l.secondary = lowered(*c.secondary, false);
        for (const auto& k : c.keywords) l.keywords.push_back(lowered(k, false));
        lowered_.push_back(std::move(l));
    }
}

const Command* PaletteModel::at(RowPosition p) const {
    if (p.section >= sections.size() || p.row >= sections[p.section].items.size()) return nullptr;
    return &sections[p.section].items[p.row];
}

namespace {
// The rank of a title the query's words do not begin words of.
constexpr std::size_t kScattered = std::numeric_limits<std::size_t>::max();
}  // namespace

void PaletteModel::perform_search(std::string_view query) {
    static const Frecency kNone;
    const Frecency& uses = frecency ? *frecency : kNone;
    const std::string_view trimmed = base_text::trim(query);
    if (ssh_mode) {
        sections = {Section{{Command::ssh_connect(query)}, std::nullopt}};
    } else if (!trimmed.empty()) {
        const std::u32string q = lowered(query, true);
        const std::vector<std::u32string> words = query_words(query);
        if (lowered_.size() != commands.size()) lower_commands();
        // A destructive command found by anything but its title ranks below
        // every command whose title matched. Among those, a title that
        // starts with the query's words comes first, then titles holding
        // them at their words' starts (the earlier the better), then
        // scattered letters; a destructive command never ranks above a
        // harmless one of the same kind of match.
        struct Hit {
            bool below = false;
            std::size_t words_at = kScattered;
            bool destructive = false;
            std::int32_t score = 0;
            const Command* command = nullptr;
        };
        std::vector<Hit> hits;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const Command& c = commands[i];
            const Lowered& l = lowered_[i];
            std::optional<std::int32_t> best = score_prepared(q, l.label);
            auto take = [&](std::optional<std::int32_t> s) {
                if (s && (!best || *s > *best)) best = s;
            };
            std::optional<std::int32_t> kw;
            for (const auto& k : l.keywords)
                if (auto s = score_prepared(q, k); s && (!kw || *s > *kw)) kw = s;
            if (kw) take(*kw - 10);
            const bool title = best.has_value();
            if (l.secondary && begins_words(words, *l.secondary))
                if (auto s = score_prepared(q, *l.secondary)) take(*s / 2 - 25);
            if (!best) continue;
            const std::size_t at = title ? words_begin_at(words, l.label).value_or(kScattered) : kScattered;
            hits.push_back({c.destructive && !title, at, c.destructive, *best + frecency_bonus(frecency_weight(c, uses, now)), &c});
        }
        std::ranges::stable_sort(hits, [](const Hit& a, const Hit& b) {
            if (a.below != b.below) return !a.below;
            if (a.words_at != b.words_at) return a.words_at < b.words_at;
            if (a.destructive != b.destructive) return !a.destructive;
            return a.score > b.score;
        });
        Section s;
        s.items.reserve(hits.size() + 2);
        if (auto found = root ? connect_target(query) : std::nullopt) {
            const std::string target = std::move(*found);
            s.items.push_back(Command::make(lorv_app::i18n::fill_once(lorv_app::i18n::t(msg::ConnectToTarget), {{"target", target}}),
                                            CommandKind::typed(CommandKind::Data::ConnectTarget, target)));
            s.items.push_back(Command::make(lorv_app::i18n::fill_once(lorv_app::i18n::t(msg::SaveTargetAsProfile), {{"target", target}}),
                                            CommandKind::typed(CommandKind::Data::SaveTargetAsProfile, target)));
        }
        for (const Hit& h : hits) s.items.push_back(*h.command);
        sections = {std::move(s)};
    } else if (root) {
        sections = grouped_sections(commands, uses, now);
    } else {
        sections = {Section{commands, std::nullopt}};
    }
    selected.reset();
    for (std::size_t i = 0; i < sections.size() && !selected; ++i)
        if (!sections[i].items.empty()) selected = RowPosition{i, 0};
}

}  // namespace lorv_app::palette
