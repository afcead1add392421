// Figures of workspaces that live on a server, in one run, printed as
// Markdown tables by this plain program:
//
// Tab operations made through `lorv` on a workspace a window shows: the time
// from the call to the window's tree holding the change.
//
// The window is the interface's own tree sync (lorv_app::layout_sync) on the
// framework's test platform, with a control link of its own to a real
// lorv-server, as a window of lorv-app has: the link's reader hands each
// layout delta to the interface thread, which applies it to the window's
// tabs. The interface thread here does nothing but run what is posted to it,
// so the figure is the path (CLI, server, delta, mirror, window), not a
// busy window's frame; a frame is added to it when comparing with the target
// (one 250 ms tick plus a frame).
//
// Attaching to a far workspace of live panes over ssh (a private sshd on a
// loopback port stands for the other machine): every pane's link opened as a
// window opens them, through the local server's route to a program that runs
// `ssh ... lorv-server --stdio`, each until it echoes a key typed into it;
// against `tmux attach` over the same ssh to a tmux session of as many
// windows, until its screen echoes a key. lorv is timed twice: with one ssh
// connection per link, which the sshd's default MaxStartups takes since the
// links open a few at a time, and over one shared connection (ControlMaster)
// as tmux is, for which the sshd allows more sessions per connection
// (MaxSessions 64) than its default 10.
//
// Opening a far workspace and key echo in a far pane, before and after the
// local server's own ssh routes: far_routes.hpp.
//
//   LORV_BENCH_TAB_OPS      operations, in rounds of create, rename, close (2000)
//   LORV_BENCH_FAR_PANES    panes of the far workspace (50)
//   LORV_BENCH_ATTACH_REPS  attaches of each side; medians (5)
//   LORV_BENCH_OPEN_PANES   panes of the far workspace opened at once (12)
//   LORV_BENCH_KEYS         keys of each echo row (500)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "far_routes.hpp"
#include "lorv_app/layout_sync/sync_env.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/pane_tree/pending_pane.hpp"
#include "lorv_app/terminal/link/remote_terminal.hpp"
#include "lorv_app/terminal/link/route.hpp"
#include "lorv_core/client/control_client.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_core/wire/control_socket.hpp"
#include "lorv_ui/test_platform.hpp"

