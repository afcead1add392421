#include "lorv_core/server/input_counts.hpp"

#include <algorithm>

namespace lorv_core::server::pane {

InputCounts::Entry* InputCounts::find(std::uint64_t writer) {
    auto it = std::ranges::find(entries_, writer, &Entry::writer);
    return it == entries_.end() ? nullptr : &*it;
}

std::optional<std::uint64_t> InputCounts::taken(std::uint64_t writer) const {
    auto it = std::ranges::find(entries_, writer, &Entry::writer);
    if (it == entries_.end()) return std::nullopt;
    return it->taken;
}

void InputCounts::start(std::uint64_t writer) {
    if (Entry* e = find(writer)) {
        e->used = ++clock_;
        return;
    }
    if (entries_.size() >= kWriters) entries_.erase(std::ranges::min_element(entries_, {}, &Entry::used));
    entries_.push_back({writer, 0, ++clock_});
}

void InputCounts::add(std::uint64_t writer, std::uint64_t n) {
    // A writer pushed out stays unknown: a count begun again mid-way would
    // tell it a wrong place.
    Entry* e = find(writer);
    if (!e) return;
    e->taken += n;
    e->used = ++clock_;
}

std::vector<WriterCount> InputCounts::list() const {
    std::vector<Entry> by_use = entries_;
    std::ranges::sort(by_use, {}, &Entry::used);
    std::vector<WriterCount> out;
    for (const auto& e : by_use) out.push_back({e.writer, e.taken});
    return out;
}

InputCounts InputCounts::from(const std::vector<WriterCount>& counts) {
    InputCounts out;
    for (const auto& c : counts) {
        out.start(c.writer);
        out.add(c.writer, c.taken);
    }
    return out;
}

}  // namespace lorv_core::server::pane
