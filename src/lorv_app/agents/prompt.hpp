#pragma once
// The prompts typed into a coding agent running in a pane: terminal output
// the user selected, or the repository's uncommitted changes, quoted in a
// code fence after a fixed English request. What is quoted comes from a
// pane or a repository, so every control byte but TAB and LF is removed
// from the prompt before it is sent as one bracketed paste and Enter: the
// paste cannot be ended early, nor anything typed around it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lorv_app::agents {

// The most bytes of material one prompt quotes.
inline constexpr std::size_t kPromptLimit = 24576;
inline constexpr std::string_view kTruncationLine = "[… truncated by lorv — ask for the rest if needed]";

// Every C0 byte but TAB and LF removed.
std::string without_controls(std::string_view text);
// At most kPromptLimit bytes, cut at a character boundary, and then a line
// feed and the truncation line.
std::string within_limit(std::string_view text);
// Trailing white space removed.
std::string_view trimmed_end(std::string_view text);

std::string selection_prompt(std::string_view selection, const std::optional<std::string>& cwd);
std::string diff_prompt(std::string_view diff, std::string_view cwd);
// The bytes typed into the agent's pane: paste start, the cleaned prompt,
// paste end, carriage return.
std::string framed_prompt(std::string_view prompt);

}  // namespace lorv_app::agents
