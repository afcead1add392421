// The engine against Debian's lrzsz over a pipe pair: our sender to `rz`,
// `sz` to our receiver, files compared byte for byte.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "tarnwire/receiver.hpp"
#include "tarnwire/sender.hpp"
#include "testing/lrzsz_peer.hpp"
#include "testing/support.hpp"
#include "wire_testing.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tarnwire;
using namespace tarnwire_testing;
using lorv_testing::LrzszPeer;
using lorv_testing::random_text;

// Moves bytes between an engine and the peer until `step` says it is done
// or 60 s pass. `step` gets what the peer wrote (and consumes a prefix of
// it) and appends what to write to it.
bool converse(LrzszPeer& peer, const std::function<bool(Bytes& in, Bytes& out)>& step) {
    // Both buffers outlive a round: `in` may hold a frame whose rest has not come yet, and `out`
    // keeps what a short write left over.
    Bytes in, out;
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        // `step` runs before the first poll and again on rounds without new input, so an engine
        // that speaks first gets its opening out. Returning true ends the loop at once and drops
        // what is still in `out`, so a step with a farewell to send must hold back its true until
        // `out` is empty.
        if (step(in, out)) return true;
        // POLLOUT is asked for only while there is something to write: a pipe with room counts as
        // writable, so poll would return at once and the loop would spin.
        pollfd fds[2] = {{peer.from_child(), POLLIN, 0}, {peer.to_child(), static_cast<short>(out.empty() ? 0 : POLLOUT), 0}};
        ::poll(fds, 2, 20);
        std::uint8_t buf[65536];
        // The read is tried even after poll timed out, so the 60 s limit holds only if this
        // descriptor does not block. A result of 0 or -1 is passed over: the peer closing its end
        // does not stop the loop, only `step` or the deadline does.
        ssize_t n = ::read(peer.from_child(), buf, sizeof buf);
        if (n > 0) in.insert(in.end(), buf, buf + n);
        if (!out.empty() && peer.to_child() >= 0) {
            ssize_t w = ::write(peer.to_child(), out.data(), out.size());
            if (w > 0) out.erase(out.begin(), out.begin() + w);
        }
    }
    return false;
}

// Appends the engine's pending output to `out`. The bytes are copied before advance_outgoing,
// which tells the engine they are gone. The `auto` parameter lets Sender and Receiver share it.
void move_out(auto& engine, Bytes& out) {
    auto o = engine.drain_outgoing();
    out.insert(out.end(), o.begin(), o.end());
    engine.advance_outgoing(o.size());
}

// Our receiver takes whatever `sz` sends; the received files by name.
std::map<std::string, std::string> receive_from_sz(LrzszPeer& peer, bool* clean = nullptr) {
    Receiver r;
    std::map<std::string, std::string> files;
    std::string current;
    bool done = false;
    bool first = true;
    bool ok = converse(peer, [&](Bytes& in, Bytes& out) {
        if (first) {
            // The opening ZRINIT is put on the wire here, not by the engine. Plain assignment
            // loses nothing, since `out` is still empty on the first step.
            out = wire(Receiver::kRinit);
            first = false;
        }
        // Output, file data and events are all cleared before more input is fed, because the
        // receiver reads no further while file data is undrained. Events are taken down to the
        // last before the next feed, so `current` already names the file when a later feed brings
        // its data.
        for (;;) {
            move_out(r, out);
            while (!r.drain_file().empty()) {
                auto d = r.drain_file();
                files[current].append(d.begin(), d.end());
                EXPECT_TRUE(r.advance_file(d.size()));
            }
            move_out(r, out);
            if (auto e = r.poll_event()) {
                // The bare `files[current]` creates the entry, so a file of length zero, which
                // never yields data, still shows up in the result.
                if (*e == ReceiverEvent::FileStart) current = r.file_name().display(), files[current];
                if (*e == ReceiverEvent::SessionComplete || *e == ReceiverEvent::SessionAborted) done = true;
                continue;
            }
            // Waits for converse to write the last bytes, which it would drop if this returned
            // true earlier.
            if (done) return out.empty();
            auto n = r.feed_incoming(in);
            EXPECT_TRUE(n) << n.error().debug();
            // Zero consumed means the engine needs more bytes than `in` holds, so control goes
            // back to converse to read some. The unconsumed bytes stay at the front of `in` for
            // the next try.
            if (!n || *n == 0) return false;
            in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(*n));
        }
    });
    if (clean) *clean = ok && r.state() == Receiver::State::Finished;
    return files;
}

