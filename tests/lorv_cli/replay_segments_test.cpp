// How a capture cuts a pane's replay into segments, and where the replay
// ends, over scripted message sequences.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lorv_cli/replay_segments.hpp"

namespace {

namespace backend = lorv_cli::backend;
namespace protocol = lorv_core::wire::protocol;
using Msg = protocol::DaemonMsg;

protocol::Bytes bytes(std::string_view s) { return protocol::Bytes(s.begin(), s.end()); }
// Rows stay at 24, so the streams and expectations tell sizes apart by their columns alone.
Msg size(std::uint16_t cols) { return Msg{Msg::Size{{cols, 24, 0, 0}}}; }
Msg snap(std::string_view s) { return Msg{Msg::Snapshot{bytes(s)}}; }

struct Case {
    const char* name;
    std::vector<Msg> stream;
    // Counts the message that ends the replay too: in the first case the directory is the fifth
    // message, so 5, and the late snapshot is never offered. A stream that runs out without an
    // ending message gives its full length.
    std::size_t taken;                // messages consumed before the replay ended
    std::vector<std::string> all;     // with the scrollback
    std::vector<std::uint16_t> cols;  // the width of each of those
};

std::vector<Case> cases() {
    return {
        {"one snapshot per segment, the directory ends the replay",
         {size(80), snap("abcd"), size(90), snap(""), Msg{Msg::Cwd{"/tmp"}}, snap("late")},
         5,
         {"abcd"},
         {80}},
        {"an earlier build's pieces of one segment are joined",
         {size(80), snap("ab"), snap("cd"), Msg{Msg::Cwd{"/tmp"}}, snap("late")},
         4,
         {"abcd"},
         {80}},
        {"a size starts a new segment, the prompt ends the replay",
         {size(80), snap("one"), size(100), snap("two"), snap("!"), Msg{Msg::Prompt{true, true, 0}}},
         6,
         {"one", "two!"},
         {80, 100}},
        {"live output ends the replay and is not part of it",
         {size(80), snap("screen"), Msg{Msg::Output{bytes("live")}}},
         3,
         {"screen"},
         {80}},
        {"an exited pane's replay ends with its exit",
         {size(80), snap("bye"), Msg{Msg::Exited{3}}},
         3,
         {"bye"},
         {80}},
        {"restored modes ahead of the ring are a segment of the observer's size",
         {snap("\x1b[?1h"), size(90), snap("text")},
         3,
         {"\x1b[?1h", "text"},
         {120, 90}},
        {"empty segments are dropped",
         {size(80), snap(""), size(90), snap("x"), size(70)},
         5,
         {"x"},
         {90}},
        {"a pane with nothing retained",
         {Msg{Msg::Cwd{"/"}}},
         1,
         {},
         {}},
    };
}

TEST(ReplaySegmentsTest, CutsAndEndsTheReplay) {
    // The segments take the payloads over, so each pass has its own stream.
    for (std::size_t k = 0; k < cases().size(); ++k) {
        for (bool scrollback : {true, false}) {
            // Must be a copy: cases() returns a temporary vector, so a reference into it would
            // dangle after this statement.
            auto c = cases()[k];
            SCOPED_TRACE(std::string(c.name) + (scrollback ? ", with the scrollback" : ""));
            // The observer's size, which a segment gets when its bytes come before the first size
            // message; hence the 120 expected for the restored modes.
            backend::ReplaySegments replay({120, 30, 0, 0});
            std::size_t taken = 0;
            for (auto& msg : c.stream) {
                // Counted before take() so that the message it answers false to is included.
                ++taken;
                if (!replay.take(msg)) break;
            }
            EXPECT_EQ(taken, c.taken);
            auto segments = std::move(replay).finish(scrollback);
            std::vector<std::string> want = c.all;
            std::vector<std::uint16_t> cols = c.cols;
            // Without the scrollback only the last non-empty segment is expected: {"one", "two!"}
            // with {80, 100} becomes {"two!"} with {100}. The size check also keeps end() - 1 from
            // being formed on an empty list.
            if (!scrollback && want.size() > 1) {
                want.erase(want.begin(), want.end() - 1);
                cols.erase(cols.begin(), cols.end() - 1);
            }
            // Fatal on a mismatch, because the loop below indexes segments by the expected count.
            ASSERT_EQ(segments.size(), want.size());
            for (std::size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(std::string(segments[i].bytes.begin(), segments[i].bytes.end()), want[i]);
                EXPECT_EQ(segments[i].size.cols, cols[i]);
            }
        }
    }
}

}  // namespace
