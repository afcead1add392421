#include "lorv_core/platform/thread_placement.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace lorv_core::platform {

namespace {

struct SchedStat {
    int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    SchedStat() = default;
    SchedStat(const SchedStat&) = delete;
    SchedStat& operator=(const SchedStat&) = delete;
    ~SchedStat() {
        if (fd >= 0) ::close(fd);
    }
};

class LinuxPlacement final : public ThreadPlacement {
public:
    LinuxPlacement() {
        CPU_ZERO(&everywhere_);
        if (::sched_getaffinity(0, sizeof everywhere_, &everywhere_) != 0) known_ = false;
    }

    ThreadId current_thread() override { return ThreadId(::gettid()); }

    std::optional<int> current_processor() override {
        const int cpu = ::sched_getcpu();
        if (cpu < 0 || !known_) return std::nullopt;
        return cpu;
    }

    bool place(ThreadId thread, std::optional<int> processor) override {
        if (!known_ || !in_this_process(thread)) return false;
        cpu_set_t set = everywhere_;
        if (processor) {
            if (*processor < 0 || *processor >= CPU_SETSIZE || !CPU_ISSET(*processor, &everywhere_)) return false;
            CPU_ZERO(&set);
            CPU_SET(*processor, &set);
        }
        return ::sched_setaffinity(pid_t(thread), sizeof set, &set) == 0;
    }

    std::optional<std::chrono::nanoseconds> waited_to_run() override {
        // "time on the processor, time waiting for one, time slices", in ns;
        // asked on every key, so the file stays open for the thread.
        thread_local SchedStat stat;
        if (stat.fd < 0) return std::nullopt;
        char text[128];
        const ssize_t n = ::pread(stat.fd, text, sizeof text - 1, 0);
        if (n <= 0) return std::nullopt;
        text[n] = '\0';
        char* end = nullptr;
        (void)std::strtoull(text, &end, 10);
        if (!end || *end != ' ') return std::nullopt;
        const char* waited_at = end + 1;
        const unsigned long long waited = std::strtoull(waited_at, &end, 10);
        if (end == waited_at) return std::nullopt;
        return std::chrono::nanoseconds(waited);
    }

    std::vector<ThreadId> threads_named(std::string_view name) override {
        std::vector<ThreadId> out;
        DIR* dir = ::opendir("/proc/self/task");
        if (!dir) return out;
        while (const dirent* e = ::readdir(dir)) {
            char* end = nullptr;
            const long id = std::strtol(e->d_name, &end, 10);
            if (id <= 0 || !end || *end) continue;
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string line;
            if (std::getline(comm, line) && line == name) out.push_back(ThreadId(id));
        }
        ::closedir(dir);
        return out;
    }

private:
    // A thread id outlives nothing: an ended thread's id may name another
    // process's thread later, which must never be moved.
    static bool in_this_process(ThreadId thread) {
        return ::access(("/proc/self/task/" + std::to_string(thread)).c_str(), F_OK) == 0;
    }

    cpu_set_t everywhere_{};
    bool known_ = true;
};

}  // namespace

ThreadPlacement& system_thread_placement() {
    static LinuxPlacement placement;
    return placement;
}

}  // namespace lorv_core::platform