namespace {

namespace fs = std::filesystem;
namespace sync = lorv_app::layout_sync;
namespace control = lorv_core::wire::control;
namespace cc = lorv_core::client::control;
namespace ptree = lorv_app::pane_tree;
using namespace far_bench;


// A window whose panes are placeholders: the figure is the tree, not the
// panes' own links.
class BenchWindow : public sync::SyncedWindow {
public:
    using SyncedWindow::SyncedWindow;
    lorv_core::base::Result<sync::PaneSlot> attach(lorv::ui::App& app, sync::PaneId pane,
                                                   const lorv_core::layout::machine::PaneRecord*) override {
        return sync::PaneSlot::pending(app.new_entity<ptree::PendingPane>(
            [&](lorv::ui::Context<ptree::PendingPane>&) { return ptree::PendingPane(ptree::PendingSpawn{pane}, "bench"); }));
    }
};

struct Server {
    fs::path dir;
    pid_t pid = -1;
    Server() {
        // Short: ssh binds the masters' sockets below it, within what a Unix
        // socket's path takes.
        char pattern[] = "/tmp/lorv-br-XXXXXX";
        dir = ::mkdtemp(pattern);
        fs::create_directories(dir / "home");
        // A private runtime folder: the server's ssh routes keep their masters there.
        fs::create_directories(dir / "run");
        fs::permissions(dir / "run", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
        ::setenv("LORV_CONFIG_DIR", dir.c_str(), 1);
        ::setenv("HOME", (dir / "home").c_str(), 1);
        pid = ::fork();
        if (pid == 0) {
            const std::string exe = (programs_dir() / "lorv-server").string();
            ::execl(exe.c_str(), exe.c_str(), "--daemon", "--config-dir", dir.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Server() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

std::optional<std::string> run_lorv(std::vector<std::string> args) {
    auto out = lorv_core::platform::process::run({(programs_dir() / "lorv").string(), std::move(args)});
    if (!out || !out->success()) return std::nullopt;
    return out->out;
}

struct Window {
    lorv::ui::TestPlatform platform;
    lorv::ui::App app{platform};
    std::shared_ptr<BenchWindow> window;

    bool connect(const sync::WorkspaceId& ws) {
        auto path = lorv_core::wire::control_socket::control_socket_path();
        if (!path) return false;
        std::unique_ptr<cc::ControlClient> client;
        for (int i = 0; i < 200 && !client; ++i) {
            if (auto stream = lorv_core::wire::transport::connect_path(*path)) {
                control::ControlHello hello;
                hello.client_token = "bench-window";
                hello.client_hostname = "bench";
                auto c = cc::ControlClient::over_unix(std::move(*stream), hello, [this](control::ControlEvent e) {
                    app.dispatcher().post_main([this, e = std::move(e)] {
                        if (auto* l = std::get_if<control::event::Layout>(&e))
                            if (auto w = sync::WorkspaceId::parse(l->workspace)) sync::on_layout_delta(app, *w, l->delta);
                    });
                });
                if (c) client = std::move(*c);
            }
            if (!client) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (!client) return false;
        sync::SyncEnv::of(app).is_preempted = [](lorv::ui::App&, const sync::WorkspaceId&) { return false; };
        sync::link_came_up(app, lorv_core::config::HostId::local(), std::shared_ptr<cc::ControlClient>(std::move(client)));
        window = std::make_shared<BenchWindow>(ws);
        sync::register_window(app, window);
        sync::hydrate_with(app, ws, false, {});
        return run_until([&] { return window->tabs.size() == 1; }, std::chrono::seconds(20)).has_value();
    }
    // Runs the interface thread until `done` holds; when it first held.
    template <class F>
    std::optional<Clock::time_point> run_until(F done, std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            platform.run_until_parked();
            if (done()) return Clock::now();
            std::this_thread::yield();
        }
        return std::nullopt;
    }
    const sync::WindowTab* tab(const std::string& id) const {
        for (const auto& t : window->tabs)
            if (t.id.to_string() == id) return &t;
        return nullptr;
    }
};

struct Sample {
    double from_call_ms;
    double after_return_ms;
};

// Runs `args` through `lorv` on a thread of its own while the window's
// thread runs, and times when `done` first holds.
template <class F>
std::optional<Sample> timed(Window& w, std::vector<std::string> args, F done, std::optional<std::string>* output) {
    std::atomic<bool> returned{false};
    Clock::time_point returned_at{};
    std::optional<std::string> out;
    const auto start = Clock::now();
    std::thread call([&] {
        out = run_lorv(std::move(args));
        returned_at = Clock::now();
        returned = true;
    });
    auto seen = w.run_until(done, std::chrono::seconds(10));
    call.join();
    if (output) *output = out;
    if (!seen || !out) return std::nullopt;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    return Sample{ms(*seen - start), ms(*seen - returned_at)};
}

// --- attaching over ssh --------------------------------------------------------


// Every pane of the far workspace attached through the wrapper program's
// route at once, each until a key typed into it comes back.
std::optional<double> attach_lorv(const FarMachine& far, int rep) {
    auto attached = attach_all(far, wrapper_route(far), far.panes, "lorv-key-" + std::to_string(rep));
    if (!attached) return std::nullopt;
    return attached->ms;
}

// `tmux attach` over the same ssh in a terminal of 80x24, until a key typed
// into it comes back on its screen.
std::optional<double> attach_tmux(const FarMachine& far, int rep) {
    const std::string marker = "tmux-key-" + std::to_string(rep);
    winsize ws{24, 80, 0, 0};
    int master = -1;
    const auto start = Clock::now();
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        std::string cmd = "exec " + far.ssh + " -t 'TERM=xterm-256color tmux -S " + far.dir.string() + "/tmux.sock attach'";
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string seen;
    bool typed = false, echoed = false;
    const auto end = Clock::now() + std::chrono::seconds(60);
    char buf[65536];
    while (Clock::now() < end && !echoed) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, static_cast<std::size_t>(n));
        }
        // tmux has drawn its screen once it sets the terminal's modes.
        if (!typed && seen.size() > 200) {
            (void)!::write(master, marker.data(), marker.size());
            typed = true;
        }
        if (typed && seen.find(marker) != std::string::npos) echoed = true;
    }
    const double took = ms_since(start);
    const std::string erase(marker.size(), '\x7f');
    (void)!::write(master, erase.data(), erase.size());
    (void)!::write(master, "\x02"
                           "d",
                   2);  // detach
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    ::close(master);
    return echoed ? std::optional(took) : std::nullopt;
}

void attach_rows(const FarMachine& far) {
    const int reps = env_int("LORV_BENCH_ATTACH_REPS", 5);
    std::vector<double> apart_ms, shared_ms, tmux_ms;
    int apart_failed = 0, shared_failed = 0, tmux_failed = 0;
    for (int rep = 0; rep < reps; ++rep) {
        if (auto t = attach_lorv(far, rep))
            apart_ms.push_back(*t);
        else
            ++apart_failed;
    }
    if (!far.open_connection()) {
        std::printf("\n(attach rows skipped: no ssh connection to the private sshd)\n");
        return;
    }
    for (int rep = 0; rep < reps; ++rep) {
        if (auto t = attach_lorv(far, reps + rep))
            shared_ms.push_back(*t);
        else
            ++shared_failed;
        if (auto t = attach_tmux(far, rep))
            tmux_ms.push_back(*t);
        else
            ++tmux_failed;
    }
    far.close_connection();
    std::printf("\n| attaching to %zu far panes over ssh (%d runs) | median ms | slowest ms | failed |\n|---|---:|---:|---:|\n",
                far.panes.size(), reps);
    auto slowest = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    std::printf("| lorv: every pane's link its own ssh connection, until each echoes a key | %.1f | %.1f | %d |\n",
                percentile(apart_ms, 0.5), slowest(apart_ms), apart_failed);
    std::printf("| lorv: every pane's link over one shared ssh connection | %.1f | %.1f | %d |\n",
                percentile(shared_ms, 0.5), slowest(shared_ms), shared_failed);
    std::printf("| `tmux attach` over the shared ssh connection, until its screen echoes a key | %.1f | %.1f | %d |\n",
                percentile(tmux_ms, 0.5), slowest(tmux_ms), tmux_failed);
    if (!tmux_ms.empty() && !shared_ms.empty())
        std::printf("| lorv (shared connection) / tmux | %.2f× | | |\n", percentile(shared_ms, 0.5) / percentile(tmux_ms, 0.5));
}

}  // namespace

int main() {
    const int ops = [] {
        const char* v = std::getenv("LORV_BENCH_TAB_OPS");
        return v ? std::max(3, std::atoi(v)) : 2000;
    }();
    Server server;
    std::optional<std::string> ws_text;
    for (int i = 0; i < 200 && !ws_text; ++i) {
        ws_text = run_lorv({"new"});
        if (!ws_text) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!ws_text) {
        std::fprintf(stderr, "bench_remote: the server did not answer `lorv new`\n");
        return 1;
    }
    while (!ws_text->empty() && (ws_text->back() == '\n' || ws_text->back() == ' ')) ws_text->pop_back();
    auto ws = sync::WorkspaceId::parse(*ws_text);
    Window w;
    if (!ws || !w.connect(*ws)) {
        std::fprintf(stderr, "bench_remote: the window did not show the workspace\n");
        return 1;
    }

    std::vector<double> create, rename, close, after_return;
    int failed = 0;
    for (int round = 0; 3 * round < ops; ++round) {
        const std::size_t before = w.window->tabs.size();
        std::optional<std::string> out;
        auto made = timed(
            w, {"tab", "new", *ws_text, "--json"}, [&] { return w.window->tabs.size() == before + 1; }, &out);
        if (!made || !out) {
            ++failed;
            continue;
        }
        const std::string id = nlohmann::json::parse(*out, nullptr, false).value("tab", "");
        create.push_back(made->from_call_ms);
        after_return.push_back(made->after_return_ms);
        const std::string name = "bench-" + std::to_string(round);
        auto renamed = timed(
            w, {"tab", "rename", id, name}, [&] {
                const auto* t = w.tab(id);
                return t && t->title == name;
            },
            nullptr);
        if (renamed) {
            rename.push_back(renamed->from_call_ms);
            after_return.push_back(renamed->after_return_ms);
        } else {
            ++failed;
        }
        auto closed = timed(
            w, {"tab", "close", id}, [&] { return w.tab(id) == nullptr; }, nullptr);
        if (closed) {
            close.push_back(closed->from_call_ms);
            after_return.push_back(closed->after_return_ms);
        } else {
            ++failed;
        }
    }
    std::vector<double> all;
    for (const auto* v : {&create, &rename, &close}) all.insert(all.end(), v->begin(), v->end());
    std::printf("| tab operations through `lorv` (%zu, %d failed) | median ms | p99 ms |\n|---|---:|---:|\n", all.size(),
                failed);
    auto row = [](const char* what, const std::vector<double>& v) {
        std::printf("| %s | %.2f | %.2f |\n", what, percentile(v, 0.5), percentile(v, 0.99));
    };
    row("create: call to the window's tree", create);
    row("rename: call to the window's tree", rename);
    row("close: call to the window's tree", close);
    row("all three", all);
    row("the call's return to the window's tree", after_return);
    FarMachine far(server.dir, env_int("LORV_BENCH_FAR_PANES", 50));
    if (!far.ready()) {
        std::printf("\n(far rows skipped: the private sshd or the far server did not start)\n");
        return failed ? 1 : 0;
    }
    ::setenv("LORV_LOCAL_STDIO_SERVER", (far.dir / "lorv-server-there").c_str(), 1);
    // Before the shared connection of the attach rows is up: the wrapper's
    // ssh would use it.
    route_rows(far);
    attach_rows(far);
    return failed ? 1 : 0;
}
