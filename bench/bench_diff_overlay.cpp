// One frame of the diff overlay while it scrolls, on the framework's test
// platform: the overlay filling a 1280 x 800 window over the working-tree
// diff of a repository of 90 changed files (44 lines each, every line
// changed: 3 960 removed and 3 960 added, just under the size at which the
// overlay starts with every file folded; many lines are long: one in seven
// of 400 to 1 000 characters, one in thirteen of 6 000), probed once before
// the clock runs. Each iteration scrolls the list by 120 px (wrapping
// to the top near the end, so rows keep coming into view for the first
// time) and draws a frame: element tree, layout of the rows in view, text
// shaping, scene. Side by side (`/0`) and unified (`/1`).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lorv_app/config/app_config.hpp"
#include "lorv_app/diff/overlay.hpp"
#include "lorv_app/diff/overlay_view.hpp"
#include "lorv_app/diff/probe.hpp"
#include "lorv_app/window/view/root_view.hpp"
#include "lorv_core/host/local_host.hpp"
#include "lorv_core/platform/process.hpp"
#include "lorv_kit/kit.hpp"
#include "lorv_ui/test_platform.hpp"

namespace fs = std::filesystem;
namespace gd = lorv_core::git::diff;
namespace diff = lorv_app::diff;
namespace w = lorv_app::window::model;

namespace {

using namespace lorv::ui;

fs::path base() { return fs::temp_directory_path() / ("lorv-bench-diff-overlay-" + std::to_string(::getpid())); }

void git_or_die(const fs::path& dir, std::vector<std::string> args) {
    lorv_core::platform::process::Command cmd;
    cmd.program = "git";
    cmd.args = std::move(args);
    cmd.cwd = dir.string();
    auto out = lorv_core::platform::process::run(cmd);
    if (!out || !out->success()) {
        std::fprintf(stderr, "git failed in %s\n", dir.c_str());
        std::exit(1);
    }
}

// A line of code-like text of about `length` characters.
std::string code_line(const char* word, int file, int line, std::size_t length) {
    std::string s = "    value_" + std::to_string(line) + " = compute(" + word + ", " + std::to_string(file) + ")";
    while (s.size() < length) s += " + term_" + std::to_string(s.size() % 97) + "(" + word + ")";
    return s;
}

const std::string& overlay_repo() {
    static const std::string dir = [] {
        const fs::path d = base() / "repo";
        fs::create_directories(d);
        ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
        git_or_die(d, {"init", "-q", "-b", "main"});
        const auto write_all = [&](const char* word) {
            for (int f = 0; f < 90; ++f) {
                const fs::path sub = d / ("src/module_" + std::to_string(f % 12));
                fs::create_directories(sub);
                std::ofstream out(sub / ("file_" + std::to_string(f) + ".cpp"));
                for (int l = 0; l < 44; ++l) {
                    const std::size_t length = l % 13 == 0 ? 6000 : l % 7 == 0 ? 400 + (l * 37) % 600
                                                                               : 40 + (l * 11) % 80;
                    out << code_line(word, f, l, length) << '\n';
                }
            }
        };
        write_all("before");
        git_or_die(d, {"add", "-A"});
        git_or_die(d, {"-c", "user.name=B", "-c", "user.email=b@x", "commit", "-q", "-m", "first"});
        write_all("after");
        static bool cleanup = [] { return std::atexit([] { fs::remove_all(base()); }) == 0; }();
        (void)cleanup;
        return d.string();
    }();
    return dir;
}

struct FnView {
    std::function<AnyElement(Window&, Context<FnView>&)> fn;
    AnyElement render(Window& w, Context<FnView>& cx) { return fn(w, cx); }
};

void BM_DiffOverlayFrameScrolling(benchmark::State& state) {
    const bool unified = state.range(0) != 0;
    auto probe = diff::run_diff_probe(*lorv_core::host::local::LocalHost::shared(), overlay_repo(),
                                      gd::DiffSource{gd::DiffSource::Worktree{}});
    if (!probe.snapshot) {
        state.SkipWithError("the diff probe failed");
        return;
    }
    TestPlatform platform;
    App app{platform};
    lorv::kit::init(app);
    lorv_app::config::Config config;
    config.diff_view = unified ? lorv_core::config::DiffViewMode::Unified : lorv_core::config::DiffViewMode::Split;
    app.set_global(std::move(config));

    Entity<w::LorvApp> model;
    auto d = std::make_shared<diff::DiffOverlayState>();
    d->host = diff::HostId{0};
    d->repo = overlay_repo();
    d->source = gd::DiffSource{gd::DiffSource::Worktree{}};
    d->probe = diff::ProbeState{diff::ProbeKind::Ready, probe.snapshot, {}};
    WeakEntity<lorv_app::window::view::RootView> no_root;
    WindowOptions o;
    o.size = {1280, 800};
    const WindowId id = app.open_window(o, [&](Window& win, App& a) {
        model = a.new_entity<w::LorvApp>([&](Context<w::LorvApp>& cx) {
            return w::LorvApp(cx, win.id(), w::WorkspaceId::new_v4(), std::nullopt, 13);
        });
        model.update(a, [&](w::LorvApp& s, Context<w::LorvApp>&) {
            s.tabs.emplace_back(lorv_app::pane_tree::Pane{});
            s.tabs.back().diff = d;
        });
        auto view = a.new_entity<FnView>([&](Context<FnView>&) {
            return FnView{[weak = model.downgrade(), no_root](Window& wn, Context<FnView>& cx) {
                return AnyElement(div().size_full().flex().flex_col().child(
                    diff::render_diff_overlay(weak, no_root, {}, wn, cx.app())));
            }};
        });
        return AnyView(view);
    });
    platform.run_until_parked();
    Window& window = *app.window(id);
    const std::size_t rows = d->rows->size();
    float offset = 0;
    const float end = d->list.item_top(rows > 60 ? rows - 60 : 0);
    for (auto _ : state) {
        offset += 120;
        if (offset >= end) offset = 0;
        d->list.scroll_to_offset(offset);
        window.refresh();
        platform.run_until_parked();
    }
    state.counters["rows"] = double(rows);
    state.counters["folded"] = double(diff::collapse_all(*probe.snapshot));
    state.counters["laid_out"] = double(d->list.laid_out());
    state.counters["primitives"] = double(window.last_scene().size());
}
BENCHMARK(BM_DiffOverlayFrameScrolling)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
