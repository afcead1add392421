#pragma once
// The process entry of `lorv`: parse, run the verb, print its report and
// turn it into the exit status.

#include "lorv_cli/report.hpp"

namespace lorv_cli {

int main(int argc, char** argv);

// Prints a report as the flags select: nothing under quiet, the JSON value
// (when not null) under json, else the text with a final line feed.
void emit(const commands::Report& report, bool json, bool quiet);

}  // namespace lorv_cli
