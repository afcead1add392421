#include "lorv_core/config/crash.hpp"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <typeinfo>

#include "lorv_core/base/threads.hpp"
#include "lorv_core/base/version.hpp"
#include "lorv_core/config/config.hpp"
#include "lorv_core/config/logfile.hpp"

namespace lorv_core::config::crash {

namespace {

// Everything below the handlers uses only fixed buffers and system calls, so
// the signal path stays async-signal-safe.
class Buffer {
public:
    void add(std::string_view s) {
        for (char c : s)
            if (len_ < sizeof(data_)) data_[len_++] = c;
    }
    void add_uint(std::uint64_t v, int width = 0) {
        char tmp[24];
        int n = 0;
        do {
            tmp[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v > 0);
        for (int i = n; i < width; ++i) add("0");
        while (n > 0) {
            char c = tmp[--n];
            add(std::string_view(&c, 1));
        }
    }
    void add_hex(unsigned v, int width) {
        static constexpr char kHex[] = "0123456789abcdef";
        for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) {
            char c = kHex[(v >> shift) & 0xF];
            add(std::string_view(&c, 1));
        }
    }
    void add_date_time(std::int64_t unix_seconds) {
        auto secs = static_cast<std::uint64_t>(unix_seconds < 0 ? 0 : unix_seconds);
        // Civil date from days since 1970-01-01 (eras of 400 years, years
        // counted from March).
        std::int64_t z = static_cast<std::int64_t>(secs / 86400) + 719468;
        std::int64_t era = z / 146097;
        std::int64_t doe = z - era * 146097;
        std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        std::int64_t mp = (5 * doy + 2) / 153;
        std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
        std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
        std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
        auto tod = secs % 86400;
        add_uint(static_cast<std::uint64_t>(year), 4);
        add("-");
        add_uint(static_cast<std::uint64_t>(month), 2);
        add("-");
        add_uint(static_cast<std::uint64_t>(day), 2);
        add(" ");
        add_uint(tod / 3600, 2);
        add(":");
        add_uint(tod / 60 % 60, 2);
        add(":");
        add_uint(tod % 60, 2);
        add(" UTC");
    }
    void add_debug_quoted(std::string_view s) {
        add("\"");
        for (char ch : s) {
            auto c = static_cast<unsigned char>(ch);
            switch (c) {
                case '"': add("\\\""); break;
                case '\\': add("\\\\"); break;
                case '\n': add("\\n"); break;
                case '\r': add("\\r"); break;
                case '\t': add("\\t"); break;
                case '\0': add("\\0"); break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        add("\\u{");
                        add_hex(c, 1 + (c > 0xF));
                        add("}");
                    } else {
                        add(std::string_view(&ch, 1));
                    }
            }
        }
        add("\"");
    }
    std::string_view view() const { return {data_, len_}; }

private:
    char data_[4096];
    std::size_t len_ = 0;
};

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

char g_role[32];
// crash.log as resolved at install time, for the signal path, which must
// not allocate.
char g_signal_path[4096];
std::terminate_handler g_previous_terminate = nullptr;
// Set once a report is written, so the abort that follows a terminate does
// not write a second one.
std::atomic<bool> g_reported{false};

void write_report(const char* path, std::string_view description) {
    if (g_reported.exchange(true)) return;
    if (!path || !*path) return;
    Buffer header;
    header.add("\n=== ");
    header.add_date_time(static_cast<std::int64_t>(::time(nullptr)));
    header.add(" ");
    header.add(g_role);
    header.add(" v");
    header.add(base::version());
    header.add(" pid ");
    header.add_uint(static_cast<std::uint64_t>(::getpid()));
    header.add(" thread ");
    // The main thread may never have been marked; its thread id is the pid.
    const std::string& name = base::threads::current_name();
    bool main_thread = name == "<unnamed>" && ::gettid() == ::getpid();
    header.add_debug_quoted(main_thread ? std::string_view("main") : std::string_view(name));
    header.add("\n");
    header.add(description);
    header.add("\n");

    int fd = logfile::open_bounded(path, kMaxCrashBytes);
    if (fd < 0) return;
    auto h = header.view();
    logfile::write_all(fd, h.data(), h.size());
    void* frames[64];
    int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, fd);
    logfile::write_all(fd, "\n", 1);
    ::close(fd);
}

std::string_view signal_name(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

void on_signal(int sig, siginfo_t* info, void*) {
    Buffer d;
    d.add("fatal signal ");
    d.add_uint(static_cast<std::uint64_t>(sig));
    d.add(" (");
    d.add(signal_name(sig));
    d.add(")");
    if (info && sig != SIGABRT) {
        d.add(" at address 0x");
        auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
        for (int shift = 60; shift >= 0; shift -= 4) d.add_hex(static_cast<unsigned>((addr >> shift) & 0xF), 1);
    }
    write_report(g_signal_path, d.view());
    // The platform's own handling: the default action, raised again.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

void on_terminate() {
    std::string description = "std::terminate called without an active exception";
    if (auto ex = std::current_exception()) {
        try {
            std::rethrow_exception(ex);
        } catch (const std::exception& e) {
            description = std::string("uncaught exception of type ") + typeid(e).name() + ": " + e.what();
        } catch (...) {
            description = "uncaught exception of unknown type";
        }
    }
    std::string path;
    if (auto dir = config::config_dir()) path = (*dir / "crash.log").string();
    write_report(path.c_str(), description);
    if (g_previous_terminate) g_previous_terminate();
    std::abort();
}

}  // namespace

std::string utc_date_time(std::int64_t unix_seconds) {
    Buffer b;
    b.add_date_time(unix_seconds);
    return std::string(b.view());
}

std::string debug_quoted(std::string_view name) {
    Buffer b;
    b.add_debug_quoted(name);
    return std::string(b.view());
}

void install(std::string_view role) {
    std::size_t n = std::min(role.size(), sizeof(g_role) - 1);
    std::memcpy(g_role, role.data(), n);
    g_role[n] = '\0';
    g_signal_path[0] = '\0';
    if (auto dir = config::config_dir()) {
        auto p = (*dir / "crash.log").string();
        if (p.size() < sizeof(g_signal_path)) std::memcpy(g_signal_path, p.c_str(), p.size() + 1);
    }
    // The first backtrace loads the unwinder, which allocates: do it now,
    // not inside a signal handler.
    void* warm[1];
    ::backtrace(warm, 1);

    static char alt_stack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = alt_stack;
    ss.ss_size = sizeof(alt_stack);
    ::sigaltstack(&ss, nullptr);
    for (int sig : kSignals) {
        struct sigaction sa {};
        sa.sa_sigaction = on_signal;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        ::sigaction(sig, &sa, nullptr);
    }
    auto previous = std::set_terminate(on_terminate);
    if (previous != on_terminate) g_previous_terminate = previous;
}

}  // namespace lorv_core::config::crash
