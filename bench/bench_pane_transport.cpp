// The interface's side of a pane: how fast a server pane's output reaches
// the interface's emulator (reader thread, batching, parsing; nothing is
// painted) next to draining the same output straight from a pseudo-terminal,
// in one run; and what a pane holding 10 000 lines of 120 columns costs the
// interface in memory. A plain program: prints a small Markdown table.
//
// Environment: LORV_BENCH_CAT_MIB (size of the cat file, default 256).

#include "lorv_app/terminal/link/remote_terminal.hpp"
#include "lorv_core/server/ensure_server.hpp"
#include "tmux_support.hpp"

namespace {

using namespace lorv_bench;
namespace pt = lorv_app::terminal::link;
namespace spawn = lorv_core::server::spawn;

std::string plain_line(std::size_t i) {
    std::string l = std::to_string(i) + " ";
    while (l.size() < 79) l += char('a' + (l.size() % 26));
    return l + "\n";
}

// Spawns a pane running `cat FILE` and waits until the reader has fed all
// of it and seen the shell exit (the server sends Exited after the output).
std::pair<pt::RemoteTerminal, double> pane_cat(const fs::path& file, std::uint16_t cols) {
    auto t = Clock::now();
    auto r = pt::RemoteTerminal::spawn_on(pt::PaneRoute::local(),
                                          {.shell = lorv_core::wire::protocol::ShellSpec{"/bin/cat", {file.string()}, false}});
    if (!r) die("spawn: " + r.error().to_string());
    auto& rt = r->first;
    if (cols != 80) rt.resize(cols, 24, 8, 17);
    while (!rt.state->exited.load()) std::this_thread::sleep_for(1ms);
    return {std::move(rt), seconds_since(t)};
}

}  // namespace

int main() {
    ::signal(SIGPIPE, SIG_IGN);
    char tmpl[] = "/tmp/lorv-bench-pane-XXXXXX";
    if (!::mkdtemp(tmpl)) die("mkdtemp");
    fs::path dir = tmpl;
    ::setenv("LORV_CONFIG_DIR", (dir / "config").c_str(), 1);
    fs::create_directories(dir / "config");
    if (!std::getenv("LORV_SERVER_EXE")) {
        auto beside = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "lorv-server";
        ::setenv("LORV_SERVER_EXE", beside.c_str(), 1);
    }
    cleanup = [&] {
        spawn::stop();
        std::error_code ec;
        fs::remove_all(dir, ec);
    };
    if (auto r = spawn::ensure_running(); !r) die("lorv-server: " + r.error().to_string());

    std::size_t mib = 256;
    if (const char* v = std::getenv("LORV_BENCH_CAT_MIB")) mib = std::strtoul(v, nullptr, 10);
    auto file = make_lines(dir / "cat.txt", mib << 20, plain_line);
    double drain = raw_drain(file);
    double pane = pane_cat(file, 80).second;

    // Memory: the process's growth while a 120-column pane takes 10 000
    // lines (the scrollback's default size), and the grid's own account.
    auto lines = make_lines(dir / "lines.txt", 10000 * 121, wide_line);
    long before = rss_kib(::getpid());
    auto [rt, secs] = pane_cat(lines, 120);
    long after = rss_kib(::getpid());
    std::size_t grid = 0;
    int history = 0;
    {
        auto t = rt.term->lock();
        grid = t->grid().memory_bytes();
        history = t->history_size();
    }

    double size = double(mib);
    std::printf("| figure | value |\n|---|---|\n");
    std::printf("| raw PTY drain, cat %.0f MiB | %.2f s (%.0f MiB/s) |\n", size, drain, size / drain);
    std::printf("| server pane into the interface emulator, cat %.0f MiB | %.2f s (%.0f MiB/s) |\n", size, pane, size / pane);
    std::printf("| pane rate / drain rate | %.2f× |\n", drain / pane);
    std::printf("| pane of 10 000 lines × 120 columns: grid | %.1f MiB (%d history lines) |\n", double(grid) / (1 << 20), history);
    std::printf("| same pane: process growth (RSS) | %.1f MiB |\n", double(after - before) / 1024);
    cleanup();
    return 0;
}
