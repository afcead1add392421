#pragma once
// The processes a terminal under measurement consists of, and their memory.

#include <optional>
#include <set>

namespace gui_probe {

// `root` and every process below it. With `without_shells`, a shell and
// everything below it is left out: the program the terminal runs is not the
// terminal's cost.
std::set<int> process_tree(int root, bool without_shells);

// Processor time the processes used so far (user and system), in clock
// ticks; none when a process of the set cannot be read.
std::optional<long long> cpu_ticks(const std::set<int>& pids);

// Proportional set size of the processes in KiB (their "Pss:" lines in
// /proc/PID/smaps_rollup); none when a process of the set cannot be read.
std::optional<long> pss_kib(const std::set<int>& pids);

}  // namespace gui_probe
