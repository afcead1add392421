#pragma once
// The pieces the verbs' grammars are built from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_cli/argparse.hpp"

namespace lorv_cli::grammar {

using argparse::Arg;

Arg flag(std::string id, std::string long_name, std::string help);
Arg option(std::string id, std::string long_name, std::string value_name, std::string help);
Arg positional(std::string id, std::string value_name, bool required, std::string help = {});

// A verb and its arguments.
argparse::Command cmd(std::string name, std::string about, std::vector<Arg> args = {});
// A group of verbs: given alone it prints its help and fails.
argparse::Command group(std::string name, std::string about);

// Refuses what is not a decimal in [lo, hi].
argparse::ValueCheck u64_in(std::uint64_t lo, std::uint64_t hi);
std::optional<float> read_f32(std::string_view text);

// `split` and `pane split`: the arguments and the one-of-two axis.
argparse::Command split_command(std::string name, std::string about);

}  // namespace lorv_cli::grammar
