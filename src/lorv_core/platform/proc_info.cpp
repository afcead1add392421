#include "lorv_core/platform/proc_info.hpp"

#include <dirent.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

namespace lorv_core::platform::proc_info {

namespace {

std::string proc_path(int pid, const char* leaf) { return "/proc/" + std::to_string(pid) + "/" + leaf; }

std::optional<std::string> read_link(const std::string& path) {
    std::string buf(4096, '\0');
    ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
    if (n <= 0) return std::nullopt;
    buf.resize(std::size_t(n));
    return buf;
}

std::optional<std::string> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

template <class T>
bool parse_num(std::string_view s, T& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc{} && p == s.data() + s.size();
}

}  // namespace

std::vector<int> all_pids() {
    std::vector<int> out;
    DIR* d = opendir("/proc");
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        int pid = 0;
        if (parse_num(std::string_view(e->d_name), pid) && pid > 0) out.push_back(pid);
    }
    closedir(d);
    return out;
}

std::optional<ProcStat> stat(int pid) {
    if (pid < 1) return std::nullopt;
    auto text = slurp(proc_path(pid, "stat"));
    if (!text) return std::nullopt;
    // "pid (comm) state ppid pgrp ..."; comm may hold spaces and parentheses.
    auto open = text->find('(');
    auto close = text->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    ProcStat st;
    st.pid = pid;
    st.comm = text->substr(open + 1, close - open - 1);
    std::istringstream rest(text->substr(close + 1));
    std::string state;
    if (!(rest >> state >> st.ppid >> st.pgrp)) return std::nullopt;
    auto status = slurp(proc_path(pid, "status"));
    if (!status) return std::nullopt;
    auto at = status->find("\nUid:");
    if (at == std::string::npos) return std::nullopt;
    std::istringstream uids(status->substr(at + 5));
    if (!(uids >> st.uid)) return std::nullopt;
    return st;
}

std::optional<std::string> exe_path(int pid) {
    if (pid < 1) return std::nullopt;
    auto p = read_link(proc_path(pid, "exe"));
    if (!p) return std::nullopt;
    constexpr std::string_view kDeleted = " (deleted)";
    if (p->size() > kDeleted.size() && p->ends_with(kDeleted)) p->resize(p->size() - kDeleted.size());
    return p;
}

std::optional<std::string> cwd(int pid) {
    if (pid < 1) return std::nullopt;
    return read_link(proc_path(pid, "cwd"));
}

std::optional<std::vector<std::string>> cmdline(int pid) {
    if (pid < 1) return std::nullopt;
    auto text = slurp(proc_path(pid, "cmdline"));
    if (!text) return std::nullopt;
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text->size()) {
        auto end = text->find('\0', start);
        if (end == std::string::npos) end = text->size();
        out.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace lorv_core::platform::proc_info
