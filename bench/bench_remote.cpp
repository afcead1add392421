// Tab operations made through `lorv` on a workspace a window shows: the time
// from the call to the window's tree holding the change. A plain program that
// prints a Markdown table.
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
//   LORV_BENCH_TAB_OPS   operations, in rounds of create, rename, close (2000)

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "lorv_app/layout_sync/sync_env.hpp"
#include "lorv_app/layout_sync/tree_sync.hpp"
#include "lorv_app/pane_tree/pending_pane.hpp"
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
using Clock = std::chrono::steady_clock;

fs::path programs_dir() {
    // bench/<this> in the build folder; the programs are in bin/ beside it.
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin";
}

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
        char pattern[] = "/tmp/lorv-bench-remote-XXXXXX";
        dir = ::mkdtemp(pattern);
        fs::create_directories(dir / "home");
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

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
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
        auto made = timed(w, {"tab", "new", *ws_text, "--json"}, [&] { return w.window->tabs.size() == before + 1; }, &out);
        if (!made || !out) {
            ++failed;
            continue;
        }
        const std::string id = nlohmann::json::parse(*out, nullptr, false).value("tab", "");
        create.push_back(made->from_call_ms);
        after_return.push_back(made->after_return_ms);
        const std::string name = "bench-" + std::to_string(round);
        auto renamed = timed(w, {"tab", "rename", id, name}, [&] {
            const auto* t = w.tab(id);
            return t && t->title == name;
        }, nullptr);
        if (renamed) {
            rename.push_back(renamed->from_call_ms);
            after_return.push_back(renamed->after_return_ms);
        } else {
            ++failed;
        }
        auto closed = timed(w, {"tab", "close", id}, [&] { return w.tab(id) == nullptr; }, nullptr);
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
    return failed ? 1 : 0;
}
