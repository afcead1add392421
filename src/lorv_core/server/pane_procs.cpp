/*
 * Builds a picture of one pane's processes and their listening TCP ports. `snapshot` drives it:
 * one read of the process table feeds the walk below the shell, the pids found there are passed to
 * lsof, and its output is joined back to the process names by pid. The same table then decides
 * whether the port list may be incomplete because of other users' processes. Probe failures become
 * a state in the result, not an error, and the only state kept between calls is the last logged
 * warning.
 */
#include "lorv_core/server/pane_procs.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <mutex>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/proc_info.hpp"
#include "lorv_core/platform/process.hpp"

namespace lorv_core::server::procinfo {

using wire::protocol::PortEntry;
using wire::protocol::PortProbe;
using wire::protocol::ProcEntry;

namespace {

constexpr std::string_view kTarget = "lorv_core::server";
constexpr std::size_t kMaxEntries = 512;
constexpr int kMaxDepth = 6;

template <class T>
std::optional<T> parse_unsigned(std::string_view s) {
    // `from_chars` rejects a leading plus, so one is dropped first: "+80" gives 80.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    T v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed and fit the type: "80x" fails, and so does "65536" for a
    // 16-bit port.
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

// Empty when the executable path can't be read or isn't valid UTF-8; `read_table` then falls back
// to the kernel's short command name.
std::optional<std::string> proc_name(std::int32_t pid) {
    if (pid < 1) return std::nullopt;
    auto path = platform::proc_info::exe_path(pid);
    if (!path || !base::text::is_valid_utf8(*path)) return std::nullopt;
    auto slash = path->rfind('/');
    return slash == std::string::npos ? *path : path->substr(slash + 1);
}

Table read_table() {
    Table table;
    for (int pid : platform::proc_info::all_pids()) {
        auto st = platform::proc_info::stat(pid);
        // A process can exit between the listing and this read; it is left out.
        if (!st) continue;
        Row row;
        row.name = proc_name(pid).value_or(base::text::lossy(st->comm));
        row.ppid = std::uint32_t(st->ppid);
        row.pgid = std::uint32_t(st->pgrp);
        row.uid = st->uid;
        table.emplace(std::uint32_t(pid), std::move(row));
    }
    return table;
}

// Uses an explicit stack instead of recursion. If shell 100 has children 101 and 105, and 101 has
// child 103, the result is 100, 101, 103, 105. A shell missing from the table gives an empty list.
std::vector<ProcEntry> walk(const Table& table, std::int32_t shell, std::optional<std::int32_t> foreground) {
    std::map<std::uint32_t, std::vector<std::uint32_t>> children;
    for (const auto& [pid, row] : table) children[row.ppid].push_back(pid);  // ascending: the map is ordered
    std::vector<ProcEntry> out;
    std::vector<std::pair<std::uint32_t, int>> stack{{std::uint32_t(shell), 0}};
    while (!stack.empty()) {
        auto [pid, depth] = stack.back();
        stack.pop_back();
        auto it = table.find(pid);
        if (it == table.end()) continue;
        if (out.size() >= kMaxEntries) break;
        out.push_back({pid, it->second.name, std::uint8_t(depth),
                       foreground && std::uint32_t(*foreground) == it->second.pgid});
        // Entries at depth 6 are listed but not expanded, which also ends any longer parent cycle
        // in the table.
        if (depth < kMaxDepth) {
            auto kids = children.find(pid);
            if (kids == children.end()) continue;
            // Pushed in reverse so that the lowest pid is popped first.
            for (auto k = kids->second.rbegin(); k != kids->second.rend(); ++k) {
                // A process recorded as its own parent would otherwise be listed again at each
                // depth.
                if (*k == pid) continue;
                stack.emplace_back(*k, depth + 1);
            }
        }
    }
    return out;
}

std::vector<PortEntry> parse_lsof(std::string_view text, const std::vector<ProcEntry>& procs) {
    std::map<std::uint32_t, std::string> names;
    for (const auto& p : procs) names.emplace(p.pid, p.name);
    std::vector<PortEntry> out;
    std::uint32_t current = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || std::uint8_t(line[0]) >= 0x80) continue;
        std::string_view rest = line.substr(1);
        if (line[0] == 'p') {
            current = parse_unsigned<std::uint32_t>(rest).value_or(0);
        } else if (line[0] == 'n') {
            auto ws = rest.find_first_of(" \t");
            std::string_view word = rest.substr(0, ws);
            // The last colon separates the port, so an IPv6 name such as "[::1]:3000" splits into
            // "[::1]" and 3000.
            auto colon = word.rfind(':');
            if (colon == std::string_view::npos) continue;
            auto port = parse_unsigned<std::uint16_t>(word.substr(colon + 1));
            if (!port) continue;
            std::string addr(word.substr(0, colon));
            auto existing = std::find_if(out.begin(), out.end(),
                                         [&](const PortEntry& e) { return e.port == *port && e.pid == current; });
            // One process listening on a port through several addresses yields one entry. The
            // first address stays unless it fails `reaches_loopback` and a later one passes.
            if (existing != out.end()) {
                if (!PortEntry::reaches_loopback(existing->addr) && PortEntry::reaches_loopback(addr))
                    existing->addr = addr;
                continue;
            }
            auto name = names.find(current);
            out.push_back({*port, current, name == names.end() ? std::string() : name->second, addr});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const PortEntry& a, const PortEntry& b) {
        return std::tie(a.port, a.pid) < std::tie(b.port, b.pid);
    });
    return out;
}

// Tries the programs in order and moves on only when one could not be run; a timeout or a finished
// run settles the answer.
ProbeOutcome probe_ports(const std::vector<ProcEntry>& procs, const std::vector<std::string>& programs) {
    std::string list;
    for (const auto& p : procs) {
        if (!list.empty()) list += ',';
        list += std::to_string(p.pid);
    }
    std::optional<std::string> first_failure;
    for (const auto& program : programs) {
        platform::process::Command cmd;
        cmd.program = program;
        // `-a` makes lsof require both the listener filter and the pid list; without it, either
        // would be enough. `-nP` keeps addresses and ports numeric, which the parser needs.
        cmd.args = {"-nP", "-iTCP", "-sTCP:LISTEN", "-a", "-p", list, "-Fpn"};
        cmd.timeout = std::chrono::seconds(3);
        auto out = platform::process::run(cmd);
        if (!out) {
            if (!first_failure) first_failure = program + ": " + out.error().to_string();
            continue;
        }
        if (out->timed_out)
            return {{}, PortProbe::unavailable(program + " did not answer within 3s")};
        auto ports = parse_lsof(base::text::lossy(out->out), procs);
        // lsof also exits with a failure status when nothing matches, so an empty result still
        // counts as a working probe. The first non-blank line of its error output goes to the
        // debug log.
        if (ports.empty() && !out->success()) {
            std::string_view err = out->err;
            while (!err.empty()) {
                auto nl = err.find('\n');
                std::string_view line = err.substr(0, nl);
                if (line.ends_with('\r')) line.remove_suffix(1);
                if (!base::text::is_blank(line)) {
                    base::log::debug(kTarget, "{} found no listeners and said: {}", program, line);
                    break;
                }
                if (nl == std::string_view::npos) break;
                err.remove_prefix(nl + 1);
            }
        }
        return {std::move(ports), PortProbe::ok()};
    }
    // Reached only when no program could be run. The first failure leads the message and the
    // remaining programs are listed after it.
    std::string rest;
    for (std::size_t i = 1; i < programs.size(); ++i) rest += (i > 1 ? ", " : "") + programs[i];
    return {{}, PortProbe::unavailable(first_failure.value_or("no lsof") + " (also tried " + rest + ")")};
}

bool note_probe_failure(std::int32_t shell_pid, const std::string& detail) {
    static std::mutex mu;
    static std::string last;
    static std::chrono::steady_clock::time_point when;
    std::string message = "listening-port probe failed for pane shell " + std::to_string(shell_pid) + ": " + detail;
    auto now = std::chrono::steady_clock::now();
    // Guards the remembered text and time, which all callers share. Since the text includes the
    // shell pid and the detail, a change in either logs at once.
    std::lock_guard lock(mu);
    if (message == last && now - when < std::chrono::seconds(60)) return false;
    base::log::warn(kTarget, "{}", message);
    last = message;
    when = now;
    return true;
}

wire::protocol::PaneProcs snapshot(std::int32_t shell_pid, std::optional<std::int32_t> foreground_pgid) {
    wire::protocol::PaneProcs out;
    Table table = read_table();
    out.procs = walk(table, shell_pid, foreground_pgid);
    // With no processes there is no pid list to give lsof, so the port fields keep their defaults.
    if (out.procs.empty()) return out;
    auto probe = probe_ports(out.procs, {"lsof", "/usr/sbin/lsof", "/usr/bin/lsof"});
    out.ports = std::move(probe.ports);
    out.probe = std::move(probe.probe);
    // Without root, lsof may be unable to see sockets of another user's processes. One such
    // process in the walk, for example a command started through sudo, turns an ok probe into a
    // restricted one, while the ports already found are kept.
    if (out.probe.state == PortProbe::State::Ok && ::geteuid() != 0) {
        for (const auto& p : out.procs) {
            auto row = table.find(p.pid);
            if (row != table.end() && row->second.uid != ::geteuid()) {
                out.probe = PortProbe::restricted();
                break;
            }
        }
    }
    if (out.probe.state == PortProbe::State::Unavailable) note_probe_failure(shell_pid, out.probe.detail);
    return out;
}

}  // namespace lorv_core::server::procinfo
