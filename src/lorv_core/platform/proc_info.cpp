/*
 * Answers questions about processes by parsing the text files and links under /proc, holding
 * nothing between calls. Small helpers build the path, read it and parse numbers strictly; the
 * public calls combine them and give none when a step fails, since a process may vanish at any
 * moment. A call that reads several files therefore sees them at slightly different times.
 * server_program is the exception: it uses the environment and this process's own executable path
 * to choose a program to start.
 */
#include "lorv_core/platform/proc_info.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <charconv>
#include <climits>
#include <sstream>
#include <string_view>

#include "lorv_core/base/text.hpp"
#include "lorv_core/platform/fd.hpp"

namespace lorv_core::platform::proc_info {

namespace {

std::string proc_path(int pid, const char* leaf) { return "/proc/" + std::to_string(pid) + "/" + leaf; }

// An argument area larger than this is cut; the kernel's own limit on the
// arguments is far below it.
constexpr std::size_t kMaxArgs = 4 * 1024 * 1024;

std::optional<std::string> read_link(const std::string& path) {
    std::string buf(PATH_MAX, '\0');
    ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
    // A full buffer may hold a truncated path.
    if (n <= 0 || std::size_t(n) >= buf.size()) return std::nullopt;
    buf.resize(std::size_t(n));
    return buf;
}

// A process can exit between the open and the read, which then fails with
// ESRCH: that is "no such process", not an error to throw.
std::optional<std::string> slurp(const std::string& path) {
    auto text = read_file(path.c_str());
    if (!text) return std::nullopt;
    return std::move(*text);
}

// The whole text must be a number: "12" passes, while "12a" and the empty string fail. all_pids
// relies on this to skip entries of /proc such as "self".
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
    // The last ')' closes the name, whatever the name holds: "7 (a) b) S 1 7" gives the name "a)
    // b", then state S, parent 1 and group 7.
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
    // The newline in the search ties it to the start of a line. The 5 skips "\nUid:", and the
    // first number after it is the real user id.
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
    // The kernel adds this suffix once the file has been unlinked, for instance when an upgrade
    // replaced it; the trimmed path may then name the new file. The size test keeps the result
    // from becoming empty.
    if (p->size() > kDeleted.size() && p->ends_with(kDeleted)) p->resize(p->size() - kDeleted.size());
    return p;
}

namespace {

// The fields after "pid (comm)" of /proc/PID/stat: state first.
std::optional<std::vector<std::string>> stat_fields(int pid) {
    auto text = slurp(proc_path(pid, "stat"));
    if (!text) return std::nullopt;
    auto close = text->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(text->substr(close + 1));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(std::move(f));
    // Callers index without checking: 0 is the state, 1 the parent, 2 the group, 3 the session and
    // 4 the controlling terminal.
    if (fields.size() < 5) return std::nullopt;
    return fields;
}

}  // namespace

std::optional<bool> reads_terminal(int pid, std::uint64_t tty) {
    if (pid < 1) return std::nullopt;
    // "nr arg0 arg1 ..." while blocked in a call; "running" or "-1 ..."
    // otherwise.
    auto text = slurp(proc_path(pid, "syscall"));
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    long nr = -1;
    std::string fd_hex;
    // "running" does not parse as a number and lands here. The process could be looked into, so
    // the answer is false and not none.
    if (!(in >> nr >> fd_hex)) return false;
    // These calls take the descriptor as their first argument. A process that waits for input in
    // poll or select is not counted as reading.
    if (nr != SYS_read && nr != SYS_readv && nr != SYS_pread64) return false;
    unsigned long fd = 0;
    if (!fd_hex.starts_with("0x")) return false;
    // from_chars takes hexadecimal digits without a prefix, hence the 2: "0x0" gives descriptor 0.
    auto [end, ec] = std::from_chars(fd_hex.data() + 2, fd_hex.data() + fd_hex.size(), fd, 16);
    if (ec != std::errc{} || end != fd_hex.data() + fd_hex.size()) return false;
    struct stat st {};
    // The entry under fd/ is a link that stat follows, so this describes the open device itself.
    if (::stat(proc_path(pid, ("fd/" + std::to_string(fd)).c_str()).c_str(), &st) != 0) return std::nullopt;
    if (!S_ISCHR(st.st_mode)) return false;
    // st_rdev is the device a node stands for; st_dev would be the file system that holds the
    // node.
    if (std::uint64_t(st.st_rdev) == tty) return true;
    // /dev/tty stands for the process's controlling terminal.
    if (st.st_rdev != ::makedev(5, 0)) return false;
    auto fields = stat_fields(pid);
    std::uint64_t ctty = 0;
    // If the process vanished before this second look, the answer is false.
    return fields && parse_num(std::string_view((*fields)[4]), ctty) && ctty == tty;
}

std::optional<bool> sleeping(int pid) {
    if (pid < 1) return std::nullopt;
    auto fields = stat_fields(pid);
    if (!fields) return std::nullopt;
    // "S" is the interruptible sleep; an uninterruptible wait shows as "D" and gives false.
    return (*fields)[0] == "S";
}

std::optional<std::string> cwd(int pid) {
    if (pid < 1) return std::nullopt;
    auto p = read_link(proc_path(pid, "cwd"));
    if (!p || !base::text::is_valid_utf8(*p)) return std::nullopt;
    return p;
}

std::optional<std::vector<std::string>> cmdline(int pid) {
    if (pid < 1) return std::nullopt;
    int fd = ::open(proc_path(pid, "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string area;
    char buf[4096];
    while (area.size() < kMaxArgs) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        area.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::vector<std::string> argv;
    std::string_view rest = area;
    while (!rest.empty()) {
        std::size_t nul = rest.find('\0');
        std::string_view word = rest.substr(0, nul);
        if (!word.empty()) argv.push_back(base::text::lossy(word));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    if (argv.empty()) return std::nullopt;
    return argv;
}

std::string server_program() {
    if (const char* env = std::getenv("LORV_SERVER_EXE"); env && *env) return env;
    if (auto self = exe_path(::getpid())) {
        auto beside = std::filesystem::path(*self).parent_path() / "lorv-server";
        if (::access(beside.c_str(), X_OK) == 0) return beside.string();
    }
    // Without a slash, the name is left for whoever starts it to look up.
    return "lorv-server";
}

}  // namespace lorv_core::platform::proc_info
