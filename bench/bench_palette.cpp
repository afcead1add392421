// The palette's search against a keystroke's budget: every change of the
// query scores the whole root list (the fixed commands, 500 saved SSH
// profiles and 199 other tabs of a window of 200) synchronously. Each
// search is timed alone; the median and the 99th percentile are reported
// in microseconds (the budget is 1000 µs, an eighth of a frame).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "lorv_app/palette/root_list.hpp"
#include "lorv_app/palette/search.hpp"

namespace {

namespace pl = lorv_app::palette;
namespace sp = lorv_core::config::ssh_profile;

std::vector<pl::Command> big_root_list() {
    pl::RootInputs in;
    for (int i = 0; i < 200; ++i) in.tab_labels.push_back("dev@build-" + std::to_string(i) + " ~/src/project-" + std::to_string(i % 17));
    in.active = 0;
    for (int i = 0; i < 500; ++i) {
        auto p = sp::SshProfile::with_name(i % 5 == 0 ? std::string() : "server " + std::to_string(i));
        p.host = "host-" + std::to_string(i) + ".internal.example.com";
        p.user = i % 3 == 0 ? "deploy" : "admin";
        in.profiles.push_back(std::move(p));
    }
    return pl::root_commands(in);
}

// A user typing "split down", then "deploy@host-42", one keystroke at a time.
std::vector<std::string> keystrokes() {
    std::vector<std::string> out;
    for (const std::string word : {"split down", "deploy@host-42", "git push", "zzz"})
        for (std::size_t n = 1; n <= word.size(); ++n) out.push_back(word.substr(0, n));
    return out;
}

void BM_PaletteSearchPerKeystroke(benchmark::State& state) {
    pl::PaletteModel model(big_root_list());
    model.root = true;
    pl::Frecency uses;
    for (const char* id : {"split-down", "new-tab", "find", "git-push"}) uses[id] = {7, 1'800'000'000};
    model.frecency = &uses;
    model.now = 1'800'000'000;
    const auto queries = keystrokes();
    std::vector<double> micros;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        model.perform_search(queries[i++ % queries.size()]);
        benchmark::DoNotOptimize(model.sections.data());
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["rows"] = double(model.commands.size());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
BENCHMARK(BM_PaletteSearchPerKeystroke)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
