#pragma once
// What a pane sent its server lately, so that a link which died with keys
// in flight can be made whole: the server counts the input bytes it gave
// the pane's terminal for this writer, and on the next link the bytes past
// its count go out again, ahead of anything typed since. A line typed
// across a drop then arrives whole; when its lost part is older than what
// is kept, none of it is sent again (the program never gets a line without
// its head).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lorv_app::terminal::link {

class InputLog {
public:
    static constexpr std::size_t kKept = 64 * 1024;

    // Counting starts afresh: a new pane, or a server that counts from now.
    void restart();
    // Bytes handed to the link.
    void note(std::span<const std::uint8_t> bytes);
    std::uint64_t sent() const { return sent_; }

    struct Resume {
        // What the server never took, to be sent first on the new link.
        std::string again;
        // Some of it is gone for good: older than what is kept.
        bool lost = false;
        // The server did not know the writer: what it took is unknown.
        bool unknown = false;
    };
    // A new link's count of this writer's bytes (none: the server did not
    // know it and counts from zero now); the log then agrees with it.
    Resume resume(std::optional<std::uint64_t> taken);

private:
    // The last bytes sent, the newest at the end; at most twice kKept
    // between trims.
    std::string kept_;
    std::uint64_t sent_ = 0;
};

}  // namespace lorv_app::terminal::link
