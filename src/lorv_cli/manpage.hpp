#pragma once
// Manual pages in roff, made from the texts the programs print themselves:
// the client's from its grammar (each verb's section is the screen
// `lorv help VERB` shows), the other programs' from their `--help`. They
// are written at build time, so a page never says what the program does not.

#include <string>
#include <string_view>

#include "lorv_cli/argparse.hpp"

namespace lorv_cli::manpage {

// A text set as roff: backslashes and hyphens escaped, a line that would
// read as a request (a leading dot or quote) kept as text.
std::string escape(std::string_view text);

// The page of `lorv`: the root's help, a section per verb and group in the
// order `lorv --help` lists them, the exit statuses and the environment.
std::string client_page(const argparse::Command& root);

// The page of a program whose `--help` is a plain text.
std::string usage_page(std::string_view program, std::string_view version, std::string_view summary,
                       std::string_view usage);

// The title of a verb's section: "lorv ws rename".
std::string section_title(std::string_view path);

}  // namespace lorv_cli::manpage
