#pragma once
// Prompts, ssh launch lines and credential questions recognised from the
// text on a pane's screen, for shells that send no integration marks (one
// reached through ssh or su). Pure functions over one line of UTF-8 text.

#include <optional>
#include <string>
#include <string_view>

namespace lorv_app::terminal::text {

// # $ % > λ → ❮ ❯ ❱ ➜
bool is_prompt_symbol(char32_t c);

// The start of the trimmed line up to the prompt's last symbol, or to a
// "]" that closes a user@host part.
std::optional<std::string> prompt_prefix(std::string_view line);
// A prompt that is neither a credential question nor an ssh launch.
bool looks_like_shell_ps1(std::string_view line);
bool looks_like_ssh_launch(std::string_view line);
// A password, passphrase, one-time code or host-key question.
bool looks_like_auth_prompt(std::string_view line);
// A token that can stand for a working directory.
bool is_cwd_token(std::string_view token);

struct PromptReading {
    std::string identity;  // user@host
    std::optional<std::string> cwd;
    bool operator==(const PromptReading&) const = default;
};

// What a prompt line shows: the identity, and the directory when it shows
// one. None when the line is no prompt or shows no identity. (The pane
// takes nothing from the alternate screen and uses the directory only in
// an SSH hop or a pinned identity.)
std::optional<PromptReading> read_prompt_line(std::string_view line);

}  // namespace lorv_app::terminal::text
