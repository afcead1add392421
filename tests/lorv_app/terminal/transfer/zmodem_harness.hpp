#pragma once
// A pane's transfer side driven the way a pane drives it: a reader thread
// routes each chunk of output through the pipe (what it shows collects in
// `screen`), and the test's thread polls the transfer after each wake-up.
// The pickers are answered by the test; the clock stands still unless the
// test moves it (skew).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "lorv_app/terminal/transfer/pane_zmodem.hpp"

namespace zmodem_testing {

namespace z = lorv_app::terminal::transfer;
using namespace std::chrono_literals;

struct Harness {
    // Blocks for the next chunk of output (empty for none yet); nullopt ends.
    using ReadChunk = std::function<std::optional<z::Bytes>()>;
    using Write = std::function<void(std::span<const std::uint8_t>)>;

    std::shared_ptr<z::ZmodemPipe> pipe = std::make_shared<z::ZmodemPipe>();
    z::Clock::time_point fake_now = z::Clock::now();
    std::chrono::seconds skew{0};
    int folder_pickers = 0;
    int file_pickers = 0;
    int watchdogs = 0;
    std::string sent;  // everything written to the shell
    Write write_;
    z::PaneZmodem pane;

    std::mutex mutex;
    std::condition_variable woke;
    std::string screen;
    bool wake = false;
    bool closed = false;
    std::thread reader;

    explicit Harness(Write write)
        : write_(write),
          pane(pipe, z::PaneHooks{
                         [this, write](std::span<const std::uint8_t> b) {
                             sent.append(b.begin(), b.end());
                             write(b);
                         },
                         [this] { ++folder_pickers; },
                         [this] { ++file_pickers; },
                         [this] { ++watchdogs; },
                         [] {},
                         [this] { return fake_now + skew; },
                     }) {}
    ~Harness() { stop(); }

    void start(ReadChunk read) {
        reader = std::thread([this, read] {
            while (auto chunk = read()) {
                auto shown = pipe->route_output(*chunk);
                std::lock_guard g(mutex);
                screen.append(shown.begin(), shown.end());
                wake = true;
                woke.notify_all();
            }
            std::lock_guard g(mutex);
            closed = true;
            woke.notify_all();
        });
    }
    void stop() {
        if (reader.joinable()) reader.join();
    }

    // Input that reached the shell past the transfer gate.
    void pane_input(std::span<const std::uint8_t> b) { write_(b); }

    std::string screen_text() {
        std::lock_guard g(mutex);
        return screen;
    }

    // Polls on every wake-up (and every 50 ms) until `done` holds; false
    // after `limit`.
    bool run_until(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::unique_lock l(mutex);
                woke.wait_for(l, 50ms, [&] { return wake; });
                wake = false;
            }
            pane.poll_zmodem();
            if (done()) return true;
        }
        return false;
    }
};

}  // namespace zmodem_testing
