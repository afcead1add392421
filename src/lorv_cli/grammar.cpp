/*
 * Builds the argument and command values that describe the verbs, along with checks for their
 * values. The small builders fill in plain structs, and `split_command` combines them into a
 * complete verb. A check returns nothing when it accepts a text and the error message when it
 * refuses it.
 */
#include "lorv_cli/grammar.hpp"

#include <charconv>
#include <utility>

#include "lorv_cli/words.hpp"

namespace lorv_cli::grammar {

using Kind = Arg::Kind;

Arg flag(std::string id, std::string long_name, std::string help) {
    Arg a;
    a.id = std::move(id);
    a.kind = Kind::Flag;
    a.long_name = std::move(long_name);
    a.help = std::move(help);
    return a;
}

Arg option(std::string id, std::string long_name, std::string value_name, std::string help) {
    Arg a;
    a.id = std::move(id);
    a.kind = Kind::Option;
    a.long_name = std::move(long_name);
    a.value_name = std::move(value_name);
    a.help = std::move(help);
    return a;
}

Arg positional(std::string id, std::string value_name, bool required, std::string help) {
    Arg a;
    a.id = std::move(id);
    a.kind = Kind::Positional;
    a.value_name = std::move(value_name);
    a.required = required;
    a.help = std::move(help);
    return a;
}

argparse::Command cmd(std::string name, std::string about, std::vector<Arg> args) {
    argparse::Command c;
    c.name = std::move(name);
    c.about = std::move(about);
    c.args = std::move(args);
    return c;
}

argparse::Command group(std::string name, std::string about) {
    argparse::Command c = cmd(std::move(name), std::move(about));
    c.sub_required = true;
    return c;
}

// Both bounds are inclusive and captured by value, so the check can outlive this call. With bounds
// 1 and 10, "0" is refused as "0 is not in 1..=10".
argparse::ValueCheck u64_in(std::uint64_t lo, std::uint64_t hi) {
    return [lo, hi](std::string_view text) -> std::optional<std::string> {
        if (text.empty()) return "cannot parse integer from empty string";
        auto v = words::decimal_u64(text);
        if (!v) {
            // The failed parse does not say why, so the text is scanned again: a character other
            // than a digit gives the first message, and digits alone mean the number was too
            // large.
            for (char c : text)
                if (c < '0' || c > '9') return "invalid digit found in string";
            return "number too large to fit in target type";
        }
        if (*v < lo || *v > hi) return std::string(text) + " is not in " + std::to_string(lo) + "..=" + std::to_string(hi);
        return std::nullopt;
    };
}

std::optional<float> read_f32(std::string_view text) {
    float v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end pointer has to reach the end of the text, which refuses a trailing remainder such as
    // the "x" in "0.5x".
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

namespace {

// The text of the typed default is made once per process.
const std::string& ratio_default() {
    // `to_chars` writes no terminating zero, so the string's end comes from `p`. The result is
    // "0.5".
    static const std::string text = [] {
        char buf[32];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, 0.5f);
        return std::string(buf, p);
    }();
    return text;
}

}  // namespace

argparse::Command split_command(std::string name, std::string about) {
    Arg target = positional("target", "%PANE", false, "Pane to split; defaults to $LORV_PANE inside a lorv shell");
    Arg h = flag("horizontal", "horizontal", "Side by side: the new pane goes to the right");
    // Aliases are matched as long names by the completion, which makes this one "--h" there.
    h.aliases = {"h"};
    Arg v = flag("vertical", "vertical", "Stacked: the new pane goes below");
    v.aliases = {"v"};
    Arg ratio = option("ratio", "ratio", "RATIO", "Share kept by the existing pane");
    ratio.defaults = {ratio_default()};
    ratio.check = [](std::string_view t) -> std::optional<std::string> {
        if (!read_f32(t)) return "invalid float literal";
        return std::nullopt;
    };
    argparse::Command c = cmd(std::move(name), std::move(about), {target, h, v, ratio});
    // These names repeat those of the two flags above and have to change with them.
    c.groups.push_back({"axis", {"horizontal", "vertical"}, true});
    return c;
}

}  // namespace lorv_cli::grammar
