#pragma once
// The processes a terminal under measurement consists of, and their memory.

#include <map>
#include <optional>
#include <set>
#include <string>

namespace gui_probe {

// `root` and every process below it. With `without_shells`, a shell and
// everything below it is left out: the program the terminal runs is not the
// terminal's cost.
std::set<int> process_tree(int root, bool without_shells);

// Processor time the processes used so far (user and system), in clock
// ticks; none when a process of the set cannot be read.
std::optional<long long> cpu_ticks(const std::set<int>& pids);

// Voluntary context switches (the times a thread went to sleep: its
// wake-ups) of every thread of the processes so far, by "PID/TID comm";
// threads that end meanwhile simply drop out of the next reading.
std::map<std::string, long long> voluntary_switches(const std::set<int>& pids);

// Proportional set size of the processes in KiB (their "Pss:" lines in
// /proc/PID/smaps_rollup); none when a process of the set cannot be read.
std::optional<long> pss_kib(const std::set<int>& pids);

}  // namespace gui_probe
