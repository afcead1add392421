// Strict parsing against the plain parser it wraps: the price of duplicate
// detection and the depth limit on a control-sized document.

#include <benchmark/benchmark.h>

#include "lorv_core/base/json.hpp"

namespace json = lorv_core::base::json;

namespace {

std::string sample_document() {
    json::Value panes = json::Value::array();
    for (int i = 0; i < 200; ++i) {
        panes.push_back({{"id", i}, {"cwd", "/home/user/src/project"}, {"title", "zsh"}, {"alive", true}, {"size", {{"rows", 50}, {"cols", 120}}}});
    }
    return json::dump(json::Value{{"panes", panes}});
}

void BM_StrictParse(benchmark::State& state) {
    std::string doc = sample_document();
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(doc));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_StrictParse);

void BM_PlainParse(benchmark::State& state) {
    std::string doc = sample_document();
    for (auto _ : state) benchmark::DoNotOptimize(json::Value::parse(doc));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_PlainParse);

}  // namespace
