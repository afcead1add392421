#pragma once
// How often this process's threads of one name went to sleep and were woken
// again (the kernel's count of voluntary context switches): a thread that
// sleeps until it has work keeps its count while nothing happens.

#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <filesystem>

namespace lorv_testing {

// Thread id to its count of voluntary switches, for every thread of this
// process named `name` (the kernel keeps 15 characters of a name).
inline std::map<int, long> thread_wakes(std::string_view name) {
    std::map<int, long> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::string comm;
        std::getline(std::ifstream(entry.path() / "comm"), comm);
        if (comm != name.substr(0, 15)) continue;
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:"))
                out[std::stoi(entry.path().filename().string())] = std::stol(line.substr(line.find(':') + 1));
    }
    return out;
}

// The threads of `after` that were not in `before`.
inline std::map<int, long> new_threads(const std::map<int, long>& before, const std::map<int, long>& after) {
    std::map<int, long> out;
    for (const auto& [tid, wakes] : after)
        if (!before.contains(tid)) out[tid] = wakes;
    return out;
}

}  // namespace lorv_testing
