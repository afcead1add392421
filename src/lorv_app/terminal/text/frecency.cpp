/*
 * Turns a History into an order of entry indices: one pass scores the entries, a second sorts
 * their indices by score. The History is only read, and the indices stay meaningful only while its
 * entries are unchanged.
 */
#include "lorv_app/terminal/text/frecency.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

namespace lorv_app::terminal::text {

std::vector<double> frecency_scores(const History& h, std::optional<std::string_view> dir) {
    const std::size_t n = h.entries.size();
    std::vector<double> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& cmd = h.entries[i];
        // A single entry counts as the newest, since dividing by n - 1 would be 0 / 0. Three
        // entries get 0, 0.5 and 1.
        double score = n == 1 ? 1.0 : double(i) / double(n - 1);
        auto c = h.counts.find(cmd);
        score += 0.6 * std::log(double(c == h.counts.end() ? 1 : c->second) + 1.0);
        if (dir) {
            auto d = h.dirs.find(cmd);
            if (d != h.dirs.end() && d->second.contains(std::string(*dir))) score += 1.2;
        }
        out.push_back(score);
    }
    return out;
}

std::vector<std::size_t> rank_by_frecency(const History& h, std::optional<std::string_view> dir) {
    return rank_scores(frecency_scores(h, dir));
}

std::vector<std::size_t> rank_scores(const std::vector<double>& scores) {
    std::vector<std::size_t> order(scores.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // The index breaks ties, so the unstable sort still has one possible result: scores 1, 2, 2
    // give 2, 1, 0.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (scores[a] != scores[b]) return scores[a] > scores[b];
        return a > b;
    });
    return order;
}

}  // namespace lorv_app::terminal::text
