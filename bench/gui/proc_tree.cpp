/*
 * Reads figures about running processes from /proc: process_tree gathers a set of PIDs, and the
 * other three functions add up or list values for such a set. Nothing is kept between calls, and
 * ticks and switches count from the start of a process or thread, so the cost of a span is the
 * difference of two readings. The two totals give up at the first process they cannot read, while
 * the switch counts leave out unreadable threads.
 */
#include "proc_tree.hpp"

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lorv_core/platform/fd.hpp"
#include "lorv_core/platform/proc_info.hpp"
#include "lorv_core/server/ensure_server.hpp"

namespace gui_probe {

namespace proc_info = lorv_core::platform::proc_info;

std::set<int> process_tree(int root, bool without_shells) {
    std::multimap<int, int> children;
    for (int pid : proc_info::all_pids())
        if (auto st = proc_info::stat(pid)) children.emplace(st->ppid, pid);
    std::set<int> tree;
    std::vector<int> todo{root};
    while (!todo.empty()) {
        int pid = todo.back();
        todo.pop_back();
        // The test comes before the insert and before the children are queued, so one skipped
        // shell hides its whole subtree; a root that is itself a shell gives an empty set. A
        // process whose executable cannot be read is kept.
        if (without_shells) {
            auto exe = proc_info::exe_path(pid);
            if (exe && lorv_core::server::spawn::is_known_shell(*exe)) continue;
        }
        // A PID already in the set is not expanded again, so the walk ends even if the parent
        // links form a loop.
        if (!tree.insert(pid).second) continue;
        auto [from, to] = children.equal_range(pid);
        for (auto it = from; it != to; ++it) todo.push_back(it->second);
    }
    return tree;
}

std::optional<long long> cpu_ticks(const std::set<int>& pids) {
    long long total = 0;
    for (int pid : pids) {
        auto text = lorv_core::platform::read_file(("/proc/" + std::to_string(pid) + "/stat").c_str());
        if (!text) return std::nullopt;
        // The fields after the command name, which may hold spaces and ")".
        const auto close = text->rfind(')');
        if (close == std::string::npos) return std::nullopt;
        // For "7 (a b) S 1 ..." the first word read here is S with n = 3, then 1 with n = 4.
        std::istringstream fields(text->substr(close + 1));
        std::string field;
        // State is field 3; utime and stime are fields 14 and 15.
        for (int n = 3; n <= 15 && fields >> field; ++n)
            if (n == 14 || n == 15) total += std::stoll(field);
    }
    return total;
}

std::map<std::string, long long> voluntary_switches(const std::set<int>& pids) {
    std::map<std::string, long long> by_thread;
    for (int pid : pids) {
        const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
            auto status = lorv_core::platform::read_file((task.path() / "status").c_str());
            if (!status) continue;
            std::istringstream lines(*status);
            std::string line, name;
            // Stays -1 when the file has no such line, which keeps the thread out of the map; a
            // true count of 0 goes in.
            long long count = -1;
            while (std::getline(lines, line)) {
                if (line.starts_with("Name:"))
                    name = line.substr(line.find_first_not_of(" \t", 5));
                else if (line.starts_with("voluntary_ctxt_switches:"))
                    count = std::stoll(line.substr(24));
            }
            if (count >= 0)
                by_thread[std::to_string(pid) + "/" + task.path().filename().string() + " " + name] = count;
        }
    }
    return by_thread;
}

std::optional<long> pss_kib(const std::set<int>& pids) {
    long total = 0;
    for (int pid : pids) {
        auto text = lorv_core::platform::read_file(("/proc/" + std::to_string(pid) + "/smaps_rollup").c_str());
        if (!text) return std::nullopt;
        std::istringstream lines(*text);
        std::string line;
        bool found = false;
        while (std::getline(lines, line)) {
            // The colon keeps longer names such as "Pss_Dirty:" from matching.
            if (!line.starts_with("Pss:")) continue;
            total += std::stol(line.substr(4));
            found = true;
            break;
        }
        if (!found) return std::nullopt;
    }
    return total;
}

}  // namespace gui_probe
