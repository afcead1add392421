#pragma once
// How many input bytes a pane's terminal was given by each of its writers:
// a window's pane names itself (a random id kept across its links) and,
// when a link of it dies with keys in flight, learns on its next link how
// far the pane got, so it sends again exactly the rest. A few writers per
// pane are remembered; the one unused longest makes room for a new one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace lorv_core::server::pane {

// One writer's count, as a handoff carries it to the next server.
struct WriterCount {
    std::uint64_t writer = 0;
    std::uint64_t taken = 0;
    bool operator==(const WriterCount&) const = default;
};

class InputCounts {
public:
    static constexpr std::size_t kWriters = 8;

    // The bytes `writer` gave the pane; none for a writer it does not know.
    std::optional<std::uint64_t> taken(std::uint64_t writer) const;
    // Starts counting `writer` at zero, unless it is known already.
    void start(std::uint64_t writer);
    // Adds `n` bytes to a known writer; a forgotten one stays unknown.
    void add(std::uint64_t writer, std::uint64_t n);
    // Every known writer, the one used longest ago first; and back.
    std::vector<WriterCount> list() const;
    static InputCounts from(const std::vector<WriterCount>& counts);

private:
    struct Entry {
        std::uint64_t writer = 0;
        std::uint64_t taken = 0;
        std::uint64_t used = 0;
    };
    Entry* find(std::uint64_t writer);
    std::vector<Entry> entries_;
    std::uint64_t clock_ = 0;
};

}  // namespace lorv_core::server::pane