// Our sender offers `files` (name, content) to `rz`, the nth with the nth
// of `attributes` when there is one; true when the session completed.
bool send_to_rz(LrzszPeer& peer, const std::vector<std::pair<std::string, std::string>>& files,
                SenderEvent* last = nullptr, const std::vector<FileAttributes>& attributes = {}) {
    Sender s;
    std::size_t next = 0;
    // Points into `files`, which stays unchanged for the whole call.
    const std::string* current = nullptr;
    // Offers the next file, or closes the session once all have been offered. It runs once up
    // front and then after each FileDone, so an empty list goes straight to finish_session.
    auto start_next = [&] {
        if (next == files.size()) {
            EXPECT_TRUE(s.finish_session());
            return;
        }
        current = &files[next].second;
        std::optional<FileAttributes> attrs;
        if (next < attributes.size()) attrs = attributes[next];
        EXPECT_TRUE(s.start_file(bytes(files[next].first), static_cast<std::uint32_t>(current->size()), attrs));
        ++next;
    };
    // Called before the peer has said anything; the sender holds the file back until a ZRINIT
    // arrives.
    start_next();
    bool first = true;
    bool completed = false;
    bool ended = false;
    converse(peer, [&](Bytes& in, Bytes& out) {
        if (first) {
            out = wire(Sender::kRqinit);
            first = false;
        }
        for (;;) {
            move_out(s, out);
            if (auto req = s.file_request(); req.wanted) {
                // The piece is cut at the offset the sender asks for, not at a running count,
                // because a ZRPOS from the peer can move it: a resume at 123456 reads from there.
                auto n = std::min<std::size_t>(req.max, current->size() - req.offset);
                auto piece = std::span(reinterpret_cast<const std::uint8_t*>(current->data()) + req.offset, n);
                EXPECT_TRUE(s.feed_file(piece));
                continue;
            }
            if (auto e = s.take_event()) {
                if (last) *last = *e;
                // FileDone also comes for a file the peer skipped, so the next one is offered
                // either way.
                if (*e == SenderEvent::FileDone) start_next();
                // Only this event makes the function return true; an abort ends the conversation
                // with `completed` still false.
                if (*e == SenderEvent::SessionCompleted) completed = ended = true;
                if (*e == SenderEvent::SessionAborted) ended = true;
                continue;
            }
            if (ended) return out.empty();
            auto n = s.feed_incoming(in);
            EXPECT_TRUE(n) << n.error().debug();
            if (!n || *n == 0) return false;
            in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(*n));
        }
    });
    return completed;
}

// Gives each test its own directory, with separate places to send from and receive into. `dir`
// must stay the first member, since the initializers of the others use it.
struct LrzszTest : ::testing::Test {
    lorv_testing::TempDir dir;
    fs::path src = dir / "src";
    fs::path dst = dir / "dst";
    fs::path err = dir / "peer.err";
    void SetUp() override {
        fs::create_directories(src);
        fs::create_directories(dst);
    }
    std::string log() const { return fs::exists(err) ? lorv_testing::read_file(err) : ""; }
};

// A file with no data, one with a single byte, and 1 MiB, which takes 1024 subpackets at the 1024
// bytes our sender puts in each.
const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"empty", ""},
    {"one", "x"},
    {"random.bin", random_text(1 << 20, 11)},
};

TEST_F(LrzszTest, SzToOurReceiver) {
    for (bool crc16 : {false, true}) {
        // sz takes the 32-bit CRC when the receiver offers it; `-o` holds it to 16 bits, so the
        // two passes cover both checks.
        std::vector<std::string> args{"sz", "-q", "-b"};
        if (crc16) args.push_back("-o");
        for (const auto& [name, content] : kFiles) {
            lorv_testing::write_file(src / name, content);
            args.push_back(name);
        }
        LrzszPeer peer(args, src, err);
        ASSERT_TRUE(peer.started());
        bool clean = false;
        auto got = receive_from_sz(peer, &clean);
        EXPECT_TRUE(clean) << log();
        // Checked before the contents because got[name] inserts a missing name as an empty string,
        // which would compare equal for "empty".
        ASSERT_EQ(got.size(), kFiles.size()) << log();
        for (const auto& [name, content] : kFiles) EXPECT_TRUE(got[name] == content) << name << " crc16 " << crc16;
        EXPECT_EQ(peer.wait(20s), 0) << log();
    }
}

