/*
 * Turns quoted material into the bytes sent to an agent. selection_prompt and diff_prompt word the
 * request and pass the material to fenced, which trims and shortens it; framed_prompt comes last
 * and cleans the whole text before adding the paste markers.
 */
#include "lorv_app/agents/prompt.hpp"

namespace lorv_app::agents {

namespace {

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";
constexpr std::string_view kFence = "```";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
// UTF-8 bytes after a character's first have the form 10xxxxxx.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string without_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up would compare as negative and be dropped,
        // breaking UTF-8 text.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && c != '\t' && c != '\n') continue;
        out += c;
    }
    return out;
}

std::string within_limit(std::string_view text) {
    if (text.size() <= kPromptLimit) return std::string(text);
    // If a three-byte character fills bytes 24575 to 24577, the cut moves from 24576 back to 24575
    // and the character is left out whole. The truncation line comes on top of the limit.
    std::size_t cut = kPromptLimit;
    // Byte `cut` starts the first character left out; step back while it
    // is inside a character.
    while (cut > 0 && is_continuation(static_cast<unsigned char>(text[cut]))) --cut;
    std::string out(text.substr(0, cut));
    out += '\n';
    out += kTruncationLine;
    return out;
}

std::string_view trimmed_end(std::string_view text) {
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

namespace {

// The request, then the material in a fence (its info word after the
// opening backticks).
std::string fenced(std::string request, std::string_view info, std::string_view material) {
    request += "\n\n";
    request += kFence;
    request += info;
    request += '\n';
    // Trimming first keeps trailing blank lines from using up the limit.
    request += within_limit(trimmed_end(material));
    request += '\n';
    request += kFence;
    return request;
}

}  // namespace

std::string selection_prompt(std::string_view selection, const std::optional<std::string>& cwd) {
    std::string out = "Here is terminal output I selected in another pane; please take a look and help me address it.";
    if (cwd && !cwd->empty()) out += " It came from a shell running in `" + *cwd + "`.";
    return fenced(std::move(out), "", selection);
}

std::string diff_prompt(std::string_view diff, std::string_view cwd) {
    std::string out =
        "Please review the following uncommitted changes in this repository: point out bugs, regressions, and anything "
        "that looks unintended. Keep it focused — this is a working diff, not a style pass.";
    if (!cwd.empty()) out += " Repository: `" + std::string(cwd) + "`.";
    return fenced(std::move(out), "diff", diff);
}

std::string framed_prompt(std::string_view prompt) {
    std::string out(kPasteStart);
    // Only the prompt is cleaned: the markers need their ESC byte. A paste end inside the prompt
    // loses its ESC and arrives as plain "[201~".
    out += without_controls(prompt);
    out += kPasteEnd;
    out += '\r';
    return out;
}

}  // namespace lorv_app::agents
