#pragma once
// Turning a word (as a rule a file path) into text that a given shell reads
// back as exactly that word: used wherever the interface types paths into a
// terminal for the user, and for the command lines it runs there.

#include <optional>
#include <string>
#include <string_view>

namespace lorv_app::shell {

enum class QuoteStyle { Cmd,
                        PowerShell,
                        Posix };

// The style of the shell that will read the text, from its program path or
// name (Windows paths too); every shell but cmd and PowerShell is Posix.
QuoteStyle quoting_for(std::optional<std::string_view> program);

// The word unchanged when it is made only of letters, digits and / . - _ ~ +;
// otherwise quoted as one word in the style. A leading "~/" stays outside
// the quotes so that the shell still expands it.
std::string quote_as(std::string_view word, QuoteStyle style);

}  // namespace lorv_app::shell