TEST_F(LrzszTest, OurSenderToRz) {
    LrzszPeer peer({"rz", "-q", "-b"}, dst, err);
    ASSERT_TRUE(peer.started());
    EXPECT_TRUE(send_to_rz(peer, kFiles)) << log();
    // Waiting for rz to exit comes before looking at the files, so that they are complete when
    // read.
    EXPECT_EQ(peer.wait(20s), 0) << log();
    for (const auto& [name, content] : kFiles) {
        ASSERT_TRUE(fs::exists(dst / name)) << name;
        EXPECT_TRUE(lorv_testing::read_file(dst / name) == content) << name;
    }
}

// rz gives each file the modification time and the mode of its header.
TEST_F(LrzszTest, RzKeepsTheTimeAndModeOffered) {
    struct Want {
        std::string name;
        FileAttributes attributes;
    };
    const std::vector<Want> wants = {{"script.sh", {1600000000, 0100755}}, {"private.txt", {946684800, 0100640}}, {"plain", {1234567890, 0100644}}};
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<FileAttributes> attributes;
    for (const auto& w : wants) {
        files.emplace_back(w.name, "content of " + w.name);
        attributes.push_back(w.attributes);
    }
    LrzszPeer peer({"rz", "-q", "-b"}, dst, err);
    ASSERT_TRUE(peer.started());
    EXPECT_TRUE(send_to_rz(peer, files, nullptr, attributes)) << log();
    EXPECT_EQ(peer.wait(20s), 0) << log();
    for (const auto& w : wants) {
        struct stat st {};
        ASSERT_EQ(::stat((dst / w.name).c_str(), &st), 0) << w.name;
        EXPECT_EQ(st.st_mtime, static_cast<time_t>(w.attributes.mtime)) << w.name;
        // The mask drops the file type bits that the offered mode carries: 0100640 & 07777 is
        // 0640.
        EXPECT_EQ(st.st_mode & 07777, w.attributes.mode & 07777) << w.name;
    }
}

// rz with --resume answers the ZFILE with the length it already holds, and
// the sender goes on from there.
TEST_F(LrzszTest, RzResumesAnInterruptedFile) {
    auto content = random_text(300'000, 12);
    // rz finds the first 123456 bytes in place, which leaves 176544 to send. Data taken from a
    // wrong offset would break the comparison below.
    lorv_testing::write_file(dst / "resumed.bin", content.substr(0, 123'456));
    LrzszPeer peer({"rz", "-q", "-b", "-r"}, dst, err);
    ASSERT_TRUE(peer.started());
    EXPECT_TRUE(send_to_rz(peer, {{"resumed.bin", content}})) << log();
    EXPECT_EQ(peer.wait(20s), 0) << log();
    EXPECT_TRUE(lorv_testing::read_file(dst / "resumed.bin") == content);
}

// A file rz refuses to overwrite is skipped; the next one still goes.
TEST_F(LrzszTest, RzSkipsAnExistingFile) {
    lorv_testing::write_file(dst / "kept", "old");
    LrzszPeer peer({"rz", "-q", "-b"}, dst, err);
    ASSERT_TRUE(peer.started());
    // The skip counts as a normal end of the first file, so the session still has to complete.
    EXPECT_TRUE(send_to_rz(peer, {{"kept", "new content"}, {"fresh", "fresh content"}})) << log();
    EXPECT_EQ(lorv_testing::read_file(dst / "kept"), "old");
    EXPECT_EQ(lorv_testing::read_file(dst / "fresh"), "fresh content");
}

// Waits until the peer has written its opening header: CAN bytes sent
// before it started reading could be flushed away unread.
void wait_for_opening(LrzszPeer& peer) {
    // Nothing is consumed from `in`, so each round searches all bytes so far and a header split
    // over two reads is found once its rest arrives.
    converse(peer, [](Bytes& in, Bytes&) { return !headers_in(in).empty(); });
}

// rz and sz that are sent CAN bytes abort at once.
TEST_F(LrzszTest, CanBytesEndThePeer) {
    lorv_testing::write_file(src / "f", random_text(1 << 20, 13));
    for (auto args : {std::vector<std::string>{"rz", "-b"}, std::vector<std::string>{"sz", "-b", "f"}}) {
        // rz runs where files are received, sz where "f" lies.
        LrzszPeer peer(args, args[0] == "rz" ? dst : src, err);
        wait_for_opening(peer);
        // Five CANs in a row already cancel a ZMODEM session; eight leave some to spare.
        Bytes cans(8, CAN);
        ASSERT_EQ(::write(peer.to_child(), cans.data(), cans.size()), 8);
        // Any result but -1 will do, as the exit code after a cancel is not what is tested.
        EXPECT_NE(peer.wait(30s), -1) << log();
    }
}

}  // namespace
